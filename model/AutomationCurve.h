#pragma once
#include "model/AutomationPoint.h"
#include "model/GraphTEObject.h"

//==============================================================================
// The automation of one target value: a model object (track, rack, signal chain, plug-in slot or
// a note's MPE lane) named by a data-type id, a data-function id and a parameter index, with its
// points ordered by position (no two within 1e-4 beat). Gives the value at any beat position,
// reads and writes itself as XML ("automation_curve" in a set; "MPE_Pressure", "MPE_Pitch",
// "MPE_Timbre" in a note) and names itself for the interface.
//
// The target is not owned and not counted: whoever removes an object first releases the curves
// that point at it (AutomationSet::RemoveCurvesOfTarget, ReleaseTargetIfSame).
//
// Locks: the curve's own lock guards only the recording buffer (recorded points are appended
// while playback runs). Points, target and the other members change under the graph server's
// lock (requests, loading) and playback reads them under the same lock, so GetValueAt takes no
// lock of its own. The drawing of the points belongs to the automation editor; the curve holds
// no graphics.
class AutomationCurve : public GraphTEObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AutomationCurve>;

    // Stores the data type when it is 58, 59, 89 or 127 (pattern, rack, drum-sound, MPE-note
    // curve); otherwise the curve keeps type 0.
    explicit AutomationCurve(int dataType = 0);
    ~AutomationCurve() override;

    //==========================================================================
    // Replaced operations of GraphTEObject.
    int GetDataType() const override                { return dataType; }
    // The display name (see the .cpp); without a target the kept unlinked parameter name.
    juce::String GetName() const override;
    // False for null; see the .cpp for the keys and the older point forms.
    bool ReadXml(const juce::XmlElement* element) override;

    // The data type given by the owning set (58, 59, 89, 127; any value is stored).
    void SetDataType(int newType)                   { dataType = newType; }
    bool IsMpeCurve() const;

    //==========================================================================
    // Values. Under the graph server's lock; no allocation, so playback may call them.
    // The value at x (see the .cpp). cursor is the playback hint (play_cursor) or null; 0 for an
    // empty curve.
    double GetValueAt(double x, int* cursor = nullptr) const;
    // Playback's read: keeps the point index between calls.
    double GetValueAtPlayCursor(double x)           { return GetValueAt(x, &playCursor); }
    // The last point at or before x (tolerance 1e-4); -1 before the first point or when empty.
    int FindIndexAt(double x) const;

    //==========================================================================
    // Points.
    // A negative index means the selected point; null out of range.
    AutomationPoint* GetPoint(int index) const;
    AutomationPoint* GetPointAt(double x) const;
    int GetNumPoints() const                        { return points.size(); }
    // Gives the point the curve's range and inserts it by position; a point within 1e-4 is
    // replaced. Returns the new point's index (-1 for null).
    int InsertPoint(AutomationPoint* point);
    void ClearPoints()                              { points.clear(); selectedPoint = -1; }
    int GetSelectedPointIndex() const               { return selectedPoint; }
    void SetSelectedPointIndex(int index)           { selectedPoint = index; }
    // Builds the spline of every control point and makes the point after each control point a
    // line point.
    void BuildAllSplines();
    // Only for a control point whose two neighbours exist and are not control points.
    void BuildSplineAt(int index);

    //==========================================================================
    // Point editing (AutomationCurveEditing.cpp). Under the graph server's lock.

    // A new point (a negative position becomes 0) with the value, the curve's range, the selected
    // flag and the type, placed with InsertPoint (a point within 1e-4 is replaced). A selected
    // point is selected without deselecting the others. The splines of the new point and of its
    // control-point neighbours are built again; a new step point followed by a line or control
    // point becomes a line point. Returns the new point.
    AutomationPoint* AddPoint(double position, double value, bool selected, int type);
    // Exclusive: every point deselected first. The selected point index becomes index; the point
    // there (when there is one) takes the flag.
    void SelectPoint(int index, bool selected, bool exclusive);
    // Selected point index -1; every point deselected.
    void DeselectAllPoints();
    // Every point removed, no point selected (the recording buffer stays).
    void RemoveAllPoints()                          { ClearPoints(); }

    //==========================================================================
    // Target.
    // Clears a target already set, stores the four, the step-function flag, the name of the MIDI
    // controller functions (278 to 282) and renumbers the parameter of the integrated synthesizer
    // engine (see RemapEngineParameterIndex; the slot check arrives with the processor slots).
    void SetTarget(GraphTEObject* object, int targetType, int targetFunction, int parameter);
    void SetTargetObject(GraphTEObject* object)     { target = object; }
    // target null, type 0, function 0, parameter -1.
    void ClearTarget();
    // When the target is that object: ClearTarget and true; else false.
    bool ReleaseTargetIfSame(const GraphTEObject* object);
    // target type DT_NOTE; the function is stored only when it is 494, 495 or 496.
    void SetMpeTarget(int function);
    GraphTEObject* GetTarget() const                { return target; }
    int GetTargetType() const                       { return targetType; }
    int GetTargetFunction() const                   { return targetFunction; }
    int GetParameter() const                        { return parameter; }
    bool IsStepFunctionCurve() const                { return isStepFunction; }
    // The uid text read from "target_object" (empty when none), kept until the target is found
    // again after loading; ClearStoredTargetUid empties it.
    const juce::String& GetStoredTargetUid() const  { return targetObjectUid; }
    void ClearStoredTargetUid()                     { targetObjectUid.clear(); }

    // Song lookups, passed in by the song that owns the curves: the object with a uid text, and
    // the object of a data type at an index (null when there is none).
    using FindByUid = std::function<GraphTEObject*(const juce::String& uidText)>;
    using FindByTypeAndIndex = std::function<GraphTEObject*(int dataType, int index)>;
    // After a song is loaded: when a uid was read, the object with that uid, else the object of
    // the target type at the parameter's index, becomes the target (SetTarget with the stored
    // type, function and parameter); when neither exists the target is cleared. The stored uid
    // is emptied in all cases.
    void ResolveTarget(const FindByUid& findByUid, const FindByTypeAndIndex& findByTypeAndIndex);
    // True without a target; otherwise whether the target's uid is still in the song, clearing the
    // target when it is not.
    bool KeepsTargetIn(const FindByUid& findByUid);

    // Range: stores (low, max(low, high)).
    void SetRange(double low, double high);
    juce::Range<double> GetRange() const            { return { lowRange, highRange }; }
    double GetLowRange() const                      { return lowRange; }
    double GetHighRange() const                     { return highRange; }

    void SetMidiChannel(int channel)                { midiChannel = channel; }
    int GetMidiChannel() const                      { return midiChannel; }
    // For bpm > 0: tempo factor = bpm / 360 (not saved).
    void SetTempo(double bpm);
    double GetTempoFactor() const                   { return tempoFactor; }
    bool IsActive() const                           { return active; }
    void SetActive(bool shouldBeActive)             { active = shouldBeActive; }

    const juce::String& GetUnlinkedParameterName() const { return unlinkedParameterName; }
    int GetUnlinkedInternalPluginType() const       { return unlinkedInternalPluginType; }
    const juce::File& GetUnlinkedPluginFile() const { return unlinkedPluginFile; }
    // Kept by the slot handling of the rack (until the processor slots exist, the caller passes
    // what the slot reported).
    void SetUnlinkedDescription(const juce::String& name, int internalPluginType, const juce::File& file);

    void SetRestoreValue(double v)                  { restoreValue = v; hasRestoreValue = true; }
    void ClearRestoreValue()                        { hasRestoreValue = false; }
    bool HasRestoreValue() const                    { return hasRestoreValue; }
    double GetRestoreValue() const                  { return restoreValue; }

    // Only for MPE curves, else empty: "Pressure 95", "Semitone Offset 24.00", "Timbre -16".
    juce::String GetValueText(double v) const;

    //==========================================================================
    // XML and copying.
    // A new element with the tag (see the .cpp). The caller owns it.
    std::unique_ptr<juce::XmlElement> CreateXml(const juce::String& tag) const;
    // The GraphTEObject part, the target, the range and copies of the points (then the splines).
    // Not the unlinked description, the restore value, the active flag, the MIDI channel or the
    // selection. Nothing for null or itself.
    void CopyFrom(const GraphTEObject* other) override;

    //==========================================================================
    // True exactly for DF_SOLO, DF_MUTE, DF_BYPASS, DF_NEXT_ITEM, DF_PREVIOUS_ITEM and
    // DF_SUSTAIN_PEDAL: functions that take on/off values.
    static bool IsStepFunction(int function);
    // The integrated synthesizer engine's parameter numbers: 108 -> 0, 117 -> 1, 118 -> 2,
    // 119 -> 3, 121 -> 4, 123 -> 5, any other unchanged.
    static int RemapEngineParameterIndex(int parameter);
    // The name of the MIDI controller functions 278 to 282 ("Pitch Wheel" ...), else empty.
    static juce::String ControllerFunctionName(int function);

    // A legacy packed point block ("automation_points": records of 2 doubles, or
    // "automation_curve_points": records of 3 doubles): decodes the framework's "<size>.<base64>"
    // text into at most maxRecords records of recordDoubles little-endian doubles. The size prefix
    // must be a whole number of records and is checked against the text's length and maxRecords
    // before anything is allocated; decoding never reads or writes past the data. Returns the
    // doubles of the whole records read (empty for a malformed block). Any thread.
    static juce::Array<double> DecodePackedPoints(const juce::String& text, int maxRecords, int recordDoubles);

private:
    int dataType = 0;
    juce::ReferenceCountedArray<AutomationPoint> points;
    juce::CriticalSection recordLock;
    juce::ReferenceCountedArray<AutomationPoint> recordedPoints;    // guarded by recordLock
    GraphTEObject* target = nullptr;
    int targetType = 0;
    int targetFunction = 0;
    int parameter = -1;
    int midiChannel = 1;
    bool isStepFunction = false;
    double tempoFactor = 0.0;
    double lowRange = 0.0;
    double highRange = 1.0;
    double lassoStart = 0.0;
    int playCursor = -1;
    AutomationPoint::Ptr pendingPoint;
    juce::String unlinkedParameterName;
    int unlinkedInternalPluginType = -1;
    juce::File unlinkedPluginFile;
    double restoreValue = 0.0;
    bool hasRestoreValue = false;
    double recordPosition = 0.0;
    int selectedPoint = -1;
    bool active = true;
    juce::String targetObjectUid;

    void ReadPackedPoints(const juce::XmlElement& block, bool withShapes);

    JUCE_DECLARE_NON_COPYABLE(AutomationCurve)
};
