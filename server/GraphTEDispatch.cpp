// The dispatch of GraphTE: the frame around every command, the table's cases and the commands
// that the dispatch carries out itself.
#include "server/GraphTE.h"

#include "audio/AudioInterfaceProcessor.h"
#include "core/Options.h"
#include "hosting/PluginManager.h"
#include "live/LiveControlSurfaceData.h"
#include "model/ModelClipboard.h"
#include "model/PatternData.h"
#include "model/ProjectData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "model/UndoStack.h"
#include "server/CommandTable.h"
#include "server/DataVar.h"
#include "server/RequestVocabulary.h"

#include <mutex>

namespace GraphTEDispatchDetail
{
using Item = CommandTable::Item;

// A value counts as a number or flag when it holds an int, a double or a bool.
bool IsNumberOrFlag(const DataVar& value)
{
    const int kind = value.GetKind();
    return kind == DataVar::kindInt || kind == DataVar::kindDouble || kind == DataVar::kindBool;
}

// A value that is given and reads true.
bool IsTrue(const DataVar& value)
{
    return ! value.IsEmpty() && value.GetBool();
}

// The interface's reload of the home screen's backgrounds; installed before requests run.
std::mutex backgroundImagesHookMutex;
std::function<void()> backgroundImagesHook;

void ReloadBackgroundImages()
{
    std::function<void()> hook;
    {
        const std::lock_guard<std::mutex> lock(backgroundImagesHookMutex);
        hook = backgroundImagesHook;
    }
    if (hook)
        hook();
}

// The amount a transpose shortcut passes in place of value 2.
int TransposeAmount(int dataFunction)
{
    switch (dataFunction)
    {
        case DF_TRANSPOSE_OCTAVE_UP:     return 12;
        case DF_TRANSPOSE_OCTAVE_DOWN:   return -12;
        case DF_TRANSPOSE_SEMITONE_UP:   return 1;
        case DF_TRANSPOSE_SEMITONE_DOWN: return -1;
        default:                         return 0; // DF_TRANSPOSE_RESET
    }
}
} // namespace GraphTEDispatchDetail

//==============================================================================
void GraphTE::InstallBackgroundImagesHook(std::function<void()> hook)
{
    const std::lock_guard<std::mutex> lock(GraphTEDispatchDetail::backgroundImagesHookMutex);
    GraphTEDispatchDetail::backgroundImagesHook = std::move(hook);
}

//==============================================================================
DataVar GraphTE::Dispatch(int dataType, int dataFunction, const DataVar& value1, const DataVar& value2,
                          const DataVar& value3)
{
    // A handler may send a further request; when it returns, the outer command is current again
    // (0 when none runs).
    const int outerFunction = currentDataFunction.exchange(dataFunction);
    auto result = ExecuteCommand(dataType, dataFunction, value1, value2, value3);
    currentDataFunction = outerFunction;
    return result;
}

DataVar GraphTE::ExecuteCommand(int dataType, int dataFunction, const DataVar& value1, const DataVar& value2,
                                const DataVar& value3)
{
    const auto* row = CommandTable::Find(dataFunction);
    if (row == nullptr)
        return {};

    if (row->item != CommandTable::Item::none)
        return CarryOutDispatchItem((int) row->item, dataType, dataFunction, value1, value2, value3);

    // A handler chooses by data type and answers empty for a type it does not serve; a handler
    // that is not part of the server yet answers empty for every type.
    if (row->handler == nullptr)
        return {};
    return (this->*(row->handler))(dataType, value1, value2, value3);
}

