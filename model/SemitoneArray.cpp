#include "model/SemitoneArray.h"

#include "model/ScaleLockData.h"
#include "model/SwingPreset.h"
#include "core/NumericCompare.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace SemitoneArrayDetail
{
    constexpr double tolerance = NoteData::positionTolerance;

    // Gives a note the pitch of the row that holds it, also while it is being recorded (its
    // record cursor is kept): a row and its notes never disagree.
    void GiveNoteRowPitch(NoteData& note, int pitch)
    {
        if (note.GetSemitone() == pitch)
            return;
        const bool wasRecording = note.IsRecording();
        const int cursor = note.GetRecordCursor();
        note.SetRecording(false);
        note.SetSemitone(pitch);
        note.SetRecording(wasRecording);
        note.SetRecordCursor(cursor);
    }
}

SemitoneArray::SemitoneArray()
{
    rows.ensureStorageAllocated(numSemitones);
    for (int i = 0; i < numSemitones; ++i)
        rows.add(new NoteArray());
}

SemitoneArray::~SemitoneArray() = default;

int SemitoneArray::ClampPitch(int pitch)
{
    return juce::jlimit(0, numSemitones - 1, pitch);
}

NoteArray* SemitoneArray::GetRow(int pitch) const
{
    return rows.getObjectPointer(pitch);
}

int SemitoneArray::GetNoteCountAt(int pitch) const
{
    const juce::ScopedLock sl(lock);
    const auto* row = GetRow(pitch);
    return row != nullptr ? row->GetCount() : 0;
}

NoteData* SemitoneArray::GetNoteAt(int pitch, int index) const
{
    const juce::ScopedLock sl(lock);
    const auto* row = GetRow(pitch);
    return row != nullptr ? row->GetNote(index) : nullptr;
}

int SemitoneArray::GetNoteCount() const
{
    int total = 0;
    for (int p = 0; p < numSemitones; ++p)
        total += GetNoteCountAt(p);
    return total;
}

bool SemitoneArray::IsEmpty() const
{
    const juce::ScopedLock sl(lock);
    for (auto* row : rows)
        if (! row->IsEmpty())
            return false;
    return true;
}

void SemitoneArray::GetExtent(double& earliest, double& latest, int& lowest, int& highest) const
{
    const juce::ScopedLock sl(lock);
    earliest = 2147483647.0;
    latest = 0.0;
    lowest = 2147483647;
    highest = -1;
    for (int p = 0; p < numSemitones; ++p)
    {
        const auto* row = rows.getObjectPointerUnchecked(p);
        if (row->IsEmpty())
            continue;
        lowest = juce::jmin(lowest, p);
        highest = juce::jmax(highest, p);
        earliest = juce::jmin(earliest, row->GetNote(0)->GetStart());
        latest = juce::jmax(latest, row->GetLast()->GetEnd());
    }
}

double SemitoneArray::GetMaxEnd() const
{
    const juce::ScopedLock sl(lock);
    double result = 0.0;
    bool any = false;
    for (auto* row : rows)
    {
        if (auto* last = row->GetLast())
        {
            result = any ? juce::jmax(result, last->GetEnd()) : last->GetEnd();
            any = true;
        }
    }
    return result;
}

NoteArray::Ptr SemitoneArray::GetAllNotes() const
{
    const juce::ScopedLock sl(lock);
    NoteArray::Ptr result = new NoteArray();
    for (auto* row : rows)
        result->AddAllOf(*row);
    return result;
}

NoteArray::Ptr SemitoneArray::GetSelectedNotes() const
{
    const juce::ScopedLock sl(lock);
    NoteArray::Ptr result = new NoteArray();
    for (auto* row : rows)
        for (int i = 0; i < row->GetCount(); ++i)
            if (row->GetNote(i)->IsSelected())
                result->Add(row->GetNote(i));
    return result;
}

int SemitoneArray::IndexOf(const NoteData* note) const
{
    if (note == nullptr)
        return -1;
    const juce::ScopedLock sl(lock);
    const auto* row = GetRow(note->GetSemitone());
    return row != nullptr ? row->IndexOf(note) : -1;
}

