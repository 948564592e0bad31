#include <gtest/gtest.h>

#include "core/Options.h"
#include "model/AutomationCurve.h"
#include "model/ClipPaletteSource.h"
#include "model/ClipSceneListData.h"
#include "model/PatternData.h"
#include "model/SongData.h"
#include "model/SwingPreset.h"
#include "model/TrackColourSource.h"
#include "model/TrackData.h"
#include "server/RequestVocabulary.h"

#include <functional>
#include <vector>

namespace PatternLanesTestDetail
{
class FakePalette : public TrackColourSource
{
public:
    FakePalette(std::vector<juce::uint32> entriesToUse, juce::uint32 defaultToUse)
        : entries(std::move(entriesToUse)), defaultColour(defaultToUse) {}
    int GetTrackPaletteSize() const override                  { return (int) entries.size(); }
    juce::uint32 GetTrackPaletteColour(int index) const override { return entries.at((size_t) index); }
    juce::uint32 GetDefaultColour() const override            { return defaultColour; }

private:
    std::vector<juce::uint32> entries;
    juce::uint32 defaultColour;
};

class FakeClipPalette : public ClipPaletteSource
{
public:
    FakeClipPalette(std::vector<juce::uint32> entriesToUse, juce::uint32 defaultToUse)
        : entries(std::move(entriesToUse)), defaultColour(defaultToUse) {}
    int GetClipPaletteSize() const override                    { return (int) entries.size(); }
    juce::uint32 GetClipBackgroundColour(int index) const override { return entries.at((size_t) index); }
    juce::uint32 GetClipFillColour(int) const override         { return 0; }
    juce::uint32 GetDefaultClipColour() const override         { return defaultColour; }

private:
    std::vector<juce::uint32> entries;
    juce::uint32 defaultColour;
};

// Registers the palettes for one test and removes them again.
struct ScopedPalettes
{
    ScopedPalettes(TrackColourSource* patterns, ClipPaletteSource* clips)
    {
        PatternData::SetPatternPaletteSource(patterns);
        ClipSceneListData::SetPaletteSource(clips);
    }
    ~ScopedPalettes()
    {
        PatternData::SetPatternPaletteSource(nullptr);
        ClipSceneListData::SetPaletteSource(nullptr);
    }
};

PatternData::Ptr MakeMidiPattern()
{
    return new PatternData(PatternData::midiPattern);
}
} // namespace PatternLanesTestDetail

using namespace PatternLanesTestDetail;

TEST(PatternLanes, ColourComesFromTheSourceThePaletteOrTheTrack)
{
    FakePalette timeline({ 0xff000000, 0xff000001, 0xff000002, 0xff000003 }, 0xffdddddd);
    FakeClipPalette clips({ 0xff100000, 0xff100001, 0xff100002, 0xff100003, 0xff100004 }, 0xffcccccc);
    FakePalette device({ 0xff200000, 0xff200001 }, 0xffbbbbbb);
    FakePalette empty({}, 0xffaaaaaa);

    SongData::Ptr song = new SongData();
    TrackData::Ptr track = new TrackData(TrackData::instrumentTrackType);
    song->AddChild(track.get(), -1);
    track->SetColorIndex(3);

    struct Case
    {
        const char* name;
        TrackColourSource* timelinePalette;
        int colorIndex;
        bool onTrack, clipGrid, fromDevice;
        juce::uint32 expected;
    };
    const Case cases[] = {
        { "own index", &timeline, 2, false, false, false, 0xff000002 },
        { "own index modulo the palette", &timeline, 6, false, false, false, 0xff000002 },
        { "no index, no track: the default", &timeline, -1, false, false, false, 0xffdddddd },
        { "the track's index on the timeline", &timeline, -1, true, false, false, 0xff000003 },
        { "the track's index in the clip grid", &timeline, -1, true, true, false, 0xff100003 },
        { "own index in the clip grid", &timeline, 4, true, true, false, 0xff100004 },
        { "without a track the clip grid does not count", &timeline, 1, false, true, false, 0xff000001 },
        { "an empty palette: its default", &empty, 1, false, false, false, 0xffaaaaaa },
        { "the device: its entry for the attach index", &timeline, 2, true, false, true, 0xff200001 },
    };
    for (const auto& c : cases)
    {
        ScopedPalettes palettes(c.timelinePalette, &clips);
        auto pattern = MakeMidiPattern();
        pattern->SetColorIndex(c.colorIndex);
        if (c.onTrack)
            pattern->AttachToTrack(track.get(), 3);
        if (c.fromDevice)
            pattern->SetColourSource(&device);
        EXPECT_EQ(pattern->GetColourFor(c.clipGrid), c.expected) << c.name;
    }

    auto pattern = MakeMidiPattern();
    pattern->SetColour(0xff123456);
    EXPECT_EQ(pattern->GetColour(), 0xff123456u) << "no palette: the object's own colour";

    const auto before = pattern->GetChangeCount();
    pattern->SetColorIndex(-1);
    EXPECT_EQ(pattern->GetChangeCount(), before) << "unchanged";
    pattern->SetColorIndex(5);
    EXPECT_NE(pattern->GetChangeCount(), before);
}

