#pragma once
#include "model/ChildListData.h"

#include <juce_core/juce_core.h>

class SongData;
class TrackData;

//==============================================================================
// Copies of model objects for copy, cut, duplicate and paste, with a kind that says what they
// are: the data-type id of the content (0 when empty; DT_SONG, DT_TRACK, DT_PATTERN, DT_NOTE,
// DT_RACK, DT_SIGNAL_CHAIN, DT_STREAM_PROCESSOR, DT_LIVE_CONTROL, DT_CLIP_SCENE or whatever type
// the filling request named), or listReferenceKind for a reference to a list and an index.
//
// Every copy is a new, independent object that the clipboard holds a reference to, so a copy
// outlives the deletion of its source; pasting it twice needs a new copy each time, made by the
// pasting code. The project owns two: the clipboard of the copy and paste requests and the one
// of dragging.
//
// Locks: its own lock guards the copies for each single fill and fetch; a caller that needs
// several entries in a row holds the graph server's lock.
class ModelClipboard
{
public:
    // The kind of a clipboard that holds a list reference (the id has no name of its own).
    static constexpr int listReferenceKind = 5;

    ModelClipboard() = default;
    // Releases the copies and the list reference.
    ~ModelClipboard();

    //==========================================================================
    // Filling.

    // Without append the copies are released first; then the object is appended with a
    // reference. The kind is not changed. Null: only the release.
    void Add(GraphTEObject* object, bool append);
    // A copy of the track (TrackData::CopyTrackFrom) replaces the content; the kind becomes
    // kind. Null: nothing.
    void CopyTrack(const TrackData* track, int kind);
    // A copy of the song (SongData::CopyFrom) replaces the content; the kind becomes kind. Null:
    // nothing.
    void CopySong(const SongData* song, int kind);
    // Replaces the list reference (the old one is released) and stores the index; the kind
    // becomes listReferenceKind and the copies are left as they are.
    void ReferenceList(ChildListData* list, int index);

    //==========================================================================
    // Reading.

    int GetKind() const;
    int GetNumCopies() const;
    // The first copy when the stored kind equals kind, else null. No reference for the caller.
    GraphTEObject* GetFirstObject(int kind) const;
    // The first copy as a track or song, when the stored kind equals kind; else null.
    TrackData* GetTrack(int kind) const;
    SongData* GetSong(int kind) const;
    ChildListData* GetListReference() const;
    int GetListIndex() const;

    // True unless the kind is listReferenceKind or a copy is held.
    bool IsEmpty() const;
    // False while empty; true when the stored kind is the asked one; for DT_STREAM_PROCESSOR
    // whatever is stored; for the live-control kinds (34, 36, 38, 40) when live controls (34)
    // are stored.
    bool CanPasteAs(int kind) const;

    // Releases every copy and sets the kind to 0; the list reference and its index stay.
    void Clear();

private:
    mutable juce::CriticalSection lock;
    int kind = 0;
    juce::ReferenceCountedArray<GraphTEObject> copies;
    ChildListData::Ptr listReference;
    int listIndex = -1;

    JUCE_DECLARE_NON_COPYABLE(ModelClipboard)
};
