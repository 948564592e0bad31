// The undo records on real songs and the real graph server: a change is snapshotted (through the
// server as the undo stack's host, or by pushing the record), undone and redone by requests, and
// the model comes back with the same objects and their old values.
#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "common/TestNotices.h"
#include "common/TestProcessors.h"
#include "common/TestSongs.h"
#include "hosting/StreamProcessorData.h"
#include "instruments/DrumMidiMap.h"
#include "instruments/DrumSampler.h"
#include "model/AudioEnvelopeData.h"
#include "model/AutomationCurve.h"
#include "model/AutomationSet.h"
#include "model/ClipPatternGridUndo.h"
#include "model/ClipSceneListData.h"
#include "model/NoteData.h"
#include "model/PatternData.h"
#include "model/PeekUndo.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "model/TimelinePatternGridUndo.h"
#include "model/TrackListUndo.h"
#include "model/UndoStack.h"
#include "platform/MessagePump.h"
#include "server/DataVar.h"
#include "server/GraphRequests.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace UndoRecordsTestSupport
{
// A graph server that answers one value request itself, as a handler of that value would: a
// query answers the stored value, a request stores value 2 (value 3 when the request carries a
// second value). It also keeps the selections by uid that value records send before they restore.
class ValueServer : public GraphTE
{
public:
    struct Call
    {
        int dataFunction;
        DataVar value1, value2, value3;
    };

    static constexpr int valueType = DT_TRACK;

    std::map<std::pair<int, int>, double> values; // (value 1, value 2 or -1) -> value
    std::vector<Call> calls;

    DataVar Dispatch(int dataType, int dataFunction, const DataVar& value1, const DataVar& value2,
                     const DataVar& value3) override
    {
        if (dataType == DT_GLOBAL && dataFunction == DF_FIND_BY_UID)
        {
            calls.push_back({ dataFunction, value1, value2, value3 });
            return {};
        }
        if (dataType != valueType || (dataFunction != DF_PAN && dataFunction != DF_SEND_AMOUNT))
            return GraphTE::Dispatch(dataType, dataFunction, value1, value2, value3);

        calls.push_back({ dataFunction, value1, value2, value3 });
        const bool addressedBySecond = dataFunction == DF_SEND_AMOUNT;
        const auto key = std::make_pair(value1.GetInt(), addressedBySecond ? value2.GetInt() : -1);
        const auto& newValue = addressedBySecond ? value3 : value2;
        if (! newValue.IsEmpty())
            values[key] = newValue.GetDouble();
        return DataVar::FromDouble(values[key]);
    }
};
} // namespace UndoRecordsTestSupport

//==============================================================================
class UndoRecordsTest : public ::testing::Test
{
protected:
    void SetUp() override { StartServer(std::make_unique<GraphTE>()); }

    void StartServer(std::unique_ptr<GraphTE> newServer)
    {
        server = std::move(newServer);
        g_graph_server = server.get();
        server->Initialize();
        ASSERT_TRUE(PumpMessagesUntil([this] { return ! server->IsLoadingContent(); }, 5000));
        AddGuiCallback(&notices);

        song = SongData::CreateNewSong();
        const juce::ScopedLock sl(server->GetServerLock());
        server->GetSet()->AddSong(song.get(), -1);
        ASSERT_EQ(server->GetSong(-1), song.get());
    }

    void TearDown() override
    {
        RemoveGuiCallback(&notices);
        server.reset();
        g_graph_server = nullptr;
    }

    UndoStack& Stack() { return *server->GetUndoStack(); }

    // What a handler does before it changes the model.
    void SnapshotBeforeChange(int dataType, int dataFunction = DF_UNDO)
    {
        const juce::ScopedLock sl(server->GetServerLock());
        Stack().PushUndoForChange(dataType, dataFunction, {}, {});
    }

    void Push(UndoAction* record)
    {
        const juce::ScopedLock sl(server->GetServerLock());
        Stack().Push(record);
    }

    void Undo() { SendGraphRequest(DT_GLOBAL, DF_UNDO, {}, DataVar::FromBool(true)); }
    void Redo() { SendGraphRequest(DT_GLOBAL, DF_REDO, {}, DataVar::FromBool(true)); }

