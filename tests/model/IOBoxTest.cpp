#include <gtest/gtest.h>

#include "model/AudioJack.h"
#include "model/AudioParticle.h"
#include "model/AudioParticlePool.h"
#include "model/IOBox.h"
#include "model/MidiJack.h"
#include "model/MidiParticle.h"
#include "model/MidiParticlePool.h"
#include "model/ParticlePools.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Fresh process-wide pools for each test, audio prepared for 256-sample blocks; every test checks
// that it hands back every particle it obtained (its boxes and jacks are gone by TearDown).
class IOBoxTest : public ::testing::Test
{
protected:
    static constexpr int blockSize = 256;

    void SetUp() override
    {
        DestroyParticlePools();
        CreateParticlePools();
        g_audio_particle_pool->PrepareForBlockSize(blockSize);
        audioInUse = g_audio_particle_pool->GetInUseCount();
        midiInUse = g_midi_particle_pool->GetInUseCount();
    }

    void TearDown() override
    {
        EXPECT_EQ(g_audio_particle_pool->GetInUseCount(), audioInUse) << "audio particles leaked";
        EXPECT_EQ(g_midi_particle_pool->GetInUseCount(), midiInUse) << "MIDI particles leaked";
        DestroyParticlePools();
    }

    static AudioParticle* Constant(float value)
    {
        std::vector<float> samples((size_t) blockSize, value);
        auto* particle = ObtainAudioParticle(samples.data(), blockSize);
        EXPECT_NE(particle, nullptr);
        return particle;
    }

    // Takes the jack's audio, returns its samples and releases it.
    static std::vector<float> TakeSamples(AudioJack& jack)
    {
        auto* audio = jack.Take();
        std::vector<float> result;
        if (audio != nullptr)
        {
            const float* data = audio->GetBuffer().getReadPointer(0);
            result.assign(data, data + audio->GetNumSamples());
            ReleaseParticle(audio);
        }
        return result;
    }

    static int CountChain(MidiParticle* events)
    {
        int n = 0;
        for (auto* p = events; p != nullptr; p = GetNextMidiParticle(p))
            ++n;
        return n;
    }

    int audioInUse = 0;
    int midiInUse = 0;
};

// One jack over successive blocks: gain and ramp settings, and what the block holds afterwards.
TEST_F(IOBoxTest, GainIsFlatFirstThenRampedAndUnityAppliesNothing)
{
    struct Block
    {
        const char* what;
        double gain;
        int rampEnd;          // SetRampEnd before the push when above 0
        float first, atRampEnd, last;
        int rampEndIndex;     // the sample index checked as "atRampEnd"
    };
    // Linear ramp from a to b over e samples: sample i = a + (b - a) i / e.
    const Block blocks[] = {
        { "first push at 0.5 is flat", 0.5, 0, 0.5f, 0.5f, 0.5f, 128 },
        { "0.8 ramps over the whole block", 0.8, 0, 0.5f, 0.5f + 0.3f * 128.0f / 256.0f, 0.5f + 0.3f * 255.0f / 256.0f, 128 },
        { "steady 0.8 is flat", 0.8, 0, 0.8f, 0.8f, 0.8f, 128 },
        { "unity applies nothing", 1.0, 0, 1.0f, 1.0f, 1.0f, 128 },
        // after unity the last gain is 1: the change to 0.25 ramps over the first 64 samples only
        { "ramp end 64", 0.25, 64, 1.0f, 0.25f, 0.25f, 64 },
    };
    AudioJack jack;
    for (const auto& b : blocks)
    {
        SCOPED_TRACE(b.what);
        jack.SetGain(b.gain);
        if (b.rampEnd > 0)
            jack.SetRampEnd(b.rampEnd, blockSize);
        jack.Push(Constant(1.0f), true);
        const auto samples = TakeSamples(jack);
        ASSERT_EQ((int) samples.size(), blockSize);
        EXPECT_NEAR(samples[0], b.first, 1e-5f);
        EXPECT_NEAR(samples[(size_t) b.rampEndIndex], b.atRampEnd, 1e-5f);
        EXPECT_NEAR(samples.back(), b.last, 1e-5f);
        for (size_t i = 1; i < samples.size(); ++i)
            ASSERT_LE(std::abs(samples[i] - samples[i - 1]), 0.75f / 64.0f + 1e-5f) << "jump at " << i;
        EXPECT_EQ(jack.GetRampEnd(), 0);
    }
    // The ramp of "ramp end 64" stopped at 64: the samples after it hold the gain.
    jack.SetGain(0.5);
    jack.SetRampEnd(64, blockSize);
    jack.Push(Constant(1.0f), true);
    const auto samples = TakeSamples(jack);
    EXPECT_NEAR(samples[63], 0.25f + 0.25f * 63.0f / 64.0f, 1e-5f);
    EXPECT_NEAR(samples[64], 0.5f, 1e-6f);
    EXPECT_NEAR(samples[200], 0.5f, 1e-6f);

    // After ResetRamp the next push is flat again.
    jack.ResetRamp();
    jack.SetGain(0.1);
    jack.Push(Constant(1.0f), true);
    const auto flat = TakeSamples(jack);
    EXPECT_NEAR(flat[0], 0.1f, 1e-6f);
    EXPECT_NEAR(flat.back(), 0.1f, 1e-6f);
}

