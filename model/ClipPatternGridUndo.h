#pragma once
#include "model/ClipPatternData.h"
#include "model/ClipSceneData.h"
#include "model/SongData.h"
#include "model/UndoAction.h"

#include <vector>

//==============================================================================
// The clip grid of a song: every clip in every track's clip slots, the clip scenes, and where the
// grid was scrolled to. Asked for before clips or scenes are added, removed or moved. Clips and
// scenes are kept by reference and come back as the same objects; positions are kept as indices.
//
// Locks: made, restored and cloned under the graph server's lock (UndoStack); the tracks take
// their clip locks inside it.
class ClipPatternGridUndo : public UndoAction
{
public:
    struct ClipEntry
    {
        int trackIndex = 0;
        int sceneIndex = 0;
        bool selected = false;
        ClipPatternData::Ptr clip;
    };

    struct SceneEntry
    {
        int sceneIndex = 0;
        ClipSceneData::Ptr scene;
    };

    // Every filled clip slot of every track, every scene, the track scroll position and the
    // scene list's first visible position.
    explicit ClipPatternGridUndo(SongData& song);
    ~ClipPatternGridUndo() override;

    // The song empties every track's clip slots; the scene list takes the kept scenes again in
    // order; each kept clip whose track index is still a track goes back into its slot with its
    // selected flag; the scroll positions are set back and the song shows the clip grid.
    void Restore() override;
    // A new record of the same song.
    Ptr CloneCurrent() override;

    const std::vector<ClipEntry>& GetClipEntries() const   { return clips; }
    const std::vector<SceneEntry>& GetSceneEntries() const { return scenes; }
    double GetTrackScrollPosition() const                  { return trackScrollPosition; }
    double GetFirstVisibleScene() const                    { return firstVisibleScene; }

private:
    std::vector<ClipEntry> clips;
    std::vector<SceneEntry> scenes;
    double trackScrollPosition = 0.0;
    double firstVisibleScene = 0.0;
    SongData::Ptr song;

    JUCE_DECLARE_NON_COPYABLE(ClipPatternGridUndo)
};
