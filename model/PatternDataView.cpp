#include "core/MusicalTime.h"
#include "core/SessionLogger.h"
#include "model/AudioEnvelopeData.h"
#include "model/PatternData.h"
#include "model/PatternDataDetail.h"
#include "model/ScaleLockData.h"
#include "model/TrackData.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

#include <cmath>
#include <cstdlib>

//==============================================================================
// Editor view.

PatternData::Extent PatternData::GetPitchAndTimeExtent() const
{
    Extent extent;
    semitones->GetExtent(extent.earliest, extent.latest, extent.lowest, extent.highest);

    const juce::ScopedLock sl(recordedNotesLock);
    for (auto* note : recordedNotes)
    {
        const int pitch = SemitoneArray::ClampPitch(note->GetSemitone());
        extent.lowest = juce::jmin(extent.lowest, pitch);
        extent.highest = juce::jmax(extent.highest, pitch);
    }
    return extent;
}

int PatternData::NearestVisiblePitch(int pitch) const
{
    pitch = juce::jlimit(lowNoteBound, highNoteBound, pitch);
    for (int distance = 0; distance <= 127; ++distance)
    {
        if (pitch - distance >= lowNoteBound && IsPitchAllowed(pitch - distance))
            return pitch - distance;
        if (pitch + distance <= highNoteBound && IsPitchAllowed(pitch + distance))
            return pitch + distance;
    }
    return pitch;
}

int PatternData::StepRows(int pitch, int rows) const
{
    const int direction = rows < 0 ? -1 : 1;
    for (int passed = 0; passed < std::abs(rows);)
    {
        const int next = pitch + direction;
        if (next < lowNoteBound || next > highNoteBound)
            break;
        pitch = next;
        if (IsPitchAllowed(pitch))
            ++passed;
    }
    return pitch;
}

void PatternData::RecomputeKeyHeight()
{
    if (viewHeight > 0 && visiblePitchCount > 0)
        keyHeight = PatternDataDetail::LimitBetween(minimumKeyHeight, maximumKeyHeight, (double) viewHeight / visiblePitchCount);
    else
        keyHeight = 0.0;
}

void PatternData::ZoomToNotes(bool fitTime)
{
    const auto extent = GetPitchAndTimeExtent();
    double s = extent.earliest, e = extent.latest;
    int lo = extent.lowest, hi = extent.highest;
    if (e - s <= 0.0)
        return;

    if (hi - lo <= 11)
    {
        const int widen = (12 - (hi - lo)) / 2;
        lo -= widen;
        hi += widen;
    }
    if (GetUpperBound() <= 0.0)
        SetViewportUpperBound(e);
    if (fitTime)
    {
        SetStart(juce::jmax(GetLowerBound(), s - 0.25));
        if (e + 0.25 > GetUpperBound())
            SetViewportUpperBound(e + 0.25);
        SetEnd(e + 0.25);
    }

    lowNote = NearestVisiblePitch(juce::jmax(lowNoteBound, lo - 2));
    highNote = NearestVisiblePitch(juce::jmin(highNoteBound, hi + 2));
    UpdateVisiblePitchCount();
    RecomputeKeyHeight();
}

void PatternData::ZoomAll()
{
    const auto extent = GetPitchAndTimeExtent();
    int newLow = lowNote, newHigh = highNote;
    if (extent.highest >= extent.lowest)
    {
        const int range = extent.highest - extent.lowest;
        const double half = juce::jmax(range, 12) / 2.0;
        const int centre = extent.lowest + range / 2;
        newLow = juce::jlimit(lowNoteBound, highNoteBound, centre - juce::roundToInt(half) - 2);
        newHigh = juce::jlimit(lowNoteBound, highNoteBound, centre + juce::roundToInt(half) + 3);
    }

    auto showRange = [this](double from, double to)
    {
        SetStart(from);
        SetEnd(to);
    };
    auto nearly = [](double a, double b) { return std::abs(a - b) < PatternDataDetail::tolerance; };

    if (loop && nearly(GetStart(), loopStartBeat) && nearly(GetEnd(), loopEndBeat))
    {
        if (! (nearly(GetStart(), GetLowerBound()) && nearly(GetEnd(), GetUpperBound())))
            showRange(GetLowerBound(), GetUpperBound());
        if (! IsDrumPattern())
        {
            lowNote = newLow;
            highNote = newHigh;
        }
        UpdateVisiblePitchCount();
        return;
    }

    if (loop)
        showRange(loopStartBeat, loopEndBeat);
    else
        showRange(GetLowerBound(), GetUpperBound());
    if (! IsDrumPattern())
    {
        lowNote = newLow;
        highNote = newHigh;
    }
    keyHeight = 0.0;
    UpdateVisiblePitchCount();
}

