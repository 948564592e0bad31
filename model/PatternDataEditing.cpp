#include "core/NumericCompare.h"
#include "core/Options.h"
#include "core/SessionLogger.h"
#include "model/AudioEnvelopeData.h"
#include "model/PatternData.h"
#include "model/PatternDataDetail.h"
#include "model/RackData.h"
#include "model/ScaleLockData.h"
#include "model/TrackData.h"
#include "server/GraphRequests.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"

#include <cmath>
#include <limits>

//==============================================================================
// Note editing.

namespace PatternEditingDetail
{
// The drum sounds a drum pattern can address until the drum sampler arrives.
constexpr int drumSoundCountWithoutSampler = 16;
// The gap that keeps the notes of a filled row from touching.
constexpr double rowNoteGap = 0.00001;

// The start on the grid: the remainder below half a grid rounds down, above it up.
double SnapStartToGrid(double x, double grid)
{
    const double r = std::fmod(x, grid);
    if (r != 0.0)
        x += (r > grid / 2.0) ? grid - r : -r;
    return x;
}

// A focus note and a note differ when their uids differ (copies of a note keep its uid).
bool IsOtherThanFocus(const NoteData* note, const NoteData* focus)
{
    return focus == nullptr || note->GetUid() != focus->GetUid();
}
} // namespace PatternEditingDetail

NoteData* PatternData::AddNewNote(int pitch, double start, double end)
{
    if (! IsNotePattern())
        return nullptr;
    NoteData::Ptr note = new NoteData();
    note->SetSemitone(SemitoneArray::ClampPitch(pitch));
    note->SetStart(start);
    note->SetEnd(end);
    AddNote(note.get());
    return note.get();
}

void PatternData::RemoveNote(int pitch, int index)
{
    if (auto* note = semitones->GetNoteAt(pitch, index))
        if (! note->IsRecording())
            semitones->RemoveAt(pitch, index);
    MarkChanged();
}

void PatternData::RemoveSelectedNotes()
{
    semitones->RemoveSelected();
    ReleaseAllNotes(0.0);
    MarkChanged();
}

void PatternData::MoveNotesToPitch(int pitch)
{
    semitones->RemoveSemitone(pitch);
    MarkChanged();
}

void PatternData::MoveNoteToPitch(int pitchA, int pitchB)
{
    semitones->SwapSemitones(pitchA, pitchB);
    MarkChanged();
}

void PatternData::GlueSelectedNotes()
{
    semitones->JoinSelected();
    MarkChanged();
}

void PatternData::QuantizeNotes(double strength, double grid)
{
    semitones->QuantizeSelected(grid, strength);
    // A quantised note may pass its neighbour: the rows stay sorted for the searches.
    semitones->SortAll();
    MarkChanged();
}

void PatternData::TrimAdjacentOverlaps()
{
    semitones->TrimAdjacentOverlaps();
    MarkChanged();
}

void PatternData::NudgeSelectedNotesStart(double delta)
{
    const auto selected = semitones->GetSelectedNotes();
    for (int i = 0; i < selected->GetCount(); ++i)
        selected->GetNote(i)->SetStart(selected->GetNote(i)->GetStart() + delta);
    MarkChanged();
}

void PatternData::NudgeSelectedNotesEnd(double delta)
{
    const auto selected = semitones->GetSelectedNotes();
    for (int i = 0; i < selected->GetCount(); ++i)
        selected->GetNote(i)->SetEnd(selected->GetNote(i)->GetEnd() + delta);
    MarkChanged();
}

void PatternData::SetSelectedNotesLength(double length)
{
    if (length > 0.0)
    {
        const auto selected = semitones->GetSelectedNotes();
        for (int i = 0; i < selected->GetCount(); ++i)
            selected->GetNote(i)->SetEnd(selected->GetNote(i)->GetStart() + length);
        semitones->ResolveSelectedOverlaps();
    }
    MarkChanged();
}

bool PatternData::MoveSelectedNotes(NoteData* focus, double x, bool absolute, bool snap)
{
    using namespace PatternEditingDetail;
    bool flag = ! absolute && x != 0.0;
    const bool snapping = snap && gridSize > 0.0;
    double d = 0.0;

    NoteData::Ptr keepFocus(focus);
    if (focus != nullptr)
    {
        if (absolute)
        {
            if (snapping)
                x = SnapStartToGrid(x, gridSize);
            const double oldStart = focus->GetStart();
            focus->Move(x, true);
            flag = flag || focus->GetStart() != x;
            d = x - oldStart;
        }
        else
        {
            focus->Move(x, false);
        }
    }

    const auto selected = semitones->GetSelectedNotes();
    for (int i = 0; i < selected->GetCount(); ++i)
    {
        auto* note = selected->GetNote(i);
        if (! IsOtherThanFocus(note, focus))
            continue;
        if (absolute)
        {
            note->Move(note->GetStart() + d, true);
            flag = flag || note->GetStart() != x;
        }
        else
        {
            const double target = note->GetStart() + x;
            note->Move(snapping ? SnapStartToGrid(target, gridSize) : target, true);
        }
    }

    MarkChanged();
    return flag;
}

