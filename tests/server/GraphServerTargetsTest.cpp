// The graph server's target getters on a real song: the index and value conventions, the master
// view, the track view of the pattern walk, the curve kinds, the focus note, the global accessors
// and the look-up by uid.
#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "common/TestSongs.h"
#include "hosting/CountedProcessor.h"
#include "hosting/InternalPluginTypes.h"
#include "instruments/DrumMidiMap.h"
#include "instruments/DrumSampler.h"
#include "model/AutomationCurve.h"
#include "model/AutomationSet.h"
#include "model/ClipPatternData.h"
#include "model/ClipSceneListData.h"
#include "model/NoteData.h"
#include "model/PatternData.h"
#include "model/ProjectData.h"
#include "model/SetData.h"
#include "model/UndoStack.h"
#include "server/DataVar.h"
#include "server/GraphRequests.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"
#include "server/ServerAccessors.h"

#include <memory>
#include <vector>

class GraphServerTargetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = std::make_unique<GraphTE>();
        g_graph_server = server.get();
        server->Initialize();
        ASSERT_TRUE(WaitUntil([this] { return ! server->IsLoadingContent(); }));

        // Three tracks: the main track, "Lead" and "Keys", each instrument track with two
        // timeline patterns and a clip in slot 0.
        song = SongData::CreateNewSong();
        for (const auto* name : { "Lead", "Keys" })
        {
            auto* track = TestSongs::AddTrack(*song, TrackData::instrumentTrackType, name, RackData::typeNote, 0);
            ASSERT_NE(track->NewPattern(0.0, 4.0, false), nullptr);
            ASSERT_NE(track->NewPattern(8.0, 4.0, false), nullptr);
            ASSERT_NE(track->NewClip(0, 4.0, 1), nullptr);
        }
        ASSERT_EQ(song->GetNumTracks(), 3);
        for (int i = 0; i < song->GetNumTracks(); ++i)
            (Track(i)->GetName() == "Lead" ? leadIndex : Track(i)->GetName() == "Keys" ? keysIndex : mainIndex) = i;
        lead = Track(leadIndex);
        keys = Track(keysIndex);

        const juce::ScopedLock sl(server->GetServerLock());
        server->GetSet()->AddSong(song.get(), -1);
        ASSERT_EQ(server->GetSong(-1), song.get());
        song->SetTimelineView();
        song->SelectChild(leadIndex, true);
        server->GetBroadcaster().ClearPending();
    }

    void TearDown() override
    {
        server.reset();
        g_graph_server = nullptr;
    }

    TrackData* Track(int index) const { return song->GetTrack(index); }

    TestHome home;
    std::unique_ptr<GraphTE> server;
    SongData::Ptr song;
    int leadIndex = -1, keysIndex = -1, mainIndex = -1;
    TrackData* lead = nullptr; // selected
    TrackData* keys = nullptr;
};

TEST_F(GraphServerTargetsTest, ValuesNameAnIndexOnlyWhenTheyAreInts)
{
    lead->SelectPattern(1, true, true);

    struct Case
    {
        const char* what;
        DataVar value;
        TrackData* expected;
    };
    const std::vector<Case> cases = {
        { "a string means the selected track", DataVar::FromString("Keys"), lead },
        { "the int 2 is the third track", DataVar::FromInt(2), Track(2) },
        { "an int beyond the list is null", DataVar::FromInt(99), nullptr },
        { "the double 2.0 is no index", DataVar::FromDouble(2.0), lead },
        { "an empty value means the selected track", DataVar(), lead },
        { "a bool means the selected track", DataVar::FromBool(true), lead },
        { "the int -1 is the selected track", DataVar::FromInt(-1), lead },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(server->GetTrackByVar(c.value), c.expected);
    }
    ASSERT_NE(Track(2), lead);

    // The same rule in the other twins.
    ASSERT_NE(lead->GetPattern(1), nullptr);
    EXPECT_EQ(server->GetSongByVar(DataVar::FromDouble(0.0)), song.get());
    EXPECT_EQ(server->GetSongByVar(DataVar::FromInt(1)), nullptr);
    EXPECT_EQ(server->GetPatternByVar(DataVar::FromDouble(0.0)), lead->GetPattern(1));
    EXPECT_EQ(server->GetPatternByVar(DataVar::FromInt(0)), lead->GetPattern(0));
    EXPECT_EQ(server->GetTimelinePatternByVar(DataVar::FromInt(5)), nullptr);
    EXPECT_EQ(server->GetClipSceneByVar(DataVar::FromInt(0)), song->GetClipScenes()->GetScene(0));
    EXPECT_EQ(server->GetRackByVar(DataVar::FromString("x")), lead->GetRack());
    ASSERT_NE(lead->GetRack()->GetChain(-1), nullptr);
    EXPECT_EQ(server->GetSignalChainByVar(DataVar::FromDouble(0.0)), lead->GetRack()->GetChain(-1));
    EXPECT_EQ(server->GetSignalChainByVar(DataVar::FromInt(3)), nullptr);
}

