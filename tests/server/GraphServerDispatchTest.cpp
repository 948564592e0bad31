// The graph server's dispatch: the table of cases from 1 to 535 and the commands that the
// dispatch carries out itself, on a real server with a real song.
#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "common/TestSongs.h"
#include "core/Options.h"
#include "hosting/PluginManager.h"
#include "live/LiveControlSurfaceData.h"
#include "model/ModelClipboard.h"
#include "model/ProjectData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "model/UndoStack.h"
#include "model/UndoStackHost.h"
#include "platform/MessagePump.h"
#include "server/CommandTable.h"
#include "server/DataVar.h"
#include "server/GraphNotice.h"
#include "server/GraphRequests.h"
#include "server/GraphTE.h"
#include "server/GuiCallback.h"
#include "server/RequestVocabulary.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace GraphServerDispatchTestSupport
{
// Keeps every notice in the order of delivery.
class OrderedNoticeLog : public GuiCallback
{
public:
    using Entry = std::pair<int, int>; // (data type, data function)

    void HandleGuiNotice(const GraphNotice& notice) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        entries.emplace_back(notice.dataType, notice.dataFunction);
    }

    std::vector<Entry> Take()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(entries, {});
    }

private:
    std::mutex mutex;
    std::vector<Entry> entries;
};

// A record of a song's view: the track view and the mixer flag, put back on restore.
class SongViewRecord : public UndoAction
{
public:
    SongViewRecord(SongData& s, int dataType, int dataFunction)
        : UndoAction(&s, dataType, dataFunction), song(&s), trackView(s.GetTrackViewState()),
          mixerShown(s.IsMixerViewShown())
    {
    }

    void Restore() override
    {
        song->SetTrackView(trackView);
        song->SetMixerViewShown(mixerShown);
    }

    Ptr CloneCurrent() override { return new SongViewRecord(*song, GetDataType(), GetDataFunction()); }

private:
    SongData::Ptr song;
    int trackView;
    bool mixerShown;
};

// The undo stack's host for the view switches: the selected song and track as targets, a view
// record for each value change, and a list of the changes that asked for one.
class ViewUndoHost : public UndoStackHost
{
public:
    explicit ViewUndoHost(GraphTE& s) : server(s) {}

    GraphTEObject* ResolveUndoTarget(int dataType, const DataVar&) override
    {
        auto* song = server.GetSong(-1);
        if (song == nullptr)
            return nullptr;
        if (dataType == DT_SONG)
            return song;
        if (dataType == DT_TRACK)
            return song->GetTrack(-1);
        return nullptr;
    }

    UndoAction::Ptr MakeSnapshotRecord(UndoSnapshotKind) override { return nullptr; }

    UndoAction::Ptr MakeValueRecord(GraphTEObject& target, int dataType, int dataFunction, const DataVar&,
                                    const DataVar&) override
    {
        records.emplace_back(dataType, dataFunction);
        // A track's view switch is one of its song's view.
        auto* song = dynamic_cast<SongData*>(&target);
        if (song == nullptr && dynamic_cast<TrackData*>(&target) != nullptr)
            song = server.GetSong(-1);
        return song != nullptr ? new SongViewRecord(*song, dataType, dataFunction) : nullptr;
    }

    void UndoStateChanged() override {}

    std::vector<std::pair<int, int>> records;

private:
    GraphTE& server;
};
} // namespace GraphServerDispatchTestSupport

//==============================================================================
class GraphServerDispatchTest : public ::testing::Test
{
protected:
    using Entry = GraphServerDispatchTestSupport::OrderedNoticeLog::Entry;

    void SetUp() override
    {
        server = std::make_unique<GraphTE>();
        g_graph_server = server.get();
        server->Initialize();
        ASSERT_TRUE(PumpMessagesUntil([this] { return ! server->IsLoadingContent(); }, 10000));
        server->GetBroadcaster().AddCallback(&notices);

        song = SongData::CreateNewSong();
        lead = TestSongs::AddTrack(*song, TrackData::instrumentTrackType, "Lead", RackData::typeNote, 0);
        {
            const juce::ScopedLock sl(server->GetServerLock());
            server->GetSet()->AddSong(song.get(), -1);
        }
        ASSERT_EQ(server->GetSong(-1), song.get());
        undoHost = std::make_unique<GraphServerDispatchTestSupport::ViewUndoHost>(*server);
        server->GetUndoStack()->SetHost(undoHost.get());
        Flush();
    }

