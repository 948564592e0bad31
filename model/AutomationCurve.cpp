#include "model/AutomationCurve.h"

#include "core/NumericCompare.h"
#include "core/SessionLogger.h"
#include "core/XmlHelpers.h"
#include "server/RequestVocabulary.h"

namespace AutomationCurveDetail
{
// The framework's base-64 alphabet of memory blocks (value = index), least significant bits first.
constexpr const char* packedAlphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

int PackedCharValue(juce::juce_wchar c)
{
    for (int i = 0; i < 64; ++i)
        if ((juce::juce_wchar) packedAlphabet[i] == c)
            return i;
    return -1;
}

// A little-endian IEEE double at data.
double ReadLittleEndianDouble(const juce::uint8* data)
{
    juce::uint64 bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | (juce::uint64) data[i];
    double result;
    std::memcpy(&result, &bits, sizeof(result));
    return result;
}

bool IsKnownCurveType(int dataType)
{
    return dataType == DT_PATTERN_AUTOMATION_CURVE || dataType == DT_RACK_AUTOMATION_CURVE
        || dataType == DT_DRUM_SOUND_AUTOMATION_CURVE || dataType == DT_MPE_NOTE_AUTOMATION_CURVE;
}
} // namespace AutomationCurveDetail

//==============================================================================
AutomationCurve::AutomationCurve(int newDataType)
{
    if (AutomationCurveDetail::IsKnownCurveType(newDataType))
        dataType = newDataType;
}

AutomationCurve::~AutomationCurve() = default;

bool AutomationCurve::IsMpeCurve() const
{
    return dataType == DT_MPE_NOTE_AUTOMATION_CURVE;
}

bool AutomationCurve::IsStepFunction(int function)
{
    return function == DF_SOLO || function == DF_MUTE || function == DF_BYPASS || function == DF_NEXT_ITEM
        || function == DF_PREVIOUS_ITEM || function == DF_SUSTAIN_PEDAL;
}

int AutomationCurve::RemapEngineParameterIndex(int index)
{
    switch (index)
    {
        case 108: return 0;
        case 117: return 1;
        case 118: return 2;
        case 119: return 3;
        case 121: return 4;
        case 123: return 5;
        default:  return index;
    }
}

juce::String AutomationCurve::ControllerFunctionName(int function)
{
    switch (function)
    {
        case DF_PITCH_WHEEL:       return "Pitch Wheel";
        case DF_MOD_WHEEL:         return "Mod Wheel";
        case DF_EXPRESSION_PEDAL:  return "Expression Pedal";
        case DF_SUSTAIN_PEDAL:     return "Sustain Pedal";
        case DF_AFTERTOUCH:        return "Aftertouch";
        default:                   return {};
    }
}

//==============================================================================
int AutomationCurve::FindIndexAt(double x) const
{
    const int count = points.size();
    if (count == 0 || DefinitelyLess(x, points.getObjectPointerUnchecked(0)->GetPosition(), g_compare_tolerance))
        return -1;
    if (LessOrNearlyEqual(points.getObjectPointerUnchecked(count - 1)->GetPosition(), x, g_compare_tolerance))
        return count - 1;
    if (count < 2)
        return -1;

    // points[low] <=~ x and x <! points[high]
    int low = 0;
    int high = count - 1;
    while (high - low > 1)
    {
        const int middle = (low + high) / 2;
        if (LessOrNearlyEqual(points.getObjectPointerUnchecked(middle)->GetPosition(), x, g_compare_tolerance))
            low = middle;
        else
            high = middle;
    }
    return low;
}

double AutomationCurve::GetValueAt(double x, int* cursor) const
{
    const int count = points.size();
    int i = -1;

    if (cursor != nullptr && *cursor >= 0 && *cursor < count)
    {
        const int c = *cursor;
        const AutomationPoint* p0 = points.getObjectPointerUnchecked(c);
        const AutomationPoint* p1 = c + 1 < count ? points.getObjectPointerUnchecked(c + 1) : nullptr;
        const AutomationPoint* p2 = c + 2 < count ? points.getObjectPointerUnchecked(c + 2) : nullptr;

        // The same tolerant bounds as FindIndexAt, so that playback and a lookup agree at a point's
        // position (an exact bound kept the previous value at a step point reached exactly).
        if (p1 != nullptr && p2 != nullptr && LessOrNearlyEqual(p1->GetPosition(), x, g_compare_tolerance)
            && DefinitelyLess(x, p2->GetPosition(), g_compare_tolerance))
            i = c + 1;
        else if (p1 != nullptr && LessOrNearlyEqual(p0->GetPosition(), x, g_compare_tolerance)
                 && DefinitelyLess(x, p1->GetPosition(), g_compare_tolerance))
            i = c;
    }

    if (i < 0)
    {
        i = juce::jmax(0, FindIndexAt(x));
        if (i < count && points.getObjectPointerUnchecked(i)->IsControlPoint())
            --i;
        if (i < 0)
        {
            if (cursor != nullptr)
                *cursor = -1;
            return 0.0;
        }
    }

    if (cursor != nullptr)
        *cursor = i;

    const AutomationPoint* q = i < count ? points.getObjectPointerUnchecked(i) : nullptr;
    const AutomationPoint* r = i + 1 < count ? points.getObjectPointerUnchecked(i + 1) : nullptr;

    if (q == nullptr)
        return 0.0;
    if (r == nullptr || r->IsStepPoint())
        return q->GetValue();
    if (q->IsControlPoint())
        return q->GetSplineValue(x);
    if (r->IsControlPoint())
        return r->GetSplineValue(x);
    if (r->IsLinePoint())
    {
        const double span = r->GetPosition() - q->GetPosition();
        if (span == 0.0)
            return q->GetValue();
        return q->GetValue() + (r->GetValue() - q->GetValue()) * juce::jmax(x - q->GetPosition(), 0.0) / span;
    }
    return q->GetValue();
}

