#include "core/FadeSegments.h"

#include "core/FadeCurve.h"
#include "core/MusicalTime.h"
#include "core/NumericCompare.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <initializer_list>

namespace FadeSegmentsDetail
{
constexpr double tolerance = g_compare_tolerance;
constexpr double gentleSlope = 0.75;
constexpr int curveChunkSamples = 32;

// Block lengths below this are in beats, the others in samples.
constexpr double firstSampleBlockLength = 4.0;

// Keeps sample positions well inside the range of int.
constexpr double largestSamplePosition = 1.0e9;

bool AllFinite(std::initializer_list<double> values)
{
    for (double value : values)
        if (!std::isfinite(value))
            return false;
    return true;
}

double FlattenGentleSlope(double slope)
{
    return (slope > -gentleSlope && slope < gentleSlope) ? slope * std::abs(slope) : slope;
}

// A position (beats or samples, see the header) as a whole sample position.
double ToSamplePosition(double position, bool inBeats, double bpm, double sampleRate, bool isEnd)
{
    if (inBeats)
    {
        if (bpm <= 0.0)
            return 0.0;
        const double samples = juce::jlimit(-largestSamplePosition, largestSamplePosition, position * 60.0 / bpm * sampleRate);
        return (double) juce::roundToInt(samples);
    }
    const double samples = juce::jlimit(-largestSamplePosition, largestSamplePosition, position);
    return isEnd ? std::ceil(samples) : std::floor(samples);
}

struct SampleRange
{
    int first = 0;
    int count = 0;
};

// The buffer's samples from bufferOffset + from to bufferOffset + to (both relative to the block
// start), cut at the buffer's end; empty when the range would start before the buffer.
SampleRange FindChangedSamples(const juce::AudioBuffer<float>& buffer, double blockLength, double bpm,
                               double sampleRate, double bufferOffset, double from, double to)
{
    const bool inBeats = blockLength < firstSampleBlockLength;
    const double first = ToSamplePosition(bufferOffset + from, inBeats, bpm, sampleRate, false);
    const double last = juce::jmin(ToSamplePosition(bufferOffset + to, inBeats, bpm, sampleRate, true),
                                   (double) buffer.getNumSamples());
    if (first < 0.0 || last <= first)
        return {};
    return { (int) first, (int) (last - first) };
}
} // namespace FadeSegmentsDetail

bool BuildFadeCurve(double x1, double y1, double x2, double y2, double x3, double y3, FadeCurve& curve)
{
    using namespace FadeSegmentsDetail;
    if (!(x1 < x2 && x2 < x3))
        return false;

    const double x[3] = { x1, x2, x3 };
    const double y[3] = { y1, y2, y3 };
    const double slopes[3] = { FlattenGentleSlope(GetSlope(x1, y1, x2, y2)), GetSlope(x1, y1, x3, y3),
                               FlattenGentleSlope(GetSlope(x2, y2, x3, y3)) };
    return curve.Build(x, y, slopes);
}

int ApplyLinearFadeSegment(juce::AudioBuffer<float>* buffer, double bpm, double sampleRate, double blockStart,
                           double bufferOffset, double blockLength, double segmentStart, double segmentLength,
                           bool rising, double floorAmount, double fullAmount)
{
    using namespace FadeSegmentsDetail;
    if (buffer == nullptr
        || !AllFinite({ bpm, sampleRate, blockStart, bufferOffset, blockLength, segmentStart, segmentLength,
                        floorAmount, fullAmount }))
        return 0;

    const double fullLevel = juce::jlimit(0.0, 1.0, fullAmount);
    const double floorLevel = juce::jmin(juce::jlimit(0.0, 1.0, floorAmount), fullLevel);
    if (!DefinitelyLess(floorLevel, 1.0, g_compare_tolerance) || segmentLength <= 0.0 || blockLength <= 0.0)
        return 0;

    const double segmentEnd = segmentStart + segmentLength;
    const double blockEnd = blockStart + blockLength;
    if (!(segmentStart <= blockEnd + tolerance) || !(blockStart < segmentEnd))
        return 0;

    const auto range = FindChangedSamples(*buffer, blockLength, bpm, sampleRate, bufferOffset,
                                          juce::jmax(segmentStart, blockStart) - blockStart,
                                          juce::jmin(segmentEnd, blockEnd) - blockStart);
    if (range.count <= 0)
        return 0;

    // How far into the segment the block starts and ends.
    const double startFraction = juce::jlimit(0.0, 1.0, (blockStart - segmentStart) / segmentLength);
    const double endFraction = juce::jlimit(0.0, 1.0, (blockEnd - segmentStart) / segmentLength);
    const double span = fullLevel - floorLevel;
    const double startAmount = rising ? floorLevel + span * startFraction
                                      : fullLevel - juce::jlimit(0.0, 1.0, span * startFraction);
    const double endAmount = rising ? floorLevel + span * endFraction : fullLevel - juce::jlimit(0.0, 1.0, span * endFraction);

    buffer->applyGainRamp(range.first, range.count, (float) FadeAmountToGain(startAmount),
                          (float) FadeAmountToGain(endAmount));
    return range.count;
}

int ApplyCurveFadeSegment(juce::AudioBuffer<float>* buffer, double bpm, double sampleRate, double blockStart,
                          double bufferOffset, double blockLength, double segmentStart, double curveMode,
                          double segmentEnd, const FadeCurve& curve)
{
    using namespace FadeSegmentsDetail;
    if (buffer == nullptr)
        return 0;

    // One shape for the whole block, even when the curve is rebuilt meanwhile.
    const FadeCurve::Reader shape(curve);
    if (!shape.IsBuilt()
        || !AllFinite({ bpm, sampleRate, blockStart, bufferOffset, blockLength, segmentStart, curveMode, segmentEnd }))
        return 0;

    const double segmentLength = segmentEnd - segmentStart;
    const double blockEnd = blockStart + blockLength;
    if (segmentLength <= 0.0 || blockLength <= 0.0 || !(segmentStart < blockEnd) || !(blockStart < segmentEnd))
        return 0;

    const auto range = FindChangedSamples(*buffer, blockLength, bpm, sampleRate, bufferOffset,
                                          juce::jmax(segmentStart, blockStart) - blockStart,
                                          juce::jmin(segmentEnd, blockEnd) - blockStart);
    if (range.count <= 0)
        return 0;

    const bool straight = curveMode <= 0.0;
    const bool inBeats = blockLength < firstSampleBlockLength;

    // The amount at a position within the segment.
    const auto amountAt = [&](double position) {
        return juce::jlimit(0.0, 1.0, straight ? position / segmentLength : shape.Evaluate(segmentStart + position));
    };

    double position = juce::jmax(blockStart - segmentStart, 0.0);
    float gain = (float) FadeAmountToGain(amountAt(position));
    int sample = range.first;
    int remaining = range.count;

    while (remaining > 0 && DefinitelyLess(position, segmentLength, g_compare_tolerance))
    {
        const int chunkSamples = juce::jmin(curveChunkSamples, remaining);
        const double step = inBeats ? SampleCountToBeats(chunkSamples, bpm, sampleRate, sampleRate) : (double) chunkSamples;
        const double next = juce::jmin(position + step, segmentLength);
        const float nextGain = (float) FadeAmountToGain(amountAt(next));

        buffer->applyGainRamp(sample, chunkSamples, gain, nextGain);

        gain = nextGain;
        position = next;
        sample += chunkSamples;
        remaining -= chunkSamples;
    }
    return range.count;
}