int SemitoneArray::FindAt(int pitch, double x, int cursor, bool& inside) const
{
    inside = false;
    const juce::ScopedLock sl(lock);
    const auto* row = GetRow(pitch);
    return row != nullptr ? row->FindAtFrom(x, cursor, inside) : -1;
}

NoteData* SemitoneArray::FindByUid(const juce::String& uidText, bool focus)
{
    // Every uid's text is its canonical form, so only that form can name a note.
    const auto uid = GraphTEObject::ParseUidText(uidText);
    if (uid.toString() != uidText)
        return nullptr;

    const juce::ScopedLock sl(lock);
    for (auto* row : rows)
    {
        if (auto* note = row->FindByUid(uid))
        {
            if (focus)
                SetFocusNote(note, true);
            return note;
        }
    }
    return nullptr;
}

void SemitoneArray::AddNote(NoteData* note)
{
    if (note == nullptr)
        return;
    const juce::ScopedLock sl(lock);
    NoteData::Ptr keep(note);
    // The pitch may come from a file: it indexes the rows only once clamped, and the note takes
    // the pitch of the row that holds it.
    const int pitch = ClampPitch(note->GetSemitone());
    SemitoneArrayDetail::GiveNoteRowPitch(*note, pitch);
    auto* row = rows.getObjectPointerUnchecked(pitch);
    const int index = row->AddSorted(note);
    if (auto* following = row->GetNote(index + 1))
        if (DefinitelyLess(following->GetStart(), note->GetEnd(), NoteData::positionTolerance))
            note->SetEnd(following->GetStart() - NoteData::noteGap);
    SetFocusNote(note, true);
    focusNote = nullptr;
}

NoteData* SemitoneArray::AddNewNote(int pitch, double start, double length, int velocity)
{
    NoteData::Ptr note = new NoteData();
    note->SetSemitone(ClampPitch(pitch));
    note->SetVelocity(velocity);
    note->Move(start, true);
    note->SetLength(length);
    AddNote(note.get());
    return note.get();
}

void SemitoneArray::Remove(NoteData* note)
{
    if (note == nullptr)
        return;
    const juce::ScopedLock sl(lock);
    if (auto* row = GetRow(note->GetSemitone()))
        row->Remove(note);
}

void SemitoneArray::RemoveAt(int pitch, int index)
{
    const juce::ScopedLock sl(lock);
    if (auto* row = GetRow(pitch))
        row->RemoveAt(index);
    SetFocusNote(nullptr, false);
}

void SemitoneArray::RemoveSelected()
{
    const juce::ScopedLock sl(lock);
    focusNote = nullptr;
    lastNote = nullptr;
    for (auto* row : rows)
        row->RemoveSelected();
}

void SemitoneArray::ClearSemitone(int pitch)
{
    const juce::ScopedLock sl(lock);
    if (auto* row = GetRow(pitch))
        row->Clear();
    focusNote = nullptr;
    lastNote = nullptr;
}

void SemitoneArray::Clear()
{
    const juce::ScopedLock sl(lock);
    for (auto* row : rows)
        row->Clear();
    rememberedMpeFunction = 0;
    focusNote = nullptr;
}

void SemitoneArray::CopyFrom(const SemitoneArray& other)
{
    if (&other == this)
        return;
    // The other store is copied under its lock alone and the copies put in place under this
    // one's: holding both at once would deadlock against a copy the other way round.
    juce::ReferenceCountedArray<NoteArray> copies;
    copies.ensureStorageAllocated(numSemitones);
    {
        const juce::ScopedLock otherLock(other.lock);
        for (int p = 0; p < numSemitones; ++p)
        {
            NoteArray::Ptr row = new NoteArray();
            row->AddCopiesOf(*other.rows.getObjectPointerUnchecked(p));
            copies.add(row);
        }
    }
    const juce::ScopedLock sl(lock);
    for (int p = 0; p < numSemitones; ++p)
        rows.set(p, copies.getObjectPointerUnchecked(p));
}

void SemitoneArray::WriteXml(juce::XmlElement* parent) const
{
    if (parent == nullptr || GetNoteCount() <= 0)
        return;
    const juce::ScopedLock sl(lock);
    for (auto* row : rows)
        row->WriteXml(parent);
}

