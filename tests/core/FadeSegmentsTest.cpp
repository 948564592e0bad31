#include <gtest/gtest.h>

#include "core/FadeCurve.h"
#include "core/FadeSegments.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace FadeSegmentsTestDetail
{
// A fade amount as a gain: -50 dB at amount 0 is silence.
double Gain(double amount)
{
    amount = juce::jlimit(0.0, 1.0, amount);
    return amount <= 0.0 ? 0.0 : std::pow(10.0, (1.0 - amount) * -50.0 / 20.0);
}

double Slope(double px, double py, double qx, double qy)
{
    return (qy - py) / (std::abs(qx - px) >= 0.001 ? qx - px : 0.001);
}

double Flatten(double slope)
{
    return std::abs(slope) < 0.75 ? slope * std::abs(slope) : slope;
}

// The curve a fade is meant to follow, from the textbook Hermite basis: the cubic through each
// pair of neighbouring points with the slopes given there.
struct ReferenceCurve
{
    double x[3], y[3], d[3];

    ReferenceCurve(double x1, double y1, double x2, double y2, double x3, double y3)
        : x { x1, x2, x3 }, y { y1, y2, y3 },
          d { Flatten(Slope(x1, y1, x2, y2)), Slope(x1, y1, x3, y3), Flatten(Slope(x2, y2, x3, y3)) }
    {
    }

    double operator()(double at) const
    {
        const int i = at <= x[1] ? 0 : 1;
        const double h = x[i + 1] - x[i];
        const double t = (at - x[i]) / h;
        const double t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * y[i] + (t3 - 2 * t2 + t) * h * d[i] + (-2 * t3 + 3 * t2) * y[i + 1]
               + (t3 - t2) * h * d[i + 1];
    }
};

juce::AudioBuffer<float> Ones(int channels, int samples)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 1.0f, samples);
    return buffer;
}

// Checks that samples [first, first + count) of every channel ramp linearly from startGain towards
// endGain (the ramp's own end value lying one sample past the range) and every other sample is
// still exactly 1.
void ExpectRampOnly(const juce::AudioBuffer<float>& buffer, int first, int count, double startGain, double endGain,
                    double tolerance, const std::string& label)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            if (i >= first && i < first + count)
                ASSERT_NEAR(buffer.getSample(c, i), startGain + (i - first) * (endGain - startGain) / count, tolerance)
                    << label << ": channel " << c << " sample " << i;
            else
                ASSERT_EQ(buffer.getSample(c, i), 1.0f) << label << ": channel " << c << " sample " << i;
        }
}

// Checks a curved fade: chunks of 32 samples from first on, each ramping from the gain of the
// amount at its first sample to that of the position after its last.
template <typename AmountAt>
void ExpectCurveChunks(const juce::AudioBuffer<float>& buffer, int first, int count, double samplesPerUnit,
                       double startPosition, AmountAt amountAt, const std::string& label)
{
    for (int chunkStart = 0; chunkStart < count; chunkStart += 32)
    {
        const int length = juce::jmin(32, count - chunkStart);
        const double g0 = Gain(amountAt(startPosition + chunkStart / samplesPerUnit));
        const double g1 = Gain(amountAt(startPosition + (chunkStart + length) / samplesPerUnit));
        for (int i = 0; i < length; ++i)
            ASSERT_NEAR(buffer.getSample(0, first + chunkStart + i), g0 + i * (g1 - g0) / length, 2e-6)
                << label << ": sample " << first + chunkStart + i;
    }
}
} // namespace FadeSegmentsTestDetail

TEST(FadeSegments, LinearRiseOverTheFirstBeat)
{
    using namespace FadeSegmentsTestDetail;
    // 120 bpm at 48 kHz: a beat is 24000 samples. A rise over 2 beats, the block its first beat.
    auto buffer = Ones(2, 24000);
    EXPECT_EQ(ApplyLinearFadeSegment(&buffer, 120.0, 48000.0, 0.0, 0.0, 1.0, 0.0, 2.0, true, 0.0, 1.0), 24000);
    EXPECT_NEAR(Gain(0.5), 0.0562, 1e-4);
    ExpectRampOnly(buffer, 0, 24000, 0.0, Gain(0.5), 1e-5, "first beat");
    EXPECT_EQ(buffer.getSample(0, 0), 0.0f);
}