bool PatternData::MoveSelectedNotesAndNotify(NoteData* focus, double x, bool absolute, bool snap)
{
    const bool flag = MoveSelectedNotes(focus, x, absolute, snap);
    NotifyChanged(true);
    return flag;
}

bool PatternData::SetSelectedNotesStart(double x)
{
    NoteData::Ptr focus = semitones->GetFocusNote();
    if (focus == nullptr)
    {
        MarkChanged();
        return false;
    }
    const double amount = x - focus->GetStart();
    focus->SetStart(x);
    bool flag = focus->GetStart() != x;
    const auto selected = semitones->GetSelectedNotes();
    for (int i = 0; i < selected->GetCount(); ++i)
    {
        auto* note = selected->GetNote(i);
        if (! PatternEditingDetail::IsOtherThanFocus(note, focus.get()))
            continue;
        note->SetStart(note->GetStart() + amount);
        flag = flag || amount != 0.0;
    }
    MarkChanged();
    return flag;
}

bool PatternData::SetSelectedNotesEnd(double x)
{
    NoteData::Ptr focus = semitones->GetFocusNote();
    if (focus == nullptr)
    {
        MarkChanged();
        return false;
    }
    const double amount = x - focus->GetEnd();
    focus->SetEnd(x);
    bool flag = focus->GetEnd() != x;
    const auto selected = semitones->GetSelectedNotes();
    for (int i = 0; i < selected->GetCount(); ++i)
    {
        auto* note = selected->GetNote(i);
        if (! PatternEditingDetail::IsOtherThanFocus(note, focus.get()))
            continue;
        note->SetEnd(note->GetEnd() + amount);
        flag = flag || amount != 0.0;
    }
    MarkChanged();
    return flag;
}

void PatternData::GetTransposeRange(bool drum, int firstDrumNote, int drumSoundCount, int& low, int& high)
{
    low = 0;
    high = SemitoneArray::numSemitones - 1;
    if (! drum)
        return;
    // No drum sounds leave an empty range: nothing can move.
    low = juce::jlimit(0, high, firstDrumNote);
    high = juce::jmin(high, firstDrumNote + drumSoundCount - 1);
}

void PatternData::TransposeTo(int a, int b, bool ignoreScale)
{
    if (! IsNotePattern())
        return;
    if (! ignoreScale && scaleLock != nullptr)
    {
        a = scaleLock->GetAbsoluteDegree(a);
        b = scaleLock->GetAbsoluteDegree(b);
    }
    TransposeSelectedNotes(a - b, false, ignoreScale);
}

void PatternData::TransposeSelectedNotes(int steps, bool all, bool ignoreScale)
{
    if (! IsNotePattern())
        return;
    ReleaseAllNotes(0.0);
    int low = 0, high = 0;
    GetTransposeRange(IsDrumPattern(), firstDrumNote, PatternEditingDetail::drumSoundCountWithoutSampler, low, high);
    semitones->TransposeNotes(steps, all, low, high, ignoreScale ? nullptr : scaleLock.get());
    MarkChanged();
    NotifyChanged(true);
}

void PatternData::TransposeSelectedNotesByOctaves(int semitoneCount)
{
    TransposeSelectedNotes(semitoneCount, false, true);
}

