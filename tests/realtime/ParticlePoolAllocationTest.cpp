#include <gtest/gtest.h>

#include "model/AudioParticle.h"
#include "model/AudioParticlePool.h"
#include "model/MidiParticle.h"
#include "model/MidiParticlePool.h"
#include "model/ParticlePools.h"
#include "model/ResamplingReader.h"
#include "model/StereoSampleDelayQueue.h"
#include "realtime/AllocationCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The pools, the queue and the reader are made and prepared first, as the start-up thread and the
// device set-up do; the counted part is what the audio thread and MIDI input do per block.
TEST(ParticlePoolAllocation, ObtainReleaseAndEventWorkAllocateNothing)
{
    DestroyParticlePools();
    CreateParticlePools();
    g_audio_particle_pool->PrepareForBlockSize(256);
    StereoSampleDelayQueue queue;
    queue.SetDelay(256, 100);

    std::vector<StreamParticle*> held;
    held.reserve(2 * ParticlePool::defaultSize);
    std::vector<AudioParticle::MinMax> pairs;
    pairs.reserve(64);
    juce::AudioBuffer<float> stereo(2, 256);
    stereo.clear();
    float samples[256] = {};
    for (int i = 0; i < 256; ++i)
        samples[i] = (float) i / 256.0f;
    const MidiEventRecord record(juce::MidiMessage::noteOn(3, 64, (juce::uint8) 90), 2);

    AllocationCounter counter;
    for (int round = 0; round < 3; ++round)
    {
        // MIDI: a used particle comes back reset in place, not with a new holder.
        for (int i = 0; i < ParticlePool::defaultSize; ++i)
        {
            auto* midi = (i % 2 == 0) ? ObtainMidiParticle(record)
                                      : ObtainMidiParticleCopy(juce::MidiMessage::controllerEvent(1, 7, i % 128));
            ASSERT_NE(midi, nullptr);
            midi->SetNoteParameters(5, 1, 0.5, 0.25);
            held.push_back(midi);
        }
        EXPECT_EQ(ObtainMidiParticleCopy(juce::MidiMessage::allNotesOff(1)), nullptr);
        static_cast<MidiParticle*>(held[0])->Append(held[1]);
        static_cast<MidiParticle*>(held[2])->CopyFrom(held[0]);

        // Audio: obtaining, filling, mixing, chaining, copying chains and delaying.
        auto* a = ObtainAudioParticle(samples, 256);
        auto* b = ObtainAudioParticle(samples, 256);
        auto* mix = ObtainEmptyAudioParticle();
        ASSERT_TRUE(a != nullptr && b != nullptr && mix != nullptr);
        mix->MixFrom(a, false);
        mix->MixFrom(b, true);
        a->Append(mix);
        auto* copy = ObtainAudioParticleChain(a);
        ASSERT_NE(copy, nullptr);
        AudioParticle::MinMax running;
        int pending = 0;
        copy->AccumulateMinMax(64, pairs, running, pending);
        pairs.clear();
        auto* delayed = queue.ReceiveAudioParticle(0, copy, 256);   // releases the copied chain
        ASSERT_NE(delayed, nullptr);
        queue.ProcessBuffer(stereo, 256);
        queue.PushAudioInput(ObtainAudioParticle(samples, 256), 1);
        queue.ReceiveAudio(1, 256);
        EXPECT_TRUE(ReleaseParticle(queue.TakeAudioOutput(1)));
        EXPECT_GT(delayed->GetMagnitude() + a->GetMagnitude(), 0.0f);

        EXPECT_TRUE(ReleaseParticle(delayed));
        EXPECT_TRUE(ReleaseParticle(a));
        for (auto* particle : held)
            EXPECT_TRUE(particle->IsInUse() ? ReleaseParticle(particle) : true);
        held.clear();
    }
    EXPECT_EQ(counter.GetAllocations(), 0u);
    EXPECT_EQ(g_midi_particle_pool->GetInUseCount(), 0);
    EXPECT_EQ(g_audio_particle_pool->GetInUseCount(), 0);
    DestroyParticlePools();
}

TEST(ParticlePoolAllocation, PreparedReaderAllocatesNothingPerBlock)
{
    juce::AudioBuffer<float> source(2, 48000);
    for (int i = 0; i < source.getNumSamples(); ++i)
        source.setSample(0, i, std::sin((float) i * 0.01f));
    ResamplingReader reader(new juce::MemoryAudioSource(source, false), true);
    reader.PrepareToPlay(44100, 512, 48000, false);
    juce::AudioBuffer<float> out(2, 512);

    AllocationCounter counter;
    for (int block = 0; block < 20; ++block)
    {
        if (block == 10)
        {
            reader.SetReverse(true);
            reader.SetPosition(0, 512, true);
        }
        reader.GetNextAudioBlock(juce::AudioSourceChannelInfo(&out, 0, 512));
    }
    EXPECT_EQ(counter.GetAllocations(), 0u);
}
