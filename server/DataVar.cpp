#include "server/DataVar.h"

#include "model/GraphTEObject.h"

#include <cmath>
#include <limits>

namespace DataVarDetail
{
constexpr double boolThreshold = 0.0001;
constexpr double equalTolerance = 0.0001;
constexpr juce::uint32 opaqueWhite = 0xFFFFFFFFu;

// The nearest int, a half going to the even neighbour; out of range clamped, NaN 0. Independent
// of the floating-point rounding mode.
int RoundHalfToEven(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value <= (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();

    const double below = std::floor(value);
    const double fraction = value - below;
    double rounded = below;
    if (fraction > 0.5)
        rounded = below + 1.0;
    else if (fraction == 0.5 && std::fmod(below, 2.0) != 0.0)
        rounded = below + 1.0;
    return (int) rounded;
}

// An attribute read as an int: a decimal number beyond the int range clamps to its nearest end.
int ReadIntAttribute(const juce::XmlElement& element, const char* name)
{
    const auto value = element.getStringAttribute(name).getLargeIntValue();
    return (int) juce::jlimit((juce::int64) std::numeric_limits<int>::min(),
                              (juce::int64) std::numeric_limits<int>::max(), value);
}
} // namespace DataVarDetail

DataVar::DataVar()
{
    payload.doubleValue = 0.0;
}

DataVar::~DataVar() = default;

DataVar::DataVar(const DataVar& other)
    : payload(other.payload), text(other.text), object(other.object), kind(other.kind)
{
}

DataVar::DataVar(DataVar&& other) noexcept
    : payload(other.payload), text(std::move(other.text)), object(std::move(other.object)), kind(other.kind)
{
}

DataVar& DataVar::operator=(const DataVar& other)
{
    if (this != &other)
    {
        payload = other.payload;
        text = other.text;
        object = other.object;
        kind = other.kind;
    }
    return *this;
}

DataVar& DataVar::operator=(DataVar&& other) noexcept
{
    if (this != &other)
    {
        payload = other.payload;
        text = std::move(other.text);
        object = std::move(other.object);
        kind = other.kind;
    }
    return *this;
}

//==============================================================================
DataVar DataVar::FromInt(int value)
{
    DataVar v;
    v.SetInt(value);
    return v;
}

DataVar DataVar::FromColour(juce::uint32 argb)
{
    DataVar v;
    v.SetColour(argb);
    return v;
}

DataVar DataVar::FromFloat(float value)
{
    DataVar v;
    v.SetFloat(value);
    return v;
}

DataVar DataVar::FromDouble(double value)
{
    DataVar v;
    v.SetDouble(value);
    return v;
}

DataVar DataVar::FromBool(bool value)
{
    DataVar v;
    v.SetBool(value);
    return v;
}

DataVar DataVar::FromObjectPointer(void* pointer)
{
    DataVar v;
    v.SetObjectPointer(pointer);
    return v;
}

DataVar DataVar::FromObjectPointer7(void* pointer)
{
    DataVar v;
    v.SetObjectPointer7(pointer);
    return v;
}

DataVar DataVar::FromCString(const char* value)
{
    DataVar v;
    v.SetCString(value);
    return v;
}

DataVar DataVar::FromString(const juce::String& value)
{
    DataVar v;
    v.SetString(value);
    return v;
}

DataVar DataVar::FromBuffer(MidiEventRecord* record)
{
    DataVar v;
    v.SetBuffer(record);
    return v;
}

DataVar DataVar::FromObject(GraphTEObject* modelObject)
{
    DataVar v;
    v.SetObject(modelObject);
    return v;
}

DataVar DataVar::FromDataVar(const DataVar& other)
{
    DataVar v;
    v.Assign(other);
    return v;
}

//==============================================================================
void DataVar::SetInt(int value)
{
    payload.intValue = value;
    kind = kindInt;
}

void DataVar::SetColour(juce::uint32 argb)
{
    payload.colourValue = argb;
    kind = kindColour;
}

void DataVar::SetFloat(float value)
{
    SetDouble((double) value);
}

void DataVar::SetDouble(double value)
{
    payload.doubleValue = value;
    kind = kindDouble;
}

void DataVar::SetBool(bool value)
{
    payload.boolValue = value;
    kind = kindBool;
}

void DataVar::SetObjectPointer(void* pointer)
{
    payload.pointerValue = pointer;
    kind = kindObjectPointer;
}

void DataVar::SetObjectPointer7(void* pointer)
{
    payload.pointerValue = pointer;
    kind = kindObjectPointer7;
}

void DataVar::SetCString(const char* value)
{
    SetString(value != nullptr ? juce::String(juce::CharPointer_UTF8(value)) : juce::String());
}

void DataVar::SetString(const juce::String& value)
{
    text = value;
    kind = kindString;
}

void DataVar::SetBuffer(MidiEventRecord* record)
{
    payload.pointerValue = record;
    kind = kindBuffer;
}

void DataVar::SetObject(GraphTEObject* modelObject)
{
    SetObjectReference(modelObject);
    kind = kindObject;
}

void DataVar::SetObjectReference(GraphTEObject* modelObject)
{
    object = modelObject;
}

void DataVar::Assign(const DataVar& other)
{
    if (this == &other)
        return;

    payload = other.payload;
    text = other.text;
    kind = other.kind;
    if (kind == kindObject)
        SetObjectReference(nullptr);
}

//==============================================================================
int DataVar::GetInt() const
{
    switch (kind)
    {
        case kindInt: return payload.intValue;
        case kindDouble: return DataVarDetail::RoundHalfToEven(payload.doubleValue);
        default: return 0;
    }
}

double DataVar::GetDouble() const
{
    switch (kind)
    {
        case kindDouble: return payload.doubleValue;
        case kindInt: return (double) payload.intValue;
        case kindBool: return payload.boolValue ? 1.0 : 0.0;
        default: return 0.0;
    }
}

bool DataVar::GetBool() const
{
    switch (kind)
    {
        case kindInt: return payload.intValue > 0;
        case kindDouble: return std::abs(payload.doubleValue) >= DataVarDetail::boolThreshold;
        case kindBool: return payload.boolValue;
        default: return false;
    }
}

juce::String DataVar::GetString() const
{
    return kind == kindString ? text : juce::String();
}

juce::uint32 DataVar::GetColour() const
{
    return kind == kindColour ? payload.colourValue : DataVarDetail::opaqueWhite;
}

void* DataVar::GetObjectPointer() const
{
    return kind == kindObjectPointer ? payload.pointerValue : nullptr;
}

void* DataVar::GetObjectPointer7() const
{
    return kind == kindObjectPointer7 ? payload.pointerValue : nullptr;
}

MidiEventRecord* DataVar::GetBuffer() const
{
    return kind == kindBuffer ? static_cast<MidiEventRecord*>(payload.pointerValue) : nullptr;
}

GraphTEObject* DataVar::GetObject() const
{
    return kind == kindObject ? object.get() : nullptr;
}

bool DataVar::Equals(const DataVar& other) const
{
    if (kind == kindEmpty || other.kind == kindEmpty || kind != other.kind)
        return false;

    switch (kind)
    {
        case kindInt: return payload.intValue == other.payload.intValue;
        case kindColour: return payload.colourValue == other.payload.colourValue;
        case kindDouble: return std::abs(payload.doubleValue - other.payload.doubleValue) < DataVarDetail::equalTolerance;
        case kindBool: return payload.boolValue == other.payload.boolValue;
        case kindObjectPointer:
        case kindObjectPointer7:
        case kindBuffer: return payload.pointerValue == other.payload.pointerValue;
        case kindString: return text == other.text;
        case kindObject: return object.get() == other.object.get();
        default: return false;
    }
}

//==============================================================================
std::unique_ptr<juce::XmlElement> DataVar::WriteXml(int index) const
{
    auto element = std::make_unique<juce::XmlElement>("dvar");
    element->setAttribute("index", index);

    switch (kind)
    {
        case kindString: element->setAttribute("string", text); break;
        case kindDouble: element->setAttribute("double", payload.doubleValue); break;
        case kindInt: element->setAttribute("int", payload.intValue); break;
        case kindBool: element->setAttribute("bool", payload.boolValue ? 1 : 0); break;
        default: break;
    }
    return element;
}

bool DataVar::ReadXml(const juce::XmlElement* element)
{
    if (element == nullptr || element->getTagName() != "dvar")
        return false;

    if (element->hasAttribute("string"))
        SetString(element->getStringAttribute("string"));
    else if (element->hasAttribute("double"))
        SetDouble(element->getDoubleAttribute("double", 0.0));
    else if (element->hasAttribute("int"))
        SetInt(DataVarDetail::ReadIntAttribute(*element, "int"));
    else if (element->hasAttribute("bool"))
        SetBool(element->getBoolAttribute("bool", false));
    else
        return false;
    return true;
}
