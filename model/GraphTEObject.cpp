#include "model/GraphTEObject.h"

#include "server/DataVar.h"

namespace GraphTEObjectDetail
{
// The display form of a raw name: its translation, unless it is empty or only white space.
juce::String TranslateName(const juce::String& rawName)
{
    if (rawName.trim().isEmpty())
        return rawName;
    return juce::translate(rawName);
}

int HexDigitValue(juce::juce_wchar c)
{
    if (c >= '0' && c <= '9')
        return (int) (c - '0');
    if (c >= 'a' && c <= 'f')
        return (int) (c - 'a') + 10;
    if (c >= 'A' && c <= 'F')
        return (int) (c - 'A') + 10;
    return -1;
}
} // namespace GraphTEObjectDetail

GraphTEObject::GraphTEObject() = default;

GraphTEObject::~GraphTEObject()
{
    // Children that outlive this object read their parent as null from here on.
    masterReference.clear();
}

void GraphTEObject::SetParent(GraphTEObject* newParent)
{
    parent = newParent;
}

GraphTEObject* GraphTEObject::GetParent() const
{
    return parent.get();
}

int GraphTEObject::GetParentSelectedIndex() const
{
    return -1;
}

bool GraphTEObject::IsAncestorOf(const GraphTEObject* other) const
{
    if (other == nullptr)
        return false;

    // Bounded by the depth a model tree can have, so a malformed parent cycle cannot hang.
    constexpr int maxDepth = 1024;
    int depth = 0;
    for (auto* p = other->GetParent(); p != nullptr && depth < maxDepth; p = p->GetParent(), ++depth)
        if (p->uid == uid)
            return true;
    return false;
}

void GraphTEObject::SetColour(juce::uint32 argb)
{
    colour = argb;
}

juce::uint32 GraphTEObject::GetColour() const
{
    return colour;
}

int GraphTEObject::GetDataType() const
{
    return 0;
}

juce::String GraphTEObject::GetName() const
{
    return displayName;
}

void GraphTEObject::SetName(const juce::String& name, bool byUser)
{
    rawName = name;
    nameSetByUser = name.isNotEmpty() && byUser;
    displayName = GraphTEObjectDetail::TranslateName(rawName);
}

void GraphTEObject::SetValue(int, int, const DataVar&, bool)
{
}

DataVar GraphTEObject::GetValue(int, int)
{
    return {};
}

bool GraphTEObject::ReservedQuery(int) const
{
    return false;
}

void GraphTEObject::CopyFrom(const GraphTEObject* other)
{
    if (other == nullptr || other == this)
        return;

    SetName(other->displayName, other->nameSetByUser);
    description = other->description;
    colour = other->colour;
    selected = other->selected;
}

void GraphTEObject::SetSelectedFlag(bool shouldBeSelected)
{
    if (selected != shouldBeSelected)
        selected = shouldBeSelected;
}

juce::String GraphTEObject::GetUidText() const
{
    return uid.toString();
}

juce::Uuid GraphTEObject::ParseUidText(const juce::String& text)
{
    juce::uint8 bytes[16] = {};
    int digits = 0;
    int pending = -1;

    for (auto p = text.getCharPointer(); ! p.isEmpty() && digits < 32;)
    {
        const int value = GraphTEObjectDetail::HexDigitValue(p.getAndAdvance());
        if (value < 0)
            continue;
        if (pending < 0)
        {
            pending = value;
        }
        else
        {
            bytes[digits / 2] = (juce::uint8) ((pending << 4) | value);
            pending = -1;
        }
        ++digits;
    }

    if (digits == 0 && pending < 0)
        return juce::Uuid();

    return juce::Uuid(bytes);
}

bool GraphTEObject::ReadXml(const juce::XmlElement* element)
{
    if (element == nullptr)
        return false;

    loadedVersion = element->getIntAttribute("version", 0);
    element->getIntAttribute("build_number", buildNumber);
    nameSetByUser = element->getIntAttribute("name_set_by_user", 1) > 0;
    rawName = element->getStringAttribute("name", rawName);
    displayName = GraphTEObjectDetail::TranslateName(rawName);
    description = element->getStringAttribute("description", description);

    if (element->hasAttribute("color"))
        colour = (juce::uint32) element->getStringAttribute("color").getHexValue32();

    if (element->hasAttribute("uid"))
        uid = ParseUidText(element->getStringAttribute("uid"));
    else
        uid = juce::Uuid();

    selected = element->getIntAttribute("selected", selected ? 1 : 0) > 0;
    return true;
}

void GraphTEObject::WriteXml(juce::XmlElement* element) const
{
    if (element == nullptr)
        return;

    element->setAttribute("version", formatVersion);
    element->setAttribute("build_number", buildNumber);
    element->setAttribute("name", GetName());
    element->setAttribute("name_set_by_user", nameSetByUser ? 1 : 0);
    element->setAttribute("description", description);
    element->setAttribute("color", juce::String::toHexString((juce::int64) colour));
    element->setAttribute("uid", GetUidText());
}
