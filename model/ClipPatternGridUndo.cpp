#include "model/ClipPatternGridUndo.h"

#include "model/ClipSceneListData.h"
#include "model/TrackData.h"

ClipPatternGridUndo::ClipPatternGridUndo(SongData& owner)
    : UndoAction(&owner), song(&owner)
{
    for (int t = 0; t < song->GetNumTracks(); ++t)
    {
        auto* track = song->GetTrack(t);
        if (track == nullptr)
            continue;

        for (int slot = 0; slot < track->GetNumClipSlots(); ++slot)
            if (auto clip = track->GetClip(slot))
                clips.push_back({ t, slot, clip->IsSelected(), clip });
    }

    if (auto* list = song->GetClipScenes())
    {
        for (int i = 0; i < list->GetNumScenes(); ++i)
            if (auto* scene = list->GetScene(i))
                scenes.push_back({ i, scene });
        firstVisibleScene = list->GetViewportStart();
    }

    trackScrollPosition = song->GetTrackScrollPosition();
}

ClipPatternGridUndo::~ClipPatternGridUndo()
{
    while (! scenes.empty())
        scenes.pop_back();
    while (! clips.empty())
        clips.pop_back();
    song = nullptr;
}

void ClipPatternGridUndo::Restore()
{
    if (song == nullptr)
        return;

    song->ClearAllClips();

    auto* list = song->GetClipScenes();
    if (list != nullptr)
    {
        list->Clear();
        for (const auto& entry : scenes)
            list->AddScene(entry.scene.get(), -1);
    }

    for (const auto& entry : clips)
    {
        if (entry.trackIndex < 0 || entry.trackIndex >= song->GetNumTracks())
            continue;
        if (auto* track = song->GetTrack(entry.trackIndex))
        {
            entry.clip->SetSelectedFlag(entry.selected);
            track->SetClipPattern(entry.sceneIndex, entry.clip.get(), entry.selected);
        }
    }

    song->SetTrackScrollPosition(trackScrollPosition);
    if (list != nullptr)
        list->SetViewportStart(firstVisibleScene);
    song->SetClipGridView();
}

UndoAction::Ptr ClipPatternGridUndo::CloneCurrent()
{
    return song != nullptr ? new ClipPatternGridUndo(*song) : nullptr;
}
