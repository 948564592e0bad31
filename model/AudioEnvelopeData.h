#pragma once
#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace juce
{
template <typename Type>
class AudioBuffer;
}
class FadeCurve;

//==============================================================================
// The nine-point envelope for audio: shapes a stretch of audio rendered block by block (an audio
// pattern's played pass "pattern_envelope" and its timeline fades "timeline_envelope", a drum
// sample, the sidechain envelope effect, a processor slot's start and stop).
//
// Gain mode (0) multiplies the audio by a gain that follows the envelope: before the start point
// the start level, then the attack (a straight ramp, or a cubic Hermite curve when the attack
// control point is set), then a ramp from the attack level to the sustain level, then the release
// (straight or curved) and after its end the release level. Levels run 0..1 and become gains on
// the -50 dB fade law (FadeAmountToGain): level 0 is silence, level 1 unity gain.
//
// Filter mode (1) drives the cutoff of a built-in filter instead. The filter processor arrives
// with the channel-strip effects: until then the mode, the filter index and the filter resonance
// are stored, copied and kept, and an envelope in filter mode leaves the audio untouched.
//
// Units: the positions are in the unit of the envelope's user, beats or samples. An ApplyToBuffer
// call whose length is 4 or more is in samples; a shorter length means beats, turned into samples
// at the call's tempo (0 counts as 120 BPM) and the engine sample rate.
//
// Threads: points and flags are changed on the message thread (the owner's request handlers,
// under the graph server's lock) and read by ApplyToBuffer on the thread that renders the owner.
// The two curves are built on the changing thread whenever their points change (never while
// rendering) and are read lock-free by the renderer (see FadeCurve): ApplyToBuffer allocates,
// locks and logs nothing.
class AudioEnvelopeData
{
public:
    // One named point of the envelope.
    struct EnvelopePoint
    {
        juce::String key;       // XML name
        juce::String caption;   // text shown by the editor
        double position = 0.0;  // in the owner's unit (beats or samples)
        double level = 0.0;     // 0..1
        bool enabled = false;   // the point is set
    };

    struct PositionAndLevel
    {
        double position = 0.0;
        double level = 0.0;
    };

    // Point indices (GetPoint, SetPoint).
    enum PointIndex
    {
        startIndex = 0,          // "start": start of the attack
        attackControlIndex,      // "attack_control": bends the attack when enabled
        attackIndex,             // "attack": end of the attack
        holdIndex,               // "hold": stored and written only
        decayControlIndex,       // "decay_control": stored and written only
        decayIndex,              // "decay": stored and written only
        sustainIndex,            // "sustain": start of the release
        releaseControlIndex,     // "release_control": bends the release when enabled
        releaseIndex,            // "release": end of the release
        pointCount
    };

    static constexpr int gainMode = 0;
    static constexpr int filterMode = 1;

    // The nine points; start (0, 0), attack (0, 1), sustain (0, 1), release (0, 0), all other
    // points (0, 0); no point enabled. Changes no audio (with declick_length 0; see ApplyToBuffer).
    AudioEnvelopeData();
    ~AudioEnvelopeData();

    //==========================================================================
    // Points (message thread).

    EnvelopePoint GetStartPoint() const             { return points[startIndex]; }
    EnvelopePoint GetAttackControlPoint() const     { return points[attackControlIndex]; }
    EnvelopePoint GetAttackPoint() const            { return points[attackIndex]; }
    EnvelopePoint GetHoldPoint() const              { return points[holdIndex]; }
    EnvelopePoint GetDecayControlPoint() const      { return points[decayControlIndex]; }
    EnvelopePoint GetSustainPoint() const           { return points[sustainIndex]; }
    EnvelopePoint GetReleaseControlPoint() const    { return points[releaseControlIndex]; }
    EnvelopePoint GetReleasePoint() const           { return points[releaseIndex]; }

    // Position and level; the enabled flag is not touched.
    void SetStartPoint(double position, double level);
    void SetDecayControlPoint(double position, double level);
    void SetHoldPosition(double position);
    // Position and level, and the point becomes enabled.
    void SetAttackPoint(double position, double level);
    void SetSustainPoint(double position, double level);
    void SetReleasePoint(double position, double level);
    void SetSustainEnabled(bool enabled);
    // Sets and enables the control point, unless position is 0 and the level is 0.5 (within 1e-4)
    // or exactly 0: then the control is reset to (0, 0.5), not enabled (a straight attack).
    void SetAttackControlPoint(double position, double level);
    // As SetAttackControlPoint; a level within 1e-4 of 0 also resets it.
    void SetReleaseControlPoint(double position, double level);

    // Position and level of the point at index; 4 and 5 both give "decay_control"; other indices
    // (0, 0).
    PositionAndLevel GetPoint(int index) const;
    // Calls the setter of the index (3: position only; 4 and 5: SetDecayControlPoint). Other
    // indices do nothing.
    void SetPoint(int index, double position, double level);

    // attack - start, release - sustain.
    double GetAttackLength() const;
    double GetReleaseLength() const;

    // Every point to position 0, level 0, not enabled.
    void Clear();

    //==========================================================================
    // Flags and settings (message thread).

    bool IsAbsoluteRelease() const                  { return absoluteRelease; }
    bool IsRelativeRelease() const                  { return !absoluteRelease; }
    // Relative release: the positions of "sustain", "release_control" and "release" are offsets
    // from the end position each ApplyToBuffer call passes.
    void SetAbsoluteRelease();
    void SetRelativeRelease();
    bool IsReleaseEnabled() const                   { return releaseEnabled; }
    void SetReleaseEnabled(bool enabled);
    // Skips the stages before the start point and after the release end.
    bool IsOutsideUntouched() const                 { return outsideUntouched; }
    void SetOutsideUntouched()                      { outsideUntouched = true; }
    // The XML form carries "sample_rate"; positions are rescaled when read at another rate.
    bool ArePositionsInSamples() const              { return positionsInSamples; }
    void SetPositionsInSamples()                    { positionsInSamples = true; }
    int GetMode() const                             { return mode; }
    void SetMode(int newMode)                       { mode = newMode; }
    // The shortest attack and release left alone next to loud audio, in beats.
    double GetDeclickLength() const                 { return declickLength; }
    void SetDeclickLength(double lengthInBeats)     { declickLength = lengthInBeats; }