void PatternData::SetSelectedNotesProperty(int dataFunction, const DataVar& value)
{
    if (! IsNotePattern())
        return;
    const auto selected = semitones->GetSelectedNotes();
    for (int i = 0; i < selected->GetCount(); ++i)
    {
        auto* note = selected->GetNote(i);
        switch (dataFunction)
        {
            case DF_PAN:
            case DF_PAN_LOGARITHMIC:   note->SetPan(value.GetDouble()); break;
            case DF_VELOCITY:          note->SetVelocity(value.GetInt()); break;
            case DF_FILTER_LOW_CUT:    note->SetFilterLowCut(value.GetDouble()); break;
            case DF_FILTER_HIGH_CUT:   note->SetFilterHighCut(value.GetDouble()); break;
            case DF_REVERSE:           note->SetReverse(value.GetBool()); break;
            case DF_PITCH_OFFSET:      note->SetPitchOffset(value.GetInt()); break;
            case DF_SUB_DIVIDE:        note->SetSubDivision(value.GetInt()); break;
            case DF_PUSH_PULL:         note->SetStart(value.GetDouble()); break;
            case DF_VELOCITY_JITTER:   note->SetVelocityJitter(value.GetDouble()); break;
            case DF_PAN_JITTER:        note->SetPanJitter(value.GetDouble()); break;
            case DF_PROBABILITY:       note->SetProbability(value.GetDouble()); break;
            default:                   break;
        }
        PostGuiNotice(DT_NOTE, dataFunction);
    }
    if (dataFunction == DF_PUSH_PULL)
    {
        // The overlap rules work on sorted rows.
        semitones->SortAll();
        semitones->ResolveSelectedOverlaps();
        MarkChanged();
    }
}

void PatternData::SetNoteVelocity(NoteData* note, int v, bool absolute)
{
    if (note != nullptr)
    {
        note->SetVelocity(absolute ? v : note->GetVelocity() + v);
    }
    else if (NoteData::Ptr focus = semitones->GetFocusNote())
    {
        const int c = focus->GetVelocity();
        focus->SetVelocity(absolute ? v : c + v);
        const int shift = absolute ? v - c : v;
        const auto selected = semitones->GetSelectedNotes();
        for (int i = 0; i < selected->GetCount(); ++i)
        {
            auto* other = selected->GetNote(i);
            if (PatternEditingDetail::IsOtherThanFocus(other, focus.get()))
                other->SetVelocity(other->GetVelocity() + shift);
        }
    }
    PostGuiNotice(DT_NOTE, DF_VELOCITY);
}

void PatternData::NotifyChanged(bool resort)
{
    if (resort)
    {
        semitones->SortAll();
        semitones->ResolveSelectedOverlaps();
    }
    if (swingEnabled)
        semitones->ApplySwing(swingPreset, startBeat - loopPlayStart);

    auto& env = *timelineEnvelope;
    const double a = env.GetAttackPoint().position;
    const double s = env.GetSustainPoint().position;
    if (s > a)
    {
        if (a != 0.0)
            env.SetAttackPoint(juce::jmax(0.0, a), 1.0);
        if (s != 0.0)
            env.SetSustainPoint(juce::jmax(0.0, s), 1.0);
    }
}

PatternData::Ptr PatternData::SplitAt(double x)
{
    if (! (startBeat < x && x < endBeat))
        return nullptr;
    Ptr right = new PatternData(patternType);
    right->CopyPatternFrom(this, true);
    SetEndBeat(x, false);
    right->SetStartBeat(x, false);
    NotifyChanged(true);
    right->NotifyChanged(true);
    return right;
}

PatternData::Ptr PatternData::SplitTrackPatternAt(PatternData* pattern, double x)
{
    if (pattern == nullptr || pattern->IsRecording())
        return nullptr;
    auto* track = pattern->GetOwnerTrack();
    if (track == nullptr)
        return nullptr;
    auto right = pattern->SplitAt(x);
    if (right != nullptr)
        track->AddPattern(right.get());
    return right;
}

void PatternData::AppendPattern(const PatternData* other)
{
    if (other == nullptr || other == this || ! LessOrNearlyEqual(startBeat, other->startBeat, positionTolerance))
        return;

    // 1 - 2.
    semitones->TruncateAt(GetLengthBeats() + loopPlayStart);
    if (startBeat > other->startBeat)
        semitones->ShiftAll(other->startBeat - startBeat, 0.0);

    // 3. The other's content lands where it sounds on the timeline (this pattern's content
    // starts at loop_play_start).
    const double otherPlayStart = other->loopPlayStart;
    const double offset = other->startBeat - startBeat + loopPlayStart - otherPlayStart;
    const auto notes = other->semitones->GetAllNotes();
    for (int i = 0; i < notes->GetCount(); ++i)
    {
        const auto* note = notes->GetNote(i);
        if (! (note->GetEnd() > otherPlayStart))
            continue;
        NoteData::Ptr copy = new NoteData(*note);
        if (copy->GetStart() < otherPlayStart)
            copy->SetStart(otherPlayStart);
        copy->Move(copy->GetStart() + offset, true);
        semitones->AddNote(copy.get());
    }

    // 4.
    const double newStart = juce::jmin(startBeat, other->startBeat);
    const double newEnd = juce::jmax(endBeat, other->endBeat);
    startBeat = newStart;
    endBeat = newEnd;
    const double length = newEnd - newStart;
    loopEndBeat = length;
    const double bound = juce::jmax(length, GetUpperBound());
    SetViewportUpperBound(bound);
    ViewportData::SetStart(0.0);
    ViewportData::SetEnd(length);
    MarkChanged();
    NotifyChanged(true);
}

