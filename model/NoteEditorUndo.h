#pragma once
#include "model/NoteData.h"
#include "model/PatternData.h"
#include "model/TrackData.h"
#include "model/UndoAction.h"

#include <vector>

//==============================================================================
// The notes of one pattern and the pattern's editor view: the record a note edit asks for before
// it changes anything. Every note is kept by reference with its values, so restoring brings back
// the very note objects with the values they had; notes added since are gone.
//
// Locks: made, restored and cloned under the graph server's lock (UndoStack). The pattern's note
// store takes its own lock inside it.
class NoteEditorUndo : public UndoAction
{
public:
    struct NoteEntry
    {
        double start = 0.0, end = 0.0;
        int semitone = 0;
        int velocity = 0;
        double pan = 0.0;
        int pitchOffset = 0;
        int subDivision = 0;
        int reverse = 0;
        double velocityJitter = 0.0, panJitter = 0.0;
        double filterLowCut = 0.0, filterHighCut = 1.0;
        double probability = 1.0;
        bool selected = false;
        NoteData::Ptr note;
    };

    struct ViewValues
    {
        double viewportStart = 0.0, viewportEnd = 0.0;
        double selectionStart = 0.0, selectionEnd = 0.0;
        double lowerBound = 0.0, upperBound = 0.0;
        bool looping = false;
        double loopStart = 0.0, loopEnd = 0.0;
        int highNote = 0, lowNote = 0;
    };

    // Track and pattern may be null (a record without a pattern holds no notes and restores
    // nothing). The notes in pitch order 0 to 127, each pitch's notes in order, then the view.
    NoteEditorUndo(TrackData* track, PatternData* pattern);
    ~NoteEditorUndo() override;

    // Nothing without a pattern. The pattern drops all its notes; every kept note gets its values
    // back and is added again with its selected flag; then the view; last the track hands its
    // drum machine to its patterns again.
    void Restore() override;
    // A new record of the same track and pattern.
    Ptr CloneCurrent() override;

    const std::vector<NoteEntry>& GetEntries() const { return entries; }
    const ViewValues& GetViewValues() const         { return view; }
    PatternData* GetPattern() const                 { return pattern.get(); }
    TrackData* GetTrack() const                     { return track.get(); }

private:
    std::vector<NoteEntry> entries;
    ViewValues view;
    PatternData::Ptr pattern;
    TrackData::Ptr track;

    JUCE_DECLARE_NON_COPYABLE(NoteEditorUndo)
};
