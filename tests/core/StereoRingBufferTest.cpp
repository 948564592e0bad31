#include <gtest/gtest.h>

#include "core/StereoRingBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace StereoRingBufferTestDetail
{
constexpr float marker = -7.0f;

// Channel c, sample i holds (c + 1) * value(i).
template <typename Function>
juce::AudioBuffer<float> MakeBuffer(int channels, int samples, Function value)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, (float) (c + 1) * value(i));
    return buffer;
}

juce::AudioBuffer<float> MakeFilled(int channels, int samples, float value)
{
    return MakeBuffer(channels, samples, [value](int) { return value; });
}
} // namespace StereoRingBufferTestDetail

TEST(StereoRingBuffer, WriteRampIsOneRampSplitAtTheRingEnd)
{
    using namespace StereoRingBufferTestDetail;
    const auto source = MakeFilled(2, 20, 1.0f);

    // Positions outside the ring are wrapped into it.
    for (const int position : { 90, 190, -10 })
    {
        auto ring = MakeFilled(2, 100, marker);
        WriteToRingWithRamp(ring, position, source, 20, 0.0f, 1.0f);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 100; ++i)
            {
                const int k = i >= 90 ? i - 90 : i + 10;   // sample k of the block
                const float expected = i >= 90 || i < 10 ? (float) (c + 1) * k / 20.0f : marker * (float) (c + 1);
                ASSERT_NEAR(ring.getSample(c, i), expected, 1e-6) << "position " << position << " channel " << c
                                                                  << " sample " << i;
            }
        // The parts meet at half the ramp: 90 ... 99 run from 0 to 0.45, 0 ... 9 from 0.5 to 0.95.
        EXPECT_FLOAT_EQ(ring.getSample(0, 0), 0.5f);
        EXPECT_FLOAT_EQ(ring.getSample(0, 99), 0.45f);
    }
}

TEST(StereoRingBuffer, WriteEdgeCases)
{
    using namespace StereoRingBufferTestDetail;
    const auto counting = MakeBuffer(2, 20, [](int i) { return (float) i; });

    // A block longer than the ring goes round again: each place keeps the last sample written.
    auto small = MakeFilled(2, 8, marker);
    WriteToRingWithRamp(small, 3, counting, 20, 1.0f, 1.0f);
    for (int i = 0; i < 8; ++i)
    {
        int last = -1;
        for (int k = 0; k < 20; ++k)
            if ((3 + k) % 8 == i)
                last = k;
        EXPECT_EQ(small.getSample(0, i), (float) last) << i;
        EXPECT_EQ(small.getSample(1, i), 2.0f * (float) last) << i;
    }

    // Too short a source, a mono ring or source, and an empty count change nothing.
    auto ring = MakeFilled(2, 10, marker);
    WriteToRingWithRamp(ring, 0, counting, 21, 1.0f, 1.0f);
    auto mono = MakeFilled(1, 10, marker);
    WriteToRingWithRamp(mono, 0, counting, 5, 1.0f, 1.0f);
    WriteToRingWithRamp(ring, 0, MakeFilled(1, 10, 1.0f), 5, 1.0f, 1.0f);
    WriteToRingWithRamp(ring, 0, counting, 0, 1.0f, 1.0f);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(ring.getSample(0, i), marker);
        EXPECT_EQ(mono.getSample(0, i), marker);
    }

    // Writing into a clear ring clears its flag; a clear source writes silence.
    juce::AudioBuffer<float> cleared(2, 10);
    cleared.clear();
    WriteToRingWithRamp(cleared, 8, counting, 4, 2.0f, 2.0f);
    EXPECT_FALSE(cleared.hasBeenCleared());
    EXPECT_EQ(cleared.getSample(0, 9), 2.0f);
    EXPECT_EQ(cleared.getSample(1, 1), 12.0f);

    juce::AudioBuffer<float> silence(2, 4);
    silence.clear();
    WriteToRingWithRamp(ring, 2, silence, 4, 0.0f, 1.0f);
    EXPECT_EQ(ring.getSample(0, 1), marker);
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(ring.getSample(1, i), 0.0f);
    EXPECT_EQ(ring.getSample(0, 6), marker);
}

TEST(StereoRingBuffer, AddMixesWithTheRampAndSkipsSilence)
{
    using namespace StereoRingBufferTestDetail;
    const auto source = MakeFilled(2, 4, 1.0f);

    auto ring = MakeFilled(2, 10, 1.0f);
    AddToRingWithRamp(ring, 8, source, 1.0f, 0.0f);
    const float expected[] = { 1.5f, 1.25f, 1, 1, 1, 1, 1, 1, 2.0f, 1.75f };
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_FLOAT_EQ(ring.getSample(0, i), expected[i]) << i;
        EXPECT_FLOAT_EQ(ring.getSample(1, i), 2.0f + 2.0f * (expected[i] - 1.0f)) << i;
    }

    // Gain 0 adds nothing, and a clear ring stays clear.
    juce::AudioBuffer<float> cleared(2, 10);
    cleared.clear();
    AddToRingWithRamp(cleared, 3, source, 0.0f, 0.0f);
    EXPECT_TRUE(cleared.hasBeenCleared());

    // Adding into a clear ring copies.
    AddToRingWithRamp(cleared, 3, source, 0.5f, 0.5f);
    EXPECT_FALSE(cleared.hasBeenCleared());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(cleared.getSample(1, i), i >= 3 && i < 7 ? 1.0f : 0.0f) << i;
}

