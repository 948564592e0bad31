#pragma once
#include <juce_core/juce_core.h>

#include "model/GraphTEObject.h"

#include <memory>

class AutomationCurve;
namespace juce { class MidiMessage; }

//==============================================================================
// One note of a MIDI or drum pattern: a pitch, a start and an end in pattern beats, a velocity
// and the per-note playback properties (mute, pan, pitch offset, sub-division, reverse, jitters,
// probability, filter cuts, MPE flag and channel). Notes live in the per-pitch rows of a
// SemitoneArray; they may be shared at the same time by temporary NoteArrays (copies,
// selections, clipboards).
//
// Element format ("note"): the GraphTEObject attributes, then always "start", "end", "velocity",
// "semitone" and "active" (0/1); then, only when they differ from their defaults, "mute" (1),
// "pan_linear", "pitch_offset", "sub_division", "reverse" (1), "velocity_jitter", "pan_jitter",
// "probability", "filter_low_cut" and "filter_high_cut". Older files store the pan as "pan" on the
// bipolar decibel curve; when present it wins over "pan_linear". Booleans read true when their
// first non-blank character is 1, t, T, y or Y.
//
// Invariants kept by the setters: SetVelocity 1..127, pan -1..1, probability 0..1, low cut <= high
// cut, MIDI channel 1..16, end offset <= 0. Values read from a file are stored as read (the pitch
// too: whoever indexes rows by it clamps it to 0..127); the getters of velocity, pan and the
// jitters clamp. Start and end are not ordered by the note itself: a file may hold end < start.
//
// Locks: a note has no lock of its own. Edits run under the owning SemitoneArray's lock (which is
// taken inside the graph server's lock); playback reads notes on the audio thread under the
// graph server's lock. The getters allocate nothing and may be called on the audio thread.
class NoteData : public GraphTEObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<NoteData>;

    NoteData();
    // The defaults, then CopyFrom (other).
    NoteData(const NoteData& other);
    ~NoteData() override;

    //==========================================================================
    // Positions (pattern beats).
    double GetStart() const                         { return start; }
    double GetEnd() const                           { return end; }
    // Stored as given: no clamping, no reordering.
    void SetStart(double x);
    void SetEnd(double x);
    // end - start (negative when a file held end < start).
    double GetLength() const                        { return end - start; }
    // end := start + length when length > 0; otherwise nothing.
    void SetLength(double length);
    // Absolute: start := x, length kept. Relative: start and end move by x. Returns the new start.
    double Move(double x, bool absolute);
    // min (start + swing offset, end) and max (end + end offset, start): where playback starts
    // and stops the note.
    double GetPlayStart() const;
    double GetPlayEnd() const;
    double GetMiddle() const                        { return start + (end - start) / 2.0; }
    double GetSwingOffset() const                   { return swingOffset; }
    void SetSwingOffset(double x)                   { swingOffset = x; }
    double GetEndOffset() const                     { return endOffset; }
    // x when x < 0, else 0.
    void SetEndOffset(double x);
    // start := min of both starts, end := max of both ends. Nothing for null.
    void ExtendToCover(const NoteData* other);
    // Moves the note (length kept) towards the nearest grid line (ties to the even grid index) by
    // the strength clamped to 0..1. Nothing when grid is not above 0.
    void QuantizeStart(double grid, double strength);
    // Only when start < x < end: a full copy starting at x is returned (the caller inserts it)
    // and this note ends at x. Otherwise null and the note is unchanged.
    Ptr SplitAt(double x);

    //==========================================================================
    // Pitch and velocity.
    int GetSemitone() const                         { return semitone; }
    // Ignored while the note is being recorded.
    void SetSemitone(int pitch);
    // The stored velocity clamped to 0..127.
    int GetVelocity() const;
    int GetRawVelocity() const                      { return velocity; }
    // velocity / 127, unclamped.
    double GetVelocityNormalized() const            { return velocity / 127.0; }
    // Clamped to 1..127.
    void SetVelocity(int v);

    //==========================================================================
    // Flags.
    bool IsMuted() const                            { return mute; }
    void SetMute(bool shouldMute)                   { mute = shouldMute; }
    bool IsActive() const                           { return active; }
    void SetActive(bool shouldBeActive)             { active = shouldBeActive; }
    bool GetSuppressPlayback() const                { return suppressPlayback; }
    void SetSuppressPlayback(bool suppress)         { suppressPlayback = suppress; }
    bool IsRecording() const                        { return recording; }
    // Clearing the flag also resets the record cursor to -1.
    void SetRecording(bool flag);
    int GetRecordCursor() const                     { return recordCursor; }
    void SetRecordCursor(int index)                 { recordCursor = index; }

    //==========================================================================
    // Per-note playback properties.
    // Clamped to -1..1 on read and write.
    double GetPan() const;
    void SetPan(double x);
    int GetSubDivision() const                      { return subDivision; }
    void SetSubDivision(int count)                  { subDivision = count; }
    int GetPitchOffset() const                      { return pitchOffset; }
    void SetPitchOffset(int offset)                 { pitchOffset = offset; }
    bool GetReverse() const                         { return reverse; }
    void SetReverse(bool shouldReverse)             { reverse = shouldReverse; }
    double GetFilterLowCut() const                  { return filterLowCut; }
    double GetFilterHighCut() const                 { return filterHighCut; }
    // Clamped to 0..high cut and low cut..1.
    void SetFilterLowCut(double x);
    void SetFilterHighCut(double x);
    // The stored values clamped to 0..1 (the setters store as given).
    double GetVelocityJitter() const;
    double GetPanJitter() const;
    void SetVelocityJitter(double x)                { velocityJitter = x; }
    void SetPanJitter(double x)                     { panJitter = x; }
    double GetProbability() const                   { return probability; }
    // Clamped to 0..1.
    void SetProbability(double x);
    // Reverse set or a non-zero pitch offset.
    bool HasEffects() const;
    bool HasSameEffects(const NoteData& other) const;

    //==========================================================================
    // MPE: three curves owned by the note (pressure, pitch, timbre; data type
    // DT_MPE_NOTE_AUTOMATION_CURVE, target DT_NOTE with DF_MPE_PRESSURE / _PITCH / _TIMBRE, range
    // 0..1, positions in beats relative to the note's start). They are played and saved only
    // while MPE is on; switching it off keeps them.
    bool IsMpeEnabled() const                       { return mpeEnabled; }
    // Switching on creates the missing curves (MIDI channel 1).
    void SetMpeEnabled(bool on);
    int GetMidiChannel() const                      { return midiChannel; }
    // Clamped to 1..16; MPE is on above channel 1 and off otherwise; every existing curve gets
    // the channel.
    void SetMidiChannel(int channel);
    // DF_MPE_PRESSURE, DF_MPE_PITCH or DF_MPE_TIMBRE; 0 means the lane in GetMpeFunction; null
    // for anything else or a curve not made yet.
    AutomationCurve* GetMpeCurve(int function) const;
    // Every pitch-curve value v becomes (v + 0.5) / 2: half the distance from the centre.
    void HalveMpePitchDeviation();
    // One message of a recording pass into an MPE pattern, at a pattern beat. Switches MPE on. A
    // note-on (velocity above 0) places the note (start, pitch, velocity); channel pressure, pitch
    // wheel and controller 74 add a line point (value 0..1) at the beat relative to the start
    // (never below 0) to the pressure, pitch or timbre curve; a note-off sets the end and the
    // release velocity. Anything else is ignored.
    void RecordMpeMessage(const juce::MidiMessage& message, double position);
    int GetMpeFunction() const                      { return mpeFunction; }
    void SetMpeFunction(int function)               { mpeFunction = function; }
    int GetReleaseVelocity() const                  { return releaseVelocity; }
    void SetReleaseVelocity(int v)                  { releaseVelocity = v; }

    //==========================================================================
    // Copies the GraphTEObject part and the saved properties (see the .cpp); clears recording.
    // MPE follows the other note's flag; each curve present on both copies the other's points,
    // range and target.
    // Swing and end offsets, suppression, MIDI channel, MPE lane, release velocity and record
    // cursor are not copied. Nothing for null or this note.
    void CopyFrom(const GraphTEObject* other) override;
    // False (and nothing more read) when the base keys fail. Non-finite "start" reads as 0 and
    // non-finite "end" as 0.25.
    bool ReadXml(const juce::XmlElement* element) override;
    // A new "note" element; with MPE on, one child per curve: "MPE_Pressure", "MPE_Pitch",
    // "MPE_Timbre" (the curve's own element under that tag). Reading switches MPE on for each
    // of these children present and reads the curve from it.
    std::unique_ptr<juce::XmlElement> CreateXml() const;

    // Tolerance of position comparisons, and the gap left when a note is cut for another.
    static constexpr double positionTolerance = 1.0e-4;
    static constexpr double noteGap = 1.0e-5;

private:
    bool mute = false;
    double start = 0.0;
    double end = 0.0;
    int velocity = 127;
    int semitone = 0;
    double swingOffset = 0.0;
    double endOffset = 0.0;
    bool active = true;
    bool suppressPlayback = false;
    bool recording = false;
    double pan = 0.0;
    int subDivision = 0;
    int pitchOffset = 0;
    bool reverse = false;
    double filterLowCut = 0.0;
    double filterHighCut = 1.0;
    double velocityJitter = 0.0;
    double panJitter = 0.0;
    double probability = 1.0;
    bool mpeEnabled = false;
    int midiChannel = 1;
    int mpeFunction = 0;
    int releaseVelocity = 0;
    int recordCursor = -1;
    juce::ReferenceCountedObjectPtr<AutomationCurve> pressureCurve, pitchCurve, timbreCurve;

    NoteData& operator= (const NoteData&) = delete;
};