TEST_F(GraphServerTargetsTest, NothingIsFoundWithoutASongOrASelection)
{
    lead->DeselectAll();
    lead->DeselectAllClips();
    EXPECT_EQ(server->GetPattern(-1), nullptr);
    EXPECT_EQ(server->GetClipPattern(-1), nullptr);
    EXPECT_EQ(server->GetNote(-1, -1), nullptr);
    EXPECT_EQ(server->GetPatternCurve(-1), nullptr);
    EXPECT_EQ(server->GetMpeCurve(), nullptr);
    EXPECT_EQ(server->GetPattern(0), lead->GetPattern(0)) << "an index needs no selection";

    {
        const juce::ScopedLock sl(server->GetServerLock());
        server->GetSet()->RemoveSong(0);
    }
    EXPECT_EQ(server->GetSong(-1), nullptr);
    EXPECT_EQ(server->GetTrack(0), nullptr);
    EXPECT_EQ(server->GetPattern(0), nullptr);
    EXPECT_EQ(server->GetRack(-1), nullptr);
    EXPECT_EQ(server->GetSignalChain(-1), nullptr);
    EXPECT_EQ(server->GetSongRackList(), nullptr);
    EXPECT_EQ(server->GetClipScene(0), nullptr);
    EXPECT_EQ(server->GetAutoTest(), nullptr);
    EXPECT_NE(server->GetMasterRack(), nullptr) << "the master rack belongs to the set";
}

TEST_F(GraphServerTargetsTest, TheMasterViewAddressesTheMasterRack)
{
    auto* set = server->GetSet();
    auto* master = set->GetMasterBus();
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(server->GetMasterRack(), master);
    EXPECT_EQ(server->GetRack(-1), lead->GetRack());
    EXPECT_EQ(server->GetSongRackList(), song->GetRackBank());

    set->SetMasterBusSelected(true);
    for (int index : { -1, 0, 1, 7 })
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(server->GetRack(index), master);
    }
    EXPECT_EQ(server->GetSongRackList(), nullptr);
    if (master->GetNumChildren() == 0)
        master->LoadChainFile({});
    master->SelectChild(0, true);
    ASSERT_NE(master->GetChain(-1), nullptr);
    EXPECT_EQ(server->GetSignalChain(-1), master->GetChain(-1)) << "chain requests reach the master rack's chains";
    EXPECT_EQ(ServerGetRack(), master);

    set->SetMasterBusSelected(false);
    EXPECT_EQ(server->GetRack(-1), lead->GetRack());
}

TEST_F(GraphServerTargetsTest, PatternsFollowTheSongsTrackView)
{
    lead->SelectPattern(0, true, true);
    lead->SelectClip(0, true);
    ASSERT_NE(lead->GetClip(0), nullptr);

    EXPECT_EQ(server->GetPattern(-1), lead->GetPattern(0));
    EXPECT_EQ(server->GetPattern(1), lead->GetPattern(1));
    EXPECT_EQ(server->GetClipPattern(-1), lead->GetClip(0).get());

    {
        const juce::ScopedLock sl(server->GetServerLock());
        song->SetClipGridView();
    }
    EXPECT_EQ(server->GetPattern(-1), lead->GetClip(0).get());
    EXPECT_EQ(server->GetPattern(0), lead->GetClip(0).get());
    EXPECT_EQ(server->GetPattern(1), nullptr) << "slot 1 holds no clip";
    EXPECT_EQ(server->GetTimelinePattern(1), lead->GetPattern(1)) << "the timeline getter ignores the view";
}