    void TearDown() override
    {
        server->GetUndoStack()->SetHost(nullptr);
        server->GetBroadcaster().RemoveCallback(&notices);
        server.reset();
        g_graph_server = nullptr;
    }

    DataVar Request(int dataType, int dataFunction, const DataVar& value1 = {}, const DataVar& value2 = {},
                    const DataVar& value3 = {})
    {
        return server->HandleRequest(dataType, dataFunction, value1, value2, value3);
    }

    DataVar Query(int dataType, int dataFunction, const DataVar& value1 = {}, const DataVar& value2 = {})
    {
        return server->HandleQuery(dataType, dataFunction, value1, value2, {});
    }

    // Every notice posted so far, in order; the log starts empty again.
    std::vector<Entry> Flush()
    {
        // A marker behind everything posted so far: once it arrives, all before it has.
        constexpr int markerFunction = 9999;
        server->PostGuiNotice(0, markerFunction, {}, {}, {});
        std::vector<Entry> seen;
        const bool arrived = PumpMessagesUntil([&] {
            for (const auto& entry : notices.Take())
            {
                if (entry.second == markerFunction)
                    return true;
                seen.push_back(entry);
            }
            return false;
        }, 5000);
        EXPECT_TRUE(arrived);
        return seen;
    }

    static int Count(const std::vector<Entry>& entries, int dataType, int dataFunction)
    {
        int n = 0;
        for (const auto& entry : entries)
            n += entry == Entry { dataType, dataFunction } ? 1 : 0;
        return n;
    }

    static DataVar True() { return DataVar::FromBool(true); }
    static DataVar False() { return DataVar::FromBool(false); }

    void RemoveSong()
    {
        const juce::ScopedLock sl(server->GetServerLock());
        server->GetSet()->Clear();
    }

    std::unique_ptr<GraphTE> server;
    GraphServerDispatchTestSupport::OrderedNoticeLog notices;
    std::unique_ptr<GraphServerDispatchTestSupport::ViewUndoHost> undoHost;
    SongData::Ptr song;
    TrackData* lead = nullptr;
};