TEST_F(IOBoxTest, PushesInOneBlockSumAndGainCoversEarlierAudio)
{
    AudioJack jack;
    jack.SetGain(0.5);
    jack.Push(Constant(0.25f), false);   // no gain yet
    jack.Push(Constant(0.5f), true);     // first push with gain: the whole sum at 0.5
    EXPECT_NEAR(jack.GetLevel().first, 0.375, 1e-6);
    const auto samples = TakeSamples(jack);
    EXPECT_NEAR(samples[0], 0.375f, 1e-6f);
    EXPECT_NEAR(samples[255], 0.375f, 1e-6f);
    EXPECT_EQ(jack.Peek(), nullptr);
    EXPECT_EQ(jack.GetLevel().first, 0.0);
}

TEST_F(IOBoxTest, RampEndIsLimitedAndZeroResets)
{
    AudioJack jack;
    jack.SetRampEnd(1000, blockSize);
    EXPECT_EQ(jack.GetRampEnd(), blockSize);
    jack.SetRampEnd(100, blockSize);
    EXPECT_EQ(jack.GetRampEnd(), 100);
    jack.SetRampEnd(200, blockSize);   // never beyond the current end
    EXPECT_EQ(jack.GetRampEnd(), 100);
    jack.SetGain(0.5);
    jack.Push(Constant(1.0f), true);   // marks the jack as pushed
    ReleaseParticle(jack.Take());
    jack.SetGain(0.25);
    jack.SetRampEnd(-5, blockSize);    // 0: reset, so the next push is flat
    jack.Push(Constant(1.0f), true);
    const auto samples = TakeSamples(jack);
    EXPECT_NEAR(samples[0], 0.25f, 1e-6f);
}

TEST_F(IOBoxTest, StereoBalanceLaw)
{
    struct Case
    {
        double balance, left, right;
    };
    const Case cases[] = {
        { 0.25, 0.75, 1.0 }, { -0.25, 1.0, 0.75 }, { 0.0, 1.0, 1.0 }, { 1.0, 0.0, 1.0 }, { -1.0, 1.0, 0.0 },
    };
    IOBox box;
    box.CreateAudioOutputJacks(2);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.balance);
        box.SetStereoBalance(c.balance);
        EXPECT_DOUBLE_EQ(box.GetAudioOutputJack(0)->GetBalanceFactor(), c.left);
        EXPECT_DOUBLE_EQ(box.GetAudioOutputJack(1)->GetBalanceFactor(), c.right);
    }

    // The factor multiplies the gain: unity gain with balance 0.25 scales the left output.
    box.SetStereoBalance(0.25);
    box.PushAudioOutput(Constant(1.0f), 0, true);
    box.PushAudioOutput(Constant(1.0f), 1, true);
    EXPECT_NEAR(box.GetAudioOutputLevel(0), 0.75, 1e-6);
    EXPECT_NEAR(box.GetAudioOutputLevel(1), 1.0, 1e-6);
    box.ClearOutputs();

    IOBox mono;
    mono.CreateAudioOutputJacks(1);
    mono.SetStereoBalance(0.5);   // needs two outputs
    EXPECT_DOUBLE_EQ(mono.GetAudioOutputJack(0)->GetBalanceFactor(), 1.0);
}

