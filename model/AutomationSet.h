#pragma once
#include "model/AutomationCurve.h"
#include "model/ChildListData.h"

//==============================================================================
// The automation curves of one owner: a pattern ("automation_set"), a track's rack
// ("automation_set") or one drum sound of a drum pattern ("drum_sound_automation_set"). Every
// curve it holds takes the owner's curve data type (58 pattern, 59 rack, 89 drum sound). The
// selected child is the curve shown in the editor.
//
// Locks: the set's lock is held for each GetCurve lookup, for writing and for copying. The child
// list itself changes under the graph server's lock (requests, loading, recording). Operations on
// every curve walk the children by index through GetCurve and hold a reference to each curve for
// the call, so a curve removed meanwhile stays valid until the call ends.
class AutomationSet : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AutomationSet>;

    AutomationSet();
    ~AutomationSet() override;

    //==========================================================================
    // Replaced operations of ChildListData.
    int GetDataType() const override;
    // Base behaviour, then the curve type by the parent's data type: DT_PATTERN -> 58,
    // DT_RACK -> 59, DT_DRUM_SOUND -> 89; any other parent leaves it.
    void SetParent(GraphTEObject* newParent) override;
    // See the .cpp. Curves read here point at no object until the owner resolves them.
    bool ReadXml(const juce::XmlElement* element) override;
    // Under the lock: the ChildListData keys, "target_uid" (also when null), one
    // "automation_curve" child per curve.
    void WriteXml(juce::XmlElement* element) const override;
    // Removes the curve at index (keeping the selected index valid); nothing without a curve
    // there. The neutral value given to the target first arrives with curve playback; see
    // GetNeutralValue.
    void RemoveChild(int index, bool keepPlace) override;
    // Selection (the curve's target restore arrives with curve playback).
    void SelectChild(int index, bool exclusive) override;
    void CopyFrom(const GraphTEObject* other) override;

    //==========================================================================
    void MarkAsDrumSoundSet()                       { curveType = 89; }
    int GetCurveType() const                        { return curveType; }
    // Under the lock: curve at index (negative: the selected curve); null out of range.
    AutomationCurve::Ptr GetCurve(int index) const;
    // Gives the curve the set's curve type and appends it. Null: nothing.
    void AddCurve(AutomationCurve* curve);
    int GetNumCurves() const                        { return GetNumChildren(); }
    // Index of the first curve whose target object, type and function match and whose parameter
    // matches unless parameter is -1; else -1.
    int FindCurve(const GraphTEObject* targetObject, int targetType, int function, int parameter) const;
    // Index of the first curve with target type DT_TRACK and that function (any object); else -1.
    int FindTrackCurve(int function) const;

    bool HasTargetUid(const juce::Uuid& uid) const;
    void SetTargetUid(const juce::Uuid& uid)        { targetUid = uid; }
    const juce::Uuid& GetTargetUid() const          { return targetUid; }

    // tempo := bpm; every curve gets SetTempo (bpm).
    void SetTempo(double bpm);
    double GetTempo() const                         { return tempo; }

    // When an object is deleted: each curve that targeted it is released, deselected when it was
    // the selected curve, removed, and reported with a change notice (58, DF_REMOVE) after its
    // removal. Returns the number removed.
    int RemoveCurvesOfTarget(const GraphTEObject* object);
    // Every curve whose target's uid equals old's uid gets SetTarget (new, its type, function,
    // parameter). Curves without a target are skipped.
    void RetargetCurves(const GraphTEObject* oldObject, GraphTEObject* newObject);

    // After loading or re-targeting: ResolveTarget on every curve.
    void ResolveTargets(const AutomationCurve::FindByUid& findByUid,
                        const AutomationCurve::FindByTypeAndIndex& findByTypeAndIndex);
    // Removes every curve whose target is no longer in the song (KeepsTargetIn false); returns
    // the number removed.
    int RemoveCurvesWithLostTargets(const AutomationCurve::FindByUid& findByUid);

    // The value a function's target takes when its curve is removed: 0.8 post gain; 0 solo, mute,
    // low cut, repeater parameter; 0.5 pan (both laws); 1.0 high cut. False for other functions.
    static bool GetNeutralValue(int function, double& value);

private:
    double tempo = 0.0;
    int curveType = 0;
    juce::Uuid targetUid = juce::Uuid::null();
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE(AutomationSet)
};