TEST_F(GraphServerTargetsTest, CurvesByDataType)
{
    auto* rackSet = lead->GetRack()->GetAutomationSet();
    AutomationCurve::Ptr rackCurves[] = { new AutomationCurve(), new AutomationCurve() };
    for (auto& curve : rackCurves)
        rackSet->AddCurve(curve.get());
    rackSet->SelectChild(1, true);

    auto* pattern = lead->GetPattern(0);
    lead->SelectPattern(0, true, true);
    AutomationCurve::Ptr patternCurve = new AutomationCurve();
    pattern->GetAutomationSet()->AddCurve(patternCurve.get());
    pattern->GetAutomationSet()->SelectChild(0, true);

    auto* note = pattern->AddNewNote(60, 0.0, 1.0);
    pattern->FocusNoteAt(60, 0, true);
    ASSERT_EQ(server->GetNote(-1, -1), note);
    note->SetMpeEnabled(true);
    note->SetMpeFunction(DF_MPE_PITCH);
    auto* pitchCurve = note->GetMpeCurve(DF_MPE_PITCH);
    ASSERT_NE(pitchCurve, nullptr);

    struct Case
    {
        int dataType;
        int index;
        AutomationCurve* expected;
    };
    const std::vector<Case> cases = {
        { DT_RACK_AUTOMATION_POINT, -1, rackCurves[1].get() },
        { DT_RACK_AUTOMATION_CURVE, 0, rackCurves[0].get() },
        { DT_RACK_AUTOMATION_CURVE, 2, nullptr },
        { DT_PATTERN_AUTOMATION_POINT, -1, patternCurve.get() },
        { DT_PATTERN_AUTOMATION_CURVE, 0, patternCurve.get() },
        { DT_MPE_NOTE_AUTOMATION_POINT, 5, pitchCurve },
        { DT_MPE_NOTE_AUTOMATION_CURVE, -1, pitchCurve },
        { 60, -1, nullptr },
        { DT_TRACK, 0, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.dataType) + " " + juce::String(c.index));
        EXPECT_EQ(server->GetCurveOfType(c.dataType, c.index), c.expected);
        EXPECT_EQ(ServerGetCurveOfType(c.dataType, c.index), c.expected);
    }
    EXPECT_EQ(server->GetCurveOfTypeByVar(DT_RACK_AUTOMATION_CURVE, DataVar::FromDouble(0.0)), rackCurves[1].get());
    EXPECT_EQ(server->GetRackCurveByVar(DataVar::FromInt(0)), rackCurves[0].get());
    EXPECT_EQ(ServerGetRackCurve(), rackCurves[1].get());
    EXPECT_EQ(ServerGetPatternCurve(-1), patternCurve.get());
}

TEST_F(GraphServerTargetsTest, ANegativeArgumentGivesTheFocusNote)
{
    auto* pattern = lead->GetPattern(0);
    lead->SelectPattern(0, true, true);
    std::vector<NoteData*> notes;
    for (int i = 0; i < 5; ++i)
        notes.push_back(pattern->AddNewNote(60, i, i + 0.5));
    pattern->FocusNoteAt(60, 1, true);

    struct Case
    {
        const char* what;
        NoteData* found;
        NoteData* expected;
    };
    const std::vector<Case> cases = {
        { "GetNote (-1, 3)", server->GetNote(-1, 3), notes[1] },
        { "GetNote (60, -1)", server->GetNote(60, -1), notes[1] },
        { "GetNote (60, 3)", server->GetNote(60, 3), notes[3] },
        { "GetNote (60, 9)", server->GetNote(60, 9), nullptr },
        { "GetNote (61, 0)", server->GetNote(61, 0), nullptr },
        { "GetNote (300, 0)", server->GetNote(300, 0), nullptr },
        { "twin, value 2 empty", server->GetNoteByVar(DataVar::FromInt(60), {}), notes[1] },
        { "twin, value 2 a double", server->GetNoteByVar(DataVar::FromInt(60), DataVar::FromDouble(3.0)), notes[1] },
        { "twin, both ints", server->GetNoteByVar(DataVar::FromInt(60), DataVar::FromInt(3)), notes[3] },
        { "ServerGetNote (-1, 3)", ServerGetNote(-1, 3), notes[1] },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.found, c.expected);
    }
}