    // Filter-mode values: stored and marked dirty only when they change.
    double GetFilterResonance() const               { return filterResonance; }
    void SetFilterResonance(double value);
    int GetFilterIndex() const                      { return filterIndex; }
    void SetFilterIndex(int index);
    bool IsFilterResonanceDirty() const             { return filterResonanceDirty; }
    bool IsFilterIndexDirty() const                 { return filterIndexDirty; }

    //==========================================================================
    // Curves. Built from their three points whenever one of them moves or changes level by 1e-4
    // or more (the setters, ReadXml, CopyFrom, MirrorInTime call these). The release curve is
    // built at the stored positions; a relative release moves it with the end position when
    // applied. A curve whose points do not rise (start < control < end) is not used: that stage
    // is a straight ramp then.

    void RebuildAttackCurve();
    void RebuildReleaseCurve();
    // The editor draws them; any thread may evaluate them (FadeCurve::Reader).
    const FadeCurve& GetAttackCurve() const         { return *attackCurve; }
    const FadeCurve& GetReleaseCurve() const        { return *releaseCurve; }
    // True when the curve was built from the current start, control and end points.
    bool IsAttackCurveReady() const                 { return attackCurveReady; }
    bool IsReleaseCurveReady() const                { return releaseCurveReady; }

    //==========================================================================
    // Rendering. The thread that renders the owner (the audio thread or a mixdown job): allocates,
    // locks and logs nothing.
    //
    // Shapes one block: position is where the block starts on the envelope's time line, offset
    // where it starts inside the buffer, length the block's length (all in the call's unit, see
    // Units above); tempo in BPM; endPosition the end position of a relative release (callers
    // without one pass -1). Also updates the declick state kept between blocks.
    void ApplyToBuffer(juce::AudioBuffer<float>& buffer, double position, double offset, double length,
                       double tempo, double endPosition);

    //==========================================================================
    // Copy, compare, mirror (message thread).

    // Points (key, caption, position, level, enabled), the curves, absolute_release,
    // release_enabled, outside_untouched, positions_in_samples, declick_length, the filter
    // resonance and index (dirty when changed). Not the mode. Nothing for null or this.
    void CopyFrom(const AudioEnvelopeData* other);
    // Every point's position and level within 1e-4, and the four flags equal (not the enabled
    // flags). False for null.
    bool Equals(const AudioEnvelopeData* other) const;
    bool Differs(const AudioEnvelopeData* other) const { return !Equals(other); }

    // Only when the release is enabled: the envelope reversed within length (each position p
    // becomes max(length - p, 0)): start from release, attack from sustain, sustain from attack,
    // release from start, each control from the other (position 0, level 0 when that control is
    // not enabled).
    void MirrorInTime(double length);

    //==========================================================================
    // XML (message thread).

    // A new element named tagName ("pattern_envelope", "timeline_envelope", "envelope"): with
    // positions in samples first "sample_rate" (the engine rate, rounded); then one "point" child
    // per point in index order with "name", "x" (position / scale) and "y" (level), leaving out
    // points at position 0. An infinite position is written as 1; a scale that is not a positive
    // finite number counts as 1.
    std::unique_ptr<juce::XmlElement> WriteXml(const juce::String& tagName, double scale) const;
    // Reads the points the element names (nothing for null). A "sample_rate" above 0 sets
    // positions_in_samples and, when it differs from the engine rate, the scale becomes engine
    // rate / stored rate. "x" defaults to 0, "y" to 0.5 for the controls and 0 for the others
    // (missing, malformed or infinite values take these); "attack" and "sustain" always get level
    // 1. With a relative release a positive x of "sustain", "release_control" or "release" is
    // negated. The point gets position x * scale, the level, enabled = (x != 0); unnamed points
    // keep their values, unknown names are ignored.
    void ReadXml(const juce::XmlElement* element, double scale);

private:
    EnvelopePoint& Point(int index)                 { return points[(size_t) index]; }
    const EnvelopePoint& Point(int index) const     { return points[(size_t) index]; }
    void RebuildCurve(int firstIndex, FadeCurve& curve, std::array<PositionAndLevel, 3>& builtFrom,
                      bool& ready);

    int mode = gainMode;
    bool absoluteRelease = true;
    bool releaseEnabled = true;
    bool outsideUntouched = false;
    bool positionsInSamples = false;

    std::array<EnvelopePoint, pointCount> points;

    // The curves and the points they were built from.
    std::unique_ptr<FadeCurve> attackCurve;
    std::unique_ptr<FadeCurve> releaseCurve;
    std::array<PositionAndLevel, 3> attackCurvePoints {};
    std::array<PositionAndLevel, 3> releaseCurvePoints {};
    bool attackCurveReady = false;
    bool releaseCurveReady = false;

    double filterResonance = 0.0;
    bool filterResonanceDirty = true;
    int filterIndex = 0;
    bool filterIndexDirty = true;

    double declickLength = 0.0625;
    bool declickActive = false;
    float declickPeak = 0.0f;

    JUCE_DECLARE_NON_COPYABLE(AudioEnvelopeData)
    JUCE_LEAK_DETECTOR(AudioEnvelopeData)
};