//==============================================================================
AutomationPoint* AutomationCurve::GetPoint(int index) const
{
    if (index < 0)
        index = selectedPoint;
    return points[index].get();
}

AutomationPoint* AutomationCurve::GetPointAt(double x) const
{
    const int index = FindIndexAt(x);
    return index < 0 ? nullptr : points[index].get();
}

int AutomationCurve::InsertPoint(AutomationPoint* point)
{
    if (point == nullptr)
        return -1;

    point->SetRange(lowRange, highRange);

    int index = 0;
    for (; index < points.size(); ++index)
    {
        const int order = AutomationPoint::ComparePositions(*points.getObjectPointerUnchecked(index), *point);
        if (order == 0)
        {
            points.set(index, point);
            return index;
        }
        if (order > 0)
            break;
    }
    points.insert(index, point);
    return index;
}

void AutomationCurve::BuildSplineAt(int index)
{
    AutomationPoint* point = points[index].get();
    AutomationPoint* previous = points[index - 1].get();
    AutomationPoint* next = points[index + 1].get();

    if (point == nullptr || ! point->IsControlPoint() || previous == nullptr || next == nullptr
        || previous->IsControlPoint() || next->IsControlPoint())
        return;

    point->BuildSpline(previous->GetPosition(), previous->GetValue(), point->GetPosition(), point->GetValue(),
                       next->GetPosition(), next->GetValue());
}

void AutomationCurve::BuildAllSplines()
{
    for (int i = 0; i < points.size(); ++i)
    {
        if (! points.getObjectPointerUnchecked(i)->IsControlPoint())
            continue;
        if (i + 1 < points.size())
            points.getObjectPointerUnchecked(i + 1)->SetType(AutomationPoint::lineType);
        BuildSplineAt(i);
    }
}

//==============================================================================
void AutomationCurve::SetTarget(GraphTEObject* object, int newTargetType, int newTargetFunction, int newParameter)
{
    if (target != nullptr)
        ClearTarget();

    target = object;
    targetType = newTargetType;
    targetFunction = newTargetFunction;
    parameter = newParameter;
    isStepFunction = IsStepFunction(newTargetFunction);

    const juce::String controllerName = ControllerFunctionName(newTargetFunction);
    if (controllerName.isNotEmpty())
        SetName(controllerName, false);
}

void AutomationCurve::ClearTarget()
{
    target = nullptr;
    targetType = 0;
    targetFunction = 0;
    parameter = -1;
}

bool AutomationCurve::ReleaseTargetIfSame(const GraphTEObject* object)
{
    if (target == nullptr || target != object)
        return false;
    ClearTarget();
    return true;
}

void AutomationCurve::SetMpeTarget(int function)
{
    targetType = DT_NOTE;
    if (function == DF_MPE_PRESSURE || function == DF_MPE_PITCH || function == DF_MPE_TIMBRE)
        targetFunction = function;
}

void AutomationCurve::ResolveTarget(const FindByUid& findByUid, const FindByTypeAndIndex& findByTypeAndIndex)
{
    if (targetObjectUid.isNotEmpty())
    {
        GraphTEObject* object = findByUid != nullptr ? findByUid(targetObjectUid) : nullptr;
        if (object == nullptr && findByTypeAndIndex != nullptr)
            object = findByTypeAndIndex(targetType, parameter);

        if (object != nullptr)
            SetTarget(object, targetType, targetFunction, parameter);
        else
            ClearTarget();
    }
    targetObjectUid.clear();
}

bool AutomationCurve::KeepsTargetIn(const FindByUid& findByUid)
{
    if (target == nullptr)
        return true;
    if (findByUid != nullptr && findByUid(target->GetUidText()) != nullptr)
        return true;
    ClearTarget();
    return false;
}