TEST_F(GraphServerTargetsTest, TheAccessorsReachTheServerAndGiveNullWithoutIt)
{
    lead->SelectPattern(1, true, true);
    lead->SelectClip(0, true);

    EXPECT_EQ(ServerGetSet(), server->GetSet());
    EXPECT_EQ(ServerGetSong(-1), song.get());
    EXPECT_EQ(ServerGetTrack(keysIndex), keys);
    EXPECT_EQ(ServerGetRack(), lead->GetRack());
    EXPECT_EQ(ServerGetMasterRack(), server->GetSet()->GetMasterBus());
    EXPECT_EQ(ServerGetSignalChain(-1), lead->GetRack()->GetChain(-1));
    EXPECT_EQ(ServerGetStreamProcessor(-1), lead->GetRack()->GetChain(-1)->GetSlot(-1));
    EXPECT_EQ(ServerGetSelectedSlotOfChain(), lead->GetRack()->GetChain(-1)->GetSlot(-1));
    EXPECT_EQ(ServerGetPattern(-1), lead->GetPattern(1));
    EXPECT_EQ(ServerGetTimelinePattern(0), lead->GetPattern(0));
    EXPECT_EQ(ServerGetClipPattern(), lead->GetClip(0).get());
    EXPECT_EQ(ServerGetClipScene(0), song->GetClipScenes()->GetScene(0));
    EXPECT_EQ(ServerGetClipboard(), &server->GetProject()->GetClipboard());
    EXPECT_EQ(ServerGetHomeScreenContent(), server->GetHomeScreenContent());
    EXPECT_NE(ServerGetHomeScreenContent(), nullptr);

    g_graph_server = nullptr;
    EXPECT_EQ(ServerGetSet(), nullptr);
    EXPECT_EQ(ServerGetSong(-1), nullptr);
    EXPECT_EQ(ServerGetTrack(keysIndex), nullptr);
    EXPECT_EQ(ServerGetRack(), nullptr);
    EXPECT_EQ(ServerGetMasterRack(), nullptr);
    EXPECT_EQ(ServerGetSignalChain(-1), nullptr);
    EXPECT_EQ(ServerGetPattern(-1), nullptr);
    EXPECT_EQ(ServerGetClipPattern(), nullptr);
    EXPECT_EQ(ServerGetNote(-1, -1), nullptr);
    EXPECT_EQ(ServerGetCurveOfType(DT_RACK_AUTOMATION_CURVE, -1), nullptr);
    EXPECT_EQ(ServerGetAutoTest(), nullptr);
    EXPECT_EQ(ServerGetClipboard(), nullptr);
    EXPECT_EQ(ServerGetHomeScreenContent(), nullptr);
    EXPECT_EQ(ServerGetDrumSampler(), nullptr);
}