TEST(PatternLanes, NoteLookUpsToleratePitchesAndIndicesOutside)
{
    auto pattern = MakeMidiPattern();
    pattern->AddNewNote(60, 0.0, 1.0);
    pattern->AddNewNote(60, 2.0, 3.0);
    pattern->AddNewNote(64, 0.5, 1.5);
    pattern->DeselectAllNotes();

    EXPECT_TRUE(pattern->HasNotes());
    EXPECT_TRUE(pattern->HasNotesAtPitch(60));
    EXPECT_FALSE(pattern->HasNotesAtPitch(61));
    EXPECT_FALSE(pattern->HasSelectedNotes());
    for (int pitch : { -1, 128, 1000 })
    {
        EXPECT_FALSE(pattern->HasNotesAtPitch(pitch));
        EXPECT_EQ(pattern->GetNumNotesAtSemitone(pitch), 0);
        EXPECT_EQ(pattern->GetNoteAtSemitone(pitch, 0), nullptr);
        EXPECT_EQ(pattern->GetNoteArray(pitch), nullptr);
        pattern->RemoveNotesAtPitch(pitch);
        pattern->DuplicatePitchRow(pitch);
        pattern->InsertPitchRow(pitch);
        pattern->FocusNoteAt(pitch, 0, true);
    }
    EXPECT_EQ(pattern->GetNoteAtSemitone(60, 2), nullptr);
    EXPECT_EQ(pattern->GetAllNotes()->GetCount(), 3);

    // Focusing moves the paste marker to the note.
    pattern->FocusNoteAt(60, 1, true);
    EXPECT_EQ(pattern->GetCurrentFocus(), pattern->GetNoteAtSemitone(60, 1));
    EXPECT_EQ(pattern->GetPasteMarker(), 2.0);
    EXPECT_TRUE(pattern->HasSelectedNotes());

    // The notes sounding in a range, over every pitch, never more than the storage holds.
    std::vector<int> cursors(128, -1);
    NoteData* found[8] = {};
    EXPECT_EQ(pattern->CollectNotesInRange(0.0, 1.0, cursors.data(), found, 8), 2);
    std::fill(cursors.begin(), cursors.end(), -1);
    EXPECT_EQ(pattern->CollectNotesInRange(0.0, 1.0, cursors.data(), found, 1), 1);
    EXPECT_EQ(pattern->CollectNotesInRange(0.0, 1.0, nullptr, found, 8), 0);

    // Rows of drum sounds.
    pattern->DuplicatePitchRow(60);
    EXPECT_EQ(pattern->GetNumNotesAtSemitone(61), 2);
    EXPECT_NE(pattern->GetNoteAtSemitone(61, 0), pattern->GetNoteAtSemitone(60, 0));
    pattern->InsertPitchRow(60);
    EXPECT_EQ(pattern->GetNumNotesAtSemitone(60), 0);
    EXPECT_EQ(pattern->GetNumNotesAtSemitone(61), 2);
    EXPECT_EQ(pattern->GetNumNotesAtSemitone(62), 2) << "the copies moved up with the insert";
    ASSERT_EQ(pattern->GetNumNotesAtSemitone(66), 1) << "64, moved up twice";
    EXPECT_EQ(pattern->GetNoteAtSemitone(66, 0)->GetSemitone(), 66);

    pattern->RemoveNotesAtPitch(61);
    EXPECT_FALSE(pattern->HasNotesAtPitch(61));
    EXPECT_TRUE(pattern->HasNotesAtPitch(62));
    pattern->RemoveAllNotes();
    EXPECT_FALSE(pattern->HasNotes());

    PatternData::Ptr audio = new PatternData(PatternData::audioPattern);
    audio->InsertPitchRow(60);
    audio->LassoSelect(0.0, 4.0, 0, 127);
    EXPECT_FALSE(audio->HasNotes());
}