void PatternData::SetViewWidth(int pixels)
{
    if (pixels != viewWidth)
        viewWidth = juce::jmax(pixels, 100);
}

void PatternData::SetViewHeight(int pixels)
{
    if (pixels == viewHeight || pixels <= 0)
        return;
    const int height = juce::jmax(pixels, 100);

    if (keyHeight == 0.0)
    {
        const int oldHeight = viewHeight == 0 ? height : viewHeight;
        keyHeight = PatternDataDetail::LimitBetween(minimumKeyHeight, maximumKeyHeight,
                                                    (double) oldHeight / juce::jmax(1, visiblePitchCount));
    }
    viewHeight = height;

    if (keyHeight > 0.0 && ! IsDrumPattern())
    {
        double stacked = 0.0;
        for (int n = highNote; n >= 1; --n)
        {
            if (! IsPitchAllowed(n))
                continue;
            stacked += keyHeight;
            if (std::ceil(stacked) > height)
            {
                lowNote = n;
                break;
            }
        }
    }
    UpdateVisiblePitchCount();
}

void PatternData::ZoomInPianoRoll()
{
    const int rows = visiblePitchCount;
    if (rows <= 0 || viewHeight <= 0 || minimumKeyHeight >= maximumKeyHeight)
        return;

    const int k = juce::jlimit(minimumKeyHeight, maximumKeyHeight,
                               juce::roundToInt(juce::roundToInt((double) viewHeight / rows) * 1.5));
    if (k <= 0)
        return;
    const int b = std::abs(viewHeight / k - rows) / 2;
    const int newLow = StepRows(lowNote, b);
    const int newHigh = StepRows(highNote, -b);
    if (newLow <= newHigh)
    {
        lowNote = newLow;
        highNote = newHigh;
    }
    keyHeight = 0.0;
    UpdateVisiblePitchCount();
}

void PatternData::ZoomOutPianoRoll()
{
    const int rows = visiblePitchCount;
    if (rows <= 0 || viewHeight <= 0)
        return;

    const int c = juce::roundToInt((double) viewHeight / rows);
    if (minimumKeyHeight >= c)
        return;
    const int k = juce::jlimit(minimumKeyHeight, maximumKeyHeight, juce::roundToInt(c * 2.0 / 3.0));
    if (k <= 0)
        return;
    const int b = juce::jmax(1, std::abs(viewHeight / k - rows) / 2);
    lowNote = StepRows(lowNote, -b);
    highNote = StepRows(highNote, b);
    keyHeight = 0.0;
    UpdateVisiblePitchCount();
}

void PatternData::ZoomPitchRange(double factor)
{
    int c = juce::roundToInt((highNote - lowNote) * factor * 0.5);
    if (factor > 1.0)
        c = -c;
    const int newLow = juce::jlimit(lowNoteBound, highNoteBound, lowNote + c);
    const int newHigh = juce::jlimit(lowNoteBound, highNoteBound, highNote - c);
    // A range turned inside out would show nothing: the narrowest view is one row.
    lowNote = juce::jmin(newLow, newHigh);
    highNote = juce::jmax(newLow, newHigh);
    UpdateVisiblePitchCount();
    RecomputeKeyHeight();
}

