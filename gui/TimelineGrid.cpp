#include "gui/TimelineGrid.h"

#include "core/NumericCompare.h"
#include "server/RequestVocabulary.h"

#include <cmath>

namespace TimelineGridDetail
{
constexpr double minimumLineDistance = 15.0;  // pixels between lines before the step is coarsened
constexpr int drumNoteViewExtra = 36;
constexpr double lineTolerance = 1.0e-4;
constexpr double lineNudge = 1.0e-5;

// The exponent of the largest power not above the value: trunc(k) for k above 0, trunc(k) - 1
// otherwise (so 0 and exact negative integers give one power lower).
double FloorExponent(double k)
{
    return k > 0.0 ? std::trunc(k) : std::trunc(k) - 1.0;
}

double PowerBelow(double base, double value)
{
    return std::pow(base, FloorExponent(LogBase(base, value)));
}

// The beat lies on a multiple of k.
bool IsOnMultiple(double u, double k)
{
    return WrapToRange(u, k) <= lineTolerance;
}
} // namespace TimelineGridDetail

double GetBeatsPerPixel(double viewportStart, double viewportEnd, int width)
{
    if (width <= 0)
        return 0.0;
    return (viewportEnd - viewportStart) / (double) width;
}

double GetAdaptiveGridStep(double beatsPerPixel, double requestedStep, int base, bool triplets, double minimumGridSpacing)
{
    namespace Detail = TimelineGridDetail;

    // A base of 1 would have no powers to choose from.
    const double b = (base >= 3 && base % 2 != 0) ? (double) base : 2.0;
    const double m = b * minimumGridSpacing * beatsPerPixel;
    if (!(m > 0.0) || !std::isfinite(m))
        return 0.0;

    const double p = Detail::PowerBelow(b, m);
    double step = requestedStep;
    if (!DefinitelyLess(p, requestedStep, g_compare_tolerance))
        step = DefinitelyLess(p, 1.0, g_compare_tolerance) ? Detail::PowerBelow(triplets ? 3.0 : 2.0, m) : p;

    if (LessOrNearlyEqual(Detail::minimumLineDistance, step / beatsPerPixel, g_compare_tolerance))
        return step;
    if (triplets && DefinitelyLess(step, 1.0, g_compare_tolerance))
        return 3.0 * step;
    if (ApproximatelyEqual(step, 1.0, g_compare_tolerance))
        return b;
    return 2.0 * step;
}

double GetGridStepForView(int dataTypeId, const TimelineGridSettings& view, double beatsPerPixel, int base, double minimumGridSpacing)
{
    if (!(beatsPerPixel > 0.0))
        return 0.0;
    if (dataTypeId == DT_SONG)
        return GetAdaptiveGridStep(beatsPerPixel, 0.0, base, false, minimumGridSpacing);
    return GetAdaptiveGridStep(beatsPerPixel, view.gridSize, base, view.useTriplets, minimumGridSpacing);
}

double GetPatternGridStep(const TimelineGridSettings& pattern, int width, double minimumGridSpacing)
{
    if (width <= 0)
        return 0.0;
    const double beatsPerPixel = GetBeatsPerPixel(pattern.viewportStart, pattern.viewportEnd, width);
    return GetAdaptiveGridStep(beatsPerPixel, pattern.gridSize, 2, pattern.useTriplets, minimumGridSpacing);
}

double SnapValueToGrid(double value, double previousValue, double anchor, double gridStep)
{
    const double tolerance = g_compare_tolerance;
    if (ApproximatelyEqual(value, previousValue, tolerance) || LessOrNearlyEqual(gridStep, 0.0, tolerance))
        return value;

    if (DefinitelyLess(previousValue, anchor, tolerance) && DefinitelyLess(anchor, value, tolerance))
        return anchor - gridStep;
    if (DefinitelyLess(anchor, previousValue, tolerance) && DefinitelyLess(value, anchor, tolerance))
        return anchor + gridStep;

    double snapped = value;
    const double remainder = WrapToRange(value, gridStep);
    if (!ApproximatelyEqual(remainder, 0.0, tolerance))
        snapped = remainder > gridStep * 0.5 ? value + (gridStep - remainder) : value - remainder;

    if (DefinitelyLess(std::abs(snapped - anchor), gridStep, tolerance) && !ApproximatelyEqual(previousValue, anchor, tolerance))
        return LessOrNearlyEqual(anchor, previousValue, tolerance) ? anchor + gridStep : anchor - gridStep;
    return snapped;
}