TEST(PatternLanes, SelectingUnderScaleLockSkipsPitchesOutsideTheScale)
{
    auto pattern = MakeMidiPattern();
    ScaleLockData cMajor;
    cMajor.SetActive(true);
    pattern->SetScaleLock(cMajor);
    for (int pitch : { 60, 61, 62 })
        pattern->AddNewNote(pitch, 1.0, 2.0);
    pattern->DeselectAllNotes();

    pattern->LassoSelect(0.0, 4.0, 55, 70);
    EXPECT_TRUE(pattern->GetNoteAtSemitone(60, 0)->IsSelected());
    EXPECT_FALSE(pattern->GetNoteAtSemitone(61, 0)->IsSelected());
    EXPECT_TRUE(pattern->GetNoteAtSemitone(62, 0)->IsSelected());

    pattern->DeselectAllNotes();
    pattern->SelectAllNotes();
    EXPECT_FALSE(pattern->GetNoteAtSemitone(61, 0)->IsSelected());
    EXPECT_TRUE(pattern->GetNoteAtSemitone(62, 0)->IsSelected());
}

TEST(PatternLanes, NoteAutomationLaneTakesOnlyNoteProperties)
{
    auto pattern = MakeMidiPattern();
    struct Step { int function, lane, last; };
    const Step steps[] = {
        { DF_MUTE, 0, 0 },
        { DF_VELOCITY, DF_VELOCITY, DF_VELOCITY },
        { 12345, DF_VELOCITY, DF_VELOCITY },
        { DF_PROBABILITY, DF_PROBABILITY, DF_PROBABILITY },
        { 0, 0, DF_PROBABILITY },
    };
    for (const auto& s : steps)
    {
        pattern->SetNoteAutomationFunction(s.function);
        EXPECT_EQ(pattern->GetNoteAutomationFunction(), s.lane) << s.function;
        EXPECT_EQ(pattern->GetLastNoteAutomationFunction(), s.last) << s.function;
    }

    // Choosing a lane deselects the pattern's automation curves.
    AutomationCurve::Ptr curve = new AutomationCurve(DT_PATTERN_AUTOMATION_CURVE);
    pattern->GetAutomationSet()->AddCurve(curve.get());
    pattern->GetAutomationSet()->SelectChild(0, true);
    pattern->SetNoteAutomationFunction(DF_PAN);
    EXPECT_FALSE(curve->IsSelected());
}