//==============================================================================
DataVar GraphTE::CarryOutDispatchItem(int item, int dataType, int dataFunction, const DataVar& value1,
                                      const DataVar& value2, const DataVar& value3)
{
    using namespace GraphTEDispatchDetail;

    switch ((Item) item)
    {
        case Item::undoState:
            // Reached by queries: requests take the step before the dispatch (HandleRequest).
            if (undoStack == nullptr)
                return {};
            return DataVar::FromBool(dataFunction == DF_REDO ? undoStack->CanRedo() : undoStack->CanUndo());

        case Item::clearUndoStack:
            if (undoStack != nullptr)
                undoStack->Reset();
            PostGuiNotice(DT_GLOBAL, DF_UNDO, {}, {}, {});
            return {};

        case Item::canClearClipboard:
            return DataVar::FromBool(! project->GetClipboard().IsEmpty());

        case Item::showHomeScreen:
            return ShowHomeScreen(IsTrue(value2), dataFunction, true);

        case Item::showLessonScreen:
            // The lesson screen takes its switch from value 1.
            return ShowHomeScreen(IsNumberOrFlag(value1) && value1.GetBool(), dataFunction, false);

        case Item::showSongListOrLogin:
            return ShowSongListOrLogin(dataFunction, value2);

        case Item::showSong:
            if (IsTrue(value2))
            {
                SetHomeScreenShown(false);
                PostGuiNotice(DT_SONG, DF_SHOW_SONG, {}, {}, {});
            }
            return DataVar::FromBool(! IsHomeScreenShown());

        case Item::showTracks:
        {
            auto* song = GetSong(-1);
            if (song == nullptr)
                return {};
            if (IsTrue(value2))
            {
                SetHomeScreenShown(false);
                SetSongListShown(false);
                SetLoginShown(false);
                song->ShowTracks();
            }
            return DataVar::FromBool(song->AreTracksShown());
        }

        case Item::showMixerView:
        {
            auto* song = GetSong(-1);
            if (song == nullptr)
                return {};
            if (IsNumberOrFlag(value2))
            {
                if (undoStack != nullptr)
                    undoStack->PushUndoForChange(dataType, DF_SHOW_MIXER_VIEW, {}, {});
                song->SetMixerViewShown(value2.GetBool());
            }
            return DataVar::FromBool(song->IsMixerViewShown());
        }

        case Item::showScenePanel:
            return ShowScenePanel(dataFunction, value2);

        case Item::showTrackView:
            return ShowTrackView(dataType, dataFunction, value2);

        case Item::showWindow:
            if (IsTrue(value2))
                PostGuiNotice(DT_GLOBAL, dataFunction, {}, {}, {});
            return DataVar::FromBool(true);

        case Item::showLastRow:
            PostGuiNotice(dataType, DF_SHOW_LAST_ROW, {}, {}, {});
            return {};

        case Item::hasPluginEditor:
        {
            auto* set = GetSet();
            return set != nullptr ? DataVar::FromBool(set->HasPluginEditor()) : DataVar();
        }

        case Item::focusTarget:
            return GetFocusTarget();

        case Item::sendOscillatorsOut:
        {
            auto* song = GetSong(-1);
            auto* surface = song != nullptr ? song->GetLiveControlSurface() : nullptr;
            if (surface == nullptr)
                return {};
            if (! value2.IsEmpty())
                surface->SetSendOscillatorsOut(value2.GetBool());
            return DataVar::FromBool(surface->GetSendOscillatorsOut());
        }

        case Item::recordOption:
            return SetRecordOption(dataFunction, value1, value2);

        case Item::asioBufferTooBig:
            return SetAsioBufferTooBig(value1);

        case Item::playTestSound:
            if (auto* processor = AudioInterfaceProcessor::GetInstance())
                processor->StartPreviewSource();
            return {};

        case Item::refreshPluginSearch:
            pluginManager->SetForceRefresh();
            return {};

        case Item::noEffect:
            return {};

        case Item::transposeShortcut:
            return RunTransposeShortcut(dataType, dataFunction, value1, value2, value3);

        case Item::hidePluginEditor:
            return HidePluginEditor(dataType, value1, value3);

        case Item::none:
            break;
    }
    return {};
}

//==============================================================================
DataVar GraphTE::ShowHomeScreen(bool show, int dataFunction, bool closePluginWindows)
{
    if (show)
    {
        {
            // Every song is closed: a query comes without the lock, and the audio block must not
            // render a set that is being emptied.
            const juce::ScopedLock sl(serverLock);
            project->GetClipboard().Clear();
            if (undoStack != nullptr)
                undoStack->Reset();
            if (auto* set = GetSet())
                set->Clear();
        }
        SetHomeScreenShown(true);
        GraphTEDispatchDetail::ReloadBackgroundImages();

        if (closePluginWindows)
            PostGuiNotice(DT_GLOBAL, DF_CLOSE_PLUGIN_WINDOWS, {}, {}, {});
        PostGuiNotice(DT_GLOBAL, dataFunction, {}, {}, {});
    }
    return DataVar::FromBool(IsHomeScreenShown());
}

DataVar GraphTE::ShowSongListOrLogin(int dataFunction, const DataVar& value2)
{
    const bool songList = dataFunction == DF_SHOW_SONG_LIST_VIEW;
    if (GraphTEDispatchDetail::IsTrue(value2))
    {
        SetHomeScreenShown(false);
        SetSongListShown(songList);
        SetLoginShown(! songList);
        PostGuiNotice(DT_GLOBAL, dataFunction, {}, {}, {});
    }
    return DataVar::FromBool(songList ? IsSongListShown() : IsLoginShown());
}

DataVar GraphTE::ShowScenePanel(int dataFunction, const DataVar& value2)
{
    auto* song = GetSong(-1);
    if (song == nullptr)
        return {};

    const bool change = GraphTEDispatchDetail::IsNumberOrFlag(value2);
    const bool on = value2.GetBool();
    switch (dataFunction)
    {
        case DF_SHOW_SINGLE_SCENE:
            if (change)
                song->SetSingleSceneShown(on);
            return DataVar::FromBool(song->IsSingleSceneShown());
        case DF_SHOW_SCENE_EDITOR:
            if (change)
                song->SetSceneEditorShown(on);
            return DataVar::FromBool(song->IsSceneEditorShown());
        default: // DF_SHOW_MASTER_EFFECTS
            if (change)
                song->SetMasterEffectsShown(on);
            return DataVar::FromBool(song->AreMasterEffectsShown());
    }
}

