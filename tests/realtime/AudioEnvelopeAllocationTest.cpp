#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "model/AudioEnvelopeData.h"
#include "realtime/AllocationCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Rendering an envelope allocates nothing: straight stages, both curves (built beforehand, when
// their points were set), the declick and the constant stages, in sample and in beat units.
TEST(AudioEnvelopeAllocation, ApplyingToBlocksAllocatesNothing)
{
    AudioInterfaceProcessor::SetSampleRate(44100.0);

    AudioEnvelopeData curved;
    curved.SetStartPoint(100.0, 0.0);
    curved.SetAttackControlPoint(300.0, 0.8);
    curved.SetAttackPoint(2000.0, 1.0);
    curved.SetSustainPoint(5000.0, 1.0);
    curved.SetReleaseControlPoint(6000.0, 0.3);
    curved.SetReleasePoint(7000.0, 0.0);
    ASSERT_TRUE(curved.IsAttackCurveReady());
    ASSERT_TRUE(curved.IsReleaseCurveReady());

    AudioEnvelopeData straight;   // declick on, relative release
    straight.SetAttackPoint(0.0, 1.0);
    straight.SetRelativeRelease();
    straight.SetSustainPoint(-0.5, 1.0);
    straight.SetReleasePoint(-0.25, 0.0);

    juce::AudioBuffer<float> buffer(2, 512);
    double sum = 0.0;
    AllocationCounter counter;
    for (int block = 0; block < 20; ++block)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 0.5f, 512);
        curved.ApplyToBuffer(buffer, block * 512.0, 0.0, 512.0, 120.0, -1.0);
        straight.ApplyToBuffer(buffer, block * 0.02, 0.0, 0.02, 120.0, 0.3);
        sum += buffer.getSample(0, 0) + buffer.getSample(1, 511);
    }
    EXPECT_EQ(counter.GetAllocations(), 0u);
    EXPECT_GT(sum, 0.0);
}
