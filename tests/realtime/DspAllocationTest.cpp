#include <gtest/gtest.h>

#include "core/FadeCurve.h"
#include "core/FadeSegments.h"
#include "core/StereoRingBuffer.h"
#include "realtime/AllocationCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace DspAllocationTestDetail
{
juce::AudioBuffer<float> MakeNoise(int channels, int samples)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    juce::Random random(7);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, random.nextFloat() * 2.0f - 1.0f);
    return buffer;
}
} // namespace DspAllocationTestDetail

// Every buffer exists before the counter starts, as it does on the audio thread.
TEST(DspAllocation, RingAndBlockFunctionsAllocateNothing)
{
    using namespace DspAllocationTestDetail;
    auto ring = MakeNoise(2, 4800);
    auto source = MakeNoise(2, 512);
    auto destination = MakeNoise(2, 512);
    auto quad = MakeNoise(4, 512);
    juce::AudioBuffer<float> cleared(2, 512);
    cleared.clear();

    AllocationCounter counter;
    for (int block = 0; block < 40; ++block)
    {
        const int position = block * 512 % 4800;   // some blocks pass the ring's end
        WriteToRingWithRamp(ring, position, source, 512, 0.25f, 1.0f);
        AddToRingWithRamp(ring, position + 100, source, 1.0f, 0.0f);
        AddToRingWithRamp(ring, position, source, 0.0f, 0.0f);
        ReadFromRing(destination, ring, position + 4700);
        ReadAddFromRing(destination, 256, ring, -3);
        CopyAudioBlock(&source, 100, 1, &quad, 0, 512);
        CopyAudioBlock(&cleared, 0, 2, &destination, 10, 100);
        CopyAudioBlock(&source, 0, 2, &destination, 500, 100);
        EXPECT_FALSE(IsSilentSample(&ring, position) && IsSilentSample(&ring, position + 1)
                     && IsSilentSample(&ring, position + 2));
    }
    WriteToRingWithRamp(ring, 0, source, 600, 1.0f, 1.0f);   // refused: too short a source
    CopyAudioBlock(nullptr, 0, 2, &destination, 0, 10);
    EXPECT_EQ(counter.GetAllocations(), 0u);
}

TEST(DspAllocation, FadesAllocateNothing)
{
    using namespace DspAllocationTestDetail;
    FadeCurve curve;
    ASSERT_TRUE(BuildFadeCurve(0, 0, 0.5, 0.8, 2, 1, curve));
    FadeCurve samplesCurve;
    ASSERT_TRUE(BuildFadeCurve(0, 0, 1000, 0.3, 48000, 1, samplesCurve));
    FadeCurve never;
    auto buffer = MakeNoise(2, 512);

    AllocationCounter counter;
    int processed = 0;
    for (int block = 0; block < 100; ++block)
    {
        const double blockStart = block * 512.0;
        const double beatStart = block * 0.01;
        processed += ApplyLinearFadeSegment(&buffer, 120, 48000, blockStart, 0, 512, 0, 48000, true, 0.1, 1);
        processed += ApplyLinearFadeSegment(&buffer, 120, 48000, beatStart, 0, 0.01, 0, 2, false, 0, 0.9);
        processed += ApplyCurveFadeSegment(&buffer, 120, 48000, blockStart, 0, 512, 0, 1, 48000, samplesCurve);
        processed += ApplyCurveFadeSegment(&buffer, 120, 48000, beatStart, 0, 0.01, 0, 1, 2, curve);
        processed += ApplyCurveFadeSegment(&buffer, 120, 48000, blockStart, 0, 512, 0, 0, 48000, samplesCurve);
        processed += ApplyCurveFadeSegment(&buffer, 120, 48000, blockStart, 0, 512, 0, 1, 48000, never);
        const FadeCurve::Reader shape(curve);
        processed += shape.Evaluate(1.0) > 0.0 ? 1 : 0;
        processed += curve.Evaluate(0.25) > 0.0 ? 1 : 0;
    }
    EXPECT_EQ(counter.GetAllocations(), 0u);
    EXPECT_GT(processed, 100 * 4 * 240);   // the fades did run
}
