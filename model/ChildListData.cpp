#include "model/ChildListData.h"

#include "core/NameTexts.h"

#include <algorithm>

ChildListData::ChildListData() = default;

ChildListData::~ChildListData()
{
    // Children held elsewhere survive; their parent reads as null once this object is gone.
    children.clear();
}

int ChildListData::GetParentSelectedIndex() const
{
    if (auto* list = dynamic_cast<const ChildListData*>(GetParent()))
        return list->GetSelectedIndex();
    return -1;
}

bool ChildListData::ReadXml(const juce::XmlElement* element)
{
    if (element == nullptr)
        return false;

    GraphTEObject::ReadXml(element);
    selectedIndex = element->getIntAttribute("selected_child", -1);
    return true;
}

void ChildListData::WriteXml(juce::XmlElement* element) const
{
    if (element == nullptr)
        return;

    GraphTEObject::WriteXml(element);
    element->setAttribute("selected_child", selectedIndex);
}

void ChildListData::CopyFrom(const GraphTEObject* other)
{
    if (other == nullptr || other == this)
        return;

    GraphTEObject::CopyFrom(other);
    if (auto* list = dynamic_cast<const ChildListData*>(other))
        selectedIndex = list->selectedIndex;
}

//==============================================================================
GraphTEObject* ChildListData::GetChild(int index) const
{
    if (index < 0)
        index = selectedIndex;
    return children.getObjectPointer(index);
}

void ChildListData::AddChild(GraphTEObject* child, int index)
{
    if (child == nullptr)
        return;

    child->SetParent(this);
    if (index < 0)
        AppendChild(child);
    else
        InsertChildAt(child, index);
}

juce::String ChildListData::RenameChild(int index, const juce::String& name, bool byUser)
{
    auto* child = index >= 0 ? children.getObjectPointer(index) : nullptr;
    if (child == nullptr)
        return {};

    child->SetName(name, byUser);
    return child->GetName();
}

juce::String ChildListData::RenameChildByName(const juce::String& oldName, const juce::String& newName, bool byUser)
{
    if (oldName == newName)
        return oldName;
    return RenameChild(FindChildIndexByName(oldName), newName, byUser);
}

void ChildListData::Clear()
{
    while (! children.isEmpty())
        children.removeLast();
    children.clear();
    selectedIndex = -1;
}

void ChildListData::RemoveChild(int index, bool keepPlace)
{
    RemoveChildAt(index, keepPlace);
}

void ChildListData::RemoveChildObject(GraphTEObject* child)
{
    const int index = IndexOfChildObject(child);
    if (index >= 0)
        RemoveChildAt(index, false);
}

int ChildListData::FindChildIndexByUid(const juce::String& uidText) const
{
    for (int i = 0; i < children.size(); ++i)
        if (auto* child = children.getObjectPointerUnchecked(i); child != nullptr && child->GetUidText() == uidText)
            return i;
    return -1;
}

bool ChildListData::HoldsObject(const GraphTEObject*) const
{
    return false;
}

int ChildListData::FindChildIndex(const GraphTEObject* object) const
{
    if (object == nullptr)
        return -1;
    return FindChildIndexByUid(object->GetUidText());
}

int ChildListData::FindChildIndexByName(const juce::String& name) const
{
    for (int i = 0; i < children.size(); ++i)
        if (auto* child = children.getObjectPointerUnchecked(i); child != nullptr && child->GetName() == name)
            return i;
    return -1;
}

bool ChildListData::MoveChild(int from, int to)
{
    const int count = children.size();
    if (to == -1)
        to = count - 1;
    if (from < 0 || to < 0)
        return false;

    if (from != to && from < count)
        children.move(from, to); // past the end: to the last position

    if (to < count)
        SelectChild(to, true);
    else
        selectedIndex = count - 1;
    return true;
}

bool ChildListData::SwapChildren(int a, int b)
{
    if (b == -1)
        b = children.size() - 1;
    if (a < 0 || b < 0)
        return false;

    if (a < children.size() && b < children.size())
        children.swap(a, b);
    return true;
}