//==============================================================================
// The table: spot cases of every kind of row, the ids without a case and the count.
TEST(CommandTable, NamesEachCaseByItsHandlerOrItsItem)
{
    using Item = CommandTable::Item;
    struct Case
    {
        int dataFunction;
        Item item;
        const char* handler; // the handler the case calls ("" for none)
    };

    const Case cases[] = {
        { DF_UNDO, Item::undoState, "" },
        { DF_REDO, Item::undoState, "" },
        { DF_CAN_PASTE, Item::none, "HandleCanPaste" },
        { DF_LOAD, Item::none, "HandleLoad" },
        { 15, Item::none, "HandleFunction15" },
        { DF_NAME, Item::none, "HandleName" },
        { DF_BPM, Item::none, "HandleBpm" },
        { 47, Item::none, "HandleFunction47" },
        { DF_TRANSPOSE_OCTAVE_UP, Item::transposeShortcut, "HandleTransposeOctave" },
        { DF_TRANSPOSE_OCTAVE_DOWN, Item::transposeShortcut, "HandleTransposeOctave" },
        { DF_SHOW_SOUND_BROWSER, Item::none, "DispatchShowSoundBrowser" },
        { DF_FIND_INDEX_BY_XY, Item::none, "HandleFindIndexByXy" },
        { DF_ONSCREEN_QWERTY_MODE, Item::none, "HandleOnscreenQwertyMode" },
        { 150, Item::refreshPluginSearch, "" },
        { DF_SHOW_SET_LIST, Item::showWindow, "" },
        { DF_SHOW_TRACKS, Item::showTracks, "" },
        { DF_RANGE_HIGH_Y, Item::none, "HandleRangeHighY" },
        { DF_MIDI_BYTE_TWO_Y, Item::none, "HandleRangeHighY" },
        { DF_OSCILLATOR_USE_SEQUENCER, Item::none, "HandleOscillatorTime" },
        { DF_TRANSPOSE_RESET, Item::transposeShortcut, "HandleTranspose" },
        { DF_GET_FOCUS_TARGET, Item::focusTarget, "" },
        { DF_CAN_CLEAR_CLIPBOARD, Item::canClearClipboard, "" },
        { DF_FIND_BY_UID, Item::none, "HandleFindByUid" },
        { DF_PLAY_TEST_SOUND, Item::playTestSound, "" },
        { DF_MIDI_CHANNEL_Y, Item::noEffect, "" },
        { DF_TRANSPOSE_SEMITONE_UP, Item::transposeShortcut, "HandleTransposeRelative" },
        { DF_TRANSPOSE_SEMITONE_DOWN, Item::transposeShortcut, "HandleTransposeRelative" },
        { DF_SEND_OSCILLATORS_OUT_DEFAULT, Item::sendOscillatorsOut, "" },
        { DF_SHOW_SONG_LIST_VIEW, Item::showSongListOrLogin, "" },
        { DF_SHOW_LOGIN_VIEW, Item::showSongListOrLogin, "" },
        { DF_PRE_ROLL, Item::recordOption, "" },
        { DF_SHOW_SONG, Item::showSong, "" },
        { DF_CLEAR_UNDO_STACK, Item::clearUndoStack, "" },
        { DF_ASIO_BUFFER_TOO_BIG, Item::asioBufferTooBig, "" },
        { DF_SOUNDCLOUD_AUTHORIZATION, Item::noEffect, "" },
        { DF_SHOW_HOME_SCREEN, Item::showHomeScreen, "" },
        { DF_SHOW_SCENE_EDITOR, Item::showScenePanel, "" },
        { DF_SHOW_MASTER_EFFECTS, Item::showScenePanel, "" },
        { DF_SHOW_LESSON_SCREEN, Item::showLessonScreen, "" },
        { DF_INPUT_TOOL, Item::none, "HandleInputTool" },
        { DF_GLUE_MODE, Item::none, "HandleInputTool" },
        { DF_SHOW_CLIP_VIEW, Item::showTrackView, "" },
        { DF_SHOW_LAST_ROW, Item::showLastRow, "" },
        { DF_HIDE_PLUGIN_EDITOR, Item::hidePluginEditor, "HandleShowPluginEditor" },
        { DF_SHOW_MIXER_VIEW, Item::showMixerView, "" },
        { 442, Item::noEffect, "" },
        { DF_PACK, Item::none, "HandlePack" },
        { 517, Item::recordOption, "" },
        { 521, Item::none, "HandleFunction521" },
        { DF_FULL_PATH, Item::none, "HandleFullPath" },
        { DF_REMOVE_SIDECHAIN, Item::none, "HandleRemoveSidechain" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dataFunction);
        const auto* row = CommandTable::Find(c.dataFunction);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->dataFunction, c.dataFunction);
        EXPECT_EQ(row->item, c.item);
        EXPECT_STREQ(CommandTable::GetHandlerName(*row), c.handler);
    }

    // The handler built with this issue is wired; the others wait for theirs.
    EXPECT_NE(CommandTable::GetHandler(*CommandTable::Find(DF_FIND_BY_UID)), nullptr);

    for (int id : { -1, 0, 3, DF_UNLOAD, DF_DRAGGING_CUT, DF_FOCUS, DF_SHOW_OPTIONS, 533, DF_MOUSE_DOWN, DF_HOLD })
        EXPECT_EQ(CommandTable::Find(id), nullptr) << id;

    int rows = 0;
    for (int id = CommandTable::firstDataFunction; id <= CommandTable::lastDataFunction; ++id)
        if (const auto* row = CommandTable::Find(id))
        {
            ++rows;
            // A handler case always names its handler.
            if (row->item == Item::none)
                EXPECT_STRNE(CommandTable::GetHandlerName(*row), "") << id;
        }
    EXPECT_EQ(rows, 430);
    EXPECT_EQ(CommandTable::CountCases(), rows) << "no id has two cases";
}