void PatternData::FitViewportToNotes()
{
    if (! IsNotePattern())
        return;
    const auto extent = GetPitchAndTimeExtent();
    if (extent.highest < extent.lowest)
        return;

    if (extent.latest > GetUpperBound())
        SetViewportUpperBound(extent.latest);
    if (extent.earliest < GetStart())
        SetStart(juce::jmax(GetLowerBound(), extent.earliest));
    if (extent.latest > GetEnd())
        SetEnd(extent.latest);

    lowNote = juce::jmin(lowNote, juce::jmax(lowNoteBound, extent.lowest));
    highNote = juce::jmax(highNote, juce::jmin(highNoteBound, extent.highest));
    UpdateVisiblePitchCount();
}

bool PatternData::HasSavedRegion() const
{
    return savedRegionStart >= 0.0 && savedRegionEnd >= 0.0;
}

void PatternData::SaveRegion()
{
    savedRegionStart = selectionStart;
    savedRegionEnd = selectionEnd;
}

int PatternData::CopySavedRegionToSelection()
{
    if (! HasSavedRegion())
        return 0;
    if (std::abs(selectionStart - savedRegionStart) < PatternDataDetail::tolerance)
        return 0;
    if (std::abs((savedRegionEnd - savedRegionStart) - GetSelectionLength()) >= PatternDataDetail::tolerance)
        return 0;
    semitones->CopyRange(savedRegionStart, savedRegionEnd, selectionStart);
    return 1;
}

//==============================================================================
// Pitch range and scale lock.

void PatternData::SetLowNote(int pitch)
{
    if (pitch == lowNote)
        return;
    int c = juce::jlimit(lowNoteBound, highNoteBound, pitch);
    if (IsScaleLockActive() && ! IsPitchAllowed(c))
        c = StepToAllowedPitch(c, c > lowNote);
    lowNote = c;
    pitchScrollOffset = 0.0;
    UpdateVisiblePitchCount();
}

void PatternData::SetHighNote(int pitch)
{
    if (pitch == highNote)
        return;
    int c = juce::jlimit(lowNoteBound, highNoteBound, pitch);
    if (IsScaleLockActive() && ! IsPitchAllowed(c))
        c = StepToAllowedPitch(c, c > lowNote);
    const bool changed = c != highNote;
    highNote = c;
    pitchScrollOffset = 0.0;
    UpdateVisiblePitchCount();
    if (changed)
        PostGuiNotice(DT_PATTERN, DF_VIEWPORT_NOTE_HIGH);
}

void PatternData::MoveNoteRange(int top)
{
    if (top == highNote)
        return;
    const int oldLow = lowNote, oldHigh = highNote;

    if (! IsScaleLockActive())
    {
        const int h = highNote - lowNote;
        highNote = juce::jlimit(h, 127, top);
        lowNote = highNote - h;
    }
    else
    {
        highNote = juce::jmin(StepToAllowedPitch(top, top < highNote), 127);
        lowNote = highNote + OffsetForAllowedSteps(highNote, 1 - visiblePitchCount);
        if (lowNote < 0)
        {
            lowNote = 0;
            highNote = OffsetForAllowedSteps(0, visiblePitchCount - 1);
        }
    }

    if (lowNote != oldLow || highNote != oldHigh)
        PostGuiNotice(DT_PATTERN, DF_VIEWPORT_NOTE_LOW);
}

void PatternData::SetLowNoteBound(int pitch)
{
    if (IsDrumPattern())
        lowNoteBound = juce::jlimit(0, 127, pitch);
}

void PatternData::SetHighNoteBound(int pitch)
{
    if (IsDrumPattern())
        highNoteBound = juce::jlimit(0, 127, pitch);
}

void PatternData::SetDrumPitchRange(bool on)
{
    if (on)
    {
        SetLowNoteBound(firstDrumNote);
        SetHighNoteBound(firstDrumNote + 7);
        lowNote = firstDrumNote;
        highNote = firstDrumNote + 7;
    }
    else
    {
        SetLowNoteBound(0);
        SetHighNoteBound(127);
    }
    UpdateVisiblePitchCount();
}

bool PatternData::IsPitchAllowed(int pitch) const
{
    if (scaleLock == nullptr)
        return true;
    return ! scaleLock->IsActive() || scaleLock->IsNoteInScale(pitch);
}

