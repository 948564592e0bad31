#pragma once
#include "model/ChildListData.h"

class ClipPatternData;
class SongData;
class TrackData;

//==============================================================================
// One column of a song's clip-launcher grid: a name, a colour (an index into the clip palette)
// and a follow setting. Launching a scene launches the clip at its index on every track. Element
// "clip_scene": the ChildListData attributes, then "follow_active", "follow_loop_count" and
// "color_index".
//
// A scene does not own clips: it holds the clips of one column only for the length of one
// operation (copying, duplicating, restoring a column), so a stored scene normally holds none.
// The launcher images tinted with the scene's colour are the launcher view's (the model links no
// graphics).
class ClipSceneData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ClipSceneData>;

    ClipSceneData();
    ~ClipSceneData() override;

    //==========================================================================
    // Replaced operations.

    // DT_CLIP_SCENE.
    int GetDataType() const override;
    // The ChildListData keys, then "follow_active", "follow_loop_count" and "color_index", each
    // defaulting to the current value (the colour index through SetColorIndex). False for null.
    bool ReadXml(const juce::XmlElement* element) override;
    void WriteXml(juce::XmlElement* element) const override;
    // Every call posts (DT_CLIP_SCENE, dataFunction). Playing the scene (DF_PLAY) is the song's:
    // it asks ShouldStopOnPlayRequest which of stop or launch the request means.
    void SetValue(int dataFunction, int index, const DataVar& value, bool recordAutomation) override;
    // DF_PLAY: whether the scene at index is the one playing (SetPlayingState); else empty.
    DataVar GetValue(int dataFunction, int index) override;
    // The background1 colour of the palette entry at the colour index, or the default colour
    // when the index lies outside the palette (or there is no palette).
    juce::uint32 GetColour() const override;

    //==========================================================================
    // A DF_PLAY request for sceneIndex stops that scene when the song plays it now, else
    // launches it (also while another scene plays).
    static bool ShouldStopOnPlayRequest(bool songIsPlaying, int playingSceneIndex, int sceneIndex);
    // The playing state GetValue (DF_PLAY) answers from; the song sets it as scenes start and
    // stop.
    static void SetPlayingState(bool songIsPlaying, int playingSceneIndex);

    //==========================================================================
    int GetColorIndex() const                       { return colorIndex; }
    // With a palette of n > 0 entries the index becomes max (index, 0) modulo n; with no palette
    // it is stored as given.
    void SetColorIndex(int index);
    bool GetFollowActive() const                    { return followActive; }
    // On a change, stores it and posts (DT_CLIP_SCENE, DF_FOLLOW_PLAY_CURSOR).
    void SetFollowActive(bool on);
    int GetFollowLoopCount() const                  { return followLoopCount; }
    // Stores max (count, 0).
    void SetFollowLoopCount(int count)              { followLoopCount = juce::jmax(count, 0); }

    // The ChildListData part, the colour index, the follow settings and the other scene's held
    // clips (one reference each). Nothing for null or this scene.
    void CopyFrom(const GraphTEObject* other) override;
    // Empties the held clips, then holds, for every track of the song in order, that track's clip
    // at the index (null where the track has none). Null song: none.
    void CollectClips(const SongData* song, int index);
    // The held clip at that position; null outside.
    ClipPatternData* GetClip(int position) const;
    int GetNumHeldClips() const                     { return clips.size(); }
    // Releases every held clip.
    void ClearClips()                               { clips.clear(); }

private:
    juce::ReferenceCountedArray<ClipPatternData> clips;
    bool followActive = false;
    int followLoopCount = 1;
    int colorIndex = -1;

    JUCE_DECLARE_NON_COPYABLE(ClipSceneData)
};