//==============================================================================
TEST_F(GraphServerDispatchTest, IdsWithoutACaseAnswerEmptyAndLeaveNoCurrentFunction)
{
    // No case, outside the range, and a case whose handler is not part of the server yet.
    for (int id : { DF_UNLOAD, 0, 536, -1, DF_FOCUS, DF_NAME, DF_PASTE })
    {
        SCOPED_TRACE(id);
        EXPECT_TRUE(Request(DT_SONG, id, DataVar::FromInt(0), True()).IsEmpty());
        EXPECT_TRUE(Query(DT_SONG, id, DataVar::FromInt(0), True()).IsEmpty());
        EXPECT_EQ(server->GetCurrentDataFunction(), 0);
    }
    EXPECT_TRUE(Flush().empty());
    EXPECT_EQ(server->GetSong(-1), song.get());
}

TEST_F(GraphServerDispatchTest, HomeScreenClosesEverySongAndAnnouncesThePluginWindowsFirst)
{
    std::atomic<int> backgroundReloads { 0 };
    GraphTE::InstallBackgroundImagesHook([&] { ++backgroundReloads; });

    auto& clipboard = server->GetProject()->GetClipboard();
    clipboard.CopyTrack(lead, DT_TRACK);
    ASSERT_EQ(Request(DT_SONG, DF_SHOW_MIXER_VIEW, {}, True()).GetBool(), true);
    ASSERT_TRUE(server->GetUndoStack()->CanUndo());
    ASSERT_TRUE(Request(DT_GLOBAL, DF_SHOW_LOGIN_VIEW, {}, True()).GetBool());
    Flush();

    // Empty or false: nothing happens; the answer is the flag.
    for (const auto& value2 : { DataVar(), False(), DataVar::FromInt(0) })
    {
        const auto result = Request(DT_GLOBAL, DF_SHOW_HOME_SCREEN, {}, value2);
        EXPECT_EQ(result.GetKind(), DataVar::kindBool);
        EXPECT_FALSE(result.GetBool());
    }
    EXPECT_EQ(server->GetSet()->GetNumChildren(), 1);
    EXPECT_FALSE(clipboard.IsEmpty());
    EXPECT_TRUE(server->GetUndoStack()->CanUndo());
    EXPECT_TRUE(Flush().empty());
    EXPECT_EQ(backgroundReloads, 0);

    EXPECT_TRUE(Request(DT_GLOBAL, DF_SHOW_HOME_SCREEN, {}, True()).GetBool());
    EXPECT_TRUE(server->IsHomeScreenShown());
    EXPECT_TRUE(clipboard.IsEmpty());
    EXPECT_FALSE(server->GetUndoStack()->CanUndo());
    EXPECT_EQ(server->GetSet()->GetNumChildren(), 0);
    EXPECT_EQ(server->GetSong(-1), nullptr);
    EXPECT_EQ(backgroundReloads, 1);
    EXPECT_TRUE(server->IsLoginShown()) << "the song-list and login flags keep their values";

    const auto posted = Flush();
    const std::vector<Entry> expected { { DT_GLOBAL, DF_CLOSE_PLUGIN_WINDOWS }, { DT_GLOBAL, DF_SHOW_HOME_SCREEN } };
    std::vector<Entry> global;
    for (const auto& entry : posted)
        if (entry.first == DT_GLOBAL && entry.second != DF_UNDO)
            global.push_back(entry);
    EXPECT_EQ(global, expected);

    GraphTE::InstallBackgroundImagesHook({});
}

TEST_F(GraphServerDispatchTest, LessonScreenTakesItsSwitchFromValueOneWithoutClosingPluginWindows)
{
    // Value 2 is not read.
    EXPECT_FALSE(Request(DT_GLOBAL, DF_SHOW_LESSON_SCREEN, {}, True()).GetBool());
    EXPECT_FALSE(Request(DT_GLOBAL, DF_SHOW_LESSON_SCREEN, DataVar::FromString("1"), True()).GetBool());
    EXPECT_EQ(server->GetSong(-1), song.get());
    EXPECT_TRUE(Flush().empty());

    EXPECT_TRUE(Request(DT_GLOBAL, DF_SHOW_LESSON_SCREEN, DataVar::FromInt(1)).GetBool());
    EXPECT_EQ(server->GetSong(-1), nullptr);
    const auto posted = Flush();
    EXPECT_EQ(Count(posted, DT_GLOBAL, DF_SHOW_LESSON_SCREEN), 1);
    EXPECT_EQ(Count(posted, DT_GLOBAL, DF_CLOSE_PLUGIN_WINDOWS), 0);
}