int PatternData::StepToAllowedPitch(int pitch, bool flag) const
{
    if (! IsScaleLockActive())
        return pitch;
    const int step = ((flag && IsDrumPattern()) || (! flag && ! IsDrumPattern())) ? 1 : -1;
    int q = pitch;
    while (! IsPitchAllowed(q) && q >= 1 && q <= 126)
        q += step;
    return IsPitchAllowed(q) ? q : pitch;
}

int PatternData::CountAllowedSteps(int from, int to) const
{
    if (! IsScaleLockActive())
        return to - from;
    const int direction = to < from ? -1 : 1;
    int count = 0;
    for (int q = from; q != to;)
    {
        q += direction;
        if (IsPitchAllowed(q))
            ++count;
    }
    return direction * count;
}

int PatternData::OffsetForAllowedSteps(int from, int n) const
{
    if (! IsScaleLockActive())
        return n;
    const int direction = n <= 0 ? -1 : 1;
    int offset = 0;
    for (int passed = 0; passed < std::abs(n);)
    {
        if (std::abs(offset + direction) > 127)
            break;
        offset += direction;
        if (IsPitchAllowed(from + offset))
            ++passed;
    }
    return offset;
}

int PatternData::GetScaleStepsPerOctave() const
{
    return IsScaleLockActive() ? scaleLock->GetNoteCount() : 12;
}

int PatternData::UpdateVisiblePitchCount()
{
    if (IsScaleLockActive())
    {
        int count = 0;
        for (int p = lowNote; p <= highNote; ++p)
            if (IsPitchAllowed(p))
                ++count;
        visiblePitchCount = count;
    }
    else
    {
        visiblePitchCount = juce::jmax(highNote - lowNote + 1, 1);
    }
    return highNote;
}

void PatternData::SetScaleLock(const ScaleLockData& settings)
{
    scaleLock->CopyFrom(&settings);
    DeselectAllNotes();

    if (IsScaleLockActive())
    {
        int low = lowNote;
        while (! IsPitchAllowed(low) && low < highNote - 1)
            ++low;
        int high = highNote;
        while (! IsPitchAllowed(high) && high > low + 1)
            --high;
        if (low < high - 1)
        {
            SetLowNote(low);
            SetHighNote(high);
        }
        DeselectAllNotes();
    }
    UpdateVisiblePitchCount();
}

void PatternData::SetScaleLockActive(bool on)
{
    if (scaleLock == nullptr || scaleLock->IsActive() == on)
        return;
    scaleLock->SetActive(on);
    if (on)
        DeselectAllNotes();
    UpdateVisiblePitchCount();
}

void PatternData::ApplyScaleChange(const ScaleLockData& settings)
{
    if (! settings.IsActive() || ! IsScaleLockActive())
        return;
    if (settings.GetRootKey() == scaleLock->GetRootKey() && settings.GetMode() == scaleLock->GetMode())
        return;

    const auto notes = semitones->GetAllNotes();
    for (int i = 0; i < notes->GetCount(); ++i)
    {
        NoteData::Ptr note = notes->GetNote(i);
        const int pitch = note->GetSemitone();
        const int degree = scaleLock->GetAbsoluteDegree(pitch);
        const int newPitch = juce::jlimit(0, 127, settings.TransposeInScale(settings.GetRootKey() % 12, degree));
        if (newPitch == pitch)
            continue;
        semitones->Remove(note.get());
        note->SetSemitone(newPitch);
        semitones->AddNote(note.get());
    }

    SetScaleLock(settings);
    MarkChanged();
    NotifyChanged();
}

//==============================================================================
// Time signature, grid, selection, paste marker.