TEST_F(IOBoxTest, CrossfadeMovesTheWeightFromHeldToIncoming)
{
    AudioJack jack;
    jack.StartCrossfade(0.0);
    jack.Push(Constant(1.0f), false);    // held audio
    jack.Push(Constant(0.5f), false);    // held 1 -> 0, incoming 0 -> 1
    auto samples = TakeSamples(jack);
    EXPECT_NEAR(samples[0], 1.0f, 1e-5f);
    EXPECT_NEAR(samples[128], 0.5f + 0.5f * 0.5f, 1e-5f);   // held 0.5 x 1 + incoming 0.5 x 0.5
    // The weight reached stays: held 0, incoming 1 over the next block.
    jack.Push(Constant(1.0f), false);
    jack.Push(Constant(0.5f), false);
    samples = TakeSamples(jack);
    EXPECT_NEAR(samples[0], 0.5f, 1e-5f);
    EXPECT_NEAR(samples[255], 0.5f, 1e-5f);
}

TEST_F(IOBoxTest, PushWithoutJackReleasesAndPassingMatchesJacksByIndex)
{
    IOBox source;
    source.CreateAudioInputJacks(3);
    source.CreateMidiInputJacks(1);
    IOBox target;
    target.CreateAudioInputJacks(2);
    target.CreateAudioOutputJacks(1);
    target.CreateMidiInputJacks(1);

    const int inUse = g_audio_particle_pool->GetInUseCount();
    source.PushAudioInput(Constant(1.0f), 7);
    source.PushMidiOutput(ObtainMidiParticleCopy(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100)), 0);
    EXPECT_EQ(g_audio_particle_pool->GetInUseCount(), inUse);
    EXPECT_EQ(g_midi_particle_pool->GetInUseCount(), midiInUse);

    for (int i = 0; i < 3; ++i)
        source.PushAudioInput(Constant(0.1f * (float) (i + 1)), i);
    source.PushMidiInput(ObtainMidiParticleCopy(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100)), 0);
    source.PassInputsTo(&target);
    EXPECT_EQ(source.PeekAudioInput(0), nullptr);
    EXPECT_EQ(source.PeekFirstMidiInput(), nullptr);
    EXPECT_NEAR(target.GetAudioInputLevel(0), 0.1, 1e-6);
    EXPECT_NEAR(target.GetAudioInputLevel(1), 0.2, 1e-6);
    EXPECT_NEAR(target.GetFirstMidiInputLevel(), 100.0 / 127.0, 1e-9);
    // Input 2 had no target jack: released, not held anywhere.
    EXPECT_EQ(g_audio_particle_pool->GetInUseCount(), inUse + 2);

    target.PassInputsToOutputsOf(&target);   // a bypass: own inputs to own outputs
    EXPECT_NEAR(target.GetAudioOutputLevel(0), 0.1, 1e-6);
    EXPECT_EQ(target.PeekAudioInput(1), nullptr);
    const float* data = nullptr;
    int count = -1;
    target.ReadAudioOutput(0, 0, data, count);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(count, blockSize);
    target.ReadAudioOutput(5, 0, data, count);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(count, 0);

    target.PassOutputsTo(nullptr);   // only clears
    EXPECT_EQ(g_audio_particle_pool->GetInUseCount(), inUse);

    IOBox copy;
    copy.CopyJackLayout(&target);
    EXPECT_EQ(copy.GetNumAudioInputs(), 2);
    EXPECT_EQ(copy.GetNumAudioOutputs(), 1);
    EXPECT_EQ(copy.GetNumMidiInputs(), 1);
    EXPECT_EQ(copy.GetNumMidiOutputs(), 0);
}