TEST_F(GraphServerDispatchTest, SongListLoginAndSongFlags)
{
    EXPECT_TRUE(Request(DT_GLOBAL, DF_SHOW_LOGIN_VIEW, {}, True()).GetBool());
    EXPECT_FALSE(Request(DT_GLOBAL, DF_SHOW_SONG_LIST_VIEW, {}, False()).GetBool());
    EXPECT_TRUE(Query(DT_GLOBAL, DF_SHOW_LOGIN_VIEW).GetBool()) << "a false value leaves the login view";
    EXPECT_EQ(Count(Flush(), DT_GLOBAL, DF_SHOW_LOGIN_VIEW), 1);

    EXPECT_TRUE(Request(DT_GLOBAL, DF_SHOW_SONG_LIST_VIEW, {}, True()).GetBool());
    EXPECT_FALSE(server->IsLoginShown());
    EXPECT_FALSE(server->IsHomeScreenShown());

    server->SetHomeScreenShown(true);
    EXPECT_FALSE(Request(DT_SONG, DF_SHOW_SONG).GetBool()) << "no value: only the answer";
    EXPECT_TRUE(Request(DT_SONG, DF_SHOW_SONG, {}, True()).GetBool());
    EXPECT_FALSE(server->IsHomeScreenShown());
    EXPECT_EQ(Count(Flush(), DT_SONG, DF_SHOW_SONG), 1);

    // The tracks request leaves all three full-window views.
    server->SetHomeScreenShown(true);
    server->SetSongListShown(true);
    EXPECT_TRUE(Request(DT_SONG, DF_SHOW_TRACKS, {}, True()).GetBool());
    EXPECT_FALSE(server->IsHomeScreenShown() || server->IsSongListShown() || server->IsLoginShown());
}

TEST_F(GraphServerDispatchTest, TrackViewsRecordUndoOnlyForTheSong)
{
    song->SetTrackView(SongData::timelineViewState);
    Flush();

    // Another data type: no answer, no undo step, no change.
    EXPECT_TRUE(Request(DT_TRACK, DF_SHOW_CLIP_VIEW, {}, True()).IsEmpty());
    EXPECT_TRUE(undoHost->records.empty());
    EXPECT_FALSE(server->GetUndoStack()->CanUndo());
    EXPECT_TRUE(song->IsTimelineView());

    EXPECT_FALSE(Request(DT_SONG, DF_SHOW_CLIP_VIEW, {}, False()).GetBool()) << "false only answers";
    EXPECT_TRUE(undoHost->records.empty());

    song->SetSingleSceneShown(true);
    EXPECT_TRUE(Request(DT_SONG, DF_SHOW_CLIP_VIEW, {}, True()).GetBool());
    EXPECT_TRUE(song->IsClipGridView());
    EXPECT_FALSE(song->IsSingleSceneShown()) << "a track view switch clears the scene panels";
    ASSERT_EQ(undoHost->records.size(), 1u);
    EXPECT_EQ(undoHost->records[0], std::make_pair(DT_SONG, (int) DF_SHOW_CLIP_VIEW));
    EXPECT_EQ(Count(Flush(), DT_SONG, DF_SHOW_TRACKS), 1);

    // The record puts the timeline back.
    server->HandleRequest(DT_GLOBAL, DF_UNDO, {}, True(), {});
    EXPECT_TRUE(song->IsTimelineView());
    EXPECT_FALSE(Request(DT_SONG, DF_SHOW_CLIP_VIEW).GetBool());
    EXPECT_TRUE(Request(DT_SONG, DF_SHOW_TIMELINE_VIEW).GetBool());

    // The mixer records for whatever data type asks, on any number or flag.
    EXPECT_TRUE(Request(DT_TRACK, DF_SHOW_MIXER_VIEW, {}, DataVar::FromInt(1)).GetBool());
    EXPECT_TRUE(song->IsMixerViewShown());
    ASSERT_EQ(undoHost->records.size(), 2u);
    EXPECT_EQ(undoHost->records[1], std::make_pair(DT_TRACK, (int) DF_SHOW_MIXER_VIEW));
    EXPECT_TRUE(Request(DT_SONG, DF_SHOW_MIXER_VIEW, {}, DataVar::FromString("0")).GetBool())
        << "a text is no switch";
    EXPECT_EQ(undoHost->records.size(), 2u);
}