void SemitoneArray::SortAll()                       { const juce::ScopedLock sl(lock); for (auto* r : rows) r->Sort(); }
void SemitoneArray::ShiftAll(double d, double w)    { const juce::ScopedLock sl(lock); for (auto* r : rows) r->ShiftAll(d, w); }
void SemitoneArray::QuantizeSelected(double g, double s) { const juce::ScopedLock sl(lock); for (auto* r : rows) r->QuantizeSelected(g, s); }
void SemitoneArray::ResolveSelectedOverlaps()       { const juce::ScopedLock sl(lock); for (auto* r : rows) r->ResolveSelectedOverlaps(); }
void SemitoneArray::TrimAdjacentOverlaps()          { const juce::ScopedLock sl(lock); for (auto* r : rows) r->TrimAdjacentOverlaps(); }
void SemitoneArray::JoinSelected()                  { const juce::ScopedLock sl(lock); for (auto* r : rows) r->JoinSelected(); }
void SemitoneArray::TruncateAt(double x)            { const juce::ScopedLock sl(lock); for (auto* r : rows) r->TruncateAt(x); }
void SemitoneArray::ClearSuppressPlayback()         { const juce::ScopedLock sl(lock); for (auto* r : rows) r->ClearSuppressPlayback(); }

void SemitoneArray::MakeRoomFor(NoteData* note)
{
    if (note == nullptr)
        return;
    const juce::ScopedLock sl(lock);
    if (auto* row = GetRow(note->GetSemitone()))
        row->MakeRoomFor(note);
}

void SemitoneArray::SetFocusNote(NoteData* note, bool select)
{
    if (focusNote != nullptr && focusNote->IsMpeEnabled())
    {
        if (note != nullptr)
            note->SetMpeFunction(focusNote->GetMpeFunction());
        if (focusNote.get() != note)
            focusNote->SetMpeFunction(0);
    }
    else if (note != nullptr && rememberedMpeFunction != 0)
    {
        note->SetMpeFunction(rememberedMpeFunction);
    }
    focusNote = (select && note != nullptr) ? note : nullptr;
    lastNote = focusNote;
    if (note != nullptr)
        note->SetSelectedFlag(select);
}

void SemitoneArray::SetFocusNoteAt(int pitch, int index, bool select)
{
    const juce::ScopedLock sl(lock);
    SetFocusNote(nullptr, false);
    if (auto* note = GetNoteAt(pitch, index))
        SetFocusNote(note, select);
}

NoteData* SemitoneArray::GetFocusNote() const
{
    return focusNote != nullptr ? focusNote.get() : lastNote.get();
}

void SemitoneArray::DeselectAll()
{
    const juce::ScopedLock sl(lock);
    for (auto* row : rows)
        row->DeselectAll();
    if (focusNote != nullptr && focusNote->IsMpeEnabled())
    {
        rememberedMpeFunction = focusNote->GetMpeFunction();
        focusNote->SetMpeFunction(0);
    }
    focusNote = nullptr;
    lastNote = nullptr;
}

void SemitoneArray::RenumberRows(int firstPitch)
{
    for (int p = juce::jmax(0, firstPitch); p < numSemitones; ++p)
    {
        auto* row = rows.getObjectPointerUnchecked(p);
        for (int i = 0; i < row->GetCount(); ++i)
            SemitoneArrayDetail::GiveNoteRowPitch(*row->GetNote(i), p);
    }
}

void SemitoneArray::TransposeNotes(int delta, bool all, int low, int high, const ScaleLockData* scale)
{
    const juce::ScopedLock sl(lock);
    auto newPitch = [&](const NoteData& n)
    { return scale != nullptr ? scale->TransposeInScale(n.GetSemitone(), delta) : n.GetSemitone() + delta; };

    for (auto* row : rows)
        for (int i = row->GetCount(); --i >= 0;)
        {
            const auto* n = row->GetNote(i);
            if ((all || n->IsSelected()) && (newPitch(*n) < low || newPitch(*n) > high))
                return;
        }

    NoteArray moved;
    for (auto* row : rows)
        for (int i = row->GetCount(); --i >= 0;)
        {
            NoteData::Ptr n = row->GetNote(i);
            if (! (all || n->IsSelected()))
                continue;
            const int f = ClampPitch(juce::jlimit(low, juce::jmax(low, high), newPitch(*n)));
            if (f != n->GetSemitone() && ! n->IsRecording())
            {
                n->SetSemitone(f);
                moved.AddSorted(n.get());
                row->RemoveAt(i);
            }
        }
    for (int i = 0; i < moved.GetCount(); ++i)
        rows.getObjectPointerUnchecked(ClampPitch(moved.GetNote(i)->GetSemitone()))->AddSorted(moved.GetNote(i));
}

