#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "hosting/StreamProcessorData.h"
#include "model/MidiParticle.h"
#include "model/NoteData.h"
#include "model/ParticlePools.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SemitoneArray.h"
#include "model/SignalChainData.h"
#include "model/TrackData.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace PatternPlaybackTestDetail
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double bpm = 120.0;
// Song beats per block: 512 samples at 48 kHz and 120 BPM.
constexpr double blockBeats = blockSize / sampleRate * bpm / 60.0;

double BlockStamp(int block)
{
    return 1000.0 + block * 10.0;
}

// One message the track's instrument received, with the block it arrived in and its sample in
// the song (block start + its stamp's distance from the block's stamp).
struct Received
{
    int block = 0;
    juce::MidiMessage message;
    double songSample = 0.0;
    bool IsOn() const  { return message.isNoteOn(true); }
    bool IsOff() const { return message.isNoteOff(true) && ! message.isNoteOn(true); }
};
} // namespace PatternPlaybackTestDetail

//==============================================================================
// A note track receiving a MIDI pattern (song beats 0..4, 120 BPM) at 48 kHz in 512-sample
// blocks; each block is stamped 10 ms after the one before.
class PatternPlaybackTest : public ::testing::Test
{
protected:
    using Received = PatternPlaybackTestDetail::Received;

    void SetUp() override
    {
        savedRate = AudioInterfaceProcessor::GetSampleRate();
        savedBlockSize = AudioInterfaceProcessor::GetBlockSize();
        savedStamp = AudioInterfaceProcessor::GetLastCallbackTime();
        AudioInterfaceProcessor::SetSampleRate(PatternPlaybackTestDetail::sampleRate);
        AudioInterfaceProcessor::SetBufferSize(PatternPlaybackTestDetail::blockSize);
        DestroyParticlePools();
        CreateParticlePools();

        track = new TrackData(TrackData::instrumentTrackType);
        pattern = new PatternData(PatternData::midiPattern);
        pattern->SetBeatRange(0.0, 4.0);
        pattern->SetLoopRegion(0.0, 4.0, 0.0);
        pattern->SetBpm(PatternPlaybackTestDetail::bpm);
        pattern->AttachToTrack(track.get(), 0);
    }

    void TearDown() override
    {
        pattern = nullptr;
        track = nullptr;
        DestroyParticlePools();
        AudioInterfaceProcessor::SetSampleRate(savedRate);
        AudioInterfaceProcessor::SetBufferSize(savedBlockSize);
        AudioInterfaceProcessor::SetLastCallbackTime(savedStamp);
    }

    NoteData* AddNote(int pitch, double start, double end, int velocity = 100)
    {
        return pattern->GetSemitoneArray()->AddNewNote(pitch, start, end - start, velocity);
    }

    // What reached the track's MIDI input since the last call.
    void Collect(int block, std::vector<Received>& out)
    {
        auto* chain = track->TakeMidiInput(0);
        for (auto* particle = chain; particle != nullptr; particle = GetNextMidiParticle(particle))
        {
            const auto& message = *particle->GetMessage().GetMessage();
            const double offsetSamples = (message.getTimeStamp() - PatternPlaybackTestDetail::BlockStamp(block))
                                         * PatternPlaybackTestDetail::sampleRate / 1000.0;
            out.push_back({ block, message, block * PatternPlaybackTestDetail::blockSize + offsetSamples });
        }
        ReleaseParticle(chain);
    }

    // Renders blocks [first, first + count) as the track does and returns what the track received.
    std::vector<Received> RenderBlocks(int first, int count)
    {
        std::vector<Received> received;
        for (int block = first; block < first + count; ++block)
        {
            AudioInterfaceProcessor::SetLastCallbackTime(PatternPlaybackTestDetail::BlockStamp(block));
            pattern->RenderBlock(track.get(), block * PatternPlaybackTestDetail::blockBeats,
                                 PatternPlaybackTestDetail::blockBeats, 0.0);
            Collect(block, received);
        }
        return received;
    }

