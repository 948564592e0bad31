#include <gtest/gtest.h>

#include "gui/TimelineGrid.h"

#include <cmath>

namespace TimelineGridTestSupport
{
constexpr int songType = 2;
constexpr int patternType = 4;

// A pattern editor showing beats 8...24 of a 0...64 range on 800 pixels (0.02 beats per pixel),
// snapping to a grid of one beat.
PixelSnapContext MakeSnapContext()
{
    PixelSnapContext context;
    context.dataTypeId = patternType;
    context.selected.viewportStart = 8.0;
    context.selected.viewportEnd = 24.0;
    context.selected.lowerBound = 0.0;
    context.selected.upperBound = 64.0;
    context.selected.gridSize = 1.0;
    context.selected.snapToGrid = true;
    context.indexed = context.selected;
    context.songNumerator = 4;
    context.minimumGridSpacing = 8.0;
    return context;
}
} // namespace TimelineGridTestSupport

TEST(TimelineGrid, AdaptiveGridStep)
{
    struct Case
    {
        double beatsPerPixel, requested;
        int base;
        bool triplets;
        double spacing, step;
    };
    const Case cases[] = {
        { 0.02, 0.0, 2, false, 8.0, 0.5 },         // m 0.32: 0.25 is 12.5 px apart, doubled
        { 0.02, 0.25, 2, false, 8.0, 0.5 },        // a requested step not above the power is replaced
        { 0.02, 1.0, 2, false, 8.0, 1.0 },         // a larger requested step stays
        { 0.02, 0.0, 2, true, 8.0, 1.0 / 3.0 },    // triplets: 1/9 is 5.6 px apart, times 3
        { 0.1, 0.0, 3, false, 8.0, 3.0 },          // 3/4: m 2.4, step 1 is 10 px apart, becomes the bar
        { 0.01, 0.0, 3, false, 8.0, 0.25 },        // 3/4 below a beat: powers of 2
        { 0.5, 0.0, 2, false, 8.0, 8.0 },          // m 8: 8 is 16 px apart
        { 0.3, 0.0, 4, false, 8.0, 8.0 },          // an even base groups in twos: 4 is 13.3 px apart, doubled
        { 0.02, 0.0, 1, false, 8.0, 0.5 },         // a base of 1 has no powers: twos
        { 1.0 / 30.0, 0.0, 2, false, 8.0, 0.5 },   // exactly 15 px apart: kept
        { 1.0 / 32.0, 0.0, 2, false, 16.0, 0.5 },  // m exactly 1: logarithm 0 takes one power lower
        { 0.0, 0.0, 2, false, 8.0, 0.0 },          // no zoom
        { 0.02, 0.0, 2, false, 0.0, 0.0 },         // no spacing metric
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "bpp " << c.beatsPerPixel << " requested " << c.requested << " base " << c.base
                                        << (c.triplets ? " triplets" : "") << " spacing " << c.spacing);
        EXPECT_NEAR(GetAdaptiveGridStep(c.beatsPerPixel, c.requested, c.base, c.triplets, c.spacing), c.step, 1e-12);
    }
}

