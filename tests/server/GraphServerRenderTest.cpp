// The graph server's block: the audio interface's jacks into the open set and back, the set's
// render of its selected song with the ramp trackers, and the tempo the interface reads.
#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "audio/midi/MIDIChannelTracker.h"
#include "common/AudioBlockHarness.h"
#include "common/TestHome.h"
#include "model/AudioParticle.h"
#include "model/AudioParticlePool.h"
#include "model/MidiParticlePool.h"
#include "model/ParticlePools.h"
#include "model/ProjectData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "server/GraphTE.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace GraphServerRenderTestDetail
{
class GraphServerRenderTest : public ::testing::Test
{
protected:
    static constexpr int block = 256;

    void SetUp() override
    {
        AudioInterfaceProcessor::SetBufferSize(block);
        g_audio_particle_pool->PrepareForBlockSize(block);
        box.CreateAudioInputJacks(2);
        box.CreateAudioOutputJacks(2);
    }


    // An input block on each of the box's input jacks, as the block's input stage leaves them.
    void PushInputs()
    {
        const float samples[block] = {};
        for (int i = 0; i < 2; ++i)
            box.PushAudioInput(ObtainAudioParticle(samples, block), i);
    }

    int ParticlesInUse() const { return g_audio_particle_pool->GetInUseCount() + g_midi_particle_pool->GetInUseCount(); }

    TestHome home;
    AudioBlockHarness::SavedEngineFormat savedFormat;
    AudioBlockHarness::ParticlePoolsScope pools;
    GraphTE server;
    AudioInterfaceProcessor box;
};
} // namespace GraphServerRenderTestDetail

using GraphServerRenderTestDetail::GraphServerRenderTest;

// Without a set, and with a set without a song, the block's events go back to their pools and
// nothing reaches the outputs.
TEST_F(GraphServerRenderTest, WithoutASongEveryJackIsEmptied)
{
    const int idle = ParticlesInUse();
    const juce::ScopedLock sl(server.GetServerLock());

    PushInputs();
    server.RenderBlock(1.0, &box);
    EXPECT_EQ(box.PeekAudioInput(0), nullptr);
    EXPECT_EQ(ParticlesInUse(), idle);

    // A recording waiting for input: the block after the first note lowers the flag.
    server.SetRecordStartFlag(true);
    server.RenderBlock(1.5, &box);
    EXPECT_TRUE(server.GetRecordStartFlag());
    server.SignalNoteInput();
    server.RenderBlock(1.6, &box);
    EXPECT_FALSE(server.GetRecordStartFlag());
    EXPECT_FALSE(server.HasNoteInputArrived());

    server.GetProject()->CreateSet();
    auto* set = server.GetSet();
    ASSERT_NE(set, nullptr);
    const float samples[block] = {};
    set->PushAudioOutput(ObtainAudioParticle(samples, block), 3, false);
    PushInputs();
    server.RenderBlock(2.0, &box);
    EXPECT_EQ(set->PeekAudioInput(0), nullptr);
    EXPECT_EQ(set->PeekAudioOutput(3), nullptr);
    EXPECT_EQ(box.PeekAudioOutput(0), nullptr);
    EXPECT_EQ(ParticlesInUse(), idle);
}

// With a song the block publishes its tempo and time signature, hands it the inputs (which it
// empties) and the ramp trackers' steps, whose pitch wheel the song takes as its control value.
TEST_F(GraphServerRenderTest, TheSelectedSongGetsTheInputsAndTheTrackersSteps)
{
    server.GetProject()->CreateSet();
    auto* set = server.GetSet();
    SongData::Ptr song = SongData::CreateNewSong();
    song->SetTempoValue(90.0);
    song->SetTimeSignatureNumerator(3);
    const juce::ScopedLock sl(server.GetServerLock());
    set->AddSong(song.get(), -1);
    ASSERT_EQ(set->GetSongAt(-1), song.get());

    const int idle = ParticlesInUse();

    // The first target is where a tracker starts; the second is where it glides (0: at once).
    set->SetRampTarget(0, juce::MidiMessage::pitchWheel(1, 0), 0.0f);
    set->SetRampTarget(0, juce::MidiMessage::pitchWheel(1, 16383), 0.0f);
    set->SetRampTarget(1, juce::MidiMessage::controllerEvent(2, 7, 100), 0.0f);
    set->SetRampTarget(7, juce::MidiMessage::pitchWheel(1, 100), 0.0f);     // no such bank
    ASSERT_NE(set->GetRampTracker(1, 2), nullptr);
    EXPECT_EQ(set->GetRampTracker(1, 2)->GetTargetValue(), 100);
    EXPECT_EQ(set->GetRampTracker(0, 1)->GetTargetValue(), 16383);
    EXPECT_EQ(set->GetRampTracker(7, 1), nullptr);
    EXPECT_EQ(set->GetRampTracker(0, 17), nullptr);

    PushInputs();
    server.RenderBlock(3.0, &box);

    EXPECT_DOUBLE_EQ(server.GetPlaybackTempo(), 90.0);
    int numerator = 0, denominator = 0;
    server.GetPlaybackTimeSignature(numerator, denominator);
    EXPECT_EQ(numerator, 3);
    EXPECT_EQ(denominator, 4);

    EXPECT_DOUBLE_EQ(song->GetPitchWheel(), 1.0);
    EXPECT_EQ(set->GetRampTracker(0, 1)->GetCurrentValue(), 16383);
    EXPECT_EQ(box.PeekAudioInput(0), nullptr);
    EXPECT_EQ(song->PeekAudioInput(0), nullptr);
    EXPECT_EQ(ParticlesInUse(), idle) << "the inputs and the trackers' events went back to their pools";

    // The block length in beats at 90 BPM.
    EXPECT_NEAR(song->GetBlockLength(), block * 90.0 / 60.0 / AudioInterfaceProcessor::GetSampleRate(), 1.0e-12);

    // A glide of speed 1000 moves 2048 x 1 x block / rate of the 0...16383 range per block.
    set->SetRampTarget(0, juce::MidiMessage::pitchWheel(1, 0), 1000.0f);
    server.RenderBlock(4.0, &box);
    const int step = (int) std::lround(2048.0 * block / AudioInterfaceProcessor::GetSampleRate());
    EXPECT_EQ(set->GetRampTracker(0, 1)->GetCurrentValue(), 16383 - step);
    EXPECT_NEAR(song->GetPitchWheel(), (16383 - step) / 16383.0, 1.0e-9);
}
