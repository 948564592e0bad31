#include "gui/TimelineGridDrawing.h"

#include "gui/TimelineGrid.h"

#include <juce_graphics/juce_graphics.h>

namespace TimelineGridDrawingDetail
{
// Closer lines would only fill the area; the bound also keeps a stray tiny step from stalling
// the paint.
constexpr double minimumPixelsBetweenLines = 0.25;
} // namespace TimelineGridDrawingDetail

void DrawTimelineGrid(juce::Graphics& g, const juce::Rectangle<int>& area, double pixelsPerBeat, double step, int numerator,
                      int denominator, bool strong, const juce::Colour& colour)
{
    if (!(pixelsPerBeat > 0.0) || !(step > 0.0) || area.getWidth() <= 0)
        return;
    if (step * pixelsPerBeat < TimelineGridDrawingDetail::minimumPixelsBetweenLines)
        return;

    const double left = (double) area.getX() / pixelsPerBeat;
    const double right = (double) (area.getX() + area.getWidth()) / pixelsPerBeat;
    const auto clip = g.getClipBounds();
    const int top = juce::jmax(area.getY(), clip.getY());
    const int bottom = juce::jmin(clip.getBottom(), area.getBottom());
    if (bottom <= top)
        return;

    // Each line's place is its index times the step, so that no error adds up along the way.
    for (juce::int64 index = GetFirstGridLineIndex(left, step);; ++index)
    {
        const double beat = (double) index * step;
        if (!(beat < right))
            break;

        const int pixel = juce::roundToInt((beat - left) * pixelsPerBeat);
        if (pixel < clip.getX() - 1 || pixel > clip.getRight() + 1)
            continue;

        const GridLineStyle style = GetGridLineStyle(beat, step, numerator, denominator, strong);
        g.setColour(colour.withAlpha(style.alpha));
        g.fillRect(pixel, top, style.thickness, bottom - top);
    }
}
