#include "model/SongData.h"

#include "core/SessionLogger.h"
#include "server/DataVar.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

//==============================================================================
void SongData::SetTrackView(int viewState)
{
    const int previous = trackViewState;

    // The transport stops when the view changes between the timeline and the clip grid while
    // the song plays, and rack automation starts over on the way to the clip grid; both belong
    // to the transport and the automation playback, which the song does not run yet.

    if (previous == clipGridViewState && viewState == timelineViewState && recordClipsToTimeline)
        SetRecordClipsToTimeline(false);

    showSingleScene = false;
    showMasterEffects = false;
    SetViewStateFlag(false);
    trackViewState = viewState;
    SetSongMouseMode(singleSelectMode);

    if (viewState != previous)
    {
        CountVisibleRows();
        PostGuiNotice(DT_SONG, DF_SHOW_TRACKS);
    }

    LogSessionMessage(viewState == clipGridViewState ? "LoopBuilder" : "Timeline", "SetTrackView");
}

bool SongData::AreTracksShown() const
{
    return ! showPatternEditor && (trackViewState == timelineViewState || trackViewState == clipGridViewState);
}

void SongData::SetMixerViewShown(bool on)
{
    if (on == showMixerView)
        return;

    if (on)
    {
        // The mixer replaces the editors: the panel is applied again without opening the
        // inspector, and what would cover the mixer goes.
        SetInspectorPanel(inspectorPanel, false);
        SetViewStateFlag(false);
        showOnscreenMidiInput = false;
        showSingleScene = false;
        showMasterEffects = false;
        SetSongMouseMode(singleSelectMode);
    }

    showMixerView = on;
    PostGuiNotice(DT_SONG, DF_SHOW_MIXER_VIEW, DataVar::FromBool(on));
}

void SongData::SetSingleSceneShown(bool on)
{
    if (on == showSingleScene)
        return;

    showSingleScene = on;
    if (on)
    {
        showMixerView = false;
        showMasterEffects = false;
    }
    PostGuiNotice(DT_SONG, DF_SHOW_SINGLE_SCENE);
}

void SongData::SetSceneEditorShown(bool on)
{
    if (on == showSceneEditor)
        return;

    showSceneEditor = on;
    if (on)
    {
        showMixerView = false;
        showMasterEffects = false;
    }
    PostGuiNotice(DT_SONG, DF_SHOW_SCENE_EDITOR);
}

void SongData::SetMasterEffectsShown(bool on)
{
    if (on == showMasterEffects)
        return;

    showMasterEffects = on;
    if (on)
        showMixerView = false;
    PostGuiNotice(DT_SONG, DF_SHOW_MASTER_EFFECTS);
}

void SongData::SetRecordClipsToTimeline(bool on)
{
    if (on == recordClipsToTimeline)
        return;

    recordClipsToTimeline = on;
    PostGuiNotice(DT_SONG, DF_RECORD_CLIPS_TO_TIMELINE);
}

void SongData::SetViewStateFlag(bool show)
{
    // The on-screen keyboard makes room for the editor, and the song's edited track with its
    // pattern's editor state follows the selection, here once the song keeps them.
    if (show != showPatternEditor)
    {
        SetSongMouseMode(singleSelectMode);
        if (show)
        {
            SetMixerViewShown(false);
            SetPatternMouseMode(singleSelectMode);
            showPatternEditor = true;
        }
        else
        {
            showPatternEditor = false;
            PostGuiNotice(DT_SONG, DF_SHOW_TRACKS);
        }
    }
    PostGuiNotice(DT_PATTERN, DF_SHOW_PATTERN_EDITOR);
}
