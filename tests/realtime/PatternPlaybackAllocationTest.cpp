#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "model/MidiParticle.h"
#include "model/NoteData.h"
#include "model/ParticlePools.h"
#include "model/PatternData.h"
#include "model/SemitoneArray.h"
#include "model/TrackData.h"
#include "model/TrackInputTap.h"
#include "realtime/AllocationCounter.h"

namespace PatternPlaybackAllocationDetail
{
class CountingTap : public TrackInputTap
{
public:
    void HandleTrackInput(const MidiEventRecord&) override { ++events; }
    int events = 0;
};
} // namespace PatternPlaybackAllocationDetail

// What the audio thread does with a playing pattern each block: a looping MIDI pattern (chords,
// sub-division retriggers, probability) and a drum pattern (accent lane, velocity
// jitter) render their notes into the track, which hands them to its instrument's MIDI jack and
// its input tap; the block takes and releases the jack's particles. Then the track stops both.
// The patterns, the track and the pools exist before the counter starts.
TEST(PatternPlaybackAllocation, RenderingAndStoppingAllocateNothing)
{
    const double savedRate = AudioInterfaceProcessor::GetSampleRate();
    const int savedBlockSize = AudioInterfaceProcessor::GetBlockSize();
    AudioInterfaceProcessor::SetSampleRate(48000.0);
    AudioInterfaceProcessor::SetBufferSize(512);
    DestroyParticlePools();
    CreateParticlePools();

    {
        TrackData::Ptr track = new TrackData(TrackData::instrumentTrackType);
        PatternPlaybackAllocationDetail::CountingTap tap;
        track->SetInputTap(&tap);

        PatternData::Ptr melody = new PatternData(PatternData::midiPattern);
        melody->SetBeatRange(0.0, 64.0);
        melody->SetLoopRegion(0.0, 4.0, 0.0);
        melody->SetLoopFlag(true);
        for (int step = 0; step < 16; ++step)
            for (int pitch : { 60, 64, 67 })
            {
                auto* note = melody->GetSemitoneArray()->AddNewNote(pitch + step % 5, step * 0.25, 0.375, 90);
                note->SetSubDivision(step % 3);
                note->SetProbability(step % 4 == 0 ? 0.5 : 1.0);
            }

        PatternData::Ptr drums = new PatternData(PatternData::drumPattern);
        drums->SetBeatRange(0.0, 64.0);
        drums->SetLoopRegion(0.0, 2.0, 0.0);
        for (int step = 0; step < 8; ++step)
        {
            drums->GetSemitoneArray()->AddNewNote(0, step * 0.5, 0.25, 127);
            drums->GetSemitoneArray()->AddNewNote(36, step * 0.25, 0.125, 100)->SetVelocityJitter(0.3);
        }

        for (auto* pattern : { melody.get(), drums.get() })
        {
            pattern->SetBpm(120.0);
            pattern->AttachToTrack(track.get(), 0);
            pattern->SetParent(track.get());
        }

        const double blockBeats = 512.0 / 48000.0 * 2.0;
        int instrumentBlocks = 0;
        AllocationCounter counter;
        for (int block = 0; block < 1200; ++block)
        {
            AudioInterfaceProcessor::SetLastCallbackTime(block * 10.0);
            melody->RenderBlock(track.get(), block * blockBeats, blockBeats, 0.0);
            drums->RenderBlock(track.get(), block * blockBeats, blockBeats, 0.0);
            auto* toInstrument = track->TakeMidiInput(0);
            instrumentBlocks += toInstrument != nullptr ? 1 : 0;
            ReleaseParticle(toInstrument);
        }
        melody->StopPlayback();
        drums->StopPlayback();
        ReleaseParticle(track->TakeMidiInput(0));
        EXPECT_EQ(counter.GetAllocations(), 0u);

        EXPECT_GT(instrumentBlocks, 200);
        EXPECT_GT(tap.events, 1000);
        EXPECT_EQ(melody->GetNumSoundingNotes(), 0);
        track->SetInputTap(nullptr);
    }

    DestroyParticlePools();
    AudioInterfaceProcessor::SetSampleRate(savedRate);
    AudioInterfaceProcessor::SetBufferSize(savedBlockSize);
}