TEST_F(GraphServerDispatchTest, ScenePanelsSwitchWithoutUndo)
{
    struct Case
    {
        int dataFunction;
        bool (SongData::*flag)() const;
    };
    const Case cases[] = {
        { DF_SHOW_SINGLE_SCENE, &SongData::IsSingleSceneShown },
        { DF_SHOW_SCENE_EDITOR, &SongData::IsSceneEditorShown },
        { DF_SHOW_MASTER_EFFECTS, &SongData::AreMasterEffectsShown },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dataFunction);
        song->SetMixerViewShown(true);
        EXPECT_FALSE(Request(DT_SONG, c.dataFunction).GetBool());
        EXPECT_TRUE(Request(DT_SONG, c.dataFunction, {}, DataVar::FromDouble(1.0)).GetBool());
        EXPECT_TRUE((song.get()->*c.flag)());
        EXPECT_FALSE(song->IsMixerViewShown()) << "each panel replaces the mixer";
        EXPECT_FALSE(Request(DT_SONG, c.dataFunction, {}, False()).GetBool());
    }
    EXPECT_TRUE(undoHost->records.empty());
}

TEST_F(GraphServerDispatchTest, SongCommandsAnswerEmptyWithoutASong)
{
    RemoveSong();
    for (int id : { DF_SHOW_TRACKS, DF_SHOW_MIXER_VIEW, DF_SHOW_SINGLE_SCENE, DF_SHOW_SCENE_EDITOR,
                    DF_SHOW_MASTER_EFFECTS, DF_SHOW_CLIP_VIEW, DF_SHOW_TIMELINE_VIEW, DF_GET_FOCUS_TARGET,
                    DF_SEND_OSCILLATORS_OUT_DEFAULT })
        EXPECT_TRUE(Request(DT_SONG, id, {}, True()).IsEmpty()) << id;
    EXPECT_FALSE(server->GetUndoStack()->CanUndo());
}

TEST_F(GraphServerDispatchTest, WindowNoticesAnswerTrueAndPostOnlyForTrue)
{
    for (int id : { DF_SHOW_SET_LIST, DF_SHOW_LIVE_CONTROLS })
    {
        SCOPED_TRACE(id);
        EXPECT_TRUE(Request(DT_SONG, id, {}, False()).GetBool());
        EXPECT_TRUE(Request(DT_SONG, id).GetBool());
        EXPECT_TRUE(Flush().empty());
        EXPECT_TRUE(Request(DT_SONG, id, {}, True()).GetBool());
        EXPECT_EQ(Flush(), std::vector<Entry>({ { DT_GLOBAL, id } }));
    }

    // The last row is announced for the request's own type, whatever the values.
    EXPECT_TRUE(Request(DT_TRACK, DF_SHOW_LAST_ROW).IsEmpty());
    EXPECT_EQ(Flush(), std::vector<Entry>({ { DT_TRACK, DF_SHOW_LAST_ROW } }));
}

TEST_F(GraphServerDispatchTest, AsioBufferTooBigIsAnnouncedOnTheRisingEdgeOnly)
{
    EXPECT_FALSE(Request(DT_GLOBAL, DF_ASIO_BUFFER_TOO_BIG).GetBool());
    EXPECT_TRUE(Request(DT_GLOBAL, DF_ASIO_BUFFER_TOO_BIG, True()).GetBool());
    EXPECT_TRUE(Request(DT_GLOBAL, DF_ASIO_BUFFER_TOO_BIG, True()).GetBool());
    EXPECT_TRUE(Request(DT_GLOBAL, DF_ASIO_BUFFER_TOO_BIG, {}, False()).GetBool()) << "value 2 is not read";
    EXPECT_EQ(Count(Flush(), DT_GLOBAL, DF_ASIO_BUFFER_TOO_BIG), 1);

    EXPECT_FALSE(Request(DT_GLOBAL, DF_ASIO_BUFFER_TOO_BIG, False()).GetBool());
    EXPECT_TRUE(Flush().empty()) << "the falling edge is not announced";
    EXPECT_TRUE(Request(DT_GLOBAL, DF_ASIO_BUFFER_TOO_BIG, DataVar::FromInt(1)).GetBool());
    EXPECT_EQ(Count(Flush(), DT_GLOBAL, DF_ASIO_BUFFER_TOO_BIG), 1);
}

