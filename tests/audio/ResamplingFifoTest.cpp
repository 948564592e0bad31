#include <gtest/gtest.h>

#include "audio/ResamplingFifo.h"
#include "audio/SampleRingBuffer.h"

#include <vector>

namespace ResamplingFifoTestDetail
{
// Writes `n` samples of the ramp start, start + 1, ... to every channel, channel c offset by 1000 c.
void WriteRamp(ResamplingFifo& fifo, int channels, int start, int n)
{
    std::vector<std::vector<float>> data((size_t) channels, std::vector<float>((size_t) n));
    std::vector<const float*> pointers;
    for (int c = 0; c < channels; ++c)
    {
        for (int i = 0; i < n; ++i)
            data[(size_t) c][(size_t) i] = (float) (start + i + 1000 * c);
        pointers.push_back(data[(size_t) c].data());
    }
    fifo.Write(pointers.data(), channels, n);
}

std::vector<float> ReadMono(ResamplingFifo& fifo, int n, float untouched = -1.0f)
{
    std::vector<float> out((size_t) n, untouched);
    float* pointers[] = { out.data() };
    fifo.Read(pointers, 1, n);
    return out;
}
} // namespace ResamplingFifoTestDetail

TEST(SampleRingBuffer, WrapsAndDropsWritesThatDoNotFit)
{
    SampleRingBuffer ring;
    ring.Reset(5);
    const float first[] = { 1, 2, 3 };
    const float second[] = { 4, 5, 6 };
    float out[3] = { 0, 0, 0 };

    ring.Write(first, 3);
    ring.Read(out, 2);   // read index 2
    ring.Write(second, 3);   // wraps: fill 4
    EXPECT_EQ(ring.GetFill(), 4);
    ring.Write(second, 2);   // 6 > 5: dropped whole, nothing unread is overwritten
    EXPECT_EQ(ring.GetFill(), 4);

    float all[4] = {};
    ring.Read(all, 4);
    EXPECT_EQ(std::vector<float>(all, all + 4), (std::vector<float> { 3, 4, 5, 6 }));

    out[0] = -7.0f;
    ring.Read(out, 1);   // empty: destination untouched
    EXPECT_EQ(out[0], -7.0f);

    ring.Write(first, 1);
    ring.Read(out, 1);
    ring.Unread(1);   // the last sample is read again
    ring.Read(out + 1, 1);
    EXPECT_EQ(out[1], 1.0f);
}

// A ring reset with held zeros is a delay line: each pass gives back what went in that many
// samples earlier, also for passes longer than the free space.
TEST(SampleRingBuffer, PassThroughDelaysByWhatTheRingHolds)
{
    SampleRingBuffer ring;
    ring.Reset(5, 3);
    EXPECT_EQ(ring.GetFill(), 3);
    float block[7] = { 1, 2, 3, 4, 5, 6, 7 };
    ring.PassThrough(block, 7);   // stretches of 2
    EXPECT_EQ(std::vector<float>(block, block + 7), (std::vector<float> { 0, 0, 0, 1, 2, 3, 4 }));
    float next[2] = { 8, 9 };
    ring.PassThrough(next, 2);
    EXPECT_EQ(std::vector<float>(next, next + 2), (std::vector<float> { 5, 6 }));
    EXPECT_EQ(ring.GetFill(), 3);

    ring.Reset(2, 9);   // held zeros beyond the size: a full ring passes nothing
    EXPECT_EQ(ring.GetFill(), 2);
    ring.PassThrough(next, 2);
    EXPECT_EQ(next[0], 5.0f);
    ring.PassThrough(nullptr, 4);
}