void AutomationCurve::SetRange(double low, double high)
{
    lowRange = low;
    highRange = juce::jmax(low, high);
}

void AutomationCurve::SetTempo(double bpm)
{
    if (bpm > 0.0)
        tempoFactor = bpm / 360.0;
}

void AutomationCurve::SetUnlinkedDescription(const juce::String& name, int internalPluginType, const juce::File& file)
{
    unlinkedParameterName = name;
    unlinkedInternalPluginType = internalPluginType;
    unlinkedPluginFile = file;
}

//==============================================================================
juce::String AutomationCurve::GetName() const
{
    if (target == nullptr)
        return unlinkedParameterName;

    const juce::String targetName = target->GetName();
    switch (targetFunction)
    {
        case DF_POST_GAIN:
            return targetType == DT_STREAM_PROCESSOR ? targetName + " : " + "Post Gain" : juce::String("Volume");
        case DF_PRE_GAIN:           return targetName + " : " + "Pre Gain";
        case DF_SOLO:               return "Solo";
        case DF_MUTE:               return "Mute";
        case DF_WET_DRY_MIX:        return targetName + " : " + "Wet / Dry Mix";
        case DF_PAN:
        case DF_PAN_LOGARITHMIC:    return "Pan";
        case DF_ARM_RECORD:         return "Arm";
        case DF_FILTER_LOW_CUT:     return "Low Cut";
        case DF_FILTER_HIGH_CUT:    return "High Cut";
        case DF_SEND_AMOUNT:        return "Send Amount";
        // The slot's parameter name and the rack's repeater parameter name arrive with the
        // processor slots and racks.
        case DF_PLUGIN_PARAMETER:
        case DF_REPEATER_PARAMETER: return {};
        default:                    return ControllerFunctionName(targetFunction);
    }
}

juce::String AutomationCurve::GetValueText(double v) const
{
    if (! IsMpeCurve())
        return {};

    switch (targetFunction)
    {
        case DF_MPE_PRESSURE: return "Pressure " + juce::String(juce::roundToInt(v * 127.0));
        case DF_MPE_PITCH:    return "Semitone Offset " + juce::String((v - 0.5) * 96.0, 2);
        case DF_MPE_TIMBRE:   return "Timbre " + juce::String(juce::roundToInt((v - 0.5) * 63.0));
        default:              return {};
    }
}

//==============================================================================
juce::Array<double> AutomationCurve::DecodePackedPoints(const juce::String& text, int maxRecords, int recordDoubles)
{
    juce::Array<double> result;
    if (maxRecords <= 0 || recordDoubles <= 0)
        return result;

    const int dot = text.indexOfChar('.');
    const juce::String prefix = text.substring(0, dot).trim();
    if (dot < 0 || prefix.isEmpty() || ! prefix.containsOnly("0123456789") || prefix.length() > 12)
        return result;

    const juce::int64 recordBytes = (juce::int64) recordDoubles * 8;
    const juce::int64 announcedBytes = prefix.getLargeIntValue();
    if (announcedBytes % recordBytes != 0)
        return result;

    // Only the characters that are present can give bytes: never trust the prefix beyond them.
    const juce::String data = text.substring(dot + 1);
    juce::int64 characters = 0;
    for (auto p = data.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (juce::CharacterFunctions::isWhitespace(c))
            continue;
        if (AutomationCurveDetail::PackedCharValue(c) < 0)
            return result;
        ++characters;
    }

    const juce::int64 availableBytes = characters * 6 / 8;
    const juce::int64 records = juce::jmin((juce::int64) maxRecords, announcedBytes / recordBytes,
                                           availableBytes / recordBytes);
    if (records <= 0)
        return result;

    const size_t neededBytes = (size_t) (records * recordBytes);
    juce::HeapBlock<juce::uint8> bytes(neededBytes, true);
    size_t written = 0;
    juce::uint32 accumulator = 0;
    int bits = 0;
    for (auto p = data.getCharPointer(); ! p.isEmpty() && written < neededBytes; ++p)
    {
        const int v = AutomationCurveDetail::PackedCharValue(*p);
        if (v < 0)
            continue;   // whitespace
        accumulator |= (juce::uint32) v << bits;
        bits += 6;
        while (bits >= 8 && written < neededBytes)
        {
            bytes[written++] = (juce::uint8) (accumulator & 0xff);
            accumulator >>= 8;
            bits -= 8;
        }
    }

    result.ensureStorageAllocated((int) (records * recordDoubles));
    for (size_t offset = 0; offset + 8 <= written; offset += 8)
        result.add(AutomationCurveDetail::ReadLittleEndianDouble(bytes.get() + offset));
    return result;
}

