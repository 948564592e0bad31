#include "model/KeyChangeList.h"

#include "core/NumericCompare.h"
#include "core/XmlHelpers.h"

namespace KeyChangeListDetail
{
// Bit-for-bit the same position (the bisection places an equal beat after the existing one).
bool IsSameBeat(double a, double b)
{
    return !(a < b) && !(b < a);
}
} // namespace KeyChangeListDetail

KeyChangeList::KeyChangeList()
{
    entries.add(new KeyChange());
}

KeyChangeList::~KeyChangeList() = default;

KeyChange* KeyChangeList::Find(double beat, bool exact) const
{
    KeyChange* result = (exact || entries.isEmpty()) ? nullptr : entries.getFirst();
    for (auto* entry : entries)
    {
        const bool near = ApproximatelyEqual(entry->beat, beat, beatTolerance);
        if (exact)
        {
            if (near)
                result = entry;
            else if (beat < entry->beat)
                break;
        }
        else
        {
            if (entry->beat < beat || near)
                result = entry;
            else
                break;
        }
    }
    return result;
}

int KeyChangeList::GetKeyAt(double beat) const
{
    const auto* entry = Find(beat, false);
    return entry != nullptr ? entry->key : 0;
}

int KeyChangeList::GetModeAt(double beat) const
{
    const auto* entry = Find(beat, false);
    return entry != nullptr ? entry->mode : 0;
}

void KeyChangeList::SetKeyAt(double beat, int key)
{
    if (auto* entry = Find(beat, true))
        entry->key = key;
    else
        Insert(key, 0, beat);
}

void KeyChangeList::SetModeAt(double beat, int mode)
{
    if (auto* entry = Find(beat, true))
        entry->mode = mode;
    else
        Insert(0, mode, beat);
}

void KeyChangeList::Insert(int key, int mode, double beat)
{
    RemoveAt(beat);
    auto* entry = new KeyChange();
    entry->key = key;
    entry->mode = mode;
    entry->beat = beat;
    entries.insert(FindInsertIndex(beat), entry);
}

void KeyChangeList::RemoveAt(double beat)
{
    if (auto* entry = Find(beat, true))
        entries.removeObject(entry, true);
}

int KeyChangeList::FindInsertIndex(double beat) const
{
    const int count = entries.size();
    if (count == 0)
        return 0;

    int lo = 0;
    int hi = count;
    while (lo < hi)
    {
        if (KeyChangeListDetail::IsSameBeat(beat, entries.getUnchecked(lo)->beat))
            return lo + 1;
        const int mid = (lo + hi) / 2;
        const bool notBelowMid = !(beat < entries.getUnchecked(mid)->beat);
        if (mid == lo)
            return notBelowMid ? lo + 1 : lo;
        if (notBelowMid)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

void KeyChangeList::Clear()
{
    entries.clear(true);
}

void KeyChangeList::ReadXml(const juce::XmlElement* parent)
{
    if (parent == nullptr)
        return;
    const juce::XmlElement* list = nullptr;
    for (const auto* child : parent->getChildIterator())
    {
        if (child->getTagName() == "key_change_list")
        {
            list = child;
            break;
        }
    }
    if (list == nullptr)
        return;

    Clear();
    for (const auto* child : list->getChildIterator())
    {
        if (child->getTagName() != "key_change")
            continue; // element names are case-sensitive
        auto* entry = new KeyChange();
        entry->key = child->getIntAttribute("key", 0);
        entry->mode = child->getIntAttribute("mode", 0);
        entry->beat = child->getDoubleAttribute("beat", 0.0);
        entries.add(entry);
    }
    if (entries.isEmpty())
        entries.add(new KeyChange());
}

void KeyChangeList::WriteXml(juce::XmlElement* parent) const
{
    if (parent == nullptr || entries.isEmpty())
        return;
    auto* list = parent->createNewChildElement("key_change_list");
    for (const auto* entry : entries)
    {
        auto* child = list->createNewChildElement("key_change");
        child->setAttribute("key", entry->key);
        child->setAttribute("mode", entry->mode);
        child->setAttribute("beat", FormatXmlDouble(entry->beat));
    }
}

std::unique_ptr<KeyChangeList> MakeKeyChangeList()
{
    return std::make_unique<KeyChangeList>();
}
