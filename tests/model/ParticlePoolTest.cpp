#include <gtest/gtest.h>

#include "model/AudioParticle.h"
#include "model/AudioParticlePool.h"
#include "model/MidiParticle.h"
#include "model/MidiParticlePool.h"
#include "model/ParticlePools.h"

#include <vector>

// The process-wide pools for one test; the audio pool prepared for 64-sample blocks unless a test
// says otherwise.
class ParticlePoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DestroyParticlePools();
        CreateParticlePools();
    }
    void TearDown() override { DestroyParticlePools(); }

    static std::vector<MidiParticle*> ObtainMidi(int count)
    {
        std::vector<MidiParticle*> result;
        for (int i = 0; i < count; ++i)
            result.push_back(ObtainMidiParticleCopy(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100)));
        return result;
    }

    static void Link(StreamParticle* a, StreamParticle* b)
    {
        a->Append(b);
    }
};

TEST_F(ParticlePoolTest, ExhaustedPoolGivesNullUntilAParticleIsReleased)
{
    auto particles = ObtainMidi(ParticlePool::defaultSize);
    for (auto* p : particles)
        ASSERT_NE(p, nullptr);
    EXPECT_EQ(g_midi_particle_pool->GetInUseCount(), ParticlePool::defaultSize);

    EXPECT_EQ(ObtainMidiParticle(MidiEventRecord()), nullptr);
    EXPECT_EQ(ObtainMidiParticleCopy(juce::MidiMessage::noteOff(1, 60)), nullptr);
    EXPECT_EQ(g_midi_particle_pool->GetInUseCount(), ParticlePool::defaultSize);

    ASSERT_TRUE(ReleaseParticle(particles[500]));
    EXPECT_EQ(ObtainMidiParticle(MidiEventRecord()), particles[500]);
    EXPECT_EQ(ObtainMidiParticle(MidiEventRecord()), nullptr);
}

TEST_F(ParticlePoolTest, ReleaseRefusesWhatItDoesNotOwnOrIsNotInUse)
{
    auto particles = ObtainMidi(3);
    Link(particles[0], particles[1]);
    Link(particles[1], particles[2]);

    // The middle one alone: its neighbours are linked past it.
    ASSERT_TRUE(g_midi_particle_pool->Release(particles[1], false));
    EXPECT_EQ(particles[0]->GetNextIndex(), particles[2]->GetPoolIndex());
    EXPECT_EQ(particles[2]->GetPreviousIndex(), particles[0]->GetPoolIndex());
    EXPECT_EQ(g_midi_particle_pool->GetInUseCount(), 2);

    // A second release changes nothing, even once the links point at it again.
    particles[0]->SetNextIndex(particles[1]->GetPoolIndex());
    EXPECT_FALSE(g_midi_particle_pool->Release(particles[1], true));
    EXPECT_FALSE(ReleaseParticle(particles[1]));
    EXPECT_EQ(g_midi_particle_pool->GetInUseCount(), 2);
    EXPECT_TRUE(particles[2]->IsInUse());

    // A particle of another pool: its pool index names a different particle here.
    MidiParticlePool otherPool;
    auto* stranger = otherPool.Obtain();
    ASSERT_NE(stranger, nullptr);
    EXPECT_EQ(stranger->GetPoolIndex(), particles[0]->GetPoolIndex());
    EXPECT_FALSE(ReleaseParticle(stranger));
    EXPECT_TRUE(particles[0]->IsInUse());

    MidiParticle loose;
    EXPECT_FALSE(ReleaseParticle(&loose));
    EXPECT_FALSE(ReleaseParticle(nullptr));
    EXPECT_EQ(g_midi_particle_pool->GetInUseCount(), 2);
}

