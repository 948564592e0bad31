#include "model/NoteArray.h"

#include "core/NumericCompare.h"

#include <functional>

namespace NoteArrayDetail
{
    constexpr double tolerance = NoteData::positionTolerance;
    constexpr double gap = NoteData::noteGap;

    bool Leq(double a, double b)  { return LessOrNearlyEqual(a, b, tolerance); }
    bool Less(double a, double b) { return DefinitelyLess(a, b, tolerance); }

    struct Comparator
    {
        static int compareElements(NoteData* a, NoteData* b) { return NoteArray::CompareNotes(a, b); }
    };
}

NoteArray::NoteArray() = default;
NoteArray::~NoteArray() = default;

int NoteArray::CompareNotes(const NoteData* a, const NoteData* b)
{
    if (a == b)
        return 0;
    if (a == nullptr || b == nullptr)
        return a == nullptr ? -1 : 1;
    const double difference = a->GetStart() - b->GetStart();
    if (difference < 0.0)
        return -1;
    if (difference > 0.0)
        return 1;
    return std::less<const NoteData*>()(a, b) ? -1 : 1;
}

NoteData* NoteArray::GetNote(int index) const
{
    return notes.getObjectPointer(index);
}

NoteData* NoteArray::GetLast() const
{
    return notes.isEmpty() ? nullptr : notes.getObjectPointerUnchecked(notes.size() - 1);
}

void NoteArray::Add(NoteData* note)
{
    if (note != nullptr)
        notes.add(note);
}

