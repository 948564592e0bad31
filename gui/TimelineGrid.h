#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// The time grid that the song view, the pattern editors and the audio, automation and tempo
// editors share: a visible beat range (the viewport) mapped onto a pixel width, a grid step
// chosen by the user or adapted to the zoom, snapping of pointer positions and dragged values to
// that grid, the weight of each grid line, and dragging the viewport.
//
// Pure numeric functions: the model's values (viewport, grid size, flags, time signature) and
// the interface metric for the minimum grid spacing are passed in by the caller. No state, no
// allocation: any thread. The painting of the lines is DrawTimelineGrid (gui/TimelineGridDrawing.h).

// What one timeline object (the song, a pattern, an automation curve, ...) holds about its
// viewport and grid, read from the model with its data type.
struct TimelineGridSettings
{
    double viewportStart = 0.0;  // DF_VIEWPORT_START, beats
    double viewportEnd = 0.0;    // DF_VIEWPORT_END
    double lowerBound = 0.0;     // DF_VIEWPORT_LOWER_BOUND: the whole scrollable range
    double upperBound = 0.0;     // DF_VIEWPORT_UPPER_BOUND
    double gridSize = 0.0;       // DF_GRID_SIZE, beats; 0 or less for none
    bool useTriplets = false;    // DF_USE_TRIPLETS
    bool adaptiveGrid = false;   // DF_ADAPTIVE_GRID
    bool snapToGrid = false;     // DF_SNAP_TO_GRID
};

// (end - start) / width; 0 when the width is 0 or less.
double GetBeatsPerPixel(double viewportStart, double viewportEnd, int width);

// The grid step in beats for the zoom. Base is the bar's numerator (or 2): an odd base of 3 or
// more groups in threes, everything else in twos. The step is the largest power of the base not
// above base x minimumGridSpacing x beatsPerPixel (one power lower when that logarithm is 0 or an
// exact negative integer); a fractional power of the base is replaced by the power of 2 (3 on a
// triplet grid) found the same way. A requested step (the user's grid size, 0 or less for none)
// larger than that power stays. When the lines would lie less than 15 pixels apart the step is
// coarsened once: a triplet step below 1 times 3, a step of 1 to the base, any other step doubled.
// 0 when beatsPerPixel or minimumGridSpacing is not above 0.
double GetAdaptiveGridStep(double beatsPerPixel, double requestedStep, int base, bool triplets, double minimumGridSpacing);

// The grid step of a view: 0 when beatsPerPixel is not above 0; for the song (data type 2) the
// adaptive step with no requested step and no triplets; for any other data type the adaptive
// step with the object's grid size and triplet flag.
double GetGridStepForView(int dataTypeId, const TimelineGridSettings& view, double beatsPerPixel, int base, double minimumGridSpacing);

// The grid step of the pattern editor: 0 for a width of 0 or less; otherwise the adaptive step
// at the pattern's zoom with its grid size, base 2 and its triplet flag.
double GetPatternGridStep(const TimelineGridSettings& pattern, int width, double minimumGridSpacing);

// A dragged value rounded to the grid, kept at least one step away from an anchor it may not
// cross (the other end of a note, clip or loop). Unchanged when it equals the previous value or
// the grid is 0 or less. A drag across the anchor stops one step before it; otherwise the value
// goes to the nearest grid line (exactly half way rounds down), and when that lies closer than a
// step to the anchor (and the previous value was not on the anchor) one step from the anchor on
// the side of the previous value.
double SnapValueToGrid(double value, double previousValue, double anchor, double gridStep);

// Everything a pointer position needs from the model to become a beat position.
struct PixelSnapContext
{
    int dataTypeId = 0;
    TimelineGridSettings selected;   // the selected object of the data type
    TimelineGridSettings indexed;    // the object at the caller's index: feeds the adaptive step
    int songNumerator = 4;           // the selected song's time signature numerator: the grid base
    bool onlyShiftDown = false;      // Shift alone held: inverts the snap flag
    double minimumGridSpacing = 0.0; // the interface metric, pixels
};

// Converts a pointer position in pixels into a beat position. The viewport pair selects the
// range: 0 the visible viewport, 1 the whole scrollable range (overview bars), both of the
// selected object. The grid is the adaptive step when the selected object's adaptive flag is set
// or its grid size is 0 or less, else that grid size; it is written to gridStepOut when one is
// given. The position is pixel x beats per pixel, plus the range's start unless relative (a
// distance, not a place). Snapping happens when allowed, the selected object's snap flag (inverted
// by Shift alone) is set and the grid is above 0: to the nearest line with roundToNearest
// (exactly half way rounds down), else down to the line at or before the position - a position
// within 1e-4 beats below a line counts as on it.
double PixelToSnappedPosition(const PixelSnapContext& context, double pixelX, int width, bool relative, double* gridStepOut,
                              bool allowSnap, bool roundToNearest, int viewportPair);

// The viewport start after a horizontal drag of dragDistanceX pixels that began at startValue:
// startValue - dragDistanceX x (end - start) / width, held within the lower and upper bound. A
// width of 0 or less does not move it.
double GetViewportStartAfterDrag(double startValue, double dragDistanceX, int width, const TimelineGridSettings& view);

// Where a vertical drag of the note view leads, before it is moved to the nearest shown row.
struct NoteViewDragTarget
{
    int note = 0;
    bool searchUpward = false;  // the direction in which to look for a shown row
};

// The note range (high - low) moves by roundToInt(dragDistanceY x range / height) notes, the
// other way for a drum pattern; the result is at least the range (range + 36 for a drum
// pattern). The search goes upward when the result is below the start note (above it for a drum
// pattern). A height of 0 or less does not move it.
NoteViewDragTarget GetNoteViewDragTarget(int startNote, double dragDistanceY, int height, int lowNote, int highNote, bool drumPattern);

//==============================================================================
// Grid lines.

// The weight of one grid line.
struct GridLineStyle
{
    float alpha = 0.0f;
    int thickness = 1;  // pixels
};

// The index of the first grid line right of a left edge at leftBeat: lines lie at index x step.
// A line exactly on a left edge at or after 0 is not drawn (it is the next one), one before 0 is.
juce::int64 GetFirstGridLineIndex(double leftBeat, double step);

// The weight of the line at the beat: bars, quarter bars and beat units are stressed according
// to how fine the step is; dimmed to a quarter when not strong (inactive editors). An invalid
// time signature is taken as 4/4.
GridLineStyle GetGridLineStyle(double beat, double step, int numerator, int denominator, bool strong);
