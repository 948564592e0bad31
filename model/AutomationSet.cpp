#include "model/AutomationSet.h"

#include "server/DataVar.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

AutomationSet::AutomationSet() = default;

AutomationSet::~AutomationSet() = default;

int AutomationSet::GetDataType() const
{
    return DT_AUTOMATION_SET;
}

void AutomationSet::SetParent(GraphTEObject* newParent)
{
    ChildListData::SetParent(newParent);

    if (newParent == nullptr)
        return;

    switch (newParent->GetDataType())
    {
        case DT_PATTERN:    curveType = DT_PATTERN_AUTOMATION_CURVE; break;
        case DT_RACK:       curveType = DT_RACK_AUTOMATION_CURVE; break;
        case DT_DRUM_SOUND: curveType = DT_DRUM_SOUND_AUTOMATION_CURVE; break;
        default:            break;
    }
}

AutomationCurve::Ptr AutomationSet::GetCurve(int index) const
{
    const juce::ScopedLock sl(lock);
    return dynamic_cast<AutomationCurve*>(GetChild(index));
}

void AutomationSet::AddCurve(AutomationCurve* curve)
{
    if (curve == nullptr)
        return;
    curve->SetDataType(curveType);
    AddChild(curve, -1);
}

int AutomationSet::FindCurve(const GraphTEObject* targetObject, int targetType, int function, int parameter) const
{
    for (int i = 0; i < GetNumChildren(); ++i)
    {
        const AutomationCurve::Ptr curve = GetCurve(i);
        if (curve != nullptr && curve->GetTarget() == targetObject && curve->GetTargetType() == targetType
            && curve->GetTargetFunction() == function && (parameter == -1 || curve->GetParameter() == parameter))
            return i;
    }
    return -1;
}

int AutomationSet::FindTrackCurve(int function) const
{
    for (int i = 0; i < GetNumChildren(); ++i)
    {
        const AutomationCurve::Ptr curve = GetCurve(i);
        if (curve != nullptr && curve->GetTargetType() == DT_TRACK && curve->GetTargetFunction() == function)
            return i;
    }
    return -1;
}

bool AutomationSet::HasTargetUid(const juce::Uuid& uid) const
{
    return ! targetUid.isNull() && targetUid == uid;
}

void AutomationSet::SetTempo(double bpm)
{
    tempo = bpm;
    for (int i = 0; i < GetNumChildren(); ++i)
        if (const AutomationCurve::Ptr curve = GetCurve(i))
            curve->SetTempo(bpm);
}

bool AutomationSet::GetNeutralValue(int function, double& value)
{
    switch (function)
    {
        case DF_POST_GAIN:          value = 0.8; return true;
        case DF_SOLO:
        case DF_MUTE:
        case DF_FILTER_LOW_CUT:
        case DF_REPEATER_PARAMETER: value = 0.0; return true;
        case DF_PAN:
        case DF_PAN_LOGARITHMIC:    value = 0.5; return true;
        case DF_FILTER_HIGH_CUT:    value = 1.0; return true;
        default:                    return false;
    }
}

void AutomationSet::RemoveChild(int index, bool /*keepPlace*/)
{
    if (GetCurve(index) == nullptr || index < 0)
        return;
    ChildListData::RemoveChildAt(index, false);
}

void AutomationSet::SelectChild(int index, bool exclusive)
{
    ChildListData::SelectChild(index, exclusive);
}

int AutomationSet::RemoveCurvesOfTarget(const GraphTEObject* object)
{
    int removed = 0;
    for (int i = 0; i < GetNumChildren();)
    {
        const AutomationCurve::Ptr curve = GetCurve(i);
        if (curve == nullptr || ! curve->ReleaseTargetIfSame(object))
        {
            ++i;
            continue;
        }
        if (GetSelectedIndex() == i)
            SelectChild(-1, true);
        RemoveChild(i, false);
        PostGuiNotice(DT_PATTERN_AUTOMATION_CURVE, DF_REMOVE);
        ++removed;
    }
    return removed;
}

void AutomationSet::RetargetCurves(const GraphTEObject* oldObject, GraphTEObject* newObject)
{
    if (oldObject == nullptr)
        return;
    for (int i = 0; i < GetNumChildren(); ++i)
    {
        const AutomationCurve::Ptr curve = GetCurve(i);
        if (curve == nullptr || curve->GetTarget() == nullptr || curve->GetTarget()->GetUid() != oldObject->GetUid())
            continue;
        curve->SetTarget(newObject, curve->GetTargetType(), curve->GetTargetFunction(), curve->GetParameter());
    }
}

void AutomationSet::ResolveTargets(const AutomationCurve::FindByUid& findByUid,
                                   const AutomationCurve::FindByTypeAndIndex& findByTypeAndIndex)
{
    for (int i = 0; i < GetNumChildren(); ++i)
        if (const AutomationCurve::Ptr curve = GetCurve(i))
            curve->ResolveTarget(findByUid, findByTypeAndIndex);
}

int AutomationSet::RemoveCurvesWithLostTargets(const AutomationCurve::FindByUid& findByUid)
{
    int removed = 0;
    for (int i = 0; i < GetNumChildren();)
    {
        const AutomationCurve::Ptr curve = GetCurve(i);
        if (curve == nullptr || curve->KeepsTargetIn(findByUid))
        {
            ++i;
            continue;
        }
        RemoveChild(i, false);
        ++removed;
    }
    return removed;
}

//==============================================================================
bool AutomationSet::ReadXml(const juce::XmlElement* element)
{
    Clear();
    if (! ChildListData::ReadXml(element))
        return false;

    SetStoredSelectedIndex(-1);
    const juce::String uidText = element->getStringAttribute("target_uid").trim();
    targetUid = uidText.isEmpty() ? juce::Uuid::null() : GraphTEObject::ParseUidText(uidText);

    for (auto* child : element->getChildWithTagNameIterator("automation_curve"))
    {
        AutomationCurve::Ptr curve = new AutomationCurve(curveType);
        curve->SetTempo(tempo);
        if (! curve->ReadXml(child) || curve->GetTargetFunction() == DF_FILTER_LOW_HIGH_CUT)
            continue;
        AddCurve(curve.get());
    }

    DeselectAll();
    return true;
}

void AutomationSet::WriteXml(juce::XmlElement* element) const
{
    if (element == nullptr)
        return;

    const juce::ScopedLock sl(lock);
    ChildListData::WriteXml(element);
    element->setAttribute("target_uid", targetUid.toString());

    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* curve = dynamic_cast<AutomationCurve*>(GetChild(i)))
            element->addChildElement(curve->CreateXml("automation_curve").release());
}

void AutomationSet::CopyFrom(const GraphTEObject* other)
{
    const auto* set = dynamic_cast<const AutomationSet*>(other);
    if (set == nullptr || set == this)
        return;

    const juce::ScopedLock sl(lock);
    ChildListData::CopyFrom(other);
    Clear();

    for (int i = 0; i < set->GetNumChildren(); ++i)
    {
        const AutomationCurve::Ptr source = set->GetCurve(i);
        if (source == nullptr)
            continue;
        AutomationCurve::Ptr copy = new AutomationCurve(set->curveType);
        copy->CopyFrom(source.get());
        AddCurve(copy.get());
    }

    DeselectAll();
    targetUid = set->targetUid;
    SetStoredSelectedIndex(set->GetStoredSelectedIndex());
    curveType = set->curveType;
}
