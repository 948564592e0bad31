#pragma once
#include <juce_core/juce_core.h>

#include "model/NoteData.h"

//==============================================================================
// The notes of one MIDI pitch, kept in order of their start (NoteArray::CompareNotes: by start,
// exactly; equal starts by object address, so a note compares equal only to itself). Gives the
// rules that keep notes of one pitch from overlapping after an edit, the search for the note at
// a beat position used by playback and recording, and simple selection operations.
//
// Positions are pattern beats. Tolerant comparisons use 1e-4 beat; a note cut to make room for
// another ends (or starts) 1e-5 beat away from it.
//
// Locks: a NoteArray has no lock of its own. The rows of a SemitoneArray are edited under that
// array's lock; playback reads them on the audio thread under the graph server's lock without
// taking the SemitoneArray's lock (CollectInRange, FindAt, FindAtFrom, IsAtIndex, GetNote: none
// allocates). Other NoteArrays are private temporary lists (copies, selections, clipboards).
class NoteArray : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<NoteArray>;

    NoteArray();
    ~NoteArray() override;

    // < 0, 0 or > 0 as a sorts before, equal to or after b.
    static int CompareNotes(const NoteData* a, const NoteData* b);

    int GetCount() const                            { return notes.size(); }
    bool IsEmpty() const                            { return notes.isEmpty(); }
    // Null out of range.
    NoteData* GetNote(int index) const;
    NoteData* GetLast() const;

    // Appends without sorting (temporary lists). Null is ignored.
    void Add(NoteData* note);
    // Inserts after every note that sorts before or equal to it; the index, or -1 for null.
    int AddSorted(NoteData* note);
    // Binary search; -1 when absent or null.
    int IndexOf(const NoteData* note) const;
    void Remove(const NoteData* note);
    // Out of range does nothing.
    void RemoveAt(int index);
    void Sort();
    // Appends a new copy of every note of other / the same note objects, in order.
    void AddCopiesOf(const NoteArray& other);
    void AddAllOf(const NoteArray& other);
    void Clear();
    // The note whose uid text is exactly uidText (32 lower-case hexadecimal digits); null otherwise.
    NoteData* FindByUid(const juce::String& uidText) const;
    // The note with that uid; compares the uid values (searching a song compares every note).
    NoteData* FindByUid(const juce::Uuid& uid) const;
    // SetSemitone on every note (notes being recorded keep theirs).
    void SetSemitoneOfAll(int pitch);
    void ClearSuppressPlayback();
    void DeselectAll();
    // Selects every note that starts in [from, to), ends in (from, to], or covers the range (all
    // tolerant). The first selected note in array order afterwards, or null.
    NoteData* SelectInRange(double from, double to);
    // Moves every note by delta; a note whose start falls below 0 moves again by wrapLength
    // (when above 0); re-sorts when any note wrapped.
    void ShiftAll(double delta, double wrapLength);
    // QuantizeStart on every selected note; the caller re-sorts.
    void QuantizeSelected(double grid, double strength);

    //==========================================================================
    // Overlap rules.
    // The indices of the notes that overlap the note at index (the note itself included). Both
    // are the index when there is no note there.
    void GetOverlapRange(int index, int& first, int& last) const;
    // The note at index keeps its place and the notes it overlaps make room: a note inside it is
    // removed, a note around it is split, a note running in from the left ends 1e-5 before it, a
    // note starting inside it starts 1e-5 after its end (and the reference ends 1e-5 earlier).
    // No re-sort follows.
    void ResolveOverlapsWith(int index);
    void ResolveSelectedOverlaps();
    // Walks neighbours: a follower starting at the same place is removed, else the earlier note
    // ends 1e-5 before its follower.
    void TrimAdjacentOverlaps();
    // For a note just recorded: overlapped notes that start before it end exactly at its start;
    // the others are removed. Nothing when the note is not in the array.
    void MakeRoomFor(const NoteData* note);
    // The first selected note is widened to the last selected one; everything between is
    // removed. Only one pair per call.
    void JoinSelected();
    // Notes starting at or after x are removed; notes reaching x end 1e-5 before it.
    void TruncateAt(double x);
    // Every selected note that is not being recorded.
    void RemoveSelected();

    //==========================================================================
    // Search. Audio thread safe (no allocation, no lock).
    // True when x lies inside the note at index (inside = true), or in the gap between the
    // previous note and it.
    bool IsAtIndex(int index, double x, bool& inside) const;
    // The index of the note that contains x or else of the first note after the gap that holds
    // x; 0 with inside false before the first note; -1 when empty or when x is at or after the
    // end of the last note.
    int FindAt(double x, bool& inside) const;
    // FindAt, trying cursor and cursor + 1 first.
    int FindAtFrom(double x, int cursor, bool& inside) const;

    // The playback query of one pitch for one block: writes the notes that sound in [from, to)
    // into the caller's storage out[0..capacity) and returns how many were written. cursor is the
    // caller's per-pitch value kept between blocks. Notes beyond capacity are not written (the
    // cursor then stays at the last written note, so the next block sees them again). The
    // pointers are valid while the caller holds the graph server's lock.
    // Audio thread: allocates nothing, takes no lock, touches no reference count.
    int CollectInRange(double from, double to, int& cursor, NoteData** out, int capacity) const;

    // Appends each note's "note" element to parent, in array order. Nothing for null.
    void WriteXml(juce::XmlElement* parent) const;

private:
    juce::ReferenceCountedArray<NoteData> notes;

    JUCE_DECLARE_NON_COPYABLE(NoteArray)
};