TEST_F(IOBoxTest, HeldNotesAndTheirRelease)
{
    IOBox box;
    box.CreateMidiInputJacks(1);
    box.CreateMidiOutputJacks(1);
    MidiJack& jack = *box.GetFirstMidiInputJack();

    box.PushMidiInput(ObtainMidiParticleCopy(juce::MidiMessage::noteOn(2, 60, (juce::uint8) 90)), 0);
    box.PushMidiInput(ObtainMidiParticleCopy(juce::MidiMessage::noteOn(2, 60, (juce::uint8) 80)), 0);   // same note: once
    box.PushMidiInput(ObtainMidiParticleCopy(juce::MidiMessage::noteOn(3, 64, (juce::uint8) 70)), 0);
    box.PushMidiInput(ObtainMidiParticleCopy(juce::MidiMessage::noteOn(3, 67, (juce::uint8) 70)), 0);
    box.PushMidiInput(ObtainMidiParticleCopy(juce::MidiMessage::noteOn(3, 67, (juce::uint8) 0)), 0);   // off
    EXPECT_EQ(CountChain(box.PeekFirstMidiInput()), 5);   // one chain, in push order
    ASSERT_EQ(jack.GetNumHeldNotes(), 2);
    EXPECT_EQ(jack.GetHeldNoteNumber(0), 60);
    EXPECT_EQ(jack.GetHeldNoteChannel(1), 3);
    EXPECT_EQ(jack.GetHeldNoteNumber(2), std::numeric_limits<int>::min());
    EXPECT_EQ(jack.GetHeldNoteChannel(2), 0);
    EXPECT_EQ(jack.FindHeldNote(juce::MidiMessage::noteOff(3, 64)), 1);
    EXPECT_EQ(jack.FindHeldNote(juce::MidiMessage::noteOff(4, 64)), -1);
    EXPECT_EQ(jack.FindHeldNote(juce::MidiMessage::controllerEvent(3, 64, 1)), -1);
    box.ClearInputs();

    box.ReleaseHeldNotes(true);
    EXPECT_EQ(jack.GetNumHeldNotes(), 0);
    auto* offs = box.TakeMidiOutput(0);
    ASSERT_EQ(CountChain(offs), 2);
    int index = 0;
    for (auto* p = offs; p != nullptr; p = GetNextMidiParticle(p), ++index)
    {
        const auto* m = p->GetMessage().GetMessage();
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->isNoteOff(true));
        EXPECT_EQ(m->getNoteNumber(), index == 0 ? 60 : 64);
        EXPECT_EQ(m->getChannel(), index == 0 ? 2 : 3);
    }
    ReleaseParticle(offs);

    // Released to the input: the note off passes through the jack and leaves nothing held.
    box.PushMidiInput(ObtainMidiParticleCopy(juce::MidiMessage::noteOn(1, 48, (juce::uint8) 100)), 0);
    box.ClearInputs();
    box.ReleaseHeldNotes(false);
    EXPECT_EQ(CountChain(box.PeekFirstMidiInput()), 1);
    EXPECT_EQ(jack.GetNumHeldNotes(), 0);
    box.ReleaseHeldNotes(false);   // nothing more to end
    EXPECT_EQ(CountChain(box.PeekFirstMidiInput()), 1);

    box.MarkFirstMidiInput();
    EXPECT_TRUE(jack.IsMarked());
    // The box's destructor releases what its jacks still hold (the fixture checks the pools).
}