TEST_F(GraphServerDispatchTest, RecordOptionsTakeValueTwoAndRealTimeRenderValueOne)
{
    const bool savedPreRoll = g_options.pre_roll;
    const bool savedLoopPoints = g_options.use_song_loop_points_as_record_points;
    const bool savedRealTime = g_options.real_time_render;

    struct Case
    {
        int dataFunction;
        bool Options::*option;
    };
    for (const auto& c : { Case { DF_PRE_ROLL, &Options::pre_roll },
                           Case { DF_LOOP_POINT_RECORD_POINTS, &Options::use_song_loop_points_as_record_points } })
    {
        SCOPED_TRACE(c.dataFunction);
        g_options.*c.option = true;
        EXPECT_TRUE(Request(DT_GLOBAL, c.dataFunction, False()).GetBool()) << "value 1 is not read";
        EXPECT_FALSE(Request(DT_GLOBAL, c.dataFunction, {}, False()).GetBool());
        EXPECT_FALSE(g_options.*c.option);
        EXPECT_TRUE(Request(DT_GLOBAL, c.dataFunction, {}, DataVar::FromInt(3)).GetBool());
        EXPECT_TRUE(g_options.*c.option);
    }

    g_options.real_time_render = false;
    EXPECT_FALSE(Request(DT_GLOBAL, 517, {}, True()).GetBool()) << "value 2 is not read";
    EXPECT_FALSE(Request(DT_GLOBAL, 517, DataVar::FromString("yes")).GetBool()) << "a text is no switch";
    EXPECT_FALSE(g_options.real_time_render);
    EXPECT_TRUE(Request(DT_GLOBAL, 517, True()).GetBool());
    EXPECT_TRUE(g_options.real_time_render);

    g_options.pre_roll = savedPreRoll;
    g_options.use_song_loop_points_as_record_points = savedLoopPoints;
    g_options.real_time_render = savedRealTime;
}

TEST_F(GraphServerDispatchTest, FocusTargetFollowsTheSongsView)
{
    song->SetTrackView(SongData::timelineViewState);
    EXPECT_EQ(Query(DT_GLOBAL, DF_GET_FOCUS_TARGET).GetInt(), DT_PATTERN);
    song->SetTrackView(SongData::clipGridViewState);
    EXPECT_EQ(Query(DT_GLOBAL, DF_GET_FOCUS_TARGET).GetInt(), DT_PATTERN);
    song->SetCurveEditorShown(true);
    EXPECT_EQ(Query(DT_GLOBAL, DF_GET_FOCUS_TARGET).GetInt(), DT_RACK_AUTOMATION_POINT);

    // The pattern editor without a pattern to edit has no focus.
    song->SetPatternEditorShown(true);
    EXPECT_TRUE(Query(DT_GLOBAL, DF_GET_FOCUS_TARGET).IsEmpty());
}