bool ChildListData::MoveChildIfAllowed(int from, int to)
{
    return MoveChild(from, to);
}

int ChildListData::GetSelectedIndex() const
{
    return children.isEmpty() ? -1 : selectedIndex;
}

void ChildListData::SelectChild(int index, bool exclusive)
{
    // Any position outside the list (also a negative one other than -1) selects nothing.
    const int i = (index >= 0 && index < children.size()) ? index : -1;

    if (i >= 0)
    {
        if (exclusive)
        {
            for (int p = 0; p < children.size(); ++p)
                if (auto* child = children.getObjectPointerUnchecked(p))
                    child->SetSelectedFlag(p == i);
        }
        else if (auto* child = children.getObjectPointerUnchecked(i))
        {
            child->SetSelectedFlag(true);
        }
    }
    else if (exclusive && selectedIndex >= 0)
    {
        ClearSelectedFlags();
    }

    selectedIndex = i;
}

void ChildListData::DeselectAll()
{
    ClearSelectedFlags();
    SelectChild(-1, true);
}

void ChildListData::SortChildren()
{
    if (children.size() < 2)
        return;

    // Sorting the stored pointers in place leaves every reference where it is. Empty entries
    // go last.
    std::sort(children.begin(), children.end(), [](const GraphTEObject* a, const GraphTEObject* b) {
        if (a == nullptr || b == nullptr)
            return a != nullptr && b == nullptr;
        return a->GetName().compareNatural(b->GetName(), false) < 0;
    });
}

void ChildListData::RemoveChildAt(int index, bool keepPlace)
{
    const int count = children.size();

    // The selected child is the last one: the selection moves to the one before it. Removing
    // any other child leaves the stored index, which then names the next child by position.
    if (index == selectedIndex && index >= count - 1)
        selectedIndex = juce::jmax(selectedIndex - 1, 0);

    if (keepPlace)
    {
        if (index >= 0)
            children.set(index, nullptr); // at or past the end: appends an empty entry
        return;
    }

    if (index < 0 || index >= count)
        return;

    children.remove(index); // releases the child; the storage shrinks when it is under half used

    // A selection that stood on the last child while an earlier one was removed would point past
    // the end: keep it on the (new) last child.
    if (selectedIndex >= children.size() && ! children.isEmpty())
        selectedIndex = children.size() - 1;
}

//==============================================================================
void ChildListData::ClearSelectedFlags()
{
    for (auto* child : children)
        if (child != nullptr)
            child->SetSelectedFlag(false);
}

void ChildListData::AppendChild(GraphTEObject* child)
{
    if (child == nullptr)
        return;

    int position = IndexOfChildObject(child);
    if (position < 0)
    {
        children.add(child);
        position = children.size() - 1;
    }

    child->SetParent(this);
    SelectChild(position, true);
    child->SetSelectedFlag(true);
}

void ChildListData::InsertChildAt(GraphTEObject* child, int index)
{
    // Outside the list the child is appended, and the selection follows it there.
    const int position = (index >= 0 && index < children.size()) ? index : children.size();
    children.insert(position, child);

    if (child != nullptr)
        child->SetParent(this);
    SelectChild(position, true);
}

int ChildListData::IndexOfChildObject(const GraphTEObject* object) const
{
    if (object == nullptr)
        return -1;
    for (int i = 0; i < children.size(); ++i)
        if (children.getObjectPointerUnchecked(i) == object)
            return i;
    return -1;
}

int ChildListData::FindChildIndexByUuid(const juce::Uuid& uid) const
{
    return FindChildIndexByUid(uid.toString());
}

juce::String ChildListData::MakeUniqueChildName(const juce::String& name) const
{
    auto candidate = name.trim();
    if (candidate.isEmpty())
        return candidate;

    for (bool taken = true; taken;)
    {
        taken = false;
        for (auto* child : children)
        {
            if (child != nullptr && child->GetName() == candidate)
            {
                candidate = IncrementNameNumber(candidate);
                taken = true;
                break;
            }
        }
    }
    return candidate;
}