PatternData::Ptr PatternData::CreateUnrolledCopy() const
{
    Ptr copy = new PatternData(patternType);
    copy->CopyPatternFrom(this, true);
    if (! loop)
        return copy;

    copy->SetLoopFlag(false);
    const double loopLength = GetLoopLengthBeats();
    if (loopLength > 0.0)
    {
        const double passes = GetLengthBeats() / loopLength;
        const auto notes = semitones->GetAllNotes();
        for (int f = 1; f < passes; ++f)
            for (int i = 0; i < notes->GetCount(); ++i)
            {
                const auto* note = notes->GetNote(i);
                const double start = f * loopLength + note->GetStart();
                // A note that would start after the pattern's end is not written out; the
                // notes of the other pitches still are.
                if (start + startBeat >= endBeat)
                    continue;
                NoteData::Ptr pass = new NoteData(*note);
                pass->Move(start, true);
                copy->AddNote(pass.get());
            }
    }
    copy->DeselectAllNotes();
    return copy;
}

void PatternData::ScaleTime(double factor)
{
    if (! (factor > 0.0))
        return;
    loopStartBeat *= factor;
    loopEndBeat *= factor;
    loopPlayStart *= factor;
    const double viewStart = GetStart() * factor;
    const double viewEnd = GetEnd() * factor;
    SetViewportUpperBound(GetUpperBound() * factor);
    ViewportData::SetStart(viewStart);
    ViewportData::SetEnd(viewEnd);
    audioFileLengthBeats *= factor;
    for (int c = 0; c < automationSet->GetNumCurves(); ++c)
        if (auto curve = automationSet->GetCurve(c))
        {
            for (int i = 0; i < curve->GetNumPoints(); ++i)
                curve->GetPoint(i)->SetPosition(curve->GetPoint(i)->GetPosition() * factor);
            curve->BuildAllSplines();
        }
    MarkChanged();
}

AutomationCurve* PatternData::AddAutomationCurve(const AutomationCurve* curve)
{
    if (curve == nullptr)
        return nullptr;

    const int existing = automationSet->FindCurve(curve->GetTarget(), curve->GetTargetType(),
                                                  curve->GetTargetFunction(), curve->GetParameter());
    if (existing >= 0)
        automationSet->RemoveChild(existing, false);

    AutomationCurve::Ptr copy = new AutomationCurve(DT_PATTERN_AUTOMATION_CURVE);
    copy->CopyFrom(curve);

    // The pattern's time starts at start_beat: earlier points go, the value there stays.
    const double cut = juce::jmax(0.0, startBeat);
    if (cut > 0.0 && copy->GetNumPoints() > 0)
    {
        const double valueAtCut = curve->GetValueAt(cut);
        const int before = copy->FindIndexAt(cut);
        const int firstType = copy->GetPoint(juce::jmax(0, before))->GetType();
        juce::ReferenceCountedArray<AutomationPoint> kept;
        for (int i = 0; i < copy->GetNumPoints(); ++i)
        {
            const auto* point = copy->GetPoint(i);
            if (point->GetPosition() - cut > PatternDataDetail::tolerance)
            {
                auto* shifted = kept.add(new AutomationPoint(*point));
                shifted->SetPosition(point->GetPosition() - cut);
            }
        }
        copy->ClearPoints();
        AutomationPoint::Ptr first = new AutomationPoint(0.0, valueAtCut, firstType);
        copy->InsertPoint(first.get());
        for (auto* point : kept)
            copy->InsertPoint(point);
        copy->BuildAllSplines();
    }

    automationSet->AddCurve(copy.get());
    // The set gives its curves its own curve type, which a pattern's set does not know yet.
    copy->SetDataType(DT_PATTERN_AUTOMATION_CURVE);
    MarkChanged();
    return copy.get();
}

void PatternData::PrintAutomation(int index)
{
    auto* track = GetOwnerTrack();
    auto* rack = track != nullptr ? track->GetRack() : nullptr;
    auto* source = rack != nullptr ? rack->GetAutomationSet() : nullptr;
    if (source == nullptr)
        return;

    if (index >= 0)
    {
        if (auto curve = source->GetCurve(index))
            AddAutomationCurve(curve.get());
        return;
    }
    for (int i = source->GetNumCurves(); --i >= 0;)
        if (auto curve = source->GetCurve(i))
            AddAutomationCurve(curve.get());
}