TEST_F(GraphServerTargetsTest, ADrumSoundTrackStandsForItsDrumSoundAndItsDrumTrack)
{
    // A drum track playing a kit of five sounds, and one drum-sound sub track fed by its slot.
    auto machine = std::make_unique<DrumSampler>(new DrumMidiMap(home.GetFolder().getChildFile("drum_midi_map.xml")));
    machine->ClearKit();
    while (machine->GetNumSounds(true) < 5)
        machine->AddEmptySound(false);
    auto* drums = machine.get();
    CountedProcessor::Ptr holder = new CountedProcessor(std::move(machine));

    StreamProcessorData::Ptr drumSlot = new StreamProcessorData();
    drumSlot->SetStreamProcessorType(StreamProcessorData::typeInstrument);
    drumSlot->SetPluginInstanceAndPrepare(holder.get(), StreamProcessorData::kindInternal, true);
    RackData::Ptr drumRack = new RackData(RackData::typeNote);
    drumRack->LoadChainFile({});
    drumRack->GetFirstChain()->AddSlot(drumSlot.get(), -1);

    StreamProcessorData::Ptr feed = new StreamProcessorData();
    feed->SetStreamProcessorType(StreamProcessorData::typeInstrument);
    RackData::Ptr soundRack = new RackData(RackData::typeNote);
    soundRack->LoadChainFile({});
    soundRack->GetFirstChain()->AddSlot(feed.get(), -1);
    soundRack->GetFirstChain()->SetSubTrackMasterInstrument(drumSlot.get());

    TrackData::Ptr drumTrack = new TrackData(TrackData::instrumentTrackType);
    TrackData::Ptr soundTrack = new TrackData(TrackData::instrumentTrackType);
    {
        const juce::ScopedLock sl(server->GetServerLock());
        drumTrack->SetRack(drumRack.get());
        song->GetRackBank()->AddRack(drumRack.get(), -1);
        song->InsertTrack(drumTrack.get(), -1);
        soundTrack->SetRack(soundRack.get());
        soundTrack->SetSubTrackMaster(drumTrack.get());
        song->InsertTrack(soundTrack.get(), -1);
        ASSERT_NE(drumTrack->NewPattern(0.0, 4.0, false), nullptr);
        ASSERT_NE(drumTrack->NewPattern(8.0, 4.0, false), nullptr);
        drumTrack->SelectPattern(1, true, true);
        song->SelectChild(song->IndexOfTrack(soundTrack.get()), true);
    }
    ASSERT_TRUE(soundTrack->IsDrumSoundTrack());
    ASSERT_EQ(server->GetTrack(-1), soundTrack.get());

    drums->SetSelectedSound(2);
    auto* sound = drums->GetSound(2).get();
    auto* chain = sound->GetSignalChain();
    ASSERT_NE(chain, nullptr);
    auto effect = TestSongs::MakeBuiltInSlot(kInternalPluginSampleDelay);
    chain->AddSlot(effect.get(), -1);
    chain->SelectChild(chain->IndexOfChildObject(effect.get()), true);
    const int effectIndex = chain->GetSelectedIndex();
    ASSERT_GE(effectIndex, 0);

    auto* pattern = drumTrack->GetPattern(1);
    auto* soundSet = pattern->CreateDrumSoundAutomationSet(sound->GetUid(), sound);
    AutomationCurve::Ptr soundCurve = new AutomationCurve();
    soundSet->AddCurve(soundCurve.get());
    soundSet->SelectChild(0, true);

    EXPECT_TRUE(server->IsDrumSoundTrackSelected());
    EXPECT_EQ(server->GetDrumSampler(), drums);
    EXPECT_EQ(ServerGetDrumSampler(), drums);

    struct Case
    {
        const char* what;
        const void* found;
        const void* expected;
    };
    const std::vector<Case> cases = {
        { "the drum sound at an int", server->GetDrumSoundByVar(DataVar::FromInt(3)), drums->GetSound(3).get() },
        { "the selected drum sound", server->GetDrumSoundByVar(DataVar::FromString("Kick")), sound },
        { "no drum sound beyond the kit", server->GetDrumSoundByVar(DataVar::FromInt(99)), nullptr },
        { "ServerGetDrumSound", ServerGetDrumSound(DataVar()), sound },
        { "the master's selected pattern", server->GetPattern(-1), pattern },
        { "the master's pattern at an index", server->GetPattern(0), drumTrack->GetPattern(0) },
        { "the timeline getter does not redirect", server->GetTimelinePattern(0), soundTrack->GetPattern(0) },
        { "the drum sound's chain whatever the index", server->GetSignalChain(5), chain },
        { "the drum sound's chain by value", server->GetSignalChainByVar(DataVar::FromInt(0)), chain },
        { "the slot at an index of that chain", server->GetStreamProcessor(effectIndex), effect.get() },
        { "the chain's selected slot", server->GetStreamProcessor(-1), effect.get() },
        { "no slot beyond the chain", server->GetStreamProcessor(effectIndex + 1), nullptr },
        { "GetDrumSoundSlot", server->GetDrumSoundSlot(effectIndex), effect.get() },
        { "the selected slot of the chain", server->GetSelectedSlotOfChain(), effect.get() },
        { "the drum-sound curve", server->GetCurveOfType(DT_DRUM_SOUND_AUTOMATION_CURVE, 0), soundCurve.get() },
        { "the drum-sound point curve", server->GetCurveOfType(DT_DRUM_SOUND_AUTOMATION_POINT, -1), soundCurve.get() },
        { "ServerGetDrumSoundCurve", ServerGetDrumSoundCurve(), soundCurve.get() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.found, c.expected);
    }
    EXPECT_EQ(soundTrack->GetPattern(0), nullptr);

    // Another sound has no curves in that pattern.
    drums->SetSelectedSound(1);
    EXPECT_EQ(server->GetDrumSoundCurve(-1), nullptr);
    EXPECT_EQ(server->GetSignalChain(-1), drums->GetSound(1)->GetSignalChain());

    // The drum track itself: its own rack's chain, the same drum machine.
    {
        const juce::ScopedLock sl(server->GetServerLock());
        song->SelectChild(song->IndexOfTrack(drumTrack.get()), true);
    }
    EXPECT_FALSE(server->IsDrumSoundTrackSelected());
    EXPECT_EQ(server->GetDrumSampler(), drums);
    EXPECT_EQ(server->GetSignalChain(-1), drumRack->GetChain(-1));
    EXPECT_EQ(server->GetStreamProcessor(-1), drumSlot.get());
}