TEST_F(GraphServerDispatchTest, SmallCommandsOfTheDispatch)
{
    // Undo availability and clearing.
    ASSERT_TRUE(Request(DT_SONG, DF_SHOW_MIXER_VIEW, {}, True()).GetBool());
    EXPECT_TRUE(Query(DT_TRACK, DF_UNDO).GetBool());
    EXPECT_FALSE(Query(DT_TRACK, DF_REDO).GetBool());
    Flush();
    EXPECT_TRUE(Request(DT_SONG, DF_CLEAR_UNDO_STACK).IsEmpty());
    EXPECT_FALSE(Query(DT_TRACK, DF_UNDO).GetBool());
    EXPECT_EQ(Count(Flush(), DT_GLOBAL, DF_UNDO), 1);

    // The clipboard.
    auto& clipboard = server->GetProject()->GetClipboard();
    EXPECT_FALSE(Query(DT_GLOBAL, DF_CAN_CLEAR_CLIPBOARD).GetBool());
    clipboard.ReferenceList(song.get(), 0);
    EXPECT_TRUE(Query(DT_GLOBAL, DF_CAN_CLEAR_CLIPBOARD).GetBool()) << "a list reference alone counts";

    // The song's live control surface hands the flag to its controls.
    auto* surface = song->GetLiveControlSurface();
    ASSERT_NE(surface, nullptr);
    LiveControlData::Ptr control = new LiveControlData(surface);
    surface->AddChild(control.get(), -1);
    EXPECT_TRUE(Request(DT_SONG, DF_SEND_OSCILLATORS_OUT_DEFAULT).GetBool());
    EXPECT_FALSE(Request(DT_SONG, DF_SEND_OSCILLATORS_OUT_DEFAULT, {}, False()).GetBool());
    EXPECT_FALSE(control->GetControlsFlag());

    // The plug-in search runs again next time.
    EXPECT_FALSE(server->GetPluginManager()->IsForceRefresh());
    EXPECT_TRUE(Request(DT_GLOBAL, 150).IsEmpty());
    EXPECT_TRUE(server->GetPluginManager()->IsForceRefresh());

    // No effect at all.
    for (int id : { DF_MIDI_CHANNEL_Y, DF_SOUNDCLOUD_AUTHORIZATION, 442 })
        EXPECT_TRUE(Request(DT_GLOBAL, id, True(), True(), True()).IsEmpty()) << id;
    EXPECT_TRUE(Flush().empty());
}

TEST_F(GraphServerDispatchTest, PluginEditorAndTestSound)
{
    // The main track alone has no slot to edit; an effect in the selected chain has.
    song->SelectChild(song->IndexOfTrack(lead), true);
    EXPECT_FALSE(Query(DT_GLOBAL, DF_HAS_PLUGIN_EDITOR).GetBool());
    auto* chain = lead->GetRack()->GetFirstChain();
    ASSERT_NE(chain, nullptr);
    chain->AddSlot(TestSongs::MakeBuiltInSlot(49).get(), -1);
    chain->SelectChild(0, true);
    lead->GetRack()->SelectChild(0, true);
    EXPECT_TRUE(Query(DT_GLOBAL, DF_HAS_PLUGIN_EDITOR).GetBool());

    // Hiding the editor answers what the editor request answers (nothing yet) and is announced.
    EXPECT_TRUE(Request(DT_STREAM_PROCESSOR, DF_HIDE_PLUGIN_EDITOR, DataVar::FromInt(0)).IsEmpty());
    EXPECT_EQ(Flush(), std::vector<Entry>({ { DT_STREAM_PROCESSOR, DF_HIDE_PLUGIN_EDITOR } }));

    // The transpose shortcuts answer empty whatever their handler does.
    for (int id : { DF_TRANSPOSE_OCTAVE_UP, DF_TRANSPOSE_OCTAVE_DOWN, DF_TRANSPOSE_SEMITONE_UP,
                    DF_TRANSPOSE_SEMITONE_DOWN, DF_TRANSPOSE_RESET })
        EXPECT_TRUE(Request(DT_NOTE, id, {}, True()).IsEmpty()) << id;

    // The test sound needs the audio interface processor.
    EXPECT_TRUE(Request(DT_GLOBAL, DF_PLAY_TEST_SOUND).IsEmpty());
    std::unique_ptr<AudioInterfaceProcessor> ownProcessor;
    if (AudioInterfaceProcessor::GetInstance() == nullptr)
        ownProcessor = std::make_unique<AudioInterfaceProcessor>();
    auto* processor = AudioInterfaceProcessor::GetInstance();
    ASSERT_NE(processor, nullptr);
    const auto before = juce::Time::getMillisecondCounter();
    EXPECT_TRUE(Request(DT_GLOBAL, DF_PLAY_TEST_SOUND, {}, True()).IsEmpty());
    EXPECT_TRUE(processor->IsPreviewSourceActive());
    EXPECT_GE(processor->GetPreviewSourceStopTime(), before + AudioInterfaceProcessor::previewSourceLengthMs);
}