TEST_F(ParticlePoolTest, ChainsAreReleasedFromTheParticleOn)
{
    auto chain = ObtainMidi(3);
    Link(chain[0], chain[1]);
    Link(chain[0], chain[2]);   // appended at the tail
    auto* outside = ObtainMidi(1)[0];

    auto* pool = g_midi_particle_pool;
    EXPECT_EQ(pool->FindChainHead(chain[2]), chain[0]);
    EXPECT_EQ(pool->FindChainTail(chain[0]), chain[2]);
    EXPECT_EQ(GetNextMidiParticle(chain[0]), chain[1]);
    EXPECT_EQ(GetNextMidiParticle(chain[2]), nullptr);

    // Appending a chain to itself would loop: refused.
    chain[2]->Append(chain[1]);
    EXPECT_EQ(chain[2]->GetNextIndex(), -1);

    // The middle, with its chain: it and the third go, the first ends the chain.
    ASSERT_TRUE(pool->Release(chain[1], true));
    EXPECT_FALSE(chain[1]->IsInUse());
    EXPECT_FALSE(chain[2]->IsInUse());
    EXPECT_TRUE(chain[0]->IsInUse());
    EXPECT_EQ(chain[0]->GetNextIndex(), -1);
    EXPECT_EQ(pool->GetInUseCount(), 2);

    // The head of a chain of three takes all three.
    auto more = ObtainMidi(2);
    Link(chain[0], more[0]);
    Link(chain[0], more[1]);
    ASSERT_TRUE(ReleaseParticle(chain[0]));
    EXPECT_FALSE(more[0]->IsInUse());
    EXPECT_FALSE(more[1]->IsInUse());
    EXPECT_TRUE(outside->IsInUse());
    EXPECT_EQ(pool->GetInUseCount(), 1);

    // Links that loop back lead to the particle itself; a link outside the pool to null.
    auto loop = ObtainMidi(2);
    loop[0]->SetNextIndex(loop[1]->GetPoolIndex());
    loop[1]->SetNextIndex(loop[0]->GetPoolIndex());
    EXPECT_EQ(pool->FindChainTail(loop[0]), loop[0]);
    loop[1]->SetNextIndex(ParticlePool::defaultSize);
    EXPECT_EQ(pool->FindChainTail(loop[0]), nullptr);
}

TEST_F(ParticlePoolTest, MidiParticleVelocityAndResetOnObtain)
{
    struct Case
    {
        juce::MidiMessage message;
        int stored;    // SetMessageFrom: note-on above 0 only
        int copied;    // CopyFrom and Append: note-on or note-off
    };
    const Case cases[] = {
        { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 100, 100 },
        { juce::MidiMessage::noteOn(2, 60, (juce::uint8) 0), 0, 0 },
        { juce::MidiMessage::noteOff(1, 60, (juce::uint8) 64), 0, 64 },
        { juce::MidiMessage::controllerEvent(1, 7, 90), 0, 0 },
    };

    for (const auto& c : cases)
    {
        auto* source = ObtainMidiParticleCopy(c.message);
        auto* copy = ObtainMidiParticle(MidiEventRecord());
        auto* appender = ObtainMidiParticle(MidiEventRecord(juce::MidiMessage::noteOn(1, 1, (juce::uint8) 1)));
        ASSERT_TRUE(source != nullptr && copy != nullptr && appender != nullptr);

        EXPECT_EQ(source->GetVelocity(), c.stored) << c.message.getDescription();
        copy->CopyFrom(source);
        EXPECT_EQ(copy->GetVelocity(), c.copied) << c.message.getDescription();
        EXPECT_EQ(copy->GetMessage().GetMessage()->getRawDataSize(), c.message.getRawDataSize());
        appender->Append(source);
        EXPECT_EQ(appender->GetVelocity(), c.copied) << c.message.getDescription();
        ReleaseParticle(appender);
        ReleaseParticle(copy);
    }

    // A particle used for a note comes back with the starting note parameters and message.
    DestroyParticlePools();
    CreateParticlePools();
    auto* used = ObtainMidiParticleCopy(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100));
    used->SetNoteParameters(5, 1, 0.5, 0.25);
    ASSERT_TRUE(ReleaseParticle(used));
    auto all = ObtainMidi(ParticlePool::defaultSize - 1);
    auto* again = static_cast<MidiParticle*>(g_midi_particle_pool->Obtain());
    ASSERT_EQ(again, used);
    EXPECT_EQ(again->GetPitchOffset(), 0);
    EXPECT_EQ(again->GetReverse(), 0);
    EXPECT_EQ(again->GetFilterHighCut(), 1.0);
    EXPECT_EQ(again->GetFilterLowCut(), 0.0);
    EXPECT_EQ(again->GetVelocity(), 0.0);
    EXPECT_TRUE(again->GetMessage().GetMessage()->isPitchWheel());
}