double PixelToSnappedPosition(const PixelSnapContext& context, double pixelX, int width, bool relative, double* gridStepOut,
                              bool allowSnap, bool roundToNearest, int viewportPair)
{
    const TimelineGridSettings& selected = context.selected;

    bool snap = false;
    if (allowSnap)
        snap = context.onlyShiftDown ? !selected.snapToGrid : selected.snapToGrid;

    const double first = viewportPair == 1 ? selected.lowerBound : selected.viewportStart;
    const double second = viewportPair == 1 ? selected.upperBound : selected.viewportEnd;
    const double beatsPerPixel = GetBeatsPerPixel(first, second, width);

    double grid = selected.gridSize;
    if (selected.adaptiveGrid || LessOrNearlyEqual(grid, 0.0, g_compare_tolerance))
        grid = GetGridStepForView(context.dataTypeId, context.indexed, beatsPerPixel, context.songNumerator, context.minimumGridSpacing);
    if (gridStepOut != nullptr)
        *gridStepOut = grid;

    double position = pixelX * beatsPerPixel;
    if (!relative)
        position += first;

    // Without a grid there is nothing to snap to (a step of 0 would floor every position to 0).
    if (!snap || !(grid > 0.0))
        return position;

    const double remainder = WrapToRange(position, grid);
    if (remainder > grid * 0.5 && (roundToNearest || ApproximatelyEqual(remainder, grid, g_compare_tolerance)))
        return position + (grid - remainder);
    return position - remainder;
}

double GetViewportStartAfterDrag(double startValue, double dragDistanceX, int width, const TimelineGridSettings& view)
{
    double start = startValue;
    if (width > 0)
        start -= dragDistanceX * (view.viewportEnd - view.viewportStart) / (double) width;
    return juce::jmax(view.lowerBound, juce::jmin(view.upperBound, start));
}

NoteViewDragTarget GetNoteViewDragTarget(int startNote, double dragDistanceY, int height, int lowNote, int highNote, bool drumPattern)
{
    const int range = highNote - lowNote;
    int delta = height > 0 ? juce::roundToInt(dragDistanceY * (double) range / (double) height) : 0;
    if (drumPattern)
        delta = -delta;

    NoteViewDragTarget target;
    target.note = juce::jmax(startNote + delta, drumPattern ? range + TimelineGridDetail::drumNoteViewExtra : range);
    target.searchUpward = drumPattern ? target.note > startNote : target.note < startNote;
    return target;
}

juce::int64 GetFirstGridLineIndex(double leftBeat, double step)
{
    if (!(step > 0.0))
        return 0;
    const auto index = (juce::int64) std::trunc(leftBeat / step);
    return leftBeat >= 0.0 ? index + 1 : index;
}

GridLineStyle GetGridLineStyle(double beat, double step, int numerator, int denominator, bool strong)
{
    namespace Detail = TimelineGridDetail;

    if (numerator <= 0 || denominator <= 0)
        numerator = denominator = 4;

    const double t = (double) numerator / (double) denominator;
    const double unit = 1.0 / (double) denominator;
    const double u = std::abs(beat) + Detail::lineNudge;
    const double tolerance = g_compare_tolerance;

    GridLineStyle style { 0.4f, 1 };
    if (DefinitelyLess(t, step, tolerance))
    {
        if (Detail::IsOnMultiple(u, 64.0 * t))
            style = { 1.0f, 2 };
        else if (Detail::IsOnMultiple(u, 16.0 * t))
            style = { 0.75f, 2 };
        else if (Detail::IsOnMultiple(u, 4.0 * t))
            style = { 0.5f, 1 };
    }
    else
    {
        if (Detail::IsOnMultiple(u, 4.0 * t))
            style = { 0.8f, 2 };
        else if (Detail::IsOnMultiple(u, t))
            style = { ApproximatelyEqual(step, t, tolerance) ? 0.55f : 0.75f, 1 };
        else if (DefinitelyLess(unit, step, tolerance))
            style = { 0.4f, 1 };
        else if (Detail::IsOnMultiple(u, unit))
            style = { 0.3f, 2 };
    }

    if (!strong)
        style.alpha *= 0.25f;
    return style;
}