    // Every undo or redo step is announced once, and the flags' changes with (DT_GLOBAL, 3).
    void ExpectStepNotices(int steps)
    {
        EXPECT_TRUE(PumpMessagesUntil([&] { return notices.Count(DT_GLOBAL, DF_UNDO) >= steps; }, 2000));
        EXPECT_EQ(notices.Count(DT_GLOBAL, DF_UNDO), steps);
        EXPECT_GE(notices.Count(DT_GLOBAL, 3), 1);
    }

    TrackData* AddTrack(int type, const juce::String& name, int rackType)
    {
        return TestSongs::AddTrack(*song, type, name, rackType, 0);
    }

    void SelectTrack(const TrackData* track) { song->SelectChild(song->IndexOfTrack(track), true); }

    static StreamProcessorData::Ptr MakeSlot(int processorType)
    {
        StreamProcessorData::Ptr slot = new StreamProcessorData();
        slot->SetStreamProcessorType(processorType);
        return slot;
    }

    static std::vector<GraphTEObject*> ChildrenOf(const ChildListData& list)
    {
        std::vector<GraphTEObject*> children;
        for (int i = 0; i < list.GetNumChildren(); ++i)
            children.push_back(list.GetChild(i));
        return children;
    }

    std::unique_ptr<GraphTE> server;
    SongData::Ptr song;
    TestNoticeLog notices;
};

//==============================================================================
TEST_F(UndoRecordsTest, NotesComeBackAsTheSameObjectsWithTheirValuesAndLaterNotesGo)
{
    auto* track = AddTrack(TrackData::instrumentTrackType, "Keys", RackData::typeNote);
    auto* pattern = track->NewPattern(0.0, 8.0, false);
    ASSERT_NE(pattern, nullptr);
    song->SetTimelineView();
    SelectTrack(track);
    track->SelectChild(track->IndexOfPattern(pattern), true);
    ASSERT_EQ(server->GetPattern(-1), pattern);

    NoteData::Ptr removed = pattern->AddNewNote(60, 0.0, 1.0);
    removed->SetVelocity(90);
    removed->SetPan(-0.5);
    removed->SetPitchOffset(3);
    removed->SetProbability(0.25);
    removed->SetFilterHighCut(0.6);
    removed->SetFilterLowCut(0.2);
    NoteData::Ptr edited = pattern->AddNewNote(64, 2.0, 3.0);
    edited->SetVelocity(40);
    edited->SetReverse(true);
    edited->SetSelectedFlag(false);
    removed->SetSelectedFlag(true);
    pattern->SetHighNote(80);

    SnapshotBeforeChange(DT_NOTE);
    ASSERT_TRUE(Stack().CanUndo());
    EXPECT_EQ(Stack().Top()->GetTarget(), pattern);

    // The edit: one note deleted, one changed, one added.
    pattern->RemoveNote(60, 0);
    edited->SetVelocity(127);
    edited->SetStart(2.5);
    edited->SetReverse(false);
    edited->SetSelectedFlag(true);
    NoteData::Ptr added = pattern->AddNewNote(70, 4.0, 5.0);
    pattern->SetHighNote(100);

    Undo();
    EXPECT_FALSE(Stack().CanUndo());
    EXPECT_TRUE(Stack().CanRedo());
    ASSERT_EQ(pattern->GetNumNotesAtSemitone(60), 1);
    ASSERT_EQ(pattern->GetNumNotesAtSemitone(64), 1);
    EXPECT_EQ(pattern->GetNumNotesAtSemitone(70), 0) << "a note added after the snapshot is gone";
    EXPECT_EQ(pattern->GetNoteAtSemitone(60, 0), removed.get());
    EXPECT_EQ(pattern->GetNoteAtSemitone(64, 0), edited.get());
    EXPECT_EQ(removed->GetVelocity(), 90);
    EXPECT_DOUBLE_EQ(removed->GetPan(), -0.5);
    EXPECT_EQ(removed->GetPitchOffset(), 3);
    EXPECT_DOUBLE_EQ(removed->GetProbability(), 0.25);
    EXPECT_DOUBLE_EQ(removed->GetFilterLowCut(), 0.2);
    EXPECT_DOUBLE_EQ(removed->GetFilterHighCut(), 0.6);
    EXPECT_TRUE(removed->IsSelected());
    EXPECT_EQ(edited->GetVelocity(), 40);
    EXPECT_DOUBLE_EQ(edited->GetStart(), 2.0);
    EXPECT_TRUE(edited->GetReverse());
    EXPECT_FALSE(edited->IsSelected());
    EXPECT_EQ(pattern->GetHighNote(), 80);

    Redo();
    EXPECT_TRUE(Stack().CanUndo());
    EXPECT_FALSE(Stack().CanRedo());
    EXPECT_EQ(pattern->GetNumNotesAtSemitone(60), 0);
    ASSERT_EQ(pattern->GetNumNotesAtSemitone(70), 1);
    EXPECT_EQ(pattern->GetNoteAtSemitone(70, 0), added.get());
    EXPECT_EQ(edited->GetVelocity(), 127);
    EXPECT_DOUBLE_EQ(edited->GetStart(), 2.5);
    EXPECT_EQ(pattern->GetHighNote(), 100);

    ExpectStepNotices(2);
}