void AutomationCurve::ReadPackedPoints(const juce::XmlElement& block, bool withShapes)
{
    const int count = block.getIntAttribute("count", 0);
    if (count <= 0)
        return;

    const int recordDoubles = withShapes ? 3 : 2;
    const juce::Array<double> values = DecodePackedPoints(block.getAllSubText().trim(), count, recordDoubles);
    const int records = values.size() / recordDoubles;
    if (records < count)
        LogSessionMessage("Automation point block \"" + block.getTagName() + "\" holds " + juce::String(records)
                              + " of " + juce::String(count) + " points",
                          "AutomationCurve::ReadXml()");

    for (int r = 0; r < records; ++r)
    {
        const double position = values[r * recordDoubles];
        const double value = values[r * recordDoubles + 1];

        if (! withShapes)
        {
            InsertPoint(new AutomationPoint(position, value, AutomationPoint::stepType));
            continue;
        }

        if (r == 0)
        {
            InsertPoint(new AutomationPoint(position, value, AutomationPoint::stepType));
            InsertPoint(new AutomationPoint(0.0, value, AutomationPoint::stepType));
            continue;
        }

        const double shape = values[r * recordDoubles + 2];
        const int type = shape <= 0.0 ? AutomationPoint::controlType
                       : (isStepFunction ? AutomationPoint::stepType : AutomationPoint::lineType);
        InsertPoint(new AutomationPoint(position, value, type));
    }
}

bool AutomationCurve::ReadXml(const juce::XmlElement* element)
{
    if (! GraphTEObject::ReadXml(element))
        return false;

    targetObjectUid = element->getStringAttribute("target_object");
    targetType = DataTypeIdFromText(element->getStringAttribute("target"));
    targetFunction = DataFunctionIdFromText(element->getStringAttribute("function"));
    isStepFunction = IsStepFunction(targetFunction);
    parameter = element->getIntAttribute("parameter", parameter);

    lowRange = element->getDoubleAttribute("low_range", 0.0);
    highRange = element->getDoubleAttribute("high_range", 1.0);
    if (highRange < lowRange)
        lowRange = highRange;

    unlinkedParameterName = element->getStringAttribute("unlinked_parameter_name");
    unlinkedInternalPluginType = element->getIntAttribute("unlinked_internal_plugin_type", -1);
    const juce::String pluginPath = element->getStringAttribute("unlinked_plugin_file");
    unlinkedPluginFile = juce::File::isAbsolutePath(pluginPath) ? juce::File(pluginPath) : juce::File();

    for (auto* child : element->getChildIterator())
    {
        if (child->hasTagName("point"))
        {
            AutomationPoint::Ptr point = new AutomationPoint();
            if (point->ReadXml(child))
                InsertPoint(point.get());
        }
        else if (child->hasTagName("automation_points"))
        {
            ReadPackedPoints(*child, false);
        }
        else if (child->hasTagName("automation_curve_points"))
        {
            ReadPackedPoints(*child, true);
        }
    }

    BuildAllSplines();
    return true;
}

std::unique_ptr<juce::XmlElement> AutomationCurve::CreateXml(const juce::String& tag) const
{
    auto element = std::make_unique<juce::XmlElement>(tag);
    GraphTEObject::WriteXml(element.get());

    if (target != nullptr)
        element->setAttribute("target_object", target->GetUidText());

    // Ids without a name are written as their number, so that they read back as themselves.
    element->setAttribute("target", DataTypeText(targetType));
    element->setAttribute("function", DataFunctionText(targetFunction));
    element->setAttribute("parameter", parameter);
    element->setAttribute("low_range", FormatXmlDouble(lowRange));
    element->setAttribute("high_range", FormatXmlDouble(highRange));
    element->setAttribute("unlinked_parameter_name", unlinkedParameterName);
    element->setAttribute("unlinked_internal_plugin_type", unlinkedInternalPluginType);
    element->setAttribute("unlinked_plugin_file", unlinkedPluginFile.getFullPathName());

    if (hasRestoreValue)
        element->setAttribute("restore_value", FormatXmlDouble(restoreValue));

    for (auto* point : points)
        element->addChildElement(point->CreateXml().release());

    return element;
}

void AutomationCurve::CopyFrom(const GraphTEObject* other)
{
    if (other == nullptr || other == this)
        return;

    GraphTEObject::CopyFrom(other);

    const auto* curve = dynamic_cast<const AutomationCurve*>(other);
    if (curve == nullptr)
        return;

    SetTarget(curve->target, curve->targetType, curve->targetFunction, curve->parameter);
    lowRange = curve->lowRange;
    highRange = curve->highRange;

    points.clear();
    selectedPoint = -1;
    for (auto* point : curve->points)
    {
        auto* copy = new AutomationPoint(*point);
        copy->SetRange(lowRange, highRange);
        points.add(copy);
    }
    BuildAllSplines();
}
