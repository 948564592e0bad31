#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// A musical scale: a root key and one of 41 scales ("mode"), switched on or off. Each pattern and
// each song owns one; the chord generator, the phrase arpeggiator, the on-screen keyboard and the
// notation menu build their own. With the lock on, editors and players ask whether a pitch is in
// the scale, snap or transpose notes by scale steps and map the white keys of a keyboard onto the
// scale. The tables below are rebuilt on every change of key or scale, so that a query is a few
// table look-ups.
//
// Keys: 0...11 are C...B, 12 is "NONE"; stored keys lie in 0...13. Scales: ids 0...40 (see
// GetModeName); the lock never holds another id.
//
// Element format, a child of the owner's element, every key always written (reading keeps the
// current value for a missing key, so leaving one out would not read back into a lock that
// holds another value):
//   <scale_lock active="0|1" key="int" mode="int"/>
//
// Threads and locks: no lock of its own. Changes (the setters, CopyFrom, ReadXml) run on the
// thread that handles the request, under the graph server's lock; the players read the lock
// while rendering an audio block, which also runs under that lock, so they never see a
// half-built table. Every query is const, allocation-free and lock-free and may be called on any
// thread, the audio thread included. Queries accept any note: a note outside 0...127 never
// indexes past a table.
class ScaleLockData : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScaleLockData>;

    static constexpr int keyCount = 13;         // C ... B and "NONE"
    static constexpr int maximumKey = 13;       // SetRootKey limits to 0 ... maximumKey
    static constexpr int modeCount = 41;
    static constexpr int maximumNoteCount = 8;

    // One pitch class of the scale's table.
    struct PitchClassEntry
    {
        int degree = 0;             // index into the scale pitch classes
        bool notInScale = false;
        bool belowRoot = false;     // the pitch class is below the root key
    };

    // Off, key C, "Major".
    ScaleLockData();
    ~ScaleLockData() override;

    //==========================================================================
    // Names.

    // 13 keys.
    static int GetKeyCount() { return keyCount; }
    // "C", "C#"/"Db", ... "B", "NONE" for key 12; "" for any other key. The sharp names are for
    // a song with an integrated hardware device, the flat names otherwise.
    static juce::String GetKeyName(int key, bool useSharpNames);
    // "Major", "Minor (Natural)", ...; "" for an id outside 0...40.
    static juce::String GetModeName(int mode);
    // "Major", "Minor", "H. Minor", ...; "" for an id outside 0...40.
    static juce::String GetModeShortName(int mode);
    // Notes per octave of a scale (5 to 8); 7 for an id outside the table.
    static int GetModeNoteCount(int mode);
    static bool IsValidMode(int mode) { return mode >= 0 && mode < modeCount; }

    //==========================================================================
    // Changes (graph server lock).

    // Switching on rebuilds the tables first, then the flag is stored.
    void SetActive(bool shouldBeActive);
    // Limited to 0...13; a change rebuilds.
    void SetRootKey(int newKey);
    // An unchanged scale does nothing. An id outside 0...40 is refused (false, nothing changes):
    // such a scale would hold only its root and snap every note onto it. Otherwise stores the
    // scale with its note count and rebuilds (true).
    bool SetMode(int newMode);
    // Copies key, scale, flag and note count, then rebuilds. Nothing for null or itself.
    void CopyFrom(const ScaleLockData* other);

    //==========================================================================
    // XML (graph server lock; not the audio thread).

    // With a "scale_lock" child of the owner: "active" (any number; not 0 is on), then
    // SetRootKey ("key") and SetMode ("mode"). A missing attribute keeps the current value; so
    // does a value that is not a whole number, and a scale id outside the table (with a log
    // line). No child, or a null owner: nothing.
    void ReadXml(const juce::XmlElement* owner);
    // Adds the "scale_lock" child to the owner. Nothing for null.
    void WriteXml(juce::XmlElement* owner) const;

    //==========================================================================
    // State.

    bool IsActive() const                   { return active; }
    int GetRootKey() const                  { return key; }
    int GetMode() const                     { return mode; }
    int GetNoteCount() const                { return noteCount; }
    // The scale has a semitone step from a black to a white key (G major: F# to G), or from a
    // white to a black key (C diminished whole-half: D to D#). At most one is set.
    bool HasBlackToWhiteSemitone() const    { return blackToWhiteSemitone; }
    bool HasWhiteToBlackSemitone() const    { return whiteToBlackSemitone; }
    // Entry i (0...7) = (key + interval [min (i, note count - 1)]) mod 12; -1 outside 0...7.
    int GetScalePitchClass(int index) const;
    // The table entry of the note's pitch class (any note; negative notes wrap upwards).
    PitchClassEntry GetPitchClassEntry(int note) const;

    //==========================================================================
    // Queries (any thread).

    // True when the lock is off or the note is outside 0...127; else whether its pitch class is
    // in the scale.
    bool IsNoteInScale(int note) const;
    // Lock on: the scale degree of the note's pitch class; off: its degree among the white keys
    // (C 0, D 1, ... B 6, a black key taking the degree of the white key below).
    int GetDegree(int note) const;
    // Lock on and note >= 0: the degree counted from the scale's root in the lowest octave,
    // (note / 12 - below root) x note count + degree; otherwise the note itself.
    int GetAbsoluteDegree(int note) const;
    // The note moved by steps scale degrees (lock off: by steps semitones). A note outside the
    // scale first snaps to the scale note below it. The result is not limited to 0...127.
    int TransposeInScale(int note, int steps) const;
    // Lock on: the white keys of each octave play the scale upwards from its root, roots from F#
    // on placed an octave lower. Off: the note.
    int MapWhiteKeyToScale(int note) const;
    // Lock on: the note's scale degree 0...6 as the white key of that degree in C major (+12 for
    // roots from F# on), in the note's octave counted from the root; a degree above 6 gives C.
    // Off: the note.
    int MapScaleToWhiteKey(int note) const;

private:
    void Rebuild();

    bool active = false;
    int key = 0;
    int mode = 0;
    int noteCount = 7;
    int intervals[maximumNoteCount] = {};
    int scalePitchClasses[maximumNoteCount] = {};
    PitchClassEntry pitchClasses[12];
    bool blackToWhiteSemitone = false;
    bool whiteToBlackSemitone = false;

    JUCE_DECLARE_NON_COPYABLE(ScaleLockData)
};