TEST_F(UndoRecordsTest, SignalChainComesBackInOrderWithTheInstrumentBehindTheMidiEffects)
{
    auto* track = AddTrack(TrackData::instrumentTrackType, "Synth", RackData::typeNote);
    SelectTrack(track);
    auto* chain = track->GetRack()->GetFirstChain();
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(server->GetSignalChain(-1), chain);

    const auto arp = MakeSlot(StreamProcessorData::typeMidiEffect);
    const auto velocity = MakeSlot(StreamProcessorData::typeMidiEffect);
    const auto synth = MakeSlot(StreamProcessorData::typeInstrument);
    const auto delay = MakeSlot(StreamProcessorData::typeAudioEffect);
    chain->AddSlot(arp.get(), -1);
    chain->AddSlot(velocity.get(), -1);
    chain->AddSlot(synth.get(), -1);
    chain->AddSlot(delay.get(), -1);
    const std::vector<GraphTEObject*> before { arp.get(), velocity.get(), synth.get(), delay.get() };
    ASSERT_EQ(ChildrenOf(*chain), before);
    ASSERT_EQ(chain->GetInstrumentIndex(), 2);

    SnapshotBeforeChange(DT_STREAM_PROCESSOR);
    ASSERT_TRUE(Stack().CanUndo());

    chain->RemoveSlot(0);
    chain->RemoveSlot(chain->GetInstrumentIndex());
    const auto reverb = MakeSlot(StreamProcessorData::typeAudioEffect);
    chain->AddSlot(reverb.get(), -1);
    const std::vector<GraphTEObject*> after { velocity.get(), delay.get(), reverb.get() };
    ASSERT_EQ(ChildrenOf(*chain), after);

    Undo();
    EXPECT_EQ(ChildrenOf(*chain), before);
    EXPECT_EQ(chain->GetInstrumentIndex(), 2);
    EXPECT_EQ(chain->GetInstrument(), synth.get());

    Redo();
    EXPECT_EQ(ChildrenOf(*chain), after);
    EXPECT_EQ(chain->GetInstrumentIndex(), 1);
    EXPECT_EQ(chain->GetInstrument(), nullptr);

    ExpectStepNotices(2);
}

