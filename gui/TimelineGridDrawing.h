#pragma once
#include <juce_core/juce_core.h>

namespace juce
{
class Graphics;
class Colour;
template <typename ValueType>
class Rectangle;
} // namespace juce

//==============================================================================
// Painting of the time grid shared by the song view and the editors. The numbers (where the
// lines lie and how heavy each is) come from shell/TimelineGrid.h. Message thread.

// Paints the vertical grid lines of a timeline. The area's x is the content coordinate of the
// drawing's left edge (the horizontal scroll offset) and its width the visible width; lines are
// drawn at x = 0 ... width of the graphics context. pixelsPerBeat is the zoom, step the grid step
// in beats. Each line gets the colour (the fill colour of the window scheme's grid colour scheme)
// with the alpha of its weight, dimmed when not strong, from the larger of the area's top and the
// clip region's top to the smaller of their bottoms. Lines outside the clip region (widened by a
// pixel on each side) are skipped. Nothing is drawn when pixelsPerBeat or step is not above 0,
// the area has no width, or the lines would lie closer than a quarter pixel apart.
void DrawTimelineGrid(juce::Graphics& g, const juce::Rectangle<int>& area, double pixelsPerBeat, double step, int numerator,
                      int denominator, bool strong, const juce::Colour& colour);