void SemitoneArray::SwapSemitones(int a, int b)
{
    const juce::ScopedLock sl(lock);
    if (! juce::isPositiveAndBelow(a, numSemitones) || ! juce::isPositiveAndBelow(b, numSemitones) || a == b)
        return;
    rows.swap(a, b);
    for (int p : { a, b })
    {
        auto* row = rows.getObjectPointerUnchecked(p);
        for (int i = 0; i < row->GetCount(); ++i)
            SemitoneArrayDetail::GiveNoteRowPitch(*row->GetNote(i), p);
    }
}

void SemitoneArray::RemoveSemitone(int pitch)
{
    const juce::ScopedLock sl(lock);
    if (! juce::isPositiveAndBelow(pitch, numSemitones))
        return;
    rows.remove(pitch);
    rows.add(new NoteArray());
    RenumberRows(pitch);
}

void SemitoneArray::DuplicateSemitone(int pitch)
{
    const juce::ScopedLock sl(lock);
    if (! juce::isPositiveAndBelow(pitch, numSemitones))
        return;
    NoteArray::Ptr copy = new NoteArray();
    copy->AddCopiesOf(*rows.getObjectPointerUnchecked(pitch));
    rows.insert(pitch + 1, copy.get());
    rows.removeRange(numSemitones, rows.size() - numSemitones);
    RenumberRows(pitch + 1);
}

void SemitoneArray::InsertSemitone(int pitch)
{
    const juce::ScopedLock sl(lock);
    if (! juce::isPositiveAndBelow(pitch, numSemitones))
        return;
    rows.insert(pitch, new NoteArray());
    rows.removeRange(numSemitones, rows.size() - numSemitones);
    RenumberRows(pitch + 1);
}

void SemitoneArray::ClearRange(int pitch, double from, double to)
{
    if (pitch < 0)
    {
        for (int p = 0; p < numSemitones; ++p)
            ClearRange(p, from, to);
        return;
    }
    bool inside = false;
    const int d = FindAt(pitch, from, -1, inside);
    if (d < 0)
        return;
    for (;;)
    {
        const juce::ScopedLock sl(lock);
        const auto* n = GetNoteAt(pitch, d);
        if (n == nullptr)
            return;
        const double middle = n->GetMiddle();
        const bool inRange = LessOrNearlyEqual(from, middle, SemitoneArrayDetail::tolerance) && middle < to;
        if (! inRange && ! (from == 0.0 && n->GetStart() <= 0.0))
            return;
        RemoveAt(pitch, d);
    }
}

void SemitoneArray::FillRepeated(int pitch, double from, double to, int velocity, double length, double step)
{
    if (from >= to || ! (step > 0.0))
        return;
    ClearRange(pitch, from, to);
    double b = from;
    do
    {
        AddNewNote(pitch, b, length, velocity);
        b += step;
    } while (b < to);
}

void SemitoneArray::CopyRange(double from, double to, double destination)
{
    if (to - from <= 0.0)
        return;
    NoteArray copies;
    for (int p = 0; p < numSemitones; ++p)
    {
        ClearRange(p, destination, destination + (to - from));
        bool inside = false;
        const juce::ScopedLock sl(lock);
        auto* row = rows.getObjectPointerUnchecked(p);
        const int first = FindAt(p, from, -1, inside);
        for (int i = first; first >= 0 && i < row->GetCount(); ++i)
        {
            auto* n = row->GetNote(i);
            if (! (n->GetStart() < to))
                break;
            NoteData::Ptr copy = new NoteData(*n);
            copy->Move(n->GetStart() - from + destination, true);
            copies.Add(copy.get());
            if (! (n->GetEnd() <= to))
                break;
        }
    }
    for (int i = 0; i < copies.GetCount(); ++i)
        AddNote(copies.GetNote(i));
}