TEST_F(UndoRecordsTest, TrackListKeepsTheMainTrackLastAndRestoresOrderSendsAndSelection)
{
    auto* main = song->GetTrack(0);
    ASSERT_TRUE(main != nullptr && main->IsMainTrack());
    TrackData::Ptr drums = AddTrack(TrackData::instrumentTrackType, "Drums", RackData::typeNote);
    TrackData::Ptr bass = AddTrack(TrackData::instrumentTrackType, "Bass", RackData::typeNote);
    TrackData::Ptr vocals = AddTrack(TrackData::audioTrackType, "Vocals", RackData::typeAudio);
    TrackData::Ptr reverb = AddTrack(TrackData::sendTrackType, "Reverb", RackData::typeAudio);
    drums->GetRack()->SetSend(reverb.get(), 0.5);
    vocals->GetRack()->SetSend(reverb.get(), 0.25);
    const std::vector<GraphTEObject*> before { drums.get(), bass.get(), vocals.get(), reverb.get(), main };
    ASSERT_EQ(ChildrenOf(*song), before);
    SelectTrack(bass.get());

    SnapshotBeforeChange(DT_TRACK);
    ASSERT_TRUE(Stack().CanUndo());
    EXPECT_EQ(Stack().Top()->GetTarget(), song.get());

    // The edit: a track goes, another moves to the front, sends change.
    song->RemoveChildAt(song->IndexOfTrack(bass.get()), false);
    song->MoveChild(song->IndexOfTrack(vocals.get()), 0);
    drums->GetRack()->ClearSends();
    vocals->GetRack()->SetSend(reverb.get(), 1.0);
    const std::vector<GraphTEObject*> after { vocals.get(), drums.get(), reverb.get(), main };
    ASSERT_EQ(ChildrenOf(*song), after);

    Undo();
    EXPECT_EQ(ChildrenOf(*song), before) << "the same tracks in the old order, the main track in place";
    EXPECT_EQ(song->GetSelectedIndex(), 1);
    ASSERT_EQ(drums->GetRack()->GetSendCount(), 1);
    EXPECT_EQ(drums->GetRack()->GetSendTarget(0), reverb.get());
    EXPECT_DOUBLE_EQ(drums->GetRack()->GetSendAmount(0), 0.5);
    ASSERT_EQ(vocals->GetRack()->GetSendCount(), 1);
    EXPECT_DOUBLE_EQ(vocals->GetRack()->GetSendAmount(0), 0.25);
    for (auto* track : before)
    {
        auto* rack = static_cast<TrackData*>(track)->GetRack();
        EXPECT_GE(song->GetRackBank()->FindChildIndex(rack), 0) << "every rack is in the bank again";
    }
    EXPECT_EQ(song->GetRackBank()->GetMasterRack(), main->GetRack());

    Redo();
    EXPECT_EQ(ChildrenOf(*song), after);
    EXPECT_EQ(drums->GetRack()->GetSendCount(), 0);
    EXPECT_DOUBLE_EQ(vocals->GetRack()->GetSendAmount(0), 1.0);

    ExpectStepNotices(2);
}