    double savedRate = 0.0, savedStamp = 0.0;
    int savedBlockSize = 0;
    TrackData::Ptr track;
    PatternData::Ptr pattern;
};

// 0.25 beat at 120 BPM is sample 6000 = block 11 (from 5632) + 368; the note's end at 0.5 beat is
// sample 12000 = block 23 + 224. Stamps are milliseconds from the block's stamp.
TEST_F(PatternPlaybackTest, NoteMessagesAreStampedAtTheirSampleInsideTheBlock)
{
    AddNote(60, 0.25, 0.5, 90);
    const auto received = RenderBlocks(0, 30);

    ASSERT_EQ(received.size(), 2u);
    EXPECT_TRUE(received[0].IsOn());
    EXPECT_EQ(received[0].block, 11);
    EXPECT_NEAR(received[0].message.getTimeStamp(), PatternPlaybackTestDetail::BlockStamp(11) + 368.0 * 1000.0 / 48000.0, 1.0e-6);
    EXPECT_EQ(received[0].message.getChannel(), 1);
    EXPECT_EQ(received[0].message.getNoteNumber(), 60);
    EXPECT_EQ(received[0].message.getVelocity(), 90);

    EXPECT_TRUE(received[1].IsOff());
    EXPECT_EQ(received[1].block, 23);
    EXPECT_NEAR(received[1].message.getTimeStamp(), PatternPlaybackTestDetail::BlockStamp(23) + 224.0 * 1000.0 / 48000.0, 1.0e-6);
    EXPECT_EQ(pattern->GetNumSoundingNotes(), 0);
}

// Loop 0..1 (24000 samples: block 46 + 448). At the seam the note ending on the loop end and the
// note running past it both end at the loop end; the rest of the block plays from the loop start.
TEST_F(PatternPlaybackTest, LoopSeamEndsSoundingNotesAtTheLoopEndAndRestartsFromTheLoopStart)
{
    pattern->SetBeatRange(0.0, 8.0);
    pattern->SetLoopRegion(0.0, 1.0, 0.0);
    pattern->SetLoopFlag(true);
    AddNote(60, 0.5, 1.0);
    AddNote(64, 0.75, 1.5);   // past the loop end: never heard beyond it
    AddNote(67, 0.0, 0.25);

    const auto received = RenderBlocks(0, 72);

    std::vector<const Received*> seam;
    for (const auto& r : received)
        if (r.block == 46)
            seam.push_back(&r);
    ASSERT_EQ(seam.size(), 3u);
    EXPECT_TRUE(seam[0]->IsOff());
    EXPECT_EQ(seam[0]->message.getNoteNumber(), 60);
    EXPECT_TRUE(seam[1]->IsOff());
    EXPECT_EQ(seam[1]->message.getNoteNumber(), 64);
    EXPECT_TRUE(seam[2]->IsOn());
    EXPECT_EQ(seam[2]->message.getNoteNumber(), 67);
    for (const auto* r : seam)
        EXPECT_NEAR(r->songSample, 24000.0, 1.0e-6);

    // The second pass plays note 60 again at song beat 1.5 (sample 36000), and nothing hangs.
    int ons60 = 0;
    for (const auto& r : received)
        if (r.IsOn() && r.message.getNoteNumber() == 60)
        {
            ++ons60;
            if (ons60 == 2)
                EXPECT_NEAR(r.songSample, 36000.0, 1.0e-6);
        }
    EXPECT_EQ(ons60, 2);
    EXPECT_EQ(pattern->GetNumSoundingNotes(), 1) << "only note 60 of the second pass is still sounding";
}

// Sub-division n retriggers at start + length x j / (n + 1): a note 0..1 with 3 at 0.25, 0.5 and
// 0.75 beat (samples 6000, 12000, 18000). A point that falls on a block boundary (12800 is block
// 25's start) retriggers once, not in both blocks. Positions in samples (24000 per beat).
struct PatternSubDivisionCase
{
    const char* name;
    double start, end;
    int subDivision;
    std::vector<double> retriggerSamples;
};