int NoteArray::AddSorted(NoteData* note)
{
    if (note == nullptr)
        return -1;
    // Upper bound: after every note that sorts before or equal to it.
    int lo = 0, hi = notes.size();
    while (lo < hi)
    {
        const int mid = lo + (hi - lo) / 2;
        if (CompareNotes(notes.getObjectPointerUnchecked(mid), note) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    notes.insert(lo, note);
    return lo;
}

int NoteArray::IndexOf(const NoteData* note) const
{
    if (note == nullptr)
        return -1;
    int lo = 0, hi = notes.size() - 1;
    while (lo <= hi)
    {
        const int mid = lo + (hi - lo) / 2;
        const int c = CompareNotes(notes.getObjectPointerUnchecked(mid), note);
        if (c == 0)
            return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // A note whose start was changed in place without a re-sort is still found.
    return notes.indexOf(note);
}

void NoteArray::Remove(const NoteData* note)
{
    const int index = IndexOf(note);
    if (index >= 0)
        notes.remove(index);
}

void NoteArray::RemoveAt(int index)
{
    if (juce::isPositiveAndBelow(index, notes.size()))
        notes.remove(index);
}

void NoteArray::Sort()
{
    NoteArrayDetail::Comparator comparator;
    notes.sort(comparator, false);
}

void NoteArray::AddCopiesOf(const NoteArray& other)
{
    for (auto* note : other.notes)
        notes.add(new NoteData(*note));
}

void NoteArray::AddAllOf(const NoteArray& other)
{
    notes.addArray(other.notes);
}

void NoteArray::Clear()
{
    notes.clear();
}

NoteData* NoteArray::FindByUid(const juce::String& uidText) const
{
    // Every uid's text is its canonical form, so only that form can name a note.
    const auto uid = GraphTEObject::ParseUidText(uidText);
    return uid.toString() == uidText ? FindByUid(uid) : nullptr;
}

NoteData* NoteArray::FindByUid(const juce::Uuid& uid) const
{
    for (auto* note : notes)
        if (note->GetUid() == uid)
            return note;
    return nullptr;
}

void NoteArray::SetSemitoneOfAll(int pitch)
{
    for (auto* note : notes)
        note->SetSemitone(pitch);
}

void NoteArray::ClearSuppressPlayback()
{
    for (auto* note : notes)
        note->SetSuppressPlayback(false);
}

void NoteArray::DeselectAll()
{
    for (int i = notes.size(); --i >= 0;)
        notes.getObjectPointerUnchecked(i)->SetSelectedFlag(false);
}

NoteData* NoteArray::SelectInRange(double from, double to)
{
    using namespace NoteArrayDetail;
    NoteData* first = nullptr;
    for (auto* n : notes)
    {
        const double s = n->GetStart(), e = n->GetEnd();
        if ((Leq(from, s) && s < to) || (from < e && Leq(e, to)) || (Leq(s, from) && Leq(to, e)))
            n->SetSelectedFlag(true);
        if (first == nullptr && n->IsSelected())
            first = n;
    }
    return first;
}

void NoteArray::ShiftAll(double delta, double wrapLength)
{
    bool wrapped = false;
    for (auto* n : notes)
    {
        if (n->Move(delta, false) < 0.0 && wrapLength > 0.0)
        {
            n->Move(wrapLength, false);
            wrapped = true;
        }
    }
    if (wrapped)
        Sort();
}

void NoteArray::QuantizeSelected(double grid, double strength)
{
    for (auto* n : notes)
        if (n->IsSelected())
            n->QuantizeStart(grid, strength);
}

void NoteArray::GetOverlapRange(int index, int& first, int& last) const
{
    first = last = index;
    const auto* ref = GetNote(index);
    if (ref == nullptr)
        return;
    for (int n = index; n >= 0; --n)
    {
        if (ref->GetStart() >= notes.getObjectPointerUnchecked(n)->GetEnd() && n != index)
            break;
        first = n;
    }
    for (int a = index; a < notes.size(); ++a)
    {
        if (notes.getObjectPointerUnchecked(a)->GetStart() >= ref->GetEnd() && a != index)
            break;
        last = a;
    }
}

void NoteArray::ResolveOverlapsWith(int index)
{
    using namespace NoteArrayDetail;
    NoteData::Ptr p = GetNote(index);
    if (p == nullptr)
        return;
    int first = 0, last = 0;
    GetOverlapRange(index, first, last);
    for (int i = first; i <= last; ++i)
    {
        NoteData* q = GetNote(i);
        if (q == nullptr || q == p.get())
            continue;
        if (Leq(p->GetStart(), q->GetStart()) && Leq(q->GetEnd(), p->GetEnd()))
        {
            notes.remove(i);
            --i;
            --last;
        }
        else if (Less(q->GetStart(), p->GetStart()) && Less(p->GetEnd(), q->GetEnd()))
        {
            NoteData::Ptr copy = new NoteData(*q);
            q->SetEnd(p->GetStart() - gap);
            copy->SetStart(p->GetEnd() + gap);
            AddSorted(copy.get());
        }
        else if (Leq(p->GetStart(), q->GetEnd()) && Leq(q->GetEnd(), p->GetEnd()))
        {
            q->SetEnd(p->GetStart() - gap);
        }
        else if (Leq(p->GetStart(), q->GetStart()) && Leq(q->GetStart(), p->GetEnd()))
        {
            q->SetStart(p->GetEnd() + gap);
            p->SetEnd(p->GetEnd() - gap);
        }
    }
}

void NoteArray::ResolveSelectedOverlaps()
{
    for (int i = 0; i < notes.size(); ++i)
        if (notes.getObjectPointerUnchecked(i)->IsSelected())
            ResolveOverlapsWith(i);
}

void NoteArray::TrimAdjacentOverlaps()
{
    using namespace NoteArrayDetail;
    int i = 0;
    while (i < notes.size() - 1)
    {
        auto* n = notes.getObjectPointerUnchecked(i);
        auto* f = notes.getObjectPointerUnchecked(i + 1);
        if (Leq(f->GetStart(), n->GetEnd()))
        {
            if (ApproximatelyEqual(f->GetStart(), n->GetStart(), tolerance))
            {
                notes.remove(i + 1);
                continue;
            }
            n->SetEnd(f->GetStart() - gap);
        }
        ++i;
    }
}

void NoteArray::MakeRoomFor(const NoteData* note)
{
    using namespace NoteArrayDetail;
    const int i0 = IndexOf(note);
    if (i0 < 0)
        return;
    int first = 0, last = 0;
    GetOverlapRange(i0, first, last);
    for (int i = last; i >= first; --i)
    {
        auto* q = GetNote(i);
        if (q == nullptr || q == note)
            continue;
        if (Less(q->GetStart(), note->GetStart()) && Less(note->GetStart(), q->GetEnd()))
            q->SetEnd(note->GetStart());
        else
            notes.remove(i);
    }
}

void NoteArray::JoinSelected()
{
    int a = -1;
    for (int i = 0; i < notes.size() && a < 0; ++i)
        if (notes.getObjectPointerUnchecked(i)->IsSelected())
            a = i;
    if (a < 0)
        return;
    int b = -1;
    for (int i = notes.size(); --i > a && b < 0;)
        if (notes.getObjectPointerUnchecked(i)->IsSelected())
            b = i;
    if (b < 0)
        return;
    notes.getObjectPointerUnchecked(a)->ExtendToCover(notes.getObjectPointerUnchecked(b));
    notes.removeRange(a + 1, b - a);
}

void NoteArray::TruncateAt(double x)
{
    using namespace NoteArrayDetail;
    for (int i = notes.size(); --i >= 0;)
    {
        auto* n = notes.getObjectPointerUnchecked(i);
        if (Leq(x, n->GetStart()))
            notes.remove(i);
        else if (Leq(x, n->GetEnd()))
            n->SetEnd(x - gap);
    }
}

void NoteArray::RemoveSelected()
{
    for (int i = notes.size(); --i >= 0;)
    {
        auto* n = notes.getObjectPointerUnchecked(i);
        if (n->IsSelected() && ! n->IsRecording())
            notes.remove(i);
    }
}

bool NoteArray::IsAtIndex(int index, double x, bool& inside) const
{
    using namespace NoteArrayDetail;
    inside = false;
    if (! juce::isPositiveAndBelow(index, notes.size()))
        return false;
    const auto* n = notes.getObjectPointerUnchecked(index);
    const double ps = n->GetPlayStart();
    if (Leq(ps, x) && Less(x, n->GetEnd()))
    {
        inside = true;
        return true;
    }
    if (index > 0)
    {
        const auto* previous = notes.getObjectPointerUnchecked(index - 1);
        if (Leq(previous->GetEnd(), x) && Leq(x, ps))
            return true;
    }
    return false;
}

int NoteArray::FindAt(double x, bool& inside) const
{
    using namespace NoteArrayDetail;
    inside = false;
    const int count = notes.size();
    if (count == 0)
        return -1;
    if (Leq(notes.getObjectPointerUnchecked(count - 1)->GetEnd(), x))
        return -1;
    const auto* f = notes.getObjectPointerUnchecked(0);
    if (x < f->GetPlayStart() || x == 0.0)
    {
        inside = Leq(f->GetStart(), x) && Less(x, f->GetEnd());
        return 0;
    }
    int lo = 0, hi = count - 1, mid = hi / 2;
    while (lo <= hi)
    {
        if (! juce::isPositiveAndBelow(mid, count))
            break;
        const auto* n = notes.getObjectPointerUnchecked(mid);
        if (IsAtIndex(mid, x, inside))
            return mid;
        if (Leq(x, n->GetPlayStart()))
            hi = mid - 1;
        else if (Leq(n->GetEnd(), x))
            lo = mid + 1;
        else
            break;   // neither side: a note of negative length or an unsorted row; stop here
        mid = lo + (hi - lo) / 2;
    }
    return juce::jlimit(0, count - 1, mid);
}

int NoteArray::FindAtFrom(double x, int cursor, bool& inside) const
{
    inside = false;
    if (cursor >= 0 && IsAtIndex(cursor, x, inside))
        return cursor;
    if (cursor >= 0 && IsAtIndex(cursor + 1, x, inside))
        return cursor + 1;
    return FindAt(x, inside);
}

int NoteArray::CollectInRange(double from, double to, int& cursor, NoteData** out, int capacity) const
{
    using namespace NoteArrayDetail;
    bool inside = false;
    int i = FindAtFrom(from, cursor, inside);
    cursor = i;
    if (i < 0 || out == nullptr)
        return 0;
    int written = 0;
    for (; i < notes.size() && written < capacity; ++i)
    {
        auto* n = notes.getObjectPointerUnchecked(i);
        if (! (Less(n->GetPlayStart(), to) && Leq(from, n->GetPlayEnd())))
            break;
        out[written++] = n;
        cursor = i;
    }
    return written;
}

void NoteArray::WriteXml(juce::XmlElement* parent) const
{
    if (parent == nullptr)
        return;
    for (auto* n : notes)
        parent->addChildElement(n->CreateXml().release());
}