TEST_F(UndoRecordsTest, PatternSnapshotsFollowTheViewAndBringBackPlacesFadesClipsAndScenes)
{
    auto* lead = AddTrack(TrackData::instrumentTrackType, "Lead", RackData::typeNote);
    auto* pads = AddTrack(TrackData::instrumentTrackType, "Pads", RackData::typeNote);

    // Timeline: two patterns on one track (one faded in and coloured), one on the other; a
    // selection across both tracks.
    song->SetTimelineView();
    PatternData::Ptr intro = lead->NewPattern(0.0, 4.0, false);
    PatternData::Ptr verse = lead->NewPattern(8.0, 4.0, false);
    PatternData::Ptr pad = pads->NewPattern(0.0, 8.0, false);
    intro->GetTimelineEnvelope()->SetAttackPoint(0.5, 1.0);
    intro->GetTimelineEnvelope()->SetSustainPoint(3.0, 0.8);
    intro->SetColorIndex(5);
    const auto attack = intro->GetTimelineEnvelope()->GetPoint(AudioEnvelopeData::attackIndex);
    const auto sustain = intro->GetTimelineEnvelope()->GetPoint(AudioEnvelopeData::sustainIndex);
    intro->SetSelectedFlag(false);
    verse->SetSelectedFlag(true);
    pad->SetSelectedFlag(true);

    SnapshotBeforeChange(DT_PATTERN);
    ASSERT_NE(dynamic_cast<TimelinePatternGridUndo*>(Stack().Top()), nullptr);

    intro->SetBeatRange(2.0, 6.0);
    intro->GetTimelineEnvelope()->SetAttackPoint(1.5, 0.2);
    intro->SetColorIndex(2);
    lead->RemovePatternObject(verse.get());
    PatternData::Ptr chorus = pads->NewPattern(16.0, 4.0, false);
    pad->SetSelectedFlag(false);

    Undo();
    EXPECT_EQ(ChildrenOf(*lead), (std::vector<GraphTEObject*> { intro.get(), verse.get() }));
    EXPECT_EQ(ChildrenOf(*pads), (std::vector<GraphTEObject*> { pad.get() }));
    EXPECT_DOUBLE_EQ(intro->GetStartBeat(), 0.0);
    EXPECT_DOUBLE_EQ(intro->GetEndBeat(), 4.0);
    EXPECT_DOUBLE_EQ(intro->GetTimelineEnvelope()->GetPoint(AudioEnvelopeData::attackIndex).position, attack.position);
    EXPECT_DOUBLE_EQ(intro->GetTimelineEnvelope()->GetPoint(AudioEnvelopeData::sustainIndex).level, sustain.level);
    EXPECT_EQ(intro->GetColorIndex(), 5);
    EXPECT_FALSE(intro->IsSelected());
    EXPECT_TRUE(verse->IsSelected());
    EXPECT_TRUE(pad->IsSelected());
    EXPECT_TRUE(song->IsTimelineView());
    Redo();
    EXPECT_EQ(ChildrenOf(*lead), (std::vector<GraphTEObject*> { intro.get() }));
    EXPECT_EQ(ChildrenOf(*pads), (std::vector<GraphTEObject*> { pad.get(), chorus.get() }));
    EXPECT_DOUBLE_EQ(intro->GetStartBeat(), 2.0);

    // Clip grid: clips in slots and the scenes.
    song->SetClipGridView();
    ClipPatternData::Ptr loop = lead->NewClip(0, 4.0, PatternData::midiPattern);
    ClipPatternData::Ptr hook = pads->NewClip(2, 4.0, PatternData::midiPattern);
    auto* scenes = song->GetClipScenes();
    const auto scenesBefore = ChildrenOf(*scenes);
    ASSERT_GE(scenesBefore.size(), 3u);

    SnapshotBeforeChange(DT_PATTERN);
    ASSERT_NE(dynamic_cast<ClipPatternGridUndo*>(Stack().Top()), nullptr);

    lead->ClearClipSlot(0, false, true);
    pads->MoveClip(2, 1);
    scenes->RemoveChild(scenes->GetNumScenes() - 1, false);

    Undo();
    EXPECT_EQ(lead->GetClip(0).get(), loop.get());
    EXPECT_EQ(pads->GetClip(2).get(), hook.get());
    EXPECT_EQ(pads->GetClip(1), nullptr);
    EXPECT_EQ(ChildrenOf(*scenes), scenesBefore);
    EXPECT_TRUE(song->IsClipGridView());
    Redo();
    EXPECT_EQ(lead->GetClip(0), nullptr);
    EXPECT_EQ(pads->GetClip(1).get(), hook.get());
    EXPECT_EQ(scenes->GetNumScenes(), (int) scenesBefore.size() - 1);

    ExpectStepNotices(4);
}

TEST_F(UndoRecordsTest, AutomationPointsAndCurvesComeBack)
{
    auto* track = AddTrack(TrackData::instrumentTrackType, "Keys", RackData::typeNote);
    song->SetTimelineView();
    auto* pattern = track->NewPattern(0.0, 8.0, false);
    SelectTrack(track);
    auto* set = pattern->GetAutomationSet();
    AutomationCurve::Ptr volume = new AutomationCurve(DT_PATTERN_AUTOMATION_CURVE);
    AutomationCurve::Ptr cutoff = new AutomationCurve(DT_PATTERN_AUTOMATION_CURVE);
    set->AddCurve(cutoff.get());
    set->AddCurve(volume.get());
    ASSERT_EQ(server->GetPatternCurve(-1), volume.get());

    struct Point
    {
        double position, value;
        bool selected;
        int type;
    };
    const std::vector<Point> points { { 0.0, 0.2, false, AutomationPoint::stepType },
                                      { 1.0, 0.5, true, AutomationPoint::lineType },
                                      { 2.0, 0.9, false, AutomationPoint::controlType },
                                      { 3.0, 0.1, true, AutomationPoint::lineType } };
    for (const auto& p : points)
        volume->AddPoint(p.position, p.value, p.selected, p.type);

    SnapshotBeforeChange(DT_PATTERN_AUTOMATION_POINT);
    volume->RemoveAllPoints();
    volume->AddPoint(5.0, 0.7, false, AutomationPoint::stepType);

    SnapshotBeforeChange(DT_PATTERN_AUTOMATION_CURVE);
    const int selectedBefore = set->GetSelectedIndex();
    set->RemoveChild(set->FindChildIndex(cutoff.get()), false);
    AutomationCurve::Ptr pan = new AutomationCurve(DT_PATTERN_AUTOMATION_CURVE);
    set->AddCurve(pan.get());

    Undo();
    EXPECT_EQ(ChildrenOf(*set), (std::vector<GraphTEObject*> { cutoff.get(), volume.get() }));
    EXPECT_EQ(set->GetSelectedIndex(), selectedBefore);

    Undo();
    ASSERT_EQ(volume->GetNumPoints(), (int) points.size());
    for (int i = 0; i < (int) points.size(); ++i)
    {
        SCOPED_TRACE(i);
        auto* point = volume->GetPoint(i);
        EXPECT_DOUBLE_EQ(point->GetPosition(), points[(size_t) i].position);
        EXPECT_DOUBLE_EQ(point->GetValue(), points[(size_t) i].value);
        EXPECT_EQ(point->GetType(), points[(size_t) i].type);
        EXPECT_EQ(point->IsSelected(), points[(size_t) i].selected);
    }
    EXPECT_TRUE(volume->GetPoint(2)->IsSplineBuilt());

    Redo();
    Redo();
    ASSERT_EQ(volume->GetNumPoints(), 1);
    EXPECT_DOUBLE_EQ(volume->GetPoint(0)->GetPosition(), 5.0);
    EXPECT_EQ(ChildrenOf(*set), (std::vector<GraphTEObject*> { volume.get(), pan.get() }));
}