class PatternSubDivisionTest : public PatternPlaybackTest,
                               public ::testing::WithParamInterface<PatternSubDivisionCase>
{
};

TEST_P(PatternSubDivisionTest, RetriggersAtEvenlySpacedPoints)
{
    const auto& c = GetParam();
    AddNote(60, c.start / 24000.0, c.end / 24000.0)->SetSubDivision(c.subDivision);

    const auto received = RenderBlocks(0, 60);

    std::vector<std::pair<bool, double>> expected { { true, c.start } };
    for (double s : c.retriggerSamples)
    {
        expected.push_back({ false, s });
        expected.push_back({ true, s });
    }
    expected.push_back({ false, c.end });

    ASSERT_EQ(received.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(received[i].IsOn(), expected[i].first) << "message " << i;
        EXPECT_NEAR(received[i].songSample, expected[i].second, 1.0e-3) << "message " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(PatternPlayback, PatternSubDivisionTest,
    ::testing::Values(PatternSubDivisionCase { "ThreeInOneBeat", 0.0, 24000.0, 3, { 6000.0, 12000.0, 18000.0 } },
                      PatternSubDivisionCase { "OneOnABlockBoundary", 2400.0, 23200.0, 1, { 12800.0 } }),
    [](const ::testing::TestParamInfo<PatternSubDivisionCase>& info) { return std::string(info.param.name); });

// A note of probability 0 is sent with velocity 0 every time (and still ended); a certain note
// beside it plays.
TEST_F(PatternPlaybackTest, ProbabilityZeroNeverPlays)
{
    for (int pitch = 40; pitch < 72; ++pitch)
        AddNote(pitch, 0.0, 0.5)->SetProbability(0.0);
    AddNote(80, 0.0, 0.5);
    pattern->SetBeatRange(0.0, 64.0);
    pattern->SetLoopRegion(0.0, 0.5, 0.0);
    pattern->SetLoopFlag(true);

    const auto received = RenderBlocks(0, 1500);   // 64 passes of 32 notes

    int silentOns = 0, offs = 0, certainOns = 0;
    for (const auto& r : received)
    {
        if (r.message.getNoteNumber() == 80)
        {
            certainOns += r.IsOn() ? 1 : 0;
            continue;
        }
        if (r.message.isNoteOnOrOff() && r.message.getRawData()[0] >= 0x90)
        {
            EXPECT_EQ(r.message.getVelocity(), 0) << "pitch " << r.message.getNoteNumber() << " played";
            ++silentOns;
        }
        else
        {
            ++offs;
        }
    }
    EXPECT_EQ(certainOns, 64);
    EXPECT_EQ(silentOns, 64 * 32);
    EXPECT_EQ(offs, silentOns);
}

// The new note-on of a sounding pitch first ends the sounding note: both at the block's start,
// the note-off comes before the note-on so the new note keeps sounding.
TEST_F(PatternPlaybackTest, NoteOnOfASoundingPitchEndsThePreviousFirst)
{
    pattern->SetParent(track.get());
    NoteData::Ptr first = new NoteData();
    first->SetSemitone(60);
    first->SetEnd(2.0);
    NoteData::Ptr second = new NoteData();
    second->SetSemitone(60);
    second->SetStart(1.0);
    second->SetEnd(3.0);
    NoteData::Ptr other = new NoteData();
    other->SetSemitone(62);
    other->SetEnd(3.0);

    AudioInterfaceProcessor::SetLastCallbackTime(PatternPlaybackTestDetail::BlockStamp(0));
    pattern->SendNoteOn(first.get(), 0.0);
    pattern->SendNoteOn(other.get(), 0.0);
    pattern->SendNoteOn(second.get(), 0.0);

    std::vector<Received> received;
    Collect(0, received);
    ASSERT_EQ(received.size(), 4u);
    EXPECT_TRUE(received[2].IsOff());
    EXPECT_EQ(received[2].message.getNoteNumber(), 60);
    EXPECT_TRUE(received[3].IsOn());
    EXPECT_EQ(received[3].message.getNoteNumber(), 60);
    EXPECT_EQ(pattern->GetNumSoundingNotes(), 2);
    EXPECT_TRUE(pattern->IsNoteSounding(second.get()));
}

// Stopping ends every sounding note at the block's start and clears the play state; a pattern
// whose end falls inside a block ends its notes at that end and stops.
TEST_F(PatternPlaybackTest, StopAndThePatternEndReleaseSoundingNotes)
{
    AddNote(60, 0.0, 3.0);
    AddNote(64, 0.5, 3.0);
    RenderBlocks(0, 40);
    ASSERT_EQ(pattern->GetNumSoundingNotes(), 2);
    ASSERT_TRUE(pattern->IsPlaying());

    AudioInterfaceProcessor::SetLastCallbackTime(PatternPlaybackTestDetail::BlockStamp(40));
    pattern->StopPlayback();
    std::vector<Received> stopped;
    Collect(40, stopped);
    ASSERT_EQ(stopped.size(), 2u);
    for (const auto& r : stopped)
    {
        EXPECT_TRUE(r.IsOff());
        EXPECT_DOUBLE_EQ(r.message.getTimeStamp(), PatternPlaybackTestDetail::BlockStamp(40));
    }
    EXPECT_EQ(pattern->GetNumSoundingNotes(), 0);
    EXPECT_FALSE(pattern->IsPlayingOrQueued());

    // Song beats 0..1 (the end is sample 24000, block 46 + 448): the note running on ends there.
    pattern->SetBeatRange(0.0, 1.0);
    const auto received = RenderBlocks(0, 50);
    ASSERT_EQ(received.size(), 4u);
    EXPECT_TRUE(received[2].IsOff());
    EXPECT_TRUE(received[3].IsOff());
    EXPECT_NEAR(received[2].songSample, 24000.0, 1.0e-6);
    EXPECT_NEAR(received[3].songSample, 24000.0, 1.0e-6);
    EXPECT_FALSE(pattern->IsPlaying());
}

// With MPE on the rack's first processor each note takes a channel of its own (2..16): centred
// pitch wheel, note-on, controller 74 = 64, and its note-off on that channel.
TEST_F(PatternPlaybackTest, MpeNotesPlayOnTheirOwnChannel)
{
    RackData::Ptr rack = new RackData(RackData::typeNote);
    rack->LoadChainFile({});
    auto* chain = rack->GetFirstChain();
    ASSERT_NE(chain, nullptr);
    StreamProcessorData::Ptr slot = new StreamProcessorData();
    slot->SetStreamProcessorType(StreamProcessorData::typeInstrument);
    slot->SetMpeEnabled(true);
    chain->AddSlot(slot.get(), -1);
    for (int i = 0; i < chain->GetNumChildren(); ++i)
        if (chain->GetSlot(i) == slot.get())
            chain->SelectChild(i, true);
    track->SetRack(rack.get());
    ASSERT_TRUE(rack->IsFirstProcessorMarked());
    std::vector<Received> beforePlayback;
    Collect(0, beforePlayback);

    AddNote(60, 0.25, 0.5);
    AddNote(64, 0.25, 0.5);
    const auto received = RenderBlocks(0, 30);

    ASSERT_EQ(received.size(), 8u);
    int channels[2] = {};
    for (int n = 0; n < 2; ++n)
    {
        const auto& wheel = received[(size_t) n * 3].message;
        const auto& on = received[(size_t) n * 3 + 1].message;
        const auto& timbre = received[(size_t) n * 3 + 2].message;
        channels[n] = on.getChannel();
        EXPECT_GE(channels[n], 2);
        EXPECT_TRUE(wheel.isPitchWheel() && wheel.getPitchWheelValue() == 8192 && wheel.getChannel() == channels[n]);
        EXPECT_TRUE(on.isNoteOn());
        EXPECT_TRUE(timbre.isControllerOfType(74) && timbre.getControllerValue() == 64 && timbre.getChannel() == channels[n]);
    }
    EXPECT_NE(channels[0], channels[1]);
    for (int n = 0; n < 2; ++n)
    {
        const auto& off = received[6 + (size_t) n].message;
        EXPECT_TRUE(off.isNoteOff());
        EXPECT_EQ(off.getChannel(), channels[n]);
    }
    track->SetRack(nullptr);
}

//==============================================================================
// Song beat to pattern beat: into the content from loop_play_start, wrapped into the loop region.
TEST(PatternPlaybackPositions, SongToPatternBeatAndStartOnThePeriod)
{
    PatternData::Ptr p = new PatternData(PatternData::midiPattern);
    p->SetBeatRange(4.0, 12.0);
    p->SetLoopRegion(1.0, 3.0, 0.5);
    EXPECT_DOUBLE_EQ(p->SongToPatternBeat(2.0, false), 0.5) << "before the start";
    EXPECT_DOUBLE_EQ(p->SongToPatternBeat(13.0, false), 0.5) << "after the end";
    EXPECT_DOUBLE_EQ(p->SongToPatternBeat(9.0, false), 5.5) << "no loop";
    p->SetLoopFlag(true);
    EXPECT_DOUBLE_EQ(p->SongToPatternBeat(4.25, false), 0.75) << "before the loop start";
    EXPECT_DOUBLE_EQ(p->SongToPatternBeat(9.0, false), 1.5);
    EXPECT_DOUBLE_EQ(p->SongToPatternBeat(6.5, false), 1.0);
    EXPECT_DOUBLE_EQ(p->SongToPatternBeat(6.5, true), 3.0) << "on the loop start, as its end";

    EXPECT_DOUBLE_EQ(p->StartPlayback(5.0, 4.0), 4.0) << "a looping pattern keeps its start";
    EXPECT_TRUE(p->IsStartQueued());
    p->SetLoopFlag(false);
    EXPECT_DOUBLE_EQ(p->StartPlayback(5.0, 4.0), 8.0);
    EXPECT_DOUBLE_EQ(p->StartPlayback(8.0, 4.0), 12.0) << "on a boundary: a whole period on";
    EXPECT_DOUBLE_EQ(p->StartPlayback(3.0, 0.0), 3.0);
}

// Drum velocity jitter draws from a window around the velocity, shifted inside 0..127; pan jitter
// stays within -1..1 by reflecting off its ends.
TEST(PatternPlaybackPositions, JitterStaysInsideItsWindow)
{
    struct Case { int velocity; double jitter; int lo, hi; };
    const Case cases[] = {
        { 64, 0.2, 52, 76 },     // l = 25, h = 12
        { 120, 0.2, 102, 127 },  // v + h >= 128
        { 5, 0.2, 0, 25 },       // v < h
        { 64, 0.0, 64, 65 },     // no jitter
        { 64, 0.01, 64, 65 },    // h = 0
    };
    juce::Random random(7);
    for (const auto& c : cases)
    {
        int low = 1000, high = -1;
        for (int i = 0; i < 2000; ++i)
        {
            const int v = PatternData::JitterVelocity(c.velocity, c.jitter, random);
            low = juce::jmin(low, v);
            high = juce::jmax(high, v);
        }
        EXPECT_EQ(low, c.lo) << c.velocity << " " << c.jitter;
        EXPECT_EQ(high, c.hi - 1) << c.velocity << " " << c.jitter;
    }

    for (double pan : { -1.0, -0.9, 0.0, 0.95, 1.0 })
        for (int i = 0; i < 500; ++i)
        {
            const double p = PatternData::JitterPan(pan, 0.3, random);
            EXPECT_LE(std::abs(p), 1.0);
            EXPECT_LE(std::abs(p - pan), 0.3 + 1.0e-12 + (std::abs(pan) > 0.7 ? 0.6 : 0.0));
        }
}