TEST_F(ParticlePoolTest, AudioPoolIsFilledOnlyByTheDeviceSetUp)
{
    auto* pool = g_audio_particle_pool;
    EXPECT_EQ(ObtainEmptyAudioParticle(), nullptr);
    const float samples[4] = { 1, 2, 3, 4 };
    EXPECT_EQ(ObtainAudioParticle(samples, 4), nullptr);

    pool->PrepareForBlockSize(64);
    auto* first = ObtainEmptyAudioParticle();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetNumSamples(), 64);
    ReleaseParticle(first);

    // A smaller block keeps the particles and limits what they carry; a larger one refills.
    pool->PrepareForBlockSize(32);
    EXPECT_EQ(pool->GetParticle(0), first);
    EXPECT_EQ(pool->GetBlockSize(), 64);
    EXPECT_EQ(first->GetNumSamples(), 32);
    pool->PrepareForBlockSize(128);
    EXPECT_EQ(pool->GetBlockSize(), 128);
    auto* bigger = ObtainEmptyAudioParticle();
    ASSERT_NE(bigger, nullptr);
    EXPECT_EQ(bigger->GetNumSamples(), 128);
    EXPECT_EQ(bigger->GetBuffer().getNumSamples(), 128);
}

// A device change grows the particles while a jack may still hold some: those stay readable,
// leave the pool (releasing them does nothing) and the new pool is whole.
TEST_F(ParticlePoolTest, AGrowingFillKeepsHeldParticlesReadableOutsideThePool)
{
    auto* pool = g_audio_particle_pool;
    pool->PrepareForBlockSize(64);
    const float samples[4] = { 0.25f, 0.5f, 0.75f, 1.0f };
    auto* held = ObtainAudioParticle(samples, 4);
    auto* linked = ObtainAudioParticle(samples, 4);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(linked, nullptr);
    Link(held, linked);

    pool->PrepareForBlockSize(256);
    EXPECT_EQ(pool->GetInUseCount(), 0);
    EXPECT_FALSE(pool->Owns(held));
    EXPECT_EQ(held->GetBuffer().getSample(0, 3), 1.0f);
    EXPECT_EQ(GetNextAudioParticle(held), nullptr);
    EXPECT_FALSE(ReleaseParticle(held));
    EXPECT_FALSE(ReleaseParticle(linked));

    std::vector<AudioParticle*> fresh;
    while (auto* particle = ObtainEmptyAudioParticle())
        fresh.push_back(particle);
    EXPECT_EQ((int) fresh.size(), pool->GetSize());
    EXPECT_EQ(fresh.front()->GetNumSamples(), 256);
    for (auto* particle : fresh)
        EXPECT_NE(particle, held);
}