TEST_F(UndoRecordsTest, WholePatternAndPluginStateComeBack)
{
    auto* track = AddTrack(TrackData::instrumentTrackType, "Keys", RackData::typeNote);
    song->SetTimelineView();
    auto* pattern = track->NewPattern(0.0, 8.0, false);
    SelectTrack(track);
    pattern->AddNewNote(60, 0.0, 1.0);
    pattern->SetLoopRegion(0.0, 4.0, 0.0);

    // The envelope editor's whole-pattern snapshot: a full copy, put back into the same object.
    SnapshotBeforeChange(DT_PATTERN, DF_ENVELOPE_POINT);
    ASSERT_TRUE(Stack().CanUndo());
    pattern->SetLoopRegion(1.0, 3.0, 1.0);
    pattern->AddNewNote(62, 2.0, 3.0);
    Undo();
    EXPECT_EQ(track->GetPattern(0), pattern);
    EXPECT_DOUBLE_EQ(pattern->GetLoopStartBeat(), 0.0);
    EXPECT_DOUBLE_EQ(pattern->GetLoopEndBeat(), 4.0);
    EXPECT_EQ(pattern->GetNumNotesAtSemitone(60), 1);
    EXPECT_EQ(pattern->GetNumNotesAtSemitone(62), 0);
    Redo();
    EXPECT_EQ(pattern->GetNumNotesAtSemitone(62), 1);
    EXPECT_DOUBLE_EQ(pattern->GetLoopEndBeat(), 3.0);

    // A program change's snapshot of the selected slot's plug-in state.
    auto* chain = track->GetRack()->GetFirstChain();
    StreamProcessorData::Ptr slot = MakeSlot(StreamProcessorData::typeAudioEffect);
    slot->SetPluginInstanceAndPrepare(MakeCountedTestProcessor(std::make_unique<DcAddingProcessor>()).get(),
                                      StreamProcessorData::kindInternal, true);
    chain->AddSlot(slot.get(), -1);
    chain->SelectChild(chain->IndexOfChildObject(slot.get()), true);
    ASSERT_EQ(server->GetSelectedSlotOfChain(), slot.get());
    slot->SetParameterValue(0, 0.3f);

    SnapshotBeforeChange(DT_PLUGIN_PROGRAM);
    slot->SetParameterValue(0, 0.8f);
    Undo();
    EXPECT_NEAR(slot->GetParameterValue(0), 0.3f, 1.0e-6);
    Redo();
    EXPECT_NEAR(slot->GetParameterValue(0), 0.8f, 1.0e-6);
    EXPECT_TRUE(PumpMessagesUntil([this] { return notices.Count(DT_PLUGIN_PROGRAM, DF_SELECT) >= 2; }, 2000));
}

