#include <gtest/gtest.h>

#include "model/AudioParticle.h"
#include "model/AudioParticlePool.h"
#include "model/ParticlePools.h"
#include "model/PeakData.h"
#include "model/RefAudioSampleBuffer.h"
#include "model/ResamplingReader.h"
#include "model/StereoSampleDelayQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace SharedAudioBufferTestDetail
{
// Two channels: sample i is i + 1 on the left and -(i + 1) on the right, so that every sample
// names its place and channel.
juce::AudioBuffer<float> MakeCountingBuffer(int samples)
{
    juce::AudioBuffer<float> buffer(2, samples);
    for (int i = 0; i < samples; ++i)
    {
        buffer.setSample(0, i, (float) (i + 1));
        buffer.setSample(1, i, (float) -(i + 1));
    }
    return buffer;
}
} // namespace SharedAudioBufferTestDetail

TEST(RefAudioSampleBuffer, CountsAndCopies)
{
    using namespace SharedAudioBufferTestDetail;
    RefAudioSampleBuffer empty;
    EXPECT_EQ(empty.GetUsedChannels(), 0);
    EXPECT_EQ(empty.GetUsedSamples(), 0);

    RefAudioSampleBuffer odd(0, -5);
    EXPECT_EQ(odd.GetUsedChannels(), 1);
    EXPECT_EQ(odd.GetUsedSamples(), 0);
    EXPECT_GE(odd.GetBuffer().getNumChannels(), odd.GetUsedChannels());   // the channel in use exists

    RefAudioSampleBuffer::Ptr original = new RefAudioSampleBuffer(2, 100);
    original->GetBuffer().setSample(1, 99, 0.75f);
    original->SetUsedSamples(60);
    original->SetName("kick");
    PeakData::Ptr peaks = new PeakData();
    original->SetPeakData(peaks.get());
    original->SetPeakData(peaks.get());
    EXPECT_EQ(peaks->getReferenceCount(), 2);

    RefAudioSampleBuffer copy(*original);
    EXPECT_EQ(copy.GetUsedChannels(), 2);
    EXPECT_EQ(copy.GetUsedSamples(), 60);
    EXPECT_EQ(copy.GetBuffer().getSample(1, 99), 0.75f);
    EXPECT_EQ(copy.GetName(), "");
    EXPECT_EQ(copy.GetPeakData(), nullptr);
    EXPECT_EQ(original->GetName(), "kick");

    original = nullptr;   // the peak data reference goes with it
    EXPECT_EQ(peaks->getReferenceCount(), 1);
}

// A reader over a counting source of 4000 samples at the same rate: output sample i of a block at
// position p is source sample p + i exactly.
class ResamplingReaderTest : public ::testing::Test
{
protected:
    static constexpr int total = 4000;
    static constexpr int block = 256;

    ResamplingReaderTest()
        : samples(SharedAudioBufferTestDetail::MakeCountingBuffer(total)),
          reader(new juce::MemoryAudioSource(samples, false), true)
    {
    }

    juce::AudioBuffer<float> Read(int count = block)
    {
        juce::AudioBuffer<float> out(2, count);
        out.clear();
        reader.GetNextAudioBlock(juce::AudioSourceChannelInfo(&out, 0, count));
        return out;
    }

    juce::AudioBuffer<float> samples;
    ResamplingReader reader;
};

TEST_F(ResamplingReaderTest, LowOutputRateLeavesItUnprepared)
{
    reader.PrepareToPlay(44100, block, 7999, false);
    EXPECT_FALSE(reader.IsPrepared());
    juce::AudioBuffer<float> out(2, block);
    out.clear();
    out.setSample(0, 5, 3.0f);
    reader.GetNextAudioBlock(juce::AudioSourceChannelInfo(&out, 0, block));
    EXPECT_EQ(out.getMagnitude(0, block), 0.0f);   // silence, not stale samples
}

TEST_F(ResamplingReaderTest, ForwardSeeksStartExactlyAtThePosition)
{
    reader.PrepareToPlay(48000, block, 48000, false);
    ASSERT_TRUE(reader.IsPrepared());
    EXPECT_EQ(reader.GetLengthInOutputSamples(), total);

    // At 0 the three samples before the start are zeros: the first output is the first sample.
    auto out = Read();
    EXPECT_EQ(out.getSample(0, 0), 1.0f);
    EXPECT_EQ(out.getSample(1, 0), -1.0f);
    EXPECT_EQ(out.getSample(0, block - 1), (float) block);

    // At 1000 the read starts at 997 and the three samples before 1000 are dropped.
    reader.SetPosition(1000, block, false);
    EXPECT_EQ(reader.GetNextReadPosition(), 997);
    out = Read();
    EXPECT_EQ(out.getSample(0, 0), 1001.0f);
    EXPECT_EQ(out.getSample(0, block - 1), 1000.0f + block);

    // Playing on from where it is does not seek: the resampler's stream continues.
    const auto positionBefore = reader.GetNextReadPosition();
    reader.SetPosition(1000 + block, block, false);
    EXPECT_EQ(reader.GetNextReadPosition(), positionBefore);
    out = Read();
    EXPECT_EQ(out.getSample(0, 0), 1001.0f + block);

    // A source at half the output rate: half a source sample per output sample, near the
    // position (the interpolation filter lags by a few samples).
    reader.PrepareToPlay(24000, block, 48000, false);
    EXPECT_EQ(reader.GetLengthInOutputSamples(), 2 * total);
    reader.SetPosition(2000, block, true);
    out = Read();
    EXPECT_NEAR(out.getSample(0, 200) - out.getSample(0, 100), 50.0f, 0.01f);
    EXPECT_NEAR(out.getSample(0, 100), 1001.0f + 50.0f, 4.0f);
    EXPECT_EQ(reader.GetPositionInOutputSamples(block), std::llround(reader.GetNextReadPosition() * 2.0));
}