DataVar GraphTE::ShowTrackView(int dataType, int dataFunction, const DataVar& value2)
{
    if (dataType != DT_SONG)
        return {};
    auto* song = GetSong(-1);
    if (song == nullptr)
        return {};

    const bool clipView = dataFunction == DF_SHOW_CLIP_VIEW;
    if (GraphTEDispatchDetail::IsTrue(value2))
    {
        if (undoStack != nullptr)
            undoStack->PushUndoForChange(DT_SONG, dataFunction, {}, {});
        if (clipView)
            song->ShowClipView();
        else
            song->ShowTimelineView();
    }
    return DataVar::FromBool(clipView ? song->IsClipGridView() : song->IsTimelineView());
}

DataVar GraphTE::GetFocusTarget()
{
    auto* song = GetSong(-1);
    if (song == nullptr)
        return {};

    if (song->GetViewStateFlag())
    {
        // The pattern editor: its automation points while it edits automation, else its notes.
        auto* pattern = GetPattern(-1);
        if (pattern == nullptr)
            return {};
        if (pattern->IsCurveEditorShown())
            return DataVar::FromInt(DT_PATTERN_AUTOMATION_POINT);
        if (pattern->IsNotePattern())
            return DataVar::FromInt(DT_NOTE);
        return {};
    }

    if (song->AreTracksShown())
        return DataVar::FromInt(song->IsCurveEditorShown() ? DT_RACK_AUTOMATION_POINT : DT_PATTERN);
    return {};
}

DataVar GraphTE::SetRecordOption(int dataFunction, const DataVar& value1, const DataVar& value2)
{
    using GraphTEDispatchDetail::IsNumberOrFlag;

    // The real-time render switch takes its new value from value 1, the other two from value 2.
    bool Options::*option = &Options::pre_roll;
    const DataVar* newValue = &value2;
    bool change = ! value2.IsEmpty();
    if (dataFunction == DF_LOOP_POINT_RECORD_POINTS)
    {
        option = &Options::use_song_loop_points_as_record_points;
    }
    else if (dataFunction != DF_PRE_ROLL)
    {
        option = &Options::real_time_render;
        newValue = &value1;
        change = IsNumberOrFlag(value1);
    }

    // The options file is written by its owner; the lock keeps this write off a load or save.
    const juce::ScopedLock sl(g_options.GetLock());
    if (change)
        g_options.*option = newValue->GetBool();
    return DataVar::FromBool(g_options.*option);
}

DataVar GraphTE::SetAsioBufferTooBig(const DataVar& value1)
{
    if (! value1.IsEmpty())
    {
        const bool tooBig = value1.GetBool();
        // Only the edge to true is announced: the interface warns once per episode.
        if (asioBufferTooBig.exchange(tooBig) != tooBig && tooBig)
            PostGuiNotice(DT_GLOBAL, DF_ASIO_BUFFER_TOO_BIG, {}, {}, {});
    }
    return DataVar::FromBool(asioBufferTooBig.load());
}

DataVar GraphTE::RunTransposeShortcut(int dataType, int dataFunction, const DataVar& value1,
                                      const DataVar& value2, const DataVar& value3)
{
    // The shortcut's result is empty whatever the transpose handler answers.
    if (! GraphTEDispatchDetail::IsTrue(value2))
        return {};

    const auto* row = CommandTable::Find(dataFunction);
    const auto handler = row != nullptr ? CommandTable::GetHandler(*row) : nullptr;
    if (handler == nullptr)
        return {};

    const auto amount = DataVar::FromInt(GraphTEDispatchDetail::TransposeAmount(dataFunction));
    // The reset hands its value 3 (whether to keep to the scale) on; the steps pass none.
    const DataVar extra = dataFunction == DF_TRANSPOSE_RESET ? value3 : DataVar();
    (this->*handler)(dataType, value1, amount, extra);
    return {};
}

DataVar GraphTE::HidePluginEditor(int dataType, const DataVar& value1, const DataVar& value3)
{
    // Hiding is the editor request with a false value 2; its answer is the answer. The notice
    // goes out whether or not an editor was shown.
    DataVar result;
    const auto* row = CommandTable::Find(DF_HIDE_PLUGIN_EDITOR);
    if (const auto handler = row != nullptr ? CommandTable::GetHandler(*row) : nullptr)
        result = (this->*handler)(dataType, value1, DataVar::FromBool(false), value3);

    PostGuiNotice(dataType, DF_HIDE_PLUGIN_EDITOR, {}, {}, {});
    return result;
}