TEST(TimelineGrid, GridStepOfAView)
{
    using namespace TimelineGridTestSupport;

    EXPECT_DOUBLE_EQ(GetBeatsPerPixel(8.0, 24.0, 800), 0.02);
    EXPECT_DOUBLE_EQ(GetBeatsPerPixel(8.0, 24.0, 0), 0.0);

    TimelineGridSettings view;
    view.gridSize = 2.0;
    view.useTriplets = true;
    EXPECT_NEAR(GetGridStepForView(songType, view, 0.02, 2, 8.0), 0.5, 1e-12);      // the song ignores both
    EXPECT_NEAR(GetGridStepForView(patternType, view, 0.02, 2, 8.0), 2.0, 1e-12);   // a pattern uses them
    view.gridSize = 0.0;
    EXPECT_NEAR(GetGridStepForView(patternType, view, 0.02, 2, 8.0), 1.0 / 3.0, 1e-12);
    EXPECT_DOUBLE_EQ(GetGridStepForView(patternType, view, GetBeatsPerPixel(0.0, 16.0, 0), 2, 8.0), 0.0);

    TimelineGridSettings pattern;
    pattern.viewportStart = 0.0;
    pattern.viewportEnd = 16.0;
    EXPECT_NEAR(GetPatternGridStep(pattern, 800, 8.0), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(GetPatternGridStep(pattern, 0, 8.0), 0.0);
}

TEST(TimelineGrid, SnapDraggedValues)
{
    struct Case
    {
        double value, previous, anchor, grid, snapped;
    };
    const Case cases[] = {
        { 3.9, 3.5, 4.0, 1.0, 3.0 },    // rounds onto the anchor: one step below it
        { 4.2, 3.5, 4.0, 1.0, 3.0 },    // crossing upward stops a step before the anchor
        { 3.2, 5.0, 4.0, 1.0, 5.0 },    // crossing downward
        { 3.5, 3.5, 4.0, 1.0, 3.5 },    // unchanged value
        { 3.7, 3.5, 4.0, 0.0, 3.7 },    // no grid
        { 6.4, 5.5, 4.0, 1.0, 6.0 },
        { 6.6, 5.5, 4.0, 1.0, 7.0 },
        { 6.5, 5.5, 4.0, 1.0, 6.0 },    // exactly half way rounds down
        { 4.6, 6.0, 4.0, 1.0, 5.0 },    // a step from the anchor is allowed
        { 4.4, 6.0, 4.0, 1.0, 5.0 },    // closer than a step: pushed back to the side it came from
        { 4.3, 4.0, 4.0, 1.0, 4.0 },    // a value that started on the anchor may land on it
        { 2.2, 0.0, 2.5, 0.5, 2.0 },    // an anchor off the grid
        { 1.1, 0.0, 8.0, 1.0 / 3.0, 1.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SnapValueToGrid(c.value, c.previous, c.anchor, c.grid), c.snapped, 1e-9)
            << c.value << " from " << c.previous << ", anchor " << c.anchor << ", grid " << c.grid;
}

TEST(TimelineGrid, PixelToSnappedPosition)
{
    using namespace TimelineGridTestSupport;

    struct Case
    {
        const char* what;
        double pixel;
        bool relative, allowSnap, roundToNearest, shift, adaptive, snapFlag;
        int pair;
        double gridSize, position, gridStep;
    };
    const Case cases[] = {
        { "nearest", 130.0, false, true, true, false, false, true, 0, 1.0, 11.0, 1.0 },
        { "floor", 130.0, false, true, false, false, false, true, 0, 1.0, 10.0, 1.0 },
        { "Shift alone inverts snap", 130.0, false, true, true, true, false, true, 0, 1.0, 10.6, 1.0 },
        { "Shift turns snap on", 130.0, false, true, true, true, false, false, 0, 1.0, 11.0, 1.0 },
        { "snap not allowed", 130.0, false, false, true, false, false, true, 0, 1.0, 10.6, 1.0 },
        { "relative", 130.0, true, true, true, false, false, true, 0, 1.0, 3.0, 1.0 },
        { "relative floor", 130.0, true, true, false, false, false, true, 0, 1.0, 2.0, 1.0 },
        { "whole range", 130.0, false, true, true, false, false, true, 1, 1.0, 10.0, 1.0 },
        { "adaptive flag", 130.0, false, true, true, false, true, true, 0, 1.0, 10.5, 0.5 },
        { "no grid size", 130.0, false, true, true, false, false, true, 0, 0.0, 10.5, 0.5 },
        { "half way rounds down", 125.0, false, true, true, false, false, true, 0, 1.0, 10.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto context = MakeSnapContext();
        context.onlyShiftDown = c.shift;
        context.selected.adaptiveGrid = c.adaptive;
        context.selected.snapToGrid = c.snapFlag;
        context.selected.gridSize = c.gridSize;
        context.indexed.gridSize = 0.0;
        double gridStep = -1.0;
        EXPECT_NEAR(PixelToSnappedPosition(context, c.pixel, 800, c.relative, &gridStep, c.allowSnap, c.roundToNearest, c.pair),
                    c.position, 1e-9);
        EXPECT_NEAR(gridStep, c.gridStep, 1e-12);
    }

    // The song's adaptive step ignores the indexed object's grid size.
    auto song = MakeSnapContext();
    song.dataTypeId = songType;
    song.selected.adaptiveGrid = true;
    song.indexed.gridSize = 4.0;
    EXPECT_NEAR(PixelToSnappedPosition(song, 130.0, 800, false, nullptr, true, true, 0), 10.5, 1e-9);
    song.dataTypeId = patternType;
    EXPECT_NEAR(PixelToSnappedPosition(song, 130.0, 800, false, nullptr, true, true, 0), 12.0, 1e-9);

    // Without any grid (no spacing metric, no grid size) snapping leaves the position alone
    // instead of flooring it to 0.
    auto noGrid = MakeSnapContext();
    noGrid.selected.gridSize = 0.0;
    noGrid.indexed.gridSize = 0.0;
    noGrid.minimumGridSpacing = 0.0;
    double gridStep = -1.0;
    EXPECT_NEAR(PixelToSnappedPosition(noGrid, 130.0, 800, false, &gridStep, true, false, 0), 10.6, 1e-9);
    EXPECT_DOUBLE_EQ(gridStep, 0.0);
    EXPECT_NEAR(PixelToSnappedPosition(noGrid, 130.0, 0, false, nullptr, true, false, 0), 8.0, 1e-9);

    // A pointer on a triplet line whose beat comes out a hair below the line (520 x 8 / 960 in
    // doubles leaves almost a whole step over a multiple of 1/3) floors onto that line, not onto
    // the one before.
    auto triplet = MakeSnapContext();
    triplet.selected.viewportStart = 0.0;
    triplet.selected.viewportEnd = 8.0;
    triplet.selected.gridSize = 1.0 / 3.0;
    const double raw = PixelToSnappedPosition(triplet, 520.0, 960, false, nullptr, false, false, 0);
    ASSERT_GT(std::fmod(raw, 1.0 / 3.0), 1.0 / 3.0 - 1e-9);
    EXPECT_NEAR(PixelToSnappedPosition(triplet, 520.0, 960, false, nullptr, true, false, 0), 13.0 / 3.0, 1e-9);
    EXPECT_NEAR(PixelToSnappedPosition(triplet, 515.0, 960, false, nullptr, true, false, 0), 4.0, 1e-9);
}

TEST(TimelineGrid, ViewportAndNoteViewDrags)
{
    TimelineGridSettings view;
    view.viewportStart = 8.0;
    view.viewportEnd = 24.0;
    view.lowerBound = 0.0;
    view.upperBound = 48.0;

    struct ViewportCase
    {
        double startValue, drag;
        int width;
        double start;
    };
    const ViewportCase viewportCases[] = {
        { 8.0, 100.0, 800, 6.0 },     // dragging right shows earlier beats
        { 8.0, -200.0, 800, 12.0 },
        { 8.0, 1000.0, 800, 0.0 },    // held at the lower bound
        { 8.0, -3200.0, 800, 48.0 },  // and the upper bound
        { 8.0, 100.0, 0, 8.0 },       // no width: no movement
    };
    for (const auto& c : viewportCases)
        EXPECT_NEAR(GetViewportStartAfterDrag(c.startValue, c.drag, c.width, view), c.start, 1e-12) << c.drag;

    struct NoteCase
    {
        int startNote;
        double drag;
        int height;
        bool drum;
        int note;
        bool upward;
    };
    const NoteCase noteCases[] = {
        { 60, 50.0, 200, false, 69, false },   // range 36: 50 px of 200 is 9 notes
        { 60, -50.0, 200, false, 51, true },
        { 40, -100.0, 200, false, 36, true },  // never below the range
        { 60, 50.0, 200, true, 72, true },     // drums move the other way; at least range + 36
        { 90, -50.0, 200, true, 99, true },
        { 90, 50.0, 200, true, 81, false },
        { 60, 50.0, 0, false, 60, false },     // no height
    };
    for (const auto& c : noteCases)
    {
        const auto target = GetNoteViewDragTarget(c.startNote, c.drag, c.height, 48, 84, c.drum);
        EXPECT_EQ(target.note, c.note) << c.startNote << " by " << c.drag << (c.drum ? " drum" : "");
        EXPECT_EQ(target.searchUpward, c.upward) << c.startNote << " by " << c.drag << (c.drum ? " drum" : "");
    }
}

TEST(TimelineGrid, GridLineWeights)
{
    struct Case
    {
        double beat, step;
        int numerator, denominator;
        bool strong;
        float alpha;
        int thickness;
    };
    const Case cases[] = {
        // Steps up to a quarter bar (4/4: one beat).
        { 4.0, 1.0, 4, 4, true, 0.8f, 2 },      // bar
        { 1.0, 1.0, 4, 4, true, 0.55f, 1 },     // beat, step of a beat
        { 1.0, 0.5, 4, 4, true, 0.75f, 1 },     // beat, finer step
        { 0.5, 0.5, 4, 4, true, 0.4f, 1 },      // between beats, step above a 16th
        { 0.25, 0.25, 4, 4, true, 0.3f, 2 },    // 16th line at a 16th step
        { 0.125, 0.125, 4, 4, true, 0.4f, 1 },
        { -4.0, 1.0, 4, 4, true, 0.8f, 2 },     // before 0: by its distance
        { 4.0, 1.0, 4, 4, false, 0.2f, 2 },     // dimmed
        // Steps above a quarter bar.
        { 256.0, 4.0, 4, 4, true, 1.0f, 2 },    // 64 quarter bars (16 bars of 4/4)
        { 16.0, 4.0, 4, 4, true, 0.75f, 2 },
        { 8.0, 4.0, 4, 4, true, 0.5f, 1 },
        { 2.0, 2.0, 4, 4, true, 0.4f, 1 },
        { 3.0, 1.0, 3, 4, true, 0.5f, 1 },      // 3/4: the bar
        { 12.0, 1.0, 3, 4, true, 0.75f, 2 },
        { 48.0, 1.0, 3, 4, true, 1.0f, 2 },
        { 4.0, 1.0, 0, 0, true, 0.8f, 2 },      // an invalid signature counts as 4/4
    };
    for (const auto& c : cases)
    {
        const auto style = GetGridLineStyle(c.beat, c.step, c.numerator, c.denominator, c.strong);
        EXPECT_FLOAT_EQ(style.alpha, c.alpha) << c.beat << " step " << c.step << " in " << c.numerator << "/" << c.denominator;
        EXPECT_EQ(style.thickness, c.thickness) << c.beat << " step " << c.step << " in " << c.numerator << "/" << c.denominator;
    }

    EXPECT_EQ(GetFirstGridLineIndex(0.0, 1.0), 1);
    EXPECT_EQ(GetFirstGridLineIndex(2.0, 1.0), 3);
    EXPECT_EQ(GetFirstGridLineIndex(2.5, 0.5), 6);
    EXPECT_EQ(GetFirstGridLineIndex(-1.5, 1.0), -1);
    EXPECT_EQ(GetFirstGridLineIndex(-2.0, 1.0), -2);
    EXPECT_EQ(GetFirstGridLineIndex(3.0, 0.0), 0);
}
