#pragma once
#include <juce_core/juce_core.h>

#include "model/NoteArray.h"

class ScaleLockData;
class SwingPreset;
namespace juce { class MidiMessageSequence; }

//==============================================================================
// The note store of a pattern: 128 NoteArrays, one per MIDI pitch 0..127 (every note in row p has
// pitch p), with the focus note that selection edits refer to and the last focused or added note.
//
// Locks: `lock` (re-entrant) guards the rows, the focus and last notes and the remembered MPE
// lane; every operation takes it for its whole run unless its comment says otherwise. It is a leaf
// lock, taken inside the graph server's lock. Playback does not take it: the pattern calls
// NoteArray::CollectInRange on GetRow (pitch) on the audio thread under the graph server's lock,
// which every edit also holds.
class SemitoneArray : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SemitoneArray>;
    static constexpr int numSemitones = 128;

    // 128 empty rows; no focus or last note; remembered lane 0.
    SemitoneArray();
    ~SemitoneArray() override;

    // A pitch clamped to the rows, 0..127: every pitch that indexes a row goes through this.
    static int ClampPitch(int pitch);

    // 128 (no lock).
    int GetNumSemitones() const                     { return numSemitones; }
    // The row of a pitch, null out of range. No lock: for playback (audio thread, under the graph
    // server's lock) and for callers that already hold `lock`.
    NoteArray* GetRow(int pitch) const;
    // 0 / null for a pitch or index out of range.
    int GetNoteCountAt(int pitch) const;
    NoteData* GetNoteAt(int pitch, int index) const;
    int GetNoteCount() const;
    bool IsEmpty() const;
    // Earliest start, latest end, lowest and highest pitch holding notes; an empty store gives
    // 2147483647.0, 0, 2147483647 and -1.
    void GetExtent(double& earliest, double& latest, int& lowest, int& highest) const;
    // The largest end among the last notes of the rows; 0 when empty.
    double GetMaxEnd() const;
    // New arrays sharing every note / every selected note, pitch by pitch.
    NoteArray::Ptr GetAllNotes() const;
    NoteArray::Ptr GetSelectedNotes() const;
    // Index within the note's row; -1 for null or absent.
    int IndexOf(const NoteData* note) const;
    // NoteArray::FindAtFrom on the row; -1 for a pitch out of range.
    int FindAt(int pitch, double x, int cursor, bool& inside) const;
    NoteData* FindByUid(const juce::String& uidText, bool focus);

    // The way every note enters a pattern. The note's pitch is first clamped to 0..127 (a pitch
    // read from a file may be anything); it is inserted sorted into its row, cut 1e-5 before a
    // following note it would overlap, selected and made the last note. Null is ignored.
    void AddNote(NoteData* note);
    // A new note (pitch clamped, velocity 1..127, length ignored unless above 0), added with
    // AddNote. Returns it.
    NoteData* AddNewNote(int pitch, double start, double length, int velocity);
    void Remove(NoteData* note);
    // Removes the note, then clears the focus.
    void RemoveAt(int pitch, int index);
    // Clears focus and last note, then removes the selected notes that are not being recorded.
    void RemoveSelected();
    void ClearSemitone(int pitch);
    // Empties every row; remembered lane 0; focus cleared (the last note stays).
    void Clear();
    // Every row replaced by copies of the other store's row; focus fields untouched. Takes the
    // other's lock and then its own, never both at once.
    void CopyFrom(const SemitoneArray& other);
    // When there are notes: every row's "note" elements into parent.
    void WriteXml(juce::XmlElement* parent) const;

    // The NoteArray operation of the same name on every row.
    void SortAll();
    void ShiftAll(double delta, double wrapLength);
    void QuantizeSelected(double grid, double strength);
    void ResolveSelectedOverlaps();
    void TrimAdjacentOverlaps();
    void JoinSelected();
    void TruncateAt(double x);
    void ClearSuppressPlayback();
    // NoteArray::MakeRoomFor on the note's row.
    void MakeRoomFor(NoteData* note);

    //==========================================================================
    // Pitch and range edits.
    // Selected notes (every note when all is true) move by delta semitones, in the scale when one
    // is given. When any new pitch would fall outside low..high nothing moves.
    void TransposeNotes(int delta, bool all, int low, int high, const ScaleLockData* scale);
    // Rows a and b change places (their notes take the new pitch). Pitches out of range: nothing.
    void SwapSemitones(int a, int b);
    // Row p is dropped, the rows above move down one, a new empty row becomes 127.
    void RemoveSemitone(int pitch);
    // A row of copies of row p is inserted at p + 1; the row pushed past 127 is dropped.
    void DuplicateSemitone(int pitch);
    // A new empty row is inserted at p; the row pushed past 127 is dropped.
    void InsertSemitone(int pitch);
    // Removes, from the note at from, the consecutive notes whose middles lie in [from, to) (and a
    // note starting at or before 0 when from is 0). A pitch below 0 means every pitch.
    void ClearRange(int pitch, double from, double to);
    // Clears the range, then adds notes of the length from `from` every step while below to.
    // Nothing when from >= to or step <= 0.
    void FillRepeated(int pitch, double from, double to, int velocity, double length, double step);
    // Copies of the notes in [from, to) moved to destination, after the destination range is
    // cleared. Nothing when to <= from.
    void CopyRange(double from, double to, double destination);
    // Every note gets the swing of the preset at its start + offset (none without a preset); an
    // earlier note that a swung note would overlap stops where the swung note starts.
    void ApplySwing(const SwingPreset* preset, double offset);
    // Every velocity through the pattern velocity curve.
    void ApplyVelocityCurve();
    // A note-on and a note-off on channel 1 for every note.
    void AddToMidiSequence(juce::MidiMessageSequence& sequence, double ticksPerBeat, double tickOffset) const;

    //==========================================================================
    // Selection and focus.
    // Selects the notes touching [from, to) on the pitches low..high (in the scale when given); the
    // earliest selected note becomes the focus.
    void SelectInRect(double from, double to, double low, double high, const ScaleLockData* scale);
    // Every note (or exactly the notes in the scale) selected; the first becomes the focus.
    void SelectAllInScale(const ScaleLockData* scale);
    // From the note at x, selects the notes that end by x + length; the last one stays the focus.
    void SelectRunFrom(int pitch, double x, double length);
    // MPE lane hand-over from the old focus note (or the remembered lane), then focus and last
    // note := the note when select is true (else null), and the note's selected flag := select.
    // No lock of its own: callers hold `lock`.
    void SetFocusNote(NoteData* note, bool select);
    void SetFocusNoteAt(int pitch, int index, bool select);
    // Focus note, else last note; focus note only; either exists (no lock).
    NoteData* GetFocusNote() const;
    NoteData* GetCurrentFocus() const               { return focusNote.get(); }
    bool HasFocusNote() const                       { return focusNote != nullptr || lastNote != nullptr; }
    // Deselects every note; the focus note's MPE lane is remembered and cleared on it.
    void DeselectAll();
    int GetRememberedMpeFunction() const            { return rememberedMpeFunction; }

    juce::CriticalSection& GetLock() const          { return lock; }

private:
    juce::ReferenceCountedArray<NoteArray> rows;
    mutable juce::CriticalSection lock;
    NoteData::Ptr focusNote;
    int rememberedMpeFunction = 0;
    NoteData::Ptr lastNote;

    void RenumberRows(int firstPitch);

    JUCE_DECLARE_NON_COPYABLE(SemitoneArray)
};
