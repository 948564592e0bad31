#include <gtest/gtest.h>

#include "gui/TimelineGridDrawing.h"

#include <juce_graphics/juce_graphics.h>

namespace TimelineGridDrawingTestSupport
{
constexpr int imageWidth = 200;
constexpr int imageHeight = 20;

// Paints the grid in white onto a transparent image and gives the alpha of each column, read in
// the middle row.
std::vector<int> PaintColumns(juce::Rectangle<int> area, double pixelsPerBeat, double step, int numerator, int denominator,
                              bool strong, juce::Rectangle<int> clip = { 0, 0, imageWidth, imageHeight })
{
    juce::Image image(juce::Image::ARGB, imageWidth, imageHeight, true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        g.reduceClipRegion(clip);
        DrawTimelineGrid(g, area, pixelsPerBeat, step, numerator, denominator, strong, juce::Colours::white);
    }
    std::vector<int> alphas;
    for (int x = 0; x < imageWidth; ++x)
        alphas.push_back(image.getPixelAt(x, imageHeight / 2).getAlpha());
    return alphas;
}

// The columns that were painted at all.
std::vector<int> PaintedColumns(const std::vector<int>& alphas)
{
    std::vector<int> columns;
    for (int x = 0; x < (int) alphas.size(); ++x)
        if (alphas[(size_t) x] > 0)
            columns.push_back(x);
    return columns;
}
} // namespace TimelineGridDrawingTestSupport

TEST(TimelineGridDrawing, LinesAtTheirBeatsWithTheirWeights)
{
    using namespace TimelineGridDrawingTestSupport;

    // Beats 0...4 at 50 pixels per beat: the line on the left edge is left out, beats 1, 2 and 3
    // are beat lines of a one-beat step (alpha 0.55, one pixel).
    const auto start = PaintColumns({ 0, 0, imageWidth, imageHeight }, 50.0, 1.0, 4, 4, true);
    EXPECT_EQ(PaintedColumns(start), (std::vector<int> { 50, 100, 150 }));
    EXPECT_NEAR(start[50], 0.55 * 255, 1.5);

    // Scrolled to beat 3: the bar line at beat 4 is two pixels wide at alpha 0.8.
    const auto scrolled = PaintColumns({ 150, 0, imageWidth, imageHeight }, 50.0, 1.0, 4, 4, true);
    EXPECT_EQ(PaintedColumns(scrolled), (std::vector<int> { 50, 51, 100, 150 }));
    EXPECT_NEAR(scrolled[50], 0.8 * 255, 1.5);
    EXPECT_NEAR(scrolled[100], 0.55 * 255, 1.5);

    // An inactive editor's grid is dimmed to a quarter.
    const auto dimmed = PaintColumns({ 150, 0, imageWidth, imageHeight }, 50.0, 1.0, 4, 4, false);
    EXPECT_NEAR(dimmed[50], 0.2 * 255, 1.5);

    // Before 0 the first line is the one on the left edge; beat 0 is a bar line.
    const auto negative = PaintColumns({ -100, 0, imageWidth, imageHeight }, 50.0, 1.0, 4, 4, true);
    EXPECT_EQ(PaintedColumns(negative), (std::vector<int> { 0, 50, 100, 101, 150 }));
}

TEST(TimelineGridDrawing, ClipAndDegenerateInput)
{
    using namespace TimelineGridDrawingTestSupport;

    // Only the lines inside the clip region are painted.
    const auto clipped = PaintColumns({ 0, 0, imageWidth, imageHeight }, 50.0, 1.0, 4, 4, true, { 90, 0, 40, imageHeight });
    EXPECT_EQ(PaintedColumns(clipped), (std::vector<int> { 100 }));

    // The lines run from the area's top to its bottom.
    juce::Image image(juce::Image::ARGB, imageWidth, imageHeight, true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        DrawTimelineGrid(g, { 0, 5, imageWidth, 10 }, 50.0, 1.0, 4, 4, true, juce::Colours::white);
    }
    EXPECT_EQ(image.getPixelAt(50, 4).getAlpha(), 0);
    EXPECT_GT(image.getPixelAt(50, 5).getAlpha(), 0);
    EXPECT_GT(image.getPixelAt(50, 14).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(50, 15).getAlpha(), 0);

    const std::vector<int> nothing(imageWidth, 0);
    EXPECT_EQ(PaintColumns({ 0, 0, imageWidth, imageHeight }, 0.0, 1.0, 4, 4, true), nothing);
    EXPECT_EQ(PaintColumns({ 0, 0, imageWidth, imageHeight }, 50.0, 0.0, 4, 4, true), nothing);
    EXPECT_EQ(PaintColumns({ 0, 0, 0, imageHeight }, 50.0, 1.0, 4, 4, true), nothing);
    EXPECT_EQ(PaintColumns({ 0, 0, imageWidth, imageHeight }, 50.0, 1.0e-9, 4, 4, true), nothing);  // no endless loop
}