void SemitoneArray::ApplySwing(const SwingPreset* preset, double offset)
{
    const juce::ScopedLock sl(lock);
    for (auto* row : rows)
        for (int j = 0; j < row->GetCount(); ++j)
        {
            auto* note = row->GetNote(j);
            double swing = 0.0;
            if (preset != nullptr)
                if (const auto* beat = preset->FindBeat(note->GetStart() + offset))
                    swing = beat->offset * preset->GetStrength();
            note->SetSwingOffset(swing);
            note->SetEndOffset(0.0);
            if (j > 0)
            {
                const double ps = note->GetPlayStart();
                auto* previous = row->GetNote(j - 1);
                if (ps < previous->GetEnd())
                    previous->SetEndOffset(ps - previous->GetEnd());
            }
        }
}

void SemitoneArray::ApplyVelocityCurve()
{
    const juce::ScopedLock sl(lock);
    for (auto* row : rows)
        for (int i = 0; i < row->GetCount(); ++i)
        {
            auto* n = row->GetNote(i);
            const double position = GainToFaderPosition(n->GetRawVelocity() / 127.0, 80.0 / 127.0, -50.0);
            n->SetVelocity((int) std::lround(127.0 * juce::jlimit(0.0, 2.0, position)));
        }
}

void SemitoneArray::AddToMidiSequence(juce::MidiMessageSequence& sequence, double ticksPerBeat, double tickOffset) const
{
    const juce::ScopedLock sl(lock);
    for (auto* row : rows)
        for (int i = 0; i < row->GetCount(); ++i)
        {
            const auto* n = row->GetNote(i);
            const int pitch = ClampPitch(n->GetSemitone());
            sequence.addEvent(juce::MidiMessage::noteOn(1, pitch, (float) (n->GetVelocity() / 127.0)),
                              tickOffset + std::round(n->GetStart() * ticksPerBeat));
            sequence.addEvent(juce::MidiMessage::noteOff(1, pitch, (juce::uint8) 64),
                              tickOffset + std::round(n->GetEnd() * ticksPerBeat));
        }
}

void SemitoneArray::SelectInRect(double from, double to, double low, double high, const ScaleLockData* scale)
{
    const juce::ScopedLock sl(lock);
    for (int p = juce::jmax(0, (int) low); p <= high && p < numSemitones; ++p)
    {
        if (scale != nullptr && ! scale->IsNoteInScale(p))
            continue;
        auto* q = rows.getObjectPointerUnchecked(p)->SelectInRange(from, to);
        if (q != nullptr && q != focusNote.get()
            && (focusNote == nullptr || LessOrNearlyEqual(q->GetStart(), focusNote->GetStart(), SemitoneArrayDetail::tolerance)))
            focusNote = q;
    }
}

void SemitoneArray::SelectAllInScale(const ScaleLockData* scale)
{
    const juce::ScopedLock sl(lock);
    for (int p = 0; p < numSemitones; ++p)
    {
        const bool select = scale == nullptr || scale->IsNoteInScale(p);
        auto* row = rows.getObjectPointerUnchecked(p);
        for (int i = 0; i < row->GetCount(); ++i)
        {
            auto* n = row->GetNote(i);
            n->SetSelectedFlag(select);
            if (select && focusNote == nullptr)
            {
                focusNote = n;
                lastNote = n;
            }
        }
    }
}

void SemitoneArray::SelectRunFrom(int pitch, double x, double length)
{
    const juce::ScopedLock sl(lock);
    auto* row = GetRow(pitch);
    if (row == nullptr)
        return;
    bool inside = false;
    for (int c = row->FindAt(x, inside); c >= 0; ++c)
    {
        auto* n = row->GetNote(c);
        if (n == nullptr || ! LessOrNearlyEqual(n->GetEnd(), x + length, SemitoneArrayDetail::tolerance))
            break;
        SetFocusNote(n, true);
    }
}