TEST(StereoRingBuffer, ReadsWrapAtTheRingEnd)
{
    using namespace StereoRingBufferTestDetail;
    const auto ring = MakeBuffer(2, 100, [](int i) { return (float) i; });

    // From the last sample: one from the end, the rest from the start.
    auto destination = MakeFilled(2, 5, marker);
    ReadFromRing(destination, ring, 99);
    const float expected[] = { 99, 0, 1, 2, 3 };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(destination.getSample(0, i), expected[i]);
        EXPECT_EQ(destination.getSample(1, i), 2 * expected[i]);
    }

    // A destination longer than the ring reads round it more than once.
    auto wide = MakeFilled(2, 250, marker);
    ReadFromRing(wide, ring, 40);
    for (int i = 0; i < 250; ++i)
        ASSERT_EQ(wide.getSample(0, i), (float) ((40 + i) % 100)) << i;

    // Adding: count samples only; a destination shorter than the count is left alone.
    auto sum = MakeFilled(2, 6, 1.0f);
    ReadAddFromRing(sum, 3, ring, 98);
    const float added[] = { 99, 100, 1, 1, 1, 1 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sum.getSample(0, i), added[i]) << i;
    ReadAddFromRing(sum, 7, ring, 0);
    EXPECT_EQ(sum.getSample(0, 5), 1.0f);

    // Adding into a clear destination copies.
    juce::AudioBuffer<float> cleared(2, 4);
    cleared.clear();
    ReadAddFromRing(cleared, 2, ring, 10);
    EXPECT_FALSE(cleared.hasBeenCleared());
    EXPECT_EQ(cleared.getSample(1, 1), 22.0f);
    EXPECT_EQ(cleared.getSample(1, 2), 0.0f);
}

TEST(StereoRingBuffer, CopyAudioBlockCopiesWhatTheSourceHoldsAndZeroesTheRest)
{
    using namespace StereoRingBufferTestDetail;
    const auto source = MakeBuffer(2, 10, [](int i) { return 100.0f + (float) i; });

    // 6 samples from 4 into 16 ... 21; 22 and 23 are zeroed; nothing else changes.
    auto destination = MakeFilled(2, 30, marker);
    CopyAudioBlock(&source, 4, 2, &destination, 16, 8);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 30; ++i)
        {
            float expected = marker * (float) (c + 1);
            if (i >= 16 && i < 22)
                expected = (float) (c + 1) * (100.0f + (float) (i - 12));
            else if (i >= 22 && i < 24)
                expected = 0.0f;
            EXPECT_EQ(destination.getSample(c, i), expected) << c << "/" << i;
        }

    // A mono source fills every channel; more source channels than the source has are limited.
    const auto mono = MakeBuffer(1, 4, [](int i) { return (float) i + 1.0f; });
    auto quad = MakeFilled(4, 4, marker);
    CopyAudioBlock(&mono, 0, 1, &quad, 0, 4);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(quad.getSample(c, 3), 4.0f) << c;
    CopyAudioBlock(&source, 0, 5, &quad, 0, 4);
    EXPECT_EQ(quad.getSample(0, 1), 101.0f);
    EXPECT_EQ(quad.getSample(3, 1), 202.0f);

    // A clear source clears the range.
    juce::AudioBuffer<float> silence(2, 10);
    silence.clear();
    auto target = MakeFilled(2, 10, marker);
    CopyAudioBlock(&silence, 0, 2, &target, 2, 3);
    EXPECT_EQ(target.getSample(0, 1), marker);
    EXPECT_EQ(target.getSample(0, 2), 0.0f);
    EXPECT_EQ(target.getSample(1, 4), 0.0f);
    EXPECT_EQ(target.getSample(0, 5), marker);

    // Refused: null buffers, negative starts, the buffer onto itself. A count past the
    // destination's end is cut there.
    auto untouched = MakeFilled(2, 20, marker);
    CopyAudioBlock(nullptr, 0, 2, &untouched, 0, 4);
    CopyAudioBlock(&source, 0, 2, nullptr, 0, 4);
    CopyAudioBlock(&source, -1, 2, &untouched, 0, 4);
    CopyAudioBlock(&source, 0, 2, &untouched, -1, 4);
    CopyAudioBlock(&untouched, 0, 2, &untouched, 10, 4);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(untouched.getSample(0, i), marker);
    CopyAudioBlock(&source, 0, 2, &untouched, 16, 8);
    EXPECT_EQ(untouched.getSample(0, 15), marker);
    EXPECT_EQ(untouched.getSample(0, 19), 103.0f);
}

TEST(StereoRingBuffer, IsSilentSample)
{
    using namespace StereoRingBufferTestDetail;
    juce::AudioBuffer<float> mono(1, 4);
    const float monoValues[] = { 0.0099f, 0.01f, -0.0099f, -0.01f };
    for (int i = 0; i < 4; ++i)
        mono.setSample(0, i, monoValues[i]);

    juce::AudioBuffer<float> stereo(2, 2);
    stereo.setSample(0, 0, 0.0f);
    stereo.setSample(1, 0, 0.5f);
    stereo.setSample(0, 1, 0.005f);
    stereo.setSample(1, 1, -0.005f);

    struct Case
    {
        const juce::AudioBuffer<float>* buffer;
        int index;
        bool silent;
    };
    const juce::AudioBuffer<float> empty(2, 0);
    const Case cases[] = {
        { &mono, 0, true },   { &mono, 1, false },   { &mono, 2, true },   { &mono, 3, false },
        { &mono, -5, true },  // raised to 0
        { &mono, 4, false },  { &stereo, 0, false }, { &stereo, 1, true }, { nullptr, 0, false },
        { &empty, -1, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSilentSample(c.buffer, c.index), c.silent) << "index " << c.index;
}
