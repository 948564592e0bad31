#include "audio/AudioInterfaceProcessor.h"
#include "audio/midi/MIDIChannelTracker.h"
#include "model/IOBox.h"
#include "model/MidiParticle.h"
#include "model/MidiParticlePool.h"
#include "model/ParticlePools.h"

#include <gtest/gtest.h>

namespace MIDIChannelTrackerTestDetail
{
// Records the pitch-wheel values pushed into its first MIDI input and returns the particles.
class RecordingBox : public IOBox
{
public:
    void PushMidiInput(MidiParticle* events, int index) override
    {
        for (auto* particle = events; particle != nullptr; particle = GetNextMidiParticle(particle))
        {
            const auto* message = particle->GetMessage().GetMessage();
            EXPECT_EQ(index, 0);
            EXPECT_EQ(particle->GetMessage().GetFlag(0), 1);
            if (message != nullptr && message->isPitchWheel())
                pushed.emplace_back(message->getChannel(), message->getPitchWheelValue());
        }
        ReleaseParticle(events);
    }

    std::vector<std::pair<int, int>> pushed;
};

class MIDIChannelTrackerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DestroyParticlePools();
        CreateParticlePools();
        midiInUse = g_midi_particle_pool->GetInUseCount();
    }
    void TearDown() override { EXPECT_EQ(g_midi_particle_pool->GetInUseCount(), midiInUse) << "particles leaked"; }

    int midiInUse = 0;
};
} // namespace MIDIChannelTrackerTestDetail

using namespace MIDIChannelTrackerTestDetail;

// Mode 0, speed 1000 at 44100 Hz in blocks of 512: about 24 steps per block, never past the target.
TEST_F(MIDIChannelTrackerTest, GlidesTowardTheTargetBlockByBlock)
{
    ASSERT_DOUBLE_EQ(AudioInterfaceProcessor::GetSampleRate(), 44100.0);
    RecordingBox box;
    auto trackers = MakeChannelTrackers(0);
    SetChannelTarget(trackers, 2, 8192, 1000.0f);   // the first target is where it starts
    ProcessChannelTrackers(trackers, &box, 512);
    EXPECT_TRUE(box.pushed.empty());

    SetChannelTarget(trackers, 2, 8250, 1000.0f);
    for (int block = 0; block < 4; ++block)
        ProcessChannelTrackers(trackers, &box, 512);
    const std::vector<std::pair<int, int>> expected { { 2, 8216 }, { 2, 8240 }, { 2, 8250 } };
    EXPECT_EQ(box.pushed, expected);

    // Downward, mode 3 scale: 95 steps per block; speed 0 jumps.
    box.pushed.clear();
    MIDIChannelTracker wide(3, 5);
    wide.SetTarget(1000, 1000.0f);
    wide.SetTarget(800, 1000.0f);
    wide.Process(&box, 512);
    wide.Process(&box, 512);
    wide.Process(&box, 512);
    wide.SetTarget(5000, -3.0f);
    wide.Process(&box, 512);
    const std::vector<std::pair<int, int>> wideExpected { { 5, 905 }, { 5, 810 }, { 5, 800 }, { 5, 5000 } };
    EXPECT_EQ(box.pushed, wideExpected);
}

TEST_F(MIDIChannelTrackerTest, OtherModesMoveSilentlyAndNothingMovesWithoutOwner)
{
    RecordingBox box;
    MIDIChannelTracker silent(1, 1);
    silent.SetTarget(0, 1000.0f);
    silent.SetTarget(100, 1000.0f);
    silent.Process(&box, 512);
    EXPECT_EQ(silent.GetCurrentValue(), 1);   // round(0.0116 * 127)
    EXPECT_TRUE(box.pushed.empty());

    MIDIChannelTracker orphan(0, 1);
    orphan.SetTarget(0, 1000.0f);
    orphan.SetTarget(-50, 1000.0f);   // negative counts as 0
    orphan.SetTarget(100, 1000.0f);
    orphan.Process(nullptr, 512);
    EXPECT_EQ(orphan.GetCurrentValue(), 0);
    auto trackers = MakeChannelTrackers(0);
    SetChannelTarget(trackers, 17, 100, 1.0f);   // no such channel
    SetChannelTarget(trackers, 0, 100, 1.0f);
    for (const auto& tracker : trackers)
        EXPECT_EQ(tracker->GetTargetValue(), -1);
}