TEST(PatternLanes, ResettingANotePropertyRestoresItsDefault)
{
    struct Case
    {
        int function;
        std::function<void(NoteData&)> change;
        std::function<double(const NoteData&)> read;
        double expected;
    };
    const double defaultVelocity = g_options.default_step_sequencer_note_velocity;
    const Case cases[] = {
        { DF_PAN, [](NoteData& n) { n.SetPan(0.5); }, [](const NoteData& n) { return n.GetPan(); }, 0.0 },
        { DF_PAN_LOGARITHMIC, [](NoteData& n) { n.SetPan(-0.5); }, [](const NoteData& n) { return n.GetPan(); }, 0.0 },
        { DF_VELOCITY, [](NoteData& n) { n.SetVelocity(10); }, [](const NoteData& n) { return (double) n.GetVelocity(); }, defaultVelocity },
        { DF_FILTER_HIGH_CUT, [](NoteData& n) { n.SetFilterHighCut(0.3); }, [](const NoteData& n) { return n.GetFilterHighCut(); }, 1.0 },
        { DF_PITCH_OFFSET, [](NoteData& n) { n.SetPitchOffset(5); }, [](const NoteData& n) { return (double) n.GetPitchOffset(); }, 0.0 },
        { DF_PROBABILITY, [](NoteData& n) { n.SetProbability(0.3); }, [](const NoteData& n) { return n.GetProbability(); }, 1.0 },
        { DF_PUSH_PULL, [](NoteData& n) { n.Move(1.13, true); }, [](const NoteData& n) { return n.GetStart(); }, 1.25 },
        { DF_PUSH_PULL, [](NoteData& n) { n.Move(1.1, true); }, [](const NoteData& n) { return n.GetStart(); }, 1.0 },
        { DF_MUTE, [](NoteData& n) { n.SetPan(0.5); }, [](const NoteData& n) { return n.GetPan(); }, 0.5 },
    };
    for (const auto& c : cases)
    {
        auto pattern = MakeMidiPattern();
        pattern->SetGridSize(0.25);
        auto* note = pattern->AddNewNote(60, 0.0, 0.5);
        c.change(*note);
        const double length = note->GetLength();
        pattern->ResetNoteProperty(note, c.function);
        EXPECT_NEAR(c.read(*note), c.expected, 1e-9) << c.function;
        EXPECT_NEAR(note->GetLength(), length, 1e-9) << c.function;
    }

    // Every note of a pitch, and only of that pitch.
    auto pattern = MakeMidiPattern();
    for (auto [pitch, start] : { std::pair<int, double> { 60, 0.0 }, { 60, 2.0 }, { 61, 0.0 } })
        pattern->AddNewNote(pitch, start, start + 1.0)->SetPan(0.5);
    pattern->ResetNotePropertyAtPitch(60, DF_PAN);
    pattern->ResetNotePropertyAtPitch(-1, DF_PAN);
    EXPECT_EQ(pattern->GetNoteAtSemitone(60, 0)->GetPan(), 0.0);
    EXPECT_EQ(pattern->GetNoteAtSemitone(60, 1)->GetPan(), 0.0);
    EXPECT_EQ(pattern->GetNoteAtSemitone(61, 0)->GetPan(), 0.5);
    MakeMidiPattern()->ResetNoteProperty(nullptr, DF_PAN);
}

TEST(PatternLanes, DrumSoundSetsAreFoundOnlyWithCurves)
{
    PatternData::Ptr pattern = new PatternData(PatternData::drumPattern);
    pattern->SetBpm(96.0);
    const juce::Uuid kick, snare;

    auto* set = pattern->CreateDrumSoundAutomationSet(kick, nullptr);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetTempo(), 96.0);
    EXPECT_EQ(pattern->FindDrumSoundAutomationSet(kick), nullptr) << "a set without curves";

    AutomationCurve::Ptr curve = new AutomationCurve(DT_PATTERN_AUTOMATION_CURVE);
    set->AddCurve(curve.get());
    EXPECT_EQ(pattern->FindDrumSoundAutomationSet(kick), set);
    EXPECT_EQ(pattern->FindDrumSoundAutomationSet(snare), nullptr);
}

TEST(PatternLanes, FindingByUidNeedsAParentAndMayFocusTheNote)
{
    auto pattern = MakeMidiPattern();
    auto* note = pattern->AddNewNote(62, 1.0, 2.0);
    pattern->DeselectAllNotes();
    EXPECT_EQ(pattern->FindObjectByUid(pattern->GetUidText(), false), nullptr) << "no parent";

    TrackData::Ptr track = new TrackData(TrackData::instrumentTrackType);
    pattern->SetParent(track.get());
    EXPECT_EQ(pattern->FindObjectByUid(pattern->GetUidText(), false), pattern.get());
    EXPECT_EQ(pattern->FindObjectByUid(note->GetUidText(), false), note);
    EXPECT_EQ(pattern->GetCurrentFocus(), nullptr);
    EXPECT_EQ(pattern->FindObjectByUid(note->GetUidText(), true), note);
    EXPECT_EQ(pattern->GetCurrentFocus(), note);
    EXPECT_EQ(pattern->FindObjectByUid(pattern->GetAutomationSet()->GetUidText(), false), pattern->GetAutomationSet());
    for (const char* bad : { "", "not a uid", "00000000000000000000000000000000" })
        EXPECT_EQ(pattern->FindObjectByUid(bad, true), nullptr) << bad;
    pattern->SetParent(nullptr);
}