TEST_F(ResamplingReaderTest, ReversedReadGivesTheLastBlockFirstBackwards)
{
    reader.PrepareToPlay(48000, block, 48000, true);
    reader.SetPosition(0, block, true);
    auto out = Read();
    for (int i : { 0, 1, block - 1 })
    {
        EXPECT_EQ(out.getSample(0, i), (float) (total - i)) << i;
        EXPECT_EQ(out.getSample(1, i), (float) -(total - i)) << i;
    }

    // The next block back.
    reader.SetPosition(block, block, false);
    out = Read();
    EXPECT_EQ(out.getSample(0, 0), (float) (total - block));
    EXPECT_EQ(out.getSample(0, block - 1), (float) (total - 2 * block + 1));
}

TEST(StereoSampleDelayQueue, DelaysByExactlyItsLength)
{
    using namespace SharedAudioBufferTestDetail;
    struct Case
    {
        int blockSize, delay, processed;   // processed: the block length given to ProcessBuffer
    };
    const Case cases[] = { { 512, 0, 512 }, { 512, 64, 512 }, { 512, 700, 512 }, { 128, 64, 300 }, { 64, 1, 17 } };

    for (const auto& c : cases)
    {
        StereoSampleDelayQueue queue;
        queue.SetDelay(c.blockSize, c.delay);
        EXPECT_EQ(queue.GetCapacity(), c.blockSize + c.delay);

        const int length = c.processed * 6;
        auto input = MakeCountingBuffer(length);
        for (int start = 0; start < length; start += c.processed)
        {
            juce::AudioBuffer<float> slice(2, c.processed);
            slice.copyFrom(0, 0, input, 0, start, c.processed);
            slice.copyFrom(1, 0, input, 1, start, c.processed);
            queue.ProcessBuffer(slice, c.processed);

            for (int i = 0; i < c.processed; ++i)
            {
                const int source = start + i - c.delay;
                const float expected = source < 0 ? 0.0f : (float) (source + 1);
                ASSERT_EQ(slice.getSample(0, i), expected) << c.blockSize << "/" << c.delay << " at " << start + i;
                ASSERT_EQ(slice.getSample(1, i), -expected) << c.blockSize << "/" << c.delay << " at " << start + i;
            }
        }
    }

    StereoSampleDelayQueue unset;
    auto buffer = MakeCountingBuffer(32);
    unset.ProcessBuffer(buffer, 32);
    EXPECT_EQ(buffer.getSample(0, 0), 1.0f);
}

TEST(StereoSampleDelayQueue, ParticlesOfEachJackGoThroughTheirOwnRing)
{
    DestroyParticlePools();
    CreateParticlePools();
    g_audio_particle_pool->PrepareForBlockSize(8);

    StereoSampleDelayQueue queue;
    float block[8];
    for (int i = 0; i < 8; ++i)
        block[i] = (float) (i + 1);

    // No delay: the event passes unchanged.
    auto* input = ObtainAudioParticle(block, 8);
    EXPECT_EQ(queue.ReceiveAudioParticle(0, input, 8), input);
    ReleaseParticle(input);

    queue.SetDelay(8, 3);
    auto* left = queue.ReceiveAudioParticle(0, ObtainAudioParticle(block, 8), 8);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->GetBuffer().getSample(0, 2), 0.0f);
    EXPECT_EQ(left->GetBuffer().getSample(0, 3), 1.0f);
    auto* left2 = queue.ReceiveAudioParticle(0, ObtainAudioParticle(block, 8), 8);
    EXPECT_EQ(left2->GetBuffer().getSample(0, 0), 6.0f);

    // Jack 1's ring is untouched by jack 0; a third jack gets silence.
    auto* right = queue.ReceiveAudioParticle(1, ObtainAudioParticle(block, 8), 8);
    EXPECT_EQ(right->GetBuffer().getSample(0, 3), 1.0f);
    auto* other = queue.ReceiveAudioParticle(2, ObtainAudioParticle(block, 8), 8);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetMagnitude(), 0.0f);

    // Inputs were released: only the four outputs are held.
    EXPECT_EQ(g_audio_particle_pool->GetInUseCount(), 4);
    for (auto* p : { left, left2, right, other })
        ReleaseParticle(p);

    // Through the jacks: the event at input 1 comes out delayed at output 1.
    queue.PushAudioInput(ObtainAudioParticle(block, 8), 1);
    queue.ReceiveAudio(1, 8);
    EXPECT_EQ(queue.PeekAudioInput(1), nullptr);
    auto* out = queue.PeekAudioOutput(1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetBuffer().getSample(0, 0), 6.0f);   // 6, 7, 8 were held from the last block
    EXPECT_EQ(out->GetBuffer().getSample(0, 3), 1.0f);

    // A new delay releases what the jacks hold.
    queue.PushAudioInput(ObtainAudioParticle(block, 8), 0);
    queue.SetDelay(8, 2);
    EXPECT_EQ(queue.PeekAudioOutput(1), nullptr);
    EXPECT_EQ(queue.PeekAudioInput(0), nullptr);
    EXPECT_EQ(g_audio_particle_pool->GetInUseCount(), 0);
    DestroyParticlePools();
}