TEST_F(GraphServerTargetsTest, FindByUidFindsAndSelectsAcrossTheSong)
{
    keys->SelectPattern(0, true, true);
    auto* keysPattern = keys->GetPattern(1);
    ASSERT_NE(keysPattern, nullptr);
    auto* leadPattern = lead->GetPattern(-1);

    struct Case
    {
        const char* what;
        juce::String uid;
        DataVar select;
        int resultKind;
        GraphTEObject* found;
        TrackData* selectedTrack; // afterwards
        PatternData* selectedPattern; // of the selected track afterwards
    };
    const int pointer = DataVar::kindObjectPointer7;
    const auto yes = DataVar::FromBool(true);
    const std::vector<Case> cases = {
        { "a track, not selected", keys->GetUidText(), DataVar::FromBool(false), pointer, keys, lead, leadPattern },
        { "a pattern, not selected", keysPattern->GetUidText(), DataVar(), pointer, keysPattern, lead, leadPattern },
        { "an unknown uid", juce::Uuid().toString(), yes, pointer, nullptr, lead, leadPattern },
        { "no uid", {}, yes, DataVar::kindEmpty, nullptr, lead, leadPattern },
        { "a pattern, selected with its track", keysPattern->GetUidText(), yes, pointer, keysPattern, keys, keysPattern },
        { "a track, selected by an int 1", lead->GetUidText(), DataVar::FromInt(1), pointer, lead, lead, leadPattern },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto result = server->HandleFindByUid(DT_GLOBAL, DataVar::FromString(c.uid), c.select, {});
        EXPECT_EQ(result.GetKind(), c.resultKind);
        EXPECT_EQ(result.GetObjectPointer7(), c.found);
        EXPECT_EQ(server->GetTrack(-1), c.selectedTrack);
        EXPECT_EQ(server->GetPattern(-1), c.selectedPattern);
    }
    EXPECT_EQ(server->GetBroadcaster().GetNumPending(), 0) << "finding posts nothing";

    // The other data types are not served here.
    EXPECT_TRUE(server->HandleFindByUid(DT_SONG, DataVar::FromString(song->GetUidText()), {}, {}).IsEmpty());
}

TEST_F(GraphServerTargetsTest, AQueryFindsWithoutNoticeOrUndo)
{
    const auto result = SendGraphQuery(DT_GLOBAL, DF_FIND_BY_UID, DataVar::FromString(keys->GetUidText()),
                                       DataVar::FromBool(true));
    EXPECT_EQ(result.GetObjectPointer7(), keys);
    EXPECT_EQ(server->GetTrack(-1), keys) << "selected, so that requests to the selected track reach it";
    EXPECT_EQ(server->GetBroadcaster().GetNumPending(), 0);
    ASSERT_NE(server->GetUndoStack(), nullptr);
    EXPECT_FALSE(server->GetUndoStack()->CanUndo());
}
