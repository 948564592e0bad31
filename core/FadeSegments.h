#pragma once
#include <juce_core/juce_core.h>

namespace juce
{
template <typename Type>
class AudioBuffer;
}
class FadeCurve;

//==============================================================================
// The part of a fade (a clip's fade in or out, or a curved volume segment) that falls into the
// block being rendered. A fade amount runs from 0 (silent) to 1 (unchanged) and becomes a gain on
// a -50 dB curve: gain = 10^((1 - amount) * -50 / 20), exactly 0 for amount 0.
//
// Units: the block start, buffer offset, block length and the segment's positions are all in beats
// or all in samples. A block length below 4 means beats, 4 or more means samples. Beats become
// samples at the tempo (bpm) and sample rate, rounded to the nearest sample; sample positions are
// used as they are, the end of a range rounded up to the next whole sample.
//
// The samples changed are those where the block and the segment overlap: in the buffer, from
// bufferOffset + (max(segment start, block start) - block start) up to
// bufferOffset + (min(segment end, block end) - block start), cut at the buffer's end. Every
// channel of the buffer is changed; the result is the number of samples changed per channel (0
// when nothing was done).
//
// The filter-sweep form of these fades (a built-in filter's cutoff swept from the start amount to
// the end amount while the block runs through it, in place of the gain) comes with the filter
// processors.

// Not the audio thread (allocates; see FadeCurve::Build). Builds the curve through
// (x1, y1), (x2, y2), (x3, y3) with slopes d1 = slope (p1, p2), d2 = slope (p1, p3) and
// d3 = slope (p2, p3), where d1 and d3 become d * abs(d) when -0.75 < d < 0.75 (gentle slopes
// flattened). A slope over a width below 0.001 is taken over 0.001. Nothing (false) unless
// x1 < x2 < x3; the curve keeps its current shape then.
bool BuildFadeCurve(double x1, double y1, double x2, double y2, double x3, double y3, FadeCurve& curve);

// Audio thread. A straight fade over the segment [segmentStart, segmentStart + segmentLength]
// between the amounts floor and full (each limited to 0...1, floor to at most full): rising from
// floor to full, or falling from full to floor. The gain moves linearly over the changed samples
// from the gain of the amount at their start to that at their end. Nothing when the floor amount
// is 1 (within 1e-4) or a length is not positive.
int ApplyLinearFadeSegment(juce::AudioBuffer<float>* buffer, double bpm, double sampleRate, double blockStart,
                           double bufferOffset, double blockLength, double segmentStart, double segmentLength,
                           bool rising, double floorAmount, double fullAmount);

// Audio thread. A curved fade over [segmentStart, segmentEnd], the first and last points of the
// curve: the amount at a position is the curve's value there (limited to 0...1), or with a curve
// mode of 0 or less a straight line from 0 at the segment start to 1 at its end. The gain follows
// the amount in chunks of 32 samples: each chunk ramps linearly from the gain at its first sample
// to the gain at the position after its last. Nothing when the buffer is missing or the curve was
// never built.
int ApplyCurveFadeSegment(juce::AudioBuffer<float>* buffer, double bpm, double sampleRate, double blockStart,
                          double bufferOffset, double blockLength, double segmentStart, double curveMode,
                          double segmentEnd, const FadeCurve& curve);