TEST_F(UndoRecordsTest, ADrumSoundTrackSnapshotsTheSoundsOfItsDrumTrack)
{
    TestHome home;
    auto machine = std::make_unique<DrumSampler>(new DrumMidiMap(home.GetFolder().getChildFile("drum_midi_map.xml")));
    machine->ClearKit();
    while (machine->GetNumSounds(true) < 5)
        machine->AddEmptySound(false);
    CountedProcessor::Ptr holder = new CountedProcessor(std::move(machine));
    auto& kit = *holder->GetAs<DrumSampler>();
    const auto drumSlot = MakeSlot(StreamProcessorData::typeInstrument);
    drumSlot->SetPluginInstanceAndPrepare(holder.get(), StreamProcessorData::kindInternal, true);

    auto* drums = AddTrack(TrackData::drumTrackType, "Drums", RackData::typeNote);
    drums->GetRack()->GetFirstChain()->AddSlot(drumSlot.get(), -1);
    auto* kick = AddTrack(TrackData::instrumentTrackType, "Kick", RackData::typeNote);
    kick->GetRack()->GetFirstChain()->AddSlot(MakeSlot(StreamProcessorData::typeInstrument).get(), -1);
    kick->GetRack()->GetFirstChain()->SetSubTrackMasterInstrument(drumSlot.get());
    kick->SetSubTrackMaster(drums);
    ASSERT_TRUE(kick->IsDrumSoundTrack());
    SelectTrack(kick);
    // The drum track's rack is the selected one; its chain plays the drum machine.
    auto* drumChain = drums->GetRack()->GetFirstChain();
    drumChain->SelectChild(drumChain->IndexOfChildObject(drumSlot.get()), true);
    ASSERT_EQ(server->GetDrumSampler(), &kit);
    EXPECT_EQ(server->ResolveUndoTarget(DT_DRUM_SOUND, DataVar::FromInt(1)), kit.GetSound(1).get());

    std::vector<GraphTEObject*> before;
    for (int i = 0; i < kit.GetNumSounds(true); ++i)
        before.push_back(kit.GetSound(i).get());

    SnapshotBeforeChange(DT_DRUM_SOUND);
    ASSERT_NE(Stack().Top(), nullptr);
    EXPECT_EQ(Stack().Top()->GetTarget(), drums) << "the drum track stands for its drum-sound track";

    kit.RemoveSound(1);
    ASSERT_NE(kit.GetSound(1).get(), before[1]);
    Undo();
    std::vector<GraphTEObject*> after;
    for (int i = 0; i < kit.GetNumSounds(true); ++i)
        after.push_back(kit.GetSound(i).get());
    EXPECT_EQ(after, before);
}

TEST_F(UndoRecordsTest, StructuralRecordsAbsorbValueChangesOfTheirTargetAndValueRecordsOnlyTheirOwn)
{
    auto* track = AddTrack(TrackData::instrumentTrackType, "Keys", RackData::typeNote);
    SelectTrack(track);

    // A track-list snapshot of the song: a tempo change of that song right after it makes no record.
    SnapshotBeforeChange(DT_SONG);
    auto* snapshot = Stack().Top();
    ASSERT_NE(snapshot, nullptr);
    SnapshotBeforeChange(DT_SONG, DF_BPM);
    EXPECT_EQ(Stack().Top(), snapshot);

    // A pan change of the track makes a value record; a second pan change merges, a mute change
    // does not.
    SnapshotBeforeChange(DT_TRACK, DF_PAN);
    auto* pan = dynamic_cast<PeekUndo*>(Stack().Top());
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->GetTarget(), track);
    EXPECT_EQ(pan->GetDataType(), DT_TRACK);
    EXPECT_EQ(pan->GetDataFunction(), DF_PAN);
    SnapshotBeforeChange(DT_TRACK, DF_PAN);
    EXPECT_EQ(Stack().Top(), pan);
    SnapshotBeforeChange(DT_TRACK, DF_MUTE);
    EXPECT_NE(Stack().Top(), pan);

    // The song's value record merges with nothing of the track, nor after its window.
    const auto now = UndoAction::Now();
    EXPECT_FALSE(pan->IsMergeable(DT_TRACK, DF_PAN, song.get(), now));
    pan->SetTimeStamp(now - UndoAction::mergeWindowMs);
    EXPECT_FALSE(pan->IsMergeable(DT_TRACK, DF_PAN, track, now));
}