// Over many blocks the output of a ramp is the ramp sampled at j x ratio: the interpolation,
// the carried fraction and the give-back of unconsumed samples all have to agree.
TEST(ResamplingFifo, FollowsARampAtEveryRatio)
{
    using namespace ResamplingFifoTestDetail;
    for (const float ratio : { 1.0f, 0.5f, 0.75f, 44100.0f / 48000.0f, 48000.0f / 44100.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE(ratio);
        constexpr int block = 64;
        ResamplingFifo fifo;
        ASSERT_TRUE(fifo.Prepare(ratio, 2, block));

        int written = 0;
        int produced = 0;
        for (int round = 0; round < 200; ++round)
        {
            while (!fifo.HasEnoughInput(block))
            {
                WriteRamp(fifo, 2, written, 16);
                written += 16;
            }
            std::vector<float> left((size_t) block), right((size_t) block);
            float* pointers[] = { left.data(), right.data() };
            fifo.Read(pointers, 2, block);
            for (int j = 0; j < block; ++j)
            {
                const double expected = (produced + j) * (double) ratio;
                ASSERT_NEAR(left[(size_t) j], expected, 2e-3 * (1.0 + expected * 1e-3)) << "output " << produced + j;
                ASSERT_NEAR(right[(size_t) j] - left[(size_t) j], 1000.0f, 1e-2f);
            }
            produced += block;

            // Exactly floor(outputs x ratio) inputs consumed so far.
            const int consumed = (int) std::floor(produced * (double) ratio + 1e-9);
            ASSERT_EQ(written - fifo.GetFill(), consumed) << "after " << produced << " outputs";
        }
    }
}

TEST(ResamplingFifo, HalfRatioCarriesTheFraction)
{
    using namespace ResamplingFifoTestDetail;
    ResamplingFifo fifo;
    ASSERT_TRUE(fifo.Prepare(0.5f, 1, 16));
    WriteRamp(fifo, 1, 0, 10);

    EXPECT_EQ(ReadMono(fifo, 3), (std::vector<float> { 0.0f, 0.5f, 1.0f }));
    EXPECT_EQ(fifo.GetFill(), 9);   // one consumed
    EXPECT_FLOAT_EQ(fifo.GetPosition(), 0.5f);

    EXPECT_EQ(ReadMono(fifo, 3), (std::vector<float> { 1.5f, 2.0f, 2.5f }));
    EXPECT_EQ(fifo.GetFill(), 7);   // two more
    EXPECT_FLOAT_EQ(fifo.GetPosition(), 0.0f);
}

TEST(ResamplingFifo, AsksOneSampleMoreThanItConsumesUnlessUnitRatio)
{
    using namespace ResamplingFifoTestDetail;
    struct Case { float ratio; int outputs; int consumption; int needed; };
    for (const Case c : { Case { 1.0f, 32, 32, 32 }, Case { 0.5f, 32, 16, 17 }, Case { 2.0f, 16, 32, 33 },
                          Case { 0.75f, 10, 7, 9 } })
    {
        SCOPED_TRACE(c.ratio);
        ResamplingFifo fifo;
        ASSERT_TRUE(fifo.Prepare(c.ratio, 1, 64));
        WriteRamp(fifo, 1, 0, c.needed - 1);
        EXPECT_FALSE(fifo.HasEnoughInput(c.outputs));

        // Not enough: nothing moves and the output is left as it was.
        EXPECT_EQ(ReadMono(fifo, c.outputs, -1.0f), std::vector<float>((size_t) c.outputs, -1.0f));
        EXPECT_EQ(fifo.GetFill(), c.needed - 1);

        WriteRamp(fifo, 1, c.needed - 1, 1);
        EXPECT_TRUE(fifo.HasEnoughInput(c.outputs));
        ReadMono(fifo, c.outputs);
        EXPECT_EQ(fifo.GetFill(), c.needed - c.consumption);
    }
}

TEST(ResamplingFifo, PreparingKeepsLargeEnoughRingsAndRefusesBadRatios)
{
    using namespace ResamplingFifoTestDetail;
    ResamplingFifo fifo;
    EXPECT_FALSE(fifo.HasEnoughInput(1));
    ReadMono(fifo, 4);   // unprepared: nothing happens
    fifo.WriteSilence(4);
    EXPECT_EQ(fifo.GetFill(), 0);

    ASSERT_TRUE(fifo.Prepare(1.0f, 0, 256));
    EXPECT_EQ(fifo.GetNumChannels(), 1);
    WriteRamp(fifo, 1, 0, 100);

    ASSERT_TRUE(fifo.Prepare(1.0f, 1, 64));   // smaller: rings and contents kept
    EXPECT_EQ(fifo.GetFill(), 100);
    EXPECT_EQ(ReadMono(fifo, 2), (std::vector<float> { 0.0f, 1.0f }));

    EXPECT_FALSE(fifo.Prepare(0.0f, 1, 64));
    EXPECT_FALSE(fifo.Prepare(-1.0f, 1, 64));
    EXPECT_EQ(fifo.GetRatio(), 1.0f);
    EXPECT_EQ(fifo.GetFill(), 98);

    ASSERT_TRUE(fifo.Prepare(1.0f, 2, 512));   // larger: new zeroed rings
    EXPECT_EQ(fifo.GetNumChannels(), 2);
    EXPECT_EQ(fifo.GetFill(), 0);
    fifo.WriteSilence(3);
    EXPECT_EQ(fifo.GetFill(), 3);
    fifo.Reset();
    EXPECT_EQ(fifo.GetFill(), 0);

    // More channels with a smaller block: the work buffer grows in channels too.
    ResamplingFifo wider;
    ASSERT_TRUE(wider.Prepare(1.0f, 1, 512));
    ASSERT_TRUE(wider.Prepare(1.0f, 2, 64));
    WriteRamp(wider, 2, 0, 10);
    juce::AudioBuffer<float> both(2, 4);
    both.clear();
    wider.Read(both);
    EXPECT_EQ(both.getSample(1, 3), 1003.0f);
}

// A reader that takes fewer channels than the FIFO has: the others move on with channel 0.
TEST(ResamplingFifo, ChannelsStayInStepWhenTheReaderTakesFewer)
{
    using namespace ResamplingFifoTestDetail;
    ResamplingFifo fifo;
    ASSERT_TRUE(fifo.Prepare(0.75f, 2, 32));
    int written = 0;
    for (int round = 0; round < 20; ++round)
    {
        while (!fifo.HasEnoughInput(32))
        {
            WriteRamp(fifo, 2, written, 8);
            written += 8;
        }
        if (round % 2 == 0)
        {
            ReadMono(fifo, 32);
            continue;
        }
        juce::AudioBuffer<float> both(2, 32);
        fifo.Read(both);
        for (int j = 0; j < 32; ++j)
            ASSERT_NEAR(both.getSample(1, j) - both.getSample(0, j), 1000.0f, 1e-2f) << "round " << round;
    }
}
