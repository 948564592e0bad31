#include <gtest/gtest.h>

#include "model/FFTAnalysisBuffer.h"

#include <kissfft/kiss_fftr.h>

#include <cmath>

TEST(FFTAnalysisBuffer, NewBufferHoldsNothing)
{
    FFTAnalysisBuffer buffer;
    EXPECT_EQ(buffer.GetSize(), 0);
    EXPECT_EQ(buffer.GetFill(), 0);
    EXPECT_EQ(buffer.GetPlan(), nullptr);
    EXPECT_EQ(buffer.GetInput(), nullptr);
    EXPECT_EQ(buffer.GetOutput(), nullptr);
}

// The plan is a forward real-input transform of 4096 points over the buffers: a cosine of bin
// 64 lands in bin 64 with the full height, and preparing again gives a working plan as well.
TEST(FFTAnalysisBuffer, PreparedPlanTransformsTheInputIntoTheOutput)
{
    FFTAnalysisBuffer buffer;
    for (int round = 0; round < 2; ++round)
    {
        auto* output = buffer.Prepare();
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output, buffer.GetOutput());
        EXPECT_EQ(buffer.GetSize(), 4096);
        EXPECT_EQ(buffer.GetFill(), 0);
        ASSERT_NE(buffer.GetPlan(), nullptr);
        ASSERT_NE(buffer.GetInput(), nullptr);

        for (int i = 0; i < 4096; ++i)
            buffer.GetInput()[i] = (float) std::cos(2.0 * juce::MathConstants<double>::pi * 64.0 * i / 4096.0);
        kiss_fftr(buffer.GetPlan(), buffer.GetInput(), reinterpret_cast<kiss_fft_cpx*>(output));

        EXPECT_NEAR(output[64].real, 2048.0f, 0.05f);
        EXPECT_NEAR(output[64].imag, 0.0f, 0.05f);
        EXPECT_NEAR(output[0].real, 0.0f, 0.05f);
        EXPECT_NEAR(output[63].real, 0.0f, 0.05f);
        output[4095] = { 1.0f, 2.0f };   // all 4096 values are there
        buffer.GetInput()[4095] = 0.0f;
    }
}