TEST_F(ParticlePoolTest, AudioParticlesCopyMixAndChain)
{
    g_audio_particle_pool->PrepareForBlockSize(4);
    const float ramp[6] = { 0.5f, -1.0f, 0.25f, 2.0f, 9.0f, 9.0f };

    auto* a = ObtainAudioParticle(ramp, 6);   // only 4 fit
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetBuffer().getSample(0, 3), 2.0f);
    EXPECT_EQ(a->GetMagnitude(), 2.0f);

    // Mixing into a cleared particle copies, into a filled one adds; the other is released.
    auto* sum = ObtainEmptyAudioParticle();
    auto* other = ObtainAudioParticle(ramp, 4);
    sum->MixFrom(a, false);
    sum->MixFrom(other, true);
    EXPECT_EQ(sum->GetBuffer().getSample(0, 1), -2.0f);
    EXPECT_FALSE(other->IsInUse());
    EXPECT_TRUE(a->IsInUse());

    // Copying a cleared particle silences; a mix from a cleared one adds nothing.
    auto* silent = ObtainEmptyAudioParticle();
    sum->MixFrom(silent, false);
    EXPECT_EQ(sum->GetBuffer().getSample(0, 3), 4.0f);
    sum->CopyFrom(silent);
    EXPECT_EQ(sum->GetMagnitude(), 0.0f);

    // A chain of a, silent, b is copied in order.
    const float rampB[4] = { 7, 7, 7, 7 };
    auto* b = ObtainAudioParticle(rampB, 4);
    a->Append(silent);
    a->Append(b);
    const int before = g_audio_particle_pool->GetInUseCount();
    auto* copy = ObtainAudioParticleChain(a);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(g_audio_particle_pool->GetInUseCount(), before + 3);
    auto* second = GetNextAudioParticle(copy);
    ASSERT_NE(second, nullptr);
    auto* third = GetNextAudioParticle(second);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(GetNextAudioParticle(third), nullptr);
    EXPECT_EQ(copy->GetBuffer().getSample(0, 0), 0.5f);
    EXPECT_TRUE(second->GetBuffer().hasBeenCleared());
    EXPECT_EQ(third->GetBuffer().getSample(0, 2), 7.0f);
    EXPECT_NE(copy, a);

    EXPECT_EQ(ObtainAudioParticleChain(nullptr), nullptr);
}

TEST_F(ParticlePoolTest, ChainCopyLeavesOutWhatThePoolCannotGive)
{
    g_audio_particle_pool->PrepareForBlockSize(8);
    std::vector<AudioParticle*> held;
    for (int i = 0; i < ParticlePool::defaultSize - 4; ++i)
        held.push_back(ObtainEmptyAudioParticle());
    auto* head = ObtainEmptyAudioParticle();
    for (int i = 0; i < 2; ++i)
        head->Append(ObtainEmptyAudioParticle());

    // One particle left for a chain of three: the copy is the first alone.
    auto* copy = ObtainAudioParticleChain(head);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(GetNextAudioParticle(copy), nullptr);
    EXPECT_EQ(ObtainAudioParticleChain(head), nullptr);
}

TEST_F(ParticlePoolTest, MinMaxWindowsContinueAcrossParticles)
{
    g_audio_particle_pool->PrepareForBlockSize(4);
    const float first[4] = { 1, -2, 3, 0.5f };
    const float second[4] = { -4, 6, 0, 0 };
    auto* a = ObtainAudioParticle(first, 4);
    auto* b = ObtainAudioParticle(second, 4);
    auto* cleared = ObtainEmptyAudioParticle();

    std::vector<AudioParticle::MinMax> pairs;
    AudioParticle::MinMax running;
    int pending = 0;
    a->AccumulateMinMax(3, pairs, running, pending);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pending, 1);
    b->AccumulateMinMax(3, pairs, running, pending);   // closes 0.5, -4, 6; leaves 0, 0 open
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1].minimum, -4.0f);
    EXPECT_EQ(pairs[1].maximum, 6.0f);
    EXPECT_EQ(pending, 2);
    running.maximum = 5.0f;   // the open window's pair is carried on, not restarted
    cleared->AccumulateMinMax(3, pairs, running, pending);   // four zeros close two windows
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0].minimum, -2.0f);
    EXPECT_EQ(pairs[0].maximum, 3.0f);
    EXPECT_EQ(pairs[2].minimum, 0.0f);
    EXPECT_EQ(pairs[2].maximum, 5.0f);
    EXPECT_EQ(pairs[3].maximum, 0.0f);
    EXPECT_EQ(pending, 0);

    int stopped = -1;
    a->AccumulateMinMax(1, pairs, running, stopped);
    EXPECT_EQ(pairs.size(), 4u);
}