void PatternData::RetargetAutomation(const AutomationCurve::FindByUid& findByUid,
                                     const AutomationCurve::FindByTypeAndIndex& findByTypeAndIndex)
{
    automationSet->ResolveTargets(findByUid, findByTypeAndIndex);
    for (auto* set : drumSoundAutomationSets)
        set->ResolveTargets(findByUid, findByTypeAndIndex);
}

void PatternData::UnlinkAutomation(const AutomationCurve::FindByUid& findByUid)
{
    automationSet->RemoveCurvesWithLostTargets(findByUid);
    for (auto* set : drumSoundAutomationSets)
        set->RemoveCurvesWithLostTargets(findByUid);
}

//==============================================================================
double PatternData::GetDuplicateShift(double a, double b, int numerator, int denominator)
{
    const double span = b - a;
    if (! (span > 0.0))
        return 0.0;
    if (span < 1.0)
        return std::ceil(b) - std::floor(a);

    double c = denominator > 0 ? 4.0 / denominator * numerator : 0.0;
    if (! (c > 0.0))
        return span;
    while (c <= span)
    {
        c *= 2.0;
        if (! std::isfinite(c))
            return span;
    }
    return (std::ceil(b / c) - std::floor(a / c)) * c;
}

void PatternData::DuplicateSelectedNotes()
{
    if (! IsNotePattern())
        return;

    const auto selected = semitones->GetSelectedNotes();
    if (selected == nullptr || selected->IsEmpty())
        return;

    double a = std::numeric_limits<double>::max(), b = 0.0;
    for (int i = 0; i < selected->GetCount(); ++i)
    {
        const auto* n = selected->GetNote(i);
        a = juce::jmin(a, n->GetStart());
        b = juce::jmax(b, n->GetEnd());
    }
    const double shift = GetDuplicateShift(a, b, timeSignatureNumerator, timeSignatureDenominator);
    if (! (b - a > 0.0))
        return;

    DeselectAllNotes();
    for (int i = 0; i < selected->GetCount(); ++i)
    {
        NoteData::Ptr copy = new NoteData(*selected->GetNote(i));
        copy->Move(shift, false);
        AddNote(copy.get());
    }

    NotifyChanged();
    MarkChanged();
    PostGuiNotice(DT_NOTE, DF_ADD);
}

void PatternData::RepeatLoopNotesUntil(double beat)
{
    if (IsNotePattern())
    {
        const double length = loopEndBeat - loopStartBeat;
        if (length > 0.0)
        {
            int runs = 0;
            for (double t = loopEndBeat; t < beat; t += length)
            {
                if (++runs > maxRepeatedNoteRuns)
                {
                    LogSessionMessage("too many loop copies asked for; stopped at " + juce::String(t),
                                      "PatternData::RepeatLoopNotesUntil()");
                    break;
                }
                semitones->CopyRange(loopStartBeat, loopEndBeat, t);
            }
            NotifyChanged();
        }
    }
    MarkChanged();
}

void PatternData::FillPitchRow(int pitch, double from, double step)
{
    // A negative pitch would clear every row.
    if (! juce::isPositiveAndBelow(pitch, 128))
        return;

    const double end = loop ? loopEndBeat : GetEnd();
    if (step > 0.0 && from < end && ((end - from) / step > maxRepeatedNoteRuns || from + step <= from))
    {
        LogSessionMessage("refused to fill a row with more than " + juce::String(maxRepeatedNoteRuns) + " notes",
                          "PatternData::FillPitchRow()");
        return;
    }

    semitones->ClearRange(pitch, from, end);

    const double cell = ShowsStepSequencer() ? 1.0 / juce::jmax(1, timeSignatureDenominator) : gridSize;
    const double length = juce::jmin(cell, step) - PatternEditingDetail::rowNoteGap;
    if (from < end && step > 0.0)
    {
        const int velocity = IsDrumPattern() ? juce::jlimit(1, 127, g_options.default_step_sequencer_note_velocity) : 127;
        semitones->FillRepeated(pitch, from, end, velocity, length, step);
    }

    NotifyChanged();
    MarkChanged();
}

void PatternData::RemoveNotesInRange(int pitch, double from, double to)
{
    semitones->ClearRange(pitch, from, to);
    MarkChanged();
}