void PatternData::ChangeTimeSignature(int numerator, int denominator)
{
    if (numerator == timeSignatureNumerator && denominator == timeSignatureDenominator)
        return;
    // A bar of no beats (or a beat of no length) cannot be drawn or divided: refused.
    if (numerator <= 0 || denominator <= 0)
    {
        LogSessionMessage("Time signature " + juce::String(numerator) + "/" + juce::String(denominator) + " refused",
                          "PatternData::ChangeTimeSignature()");
        return;
    }

    const int oldNumerator = timeSignatureNumerator;
    auto convert = [oldNumerator, numerator](double length)
    {
        return (double) std::lround(length / oldNumerator) * numerator;
    };
    const double newLoop = convert(GetLoopLengthBeats());
    const double newSelection = convert(GetSelectionLength());
    const double newView = convert(GetLength());
    const double newBounds = convert(GetUpperBound() - GetLowerBound());

    timeSignatureNumerator = numerator;
    timeSignatureDenominator = denominator;
    if (denominator == 4)
        gridSize = 0.25;
    else if (denominator == 8)
        gridSize = 0.125;
    else if (denominator == 16)
        gridSize = 0.0625;

    if (! IsDrumPattern())
        return;

    if (newBounds > 0.0)
        SetViewportUpperBound(GetLowerBound() + newBounds);
    if (newLoop > 0.0)
        SetLoopEndBeat(loopStartBeat + newLoop, false);
    if (newView > 0.0)
        SetEnd(GetStart() + newView);
    selectionStart = 0.0;
    if (newSelection > 0.0)
    {
        SetViewportUpperBound(selectionStart + newSelection);
        selectionEnd = selectionStart + newSelection;
    }
    else
    {
        SetStart(0.0);
        SetViewportUpperBound(numerator);
        selectionEnd = numerator;
        SetEnd(numerator);
    }
}

double PatternData::GetBeatsPerBar() const
{
    if (timeSignatureDenominator == 0)
        return 0.0;
    return 4.0 / timeSignatureDenominator * timeSignatureNumerator;
}

void PatternData::SetSelectionStartBeat(double beat)
{
    selectionStart = PatternDataDetail::LimitBetween(GetLowerBound(), GetUpperBound(), beat);
}

void PatternData::SetSelectionEndBeat(double beat)
{
    selectionEnd = PatternDataDetail::LimitBetween(GetLowerBound(), GetUpperBound(), beat);
}

void PatternData::SetPasteMarker(double beat)
{
    if (std::abs(beat - pasteMarker) < PatternDataDetail::tolerance)
        return;
    pasteMarker = PatternDataDetail::LimitBetween(GetLowerBound(), GetUpperBound(), beat);
    PostGuiNotice(DT_PATTERN, DF_PASTE_MARKER);
}

bool PatternData::IsStepSequencerMode() const
{
    if (IsDrumPattern())
        return true;
    return IsMidiPattern() && stepSequencerMode;
}

//==============================================================================
// Viewport overrides.

double PatternData::SetViewportStart(double x)
{
    const double width = GetLength();
    if (IsAudioPattern() && HasAudioPlayer())
        x = PatternDataDetail::LimitBetween(0.0, juce::jmax(GetUpperBound() - width, 0.0), x);
    if (GetUpperBound() >= x + width)
        return ViewportData::ScrollTo(x);
    return ViewportData::ScrollTo(juce::jmax(GetLowerBound(), GetUpperBound() - width));
}

void PatternData::SetViewportUpperBound(double x)
{
    const double oldBound = GetUpperBound();
    const double newBound = juce::jmax(x, 0.0);
    ViewportData::SetUpperBound(newBound);

    // The visible range stays inside its bounds, as reading repairs it: otherwise a saved view
    // would read back as another.
    if (GetEnd() > newBound)
        SetEnd(newBound);
    if (GetEnd() <= GetStart())
        SetStart(GetLowerBound());

    if (patternEnvelope == nullptr)
        return;
    const auto sustain = patternEnvelope->GetSustainPoint();
    const auto release = patternEnvelope->GetReleasePoint();
    const double tol = PatternDataDetail::tolerance;
    const bool atEdge = std::abs(sustain.position) < tol || std::abs(sustain.position - oldBound) < tol;
    if (atEdge && std::abs(sustain.position - release.position) < tol)
    {
        patternEnvelope->SetSustainPoint(newBound, 1.0);
        patternEnvelope->SetReleasePoint(newBound, 0.0);
    }
}

void PatternData::UpdateViewportUpperBound()
{
    if (! IsMidiPattern() || HasAudioPlayer())
        return;
    SetLowerBound(0.0);
    SetViewportUpperBound(juce::jmax(loopEndBeat, GetContentLengthBeats() + 4.0));
}