TEST(PatternLanes, SwingIsAppliedAndWrittenFromTheNotes)
{
    SwingPreset preset;
    preset.SetLength(1.0);
    preset.AddBeat(0.25, 0.1);

    auto pattern = MakeMidiPattern();
    pattern->SetBeatRange(0.0, 4.0);
    auto* note = pattern->AddNewNote(60, 1.25, 1.5);
    pattern->SetSwingPreset(&preset);
    EXPECT_NEAR(note->GetSwingOffset(), 0.1, 1e-9);
    pattern->SetSwingEnabled(false);
    EXPECT_EQ(note->GetSwingOffset(), 0.0);
    pattern->SetSwingEnabled(true);
    EXPECT_NEAR(note->GetSwingOffset(), 0.1, 1e-9);

    // Offsets from the grid: 0.3 is 0.05 late of 0.25, 0.7 is 0.05 early of 0.75, 1.0 is on it.
    auto played = MakeMidiPattern();
    for (double start : { 0.3, 0.7, 1.0 })
        played->AddNewNote(60, start, start + 0.01);
    played->SetGridSize(0.25);
    played->SetLoopRegion(0.0, 2.0, 0.0);
    played->SetLoopFlag(true);
    SwingPreset written;
    played->WriteSwingFromNotes(&written);
    EXPECT_EQ(written.GetLength(), 2.0);
    EXPECT_EQ(written.GetGridSize(), 0.25);
    ASSERT_EQ(written.GetNumBeats(), 2);
    EXPECT_NEAR(written.GetBeat(0)->position, 0.25, 1e-9);
    EXPECT_NEAR(written.GetBeat(0)->offset, 0.05, 1e-9);
    EXPECT_NEAR(written.GetBeat(1)->position, 0.75, 1e-9);
    EXPECT_NEAR(written.GetBeat(1)->offset, -0.05, 1e-9);
    played->WriteSwingFromNotes(nullptr);
}

TEST(PatternLanes, EditorStateIsKeptInRange)
{
    auto pattern = MakeMidiPattern();
    struct Case { float progress, expected; };
    for (const auto& c : { Case { 1.7f, 1.0f }, Case { -0.5f, 0.0f }, Case { 0.25f, 0.25f } })
    {
        pattern->SetRenderProgress(c.progress);
        EXPECT_EQ(pattern->GetRenderProgress(), c.expected) << c.progress;
    }
    pattern->SetAccent(3.0);
    EXPECT_EQ(pattern->GetAccent(), 1.0);
    pattern->SetAccent(-1.0);
    EXPECT_EQ(pattern->GetAccent(), 0.0);

    pattern->SetTapBeatCount(8);
    EXPECT_EQ(pattern->GetTapBeatCount(), 8);
    EXPECT_EQ(pattern->GetEndBeat(), 8.0);
    EXPECT_EQ(pattern->GetLoopEndBeat(), 8.0);

    AutomationCurve::Ptr curve = new AutomationCurve(DT_PATTERN_AUTOMATION_CURVE);
    pattern->GetAutomationSet()->AddCurve(curve.get());
    pattern->SetShowCurveEditor(true);
    pattern->GetAutomationSet()->SelectChild(0, true);
    pattern->SetShowCurveEditor(false);
    EXPECT_FALSE(pattern->IsCurveEditorShown());
    EXPECT_FALSE(curve->IsSelected()) << "closing the curve editor deselects the curves";

    const auto message = juce::MidiMessage::noteOn(2, 60, (juce::uint8) 100);
    for (int bad : { -1, PatternData::numMpeChannelSlots })
    {
        EXPECT_EQ(pattern->StartMpeChannelNote(message, 1.0, bad), nullptr);
        EXPECT_EQ(pattern->GetMpeChannelNote(bad), nullptr);
        pattern->ClearMpeChannelNote(bad);
    }
    auto note = pattern->StartMpeChannelNote(message, 1.0, 3);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(pattern->GetMpeChannelNote(3), note);
    pattern->ClearMpeChannelNote(3);
    EXPECT_EQ(pattern->GetMpeChannelNote(3), nullptr);
}
