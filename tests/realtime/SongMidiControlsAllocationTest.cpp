#include <gtest/gtest.h>

#include "model/MidiJack.h"
#include "model/MidiParticle.h"
#include "model/ParticlePools.h"
#include "model/SongData.h"
#include "model/SongOutputTap.h"
#include "realtime/AllocationCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace SongMidiControlsAllocationTestDetail
{
struct LevelTap : SongOutputTap
{
    void TakeSongOutput(const float* left, const float* right, int, int numSamples) override
    {
        for (int i = 0; i < numSamples; ++i)
            sum += left[i] + right[i];
    }

    double sum = 0.0;
};
} // namespace SongMidiControlsAllocationTestDetail

// What the render does with the song's MIDI input and output taps each block: the control values
// are read from the input's event chain and the output goes to the taps. The events and taps are
// there before the counter starts, as they are once the device runs.
TEST(SongMidiControlsAllocation, ControlsAndTapsAllocateNothing)
{
    using namespace SongMidiControlsAllocationTestDetail;
    DestroyParticlePools();
    CreateParticlePools();
    {
        SongData::Ptr song = new SongData();
        LevelTap tap;
        song->AddOutputTap(&tap);
        float left[64] = {}, right[64] = {};
        left[0] = 1.0f;

        for (const auto& message : { juce::MidiMessage::pitchWheel(1, 8192),
                                     juce::MidiMessage::controllerEvent(1, 1, 100),
                                     juce::MidiMessage::controllerEvent(1, 11, 50),
                                     juce::MidiMessage::controllerEvent(1, 64, 127),
                                     juce::MidiMessage::aftertouchChange(1, 60, 30),
                                     juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90) })
            song->PushMidiInput(ObtainMidiParticleCopy(message), 0);

        auto* first = song->PeekFirstMidiInput();
        ASSERT_NE(first, nullptr);

        AllocationCounter counter;
        for (int block = 0; block < 32; ++block)
        {
            song->TrackMidiControls(first);
            song->CallOutputTaps(left, right, 64);
        }
        EXPECT_EQ(counter.GetAllocations(), 0u);

        EXPECT_NEAR(song->GetPitchWheel(), 0.50003, 1.0e-5);
        EXPECT_DOUBLE_EQ(song->GetSustain(), 1.0);
        EXPECT_DOUBLE_EQ(tap.sum, 32.0);

        ReleaseParticle(song->GetFirstMidiInputJack()->Take());
        song->RemoveOutputTap(&tap);
    }
    DestroyParticlePools();
}