TEST_F(UndoRecordsTest, AViewSwitchOfTheSongIsUndoneAndRedoneThroughTheRequests)
{
    ASSERT_FALSE(song->IsMixerViewShown());
    SendGraphRequest(DT_SONG, DF_SHOW_MIXER_VIEW, {}, DataVar::FromBool(true));
    ASSERT_TRUE(song->IsMixerViewShown());

    auto* record = dynamic_cast<PeekUndo*>(Stack().Top());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetTarget(), song.get());
    EXPECT_EQ(record->GetOldValue().GetKind(), DataVar::kindBool);
    EXPECT_FALSE(record->GetOldValue().GetBool());

    Undo();
    EXPECT_FALSE(song->IsMixerViewShown());
    EXPECT_FALSE(Stack().CanUndo()) << "the request that restored the value made no record of its own";
    EXPECT_TRUE(Stack().CanRedo());
    Redo();
    EXPECT_TRUE(song->IsMixerViewShown());
    EXPECT_FALSE(Stack().CanRedo());

    ExpectStepNotices(2);
}

//==============================================================================
class UndoValueRecordTest : public UndoRecordsTest
{
protected:
    void SetUp() override
    {
        auto probe = std::make_unique<UndoRecordsTestSupport::ValueServer>();
        values = probe.get();
        StartServer(std::move(probe));
    }

    UndoRecordsTestSupport::ValueServer* values = nullptr;
};

TEST_F(UndoValueRecordTest, AValueComesBackThroughTheRequestWithOrWithoutASecondValue)
{
    auto* track = AddTrack(TrackData::instrumentTrackType, "Keys", RackData::typeNote);
    using Call = UndoRecordsTestSupport::ValueServer::Call;

    struct Case
    {
        int dataFunction;
        DataVar second;
        std::pair<int, int> key;
    };
    const Case cases[] = {
        { DF_PAN, DataVar(), { 0, -1 } },                     // (first, old)
        { DF_SEND_AMOUNT, DataVar::FromInt(1), { 0, 1 } },    // (first, second, old)
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dataFunction);
        values->values[c.key] = 0.25;
        values->calls.clear();

        UndoAction::Ptr record = new PeekUndo(track, UndoRecordsTestSupport::ValueServer::valueType, c.dataFunction, DataVar::FromInt(0), c.second);
        EXPECT_DOUBLE_EQ(static_cast<PeekUndo*>(record.get())->GetOldValue().GetDouble(), 0.25)
            << "the value before the change, read by a query";
        Push(record.get());
        values->values[c.key] = 0.75; // the change

        values->calls.clear();
        Undo();
        EXPECT_DOUBLE_EQ(values->values[c.key], 0.25);

        // The clone reads the value in force, then the target is selected by uid and the old
        // value requested in the request's own form.
        ASSERT_GE(values->calls.size(), 2u);
        const Call& select = values->calls[values->calls.size() - 2];
        const Call& restore = values->calls.back();
        EXPECT_EQ(select.dataFunction, DF_FIND_BY_UID);
        EXPECT_EQ(select.value1.GetString(), track->GetUidText());
        EXPECT_TRUE(select.value2.GetBool());
        EXPECT_EQ(restore.dataFunction, c.dataFunction);
        EXPECT_EQ(restore.value1.GetInt(), 0);
        if (c.second.IsEmpty())
        {
            EXPECT_DOUBLE_EQ(restore.value2.GetDouble(), 0.25);
            EXPECT_TRUE(restore.value3.IsEmpty());
        }
        else
        {
            EXPECT_EQ(restore.value2.GetInt(), 1);
            EXPECT_DOUBLE_EQ(restore.value3.GetDouble(), 0.25);
        }

        // The clone that took the record's place redoes the change, with the record's time stamp.
        auto* clone = dynamic_cast<PeekUndo*>(Stack().GetRecordAt(Stack().GetCursor()));
        ASSERT_NE(clone, nullptr);
        EXPECT_NE(clone, record.get());
        EXPECT_EQ(clone->GetTimeStamp(), record->GetTimeStamp());
        EXPECT_DOUBLE_EQ(clone->GetOldValue().GetDouble(), 0.75);
        Redo();
        EXPECT_DOUBLE_EQ(values->values[c.key], 0.75);

        const juce::ScopedLock sl(server->GetServerLock());
        Stack().Reset();
    }
}