TEST(FadeSegments, LinearFadeTouchesOnlyWhereBlockAndSegmentOverlap)
{
    using namespace FadeSegmentsTestDetail;
    // Samples: the block 1000 ... 1128 lies at 50 ... 177 of a buffer of 300.
    const struct Case
    {
        const char* label;
        double segmentStart, segmentLength;
        bool rising;
        double floorAmount, fullAmount;
        int first, count;
        double startAmount, endAmount;
    } cases[] = {
        { "starts before, ends inside", 900, 200, true, 0, 1, 50, 100, 0.5, 1 },
        { "inside", 1030, 30, true, 0, 1, 80, 30, 0, 1 },
        { "fractional ends", 1030.5, 29, true, 0, 1, 80, 30, 0, 1 },
        { "starts inside, ends after", 1100, 300, true, 0, 1, 150, 28, 0, 28.0 / 300 },
        { "covers the block, falling", 800, 1200, false, 0.2, 0.9, 50, 128, 0.9 - 0.7 * 200 / 1200,
          0.9 - 0.7 * 328 / 1200 },
        { "floor above full", 900, 200, true, 0.8, 0.5, 50, 100, 0.5, 0.5 },
        { "starts at the block end", 1128, 10, true, 0, 1, 0, 0, 0, 0 },
        { "ends at the block start", 700, 300, true, 0, 1, 0, 0, 0, 0 },
        { "floor 1", 900, 200, true, 1, 1, 0, 0, 0, 0 },
        { "floor within 1e-4 of 1", 900, 200, true, 0.99995, 1, 0, 0, 0, 0 },
        { "empty segment", 1050, 0, true, 0, 1, 0, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        auto buffer = Ones(2, 300);
        EXPECT_EQ(ApplyLinearFadeSegment(&buffer, 120, 48000, 1000, 50, 128, c.segmentStart, c.segmentLength, c.rising,
                                         c.floorAmount, c.fullAmount),
                  c.count)
            << c.label;
        ExpectRampOnly(buffer, c.first, c.count, Gain(c.startAmount), Gain(c.endAmount), 1e-6, c.label);
    }

    // Beats, the buffer offset in beats as well: 60 bpm at 1000 Hz, a beat is 1000 samples. The
    // block 0 ... 2 lies at 250 ... 2249; the segment 1 ... 2.5 meets it from 1 to 2.
    auto buffer = Ones(1, 3000);
    EXPECT_EQ(ApplyLinearFadeSegment(&buffer, 60, 1000, 0, 0.25, 2, 1, 1.5, true, 0, 1), 1000);
    ExpectRampOnly(buffer, 1250, 1000, Gain(0), Gain(1.0 / 1.5), 1e-5, "beats");

    EXPECT_EQ(ApplyLinearFadeSegment(nullptr, 60, 1000, 0, 0, 2, 0, 1, true, 0, 1), 0);
    EXPECT_EQ(ApplyLinearFadeSegment(&buffer, 60, 1000, 0, -0.5, 2, 0, 1, true, 0, 1), 0);   // before the buffer
}

TEST(FadeSegments, BuildFadeCurveMakesTheHermiteCurve)
{
    using namespace FadeSegmentsTestDetail;
    // Steep first slope (kept), gentle last slope (flattened to d * abs(d)).
    const ReferenceCurve reference(0, 0, 0.5, 0.8, 2, 1);
    FadeCurve curve;
    EXPECT_FALSE(curve.IsBuilt());
    EXPECT_EQ(curve.Evaluate(1.0), 0.0);
    ASSERT_TRUE(BuildFadeCurve(0, 0, 0.5, 0.8, 2, 1, curve));
    EXPECT_TRUE(curve.IsBuilt());
    for (double x = -0.5; x <= 2.5; x += 0.01)
        ASSERT_NEAR(curve.Evaluate(x), reference(x), 1e-12) << x;

    // Points that do not rise, or that cannot make a spline, build nothing and keep the shape.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(BuildFadeCurve(0, 0, 0, 0.5, 2, 1, curve));
    EXPECT_FALSE(BuildFadeCurve(0, 0, 3, 0.5, 2, 1, curve));
    EXPECT_FALSE(BuildFadeCurve(0, 0, 1, nan, 2, 1, curve));
    EXPECT_FALSE(BuildFadeCurve(0, 0, 1, 0.5, std::numeric_limits<double>::infinity(), 1, curve));
    EXPECT_NEAR(curve.Evaluate(0.5), 0.8, 1e-12);

    FadeCurve never;
    EXPECT_FALSE(BuildFadeCurve(1, 0, 1, 0.5, 2, 1, never));
    EXPECT_FALSE(never.IsBuilt());
}

TEST(FadeSegments, CurveFadeFollowsTheCurve)
{
    using namespace FadeSegmentsTestDetail;
    FadeCurve curve;
    const ReferenceCurve beatsCurve(0, 0, 0.5, 0.8, 2, 1);
    ASSERT_TRUE(BuildFadeCurve(0, 0, 0.5, 0.8, 2, 1, curve));

    // Beats: 60 bpm at 1000 Hz; the block is the first beat of the 2-beat segment.
    auto buffer = Ones(2, 1000);
    EXPECT_EQ(ApplyCurveFadeSegment(&buffer, 60, 1000, 0, 0, 1, 0, 1, 2, curve), 1000);
    ExpectCurveChunks(buffer, 0, 1000, 1000, 0, [&](double x) { return beatsCurve(x); }, "beats");
    EXPECT_EQ(buffer.getSample(1, 500), buffer.getSample(0, 500));

    // Samples: the segment 0 ... 400 ends inside the block 0 ... 512; nothing after it changes.
    FadeCurve samplesCurve;
    const ReferenceCurve samplesReference(0, 0, 100, 0.25, 400, 1);
    ASSERT_TRUE(BuildFadeCurve(0, 0, 100, 0.25, 400, 1, samplesCurve));
    buffer = Ones(2, 512);
    EXPECT_EQ(ApplyCurveFadeSegment(&buffer, 120, 48000, 0, 0, 512, 0, 1, 400, samplesCurve), 400);
    ExpectCurveChunks(buffer, 0, 400, 1, 0, [&](double x) { return samplesReference(x); }, "samples");
    for (int i = 400; i < 512; ++i)
        ASSERT_EQ(buffer.getSample(0, i), 1.0f) << i;

    // Curve mode 0 or less: a straight line from 0 to 1 over the segment, the curve unused.
    buffer = Ones(1, 512);
    EXPECT_EQ(ApplyCurveFadeSegment(&buffer, 120, 48000, 0, 0, 512, 0, 0, 400, samplesCurve), 400);
    ExpectCurveChunks(buffer, 0, 400, 1, 0, [](double x) { return x / 400; }, "straight");
}

TEST(FadeSegments, CurveFadeTouchesOnlyTheSegmentAndJoinsAcrossBlocks)
{
    using namespace FadeSegmentsTestDetail;
    FadeCurve curve;
    const ReferenceCurve reference(0, 0, 100, 0.25, 400, 1);
    ASSERT_TRUE(BuildFadeCurve(0, 0, 100, 0.25, 400, 1, curve));

    // Blocks of 64 samples through the segment: each one starts at the curve's gain at the block's
    // position (not at the segment's start), so the fade runs on without a jump.
    for (int blockStart = 0; blockStart < 400; blockStart += 64)
    {
        auto block = Ones(2, 64);
        const int expected = juce::jmin(64, 400 - blockStart);
        EXPECT_EQ(ApplyCurveFadeSegment(&block, 120, 48000, blockStart, 0, 64, 0, 1, 400, curve), expected);
        ExpectCurveChunks(block, 0, expected, 1, blockStart, [&](double x) { return reference(x); },
                          "block at " + std::to_string(blockStart));
        EXPECT_NEAR(block.getSample(0, 0), Gain(reference(blockStart)), 1e-7);
    }

    // A segment inside the block changes its own samples only.
    FadeCurve inner;
    ASSERT_TRUE(BuildFadeCurve(10, 0, 20, 0.5, 30, 1, inner));
    auto buffer = Ones(1, 64);
    EXPECT_EQ(ApplyCurveFadeSegment(&buffer, 120, 48000, 0, 0, 64, 10, 1, 30, inner), 20);
    for (int i = 0; i < 64; ++i)
    {
        if (i < 10 || i >= 30)
            EXPECT_EQ(buffer.getSample(0, i), 1.0f) << i;
        else
            EXPECT_LT(buffer.getSample(0, i), 1.0f) << i;
    }

    // Nothing: no buffer, a curve never built, blocks before and after the segment.
    FadeCurve never;
    buffer = Ones(1, 64);
    EXPECT_EQ(ApplyCurveFadeSegment(nullptr, 120, 48000, 0, 0, 64, 0, 1, 400, curve), 0);
    EXPECT_EQ(ApplyCurveFadeSegment(&buffer, 120, 48000, 0, 0, 64, 0, 1, 400, never), 0);
    EXPECT_EQ(ApplyCurveFadeSegment(&buffer, 120, 48000, 400, 0, 64, 0, 1, 400, curve), 0);
    EXPECT_EQ(ApplyCurveFadeSegment(&buffer, 120, 48000, 0, 0, 64, 64, 1, 400, curve), 0);
    ExpectRampOnly(buffer, 0, 0, 1, 1, 0, "nothing");
}

TEST(FadeSegments, ReadersSeeWholeShapesWhileTheCurveIsRebuilt)
{
    FadeCurve curve;
    ASSERT_TRUE(BuildFadeCurve(0, 0, 1, 0.25, 2, 1, curve));

    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 }, mixed { 0 };
    std::thread audio([&] {
        while (!stop.load())
        {
            const FadeCurve::Reader shape(curve);
            const double middle = shape.Evaluate(1.0), end = shape.Evaluate(2.0);
            const bool first = std::abs(middle - 0.25) < 1e-9 && std::abs(end - 1.0) < 1e-9;
            const bool second = std::abs(middle - 0.75) < 1e-9 && std::abs(end - 2.0) < 1e-9;
            if (!first && !second)
                ++mixed;
            ++reads;
        }
    });

    // at least 2000 rebuilds, and on until the reader has really run alongside them (a busy
    // machine may start it late); the last rebuild is the first shape
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    bool built = true;
    for (int i = 0; built; ++i)
    {
        const bool second = i % 2 == 0;
        built = BuildFadeCurve(0, 0, 1, second ? 0.75 : 0.25, 2, second ? 2.0 : 1.0, curve);
        const bool enough = i >= 1999 && reads.load() >= 100;
        if (!second && (enough || juce::Time::getMillisecondCounter() > deadline))
            break;
    }
    stop = true;
    audio.join();

    EXPECT_TRUE(built);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_NEAR(curve.Evaluate(1.0), 0.25, 1e-9);
}
