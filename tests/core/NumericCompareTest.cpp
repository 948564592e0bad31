#include <gtest/gtest.h>

#include "core/NumericCompare.h"

#include <cmath>

TEST(NumericCompare, TolerantComparisons)
{
    struct Case
    {
        double a, b, tolerance;
        bool approximatelyEqual, lessOrNearlyEqual, definitelyLess;
    };
    const Case cases[] = {
        { 1.0, 1.0, 1e-4, true, true, false },
        { 1.0, 1.00009, 1e-4, true, true, false },    // a hair below: equal, not definitely less
        { 1.00009, 1.0, 1e-4, true, true, false },    // a hair above: still nearly equal
        { 1.0, 1.0002, 1e-4, false, true, true },
        { 1.0002, 1.0, 1e-4, false, false, false },
        { 0.0, 1e-4, 1e-4, false, true, true },       // the tolerance itself is not within it
        { -3.0, 2.0, 10.0, true, true, false },       // a wide tolerance swallows the order
        { 0.0, 0.0, 0.0, false, false, false },       // a tolerance of 0 matches nothing
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b << " within " << c.tolerance);
        EXPECT_EQ(ApproximatelyEqual(c.a, c.b, c.tolerance), c.approximatelyEqual);
        EXPECT_EQ(LessOrNearlyEqual(c.a, c.b, c.tolerance), c.lessOrNearlyEqual);
        EXPECT_EQ(DefinitelyLess(c.a, c.b, c.tolerance), c.definitelyLess);
    }

    EXPECT_TRUE(NearlyEqualFloat(0.5f, 0.5f + 5.0e-7f));
    EXPECT_FALSE(NearlyEqualFloat(0.5f, 0.5f + 2.0e-6f));
    EXPECT_FALSE(NearlyEqualFloat(-1.0f, 1.0f));
}

TEST(NumericCompare, WrapToRange)
{
    struct Case
    {
        double value, range, wrapped;
    };
    const Case cases[] = {
        { -0.25, 1.0, 0.75 },
        { 2.00005, 1.0, 0.00005 },   // a positive remainder stays, however close to 0
        { 1.99995, 1.0, 0.99995 },   // ... or to the range
        { 0.99995, 1.0, 0.0 },       // the value itself within 1e-4 of the range
        { -0.99995, 1.0, 0.0 },      // negative side: near the range snaps to 0
        { -1.00005, 1.0, 0.0 },      // negative side: near 0 snaps to 0
        { 7.5, 4.0, 3.5 },
        { -5.0, 4.0, 3.0 },
        { -8.0, 4.0, 0.0 },
        { 0.0, 3.0, 0.0 },
        { 5.25, 0.0, 5.25 },         // no range: unchanged
        { -2.5, -1.0, -2.5 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(WrapToRange(c.value, c.range), c.wrapped, 1e-12) << c.value << " in " << c.range;
}

TEST(NumericCompare, WrapIndexAndRoundUp)
{
    struct IndexCase
    {
        int value, count, wrapped;
    };
    const IndexCase indexCases[] = {
        { -1, 4, 3 }, { -4, 4, 0 }, { 4, 4, 0 }, { 5, 0, 5 }, { 9, 4, 1 }, { -9, 4, 3 }, { -3, -2, -3 }, { 0, 1, 0 },
    };
    for (const auto& c : indexCases)
        EXPECT_EQ(WrapIndex(c.value, c.count), c.wrapped) << c.value << " in " << c.count;

    struct RoundCase
    {
        double value, step, rounded;
    };
    const RoundCase roundCases[] = {
        { 2.3, 1.0, 3.0 },
        { 2.0, 1.0, 2.0 },
        { 2.00005, 1.0, 2.00005 },  // within 1e-4 above a line counts as on it
        { -0.25, 1.0, 0.0 },
        { 0.1, 0.25, 0.25 },
        { 2.5, 0.0, 2.5 },          // no step
    };
    for (const auto& c : roundCases)
        EXPECT_NEAR(RoundUpToGrid(c.value, c.step), c.rounded, 1e-12) << c.value << " step " << c.step;
}

TEST(NumericCompare, SlopesLogsAndComponents)
{
    EXPECT_DOUBLE_EQ(GetSlope(1.0, 0.0, 1.0, 5.0), 5000.0);      // vertical: divides by 0.001
    EXPECT_DOUBLE_EQ(GetSlope(2.0, 0.0, 1.9995, 1.0), 1000.0);   // backwards within 0.001: still +0.001
    EXPECT_DOUBLE_EQ(GetSlope(0.0, 1.0, 2.0, 5.0), 2.0);
    EXPECT_DOUBLE_EQ(GetSlope(2.0, 1.0, 0.0, 5.0), -2.0);

    struct Point
    {
        double x, y;
    };
    EXPECT_DOUBLE_EQ(GetSlope(Point { 0.0, 0.0 }, Point { 4.0, 2.0 }), 0.5);

    EXPECT_FLOAT_EQ(GetMaxAbsComponent(-3.0f, 2.0f), 3.0f);
    EXPECT_FLOAT_EQ(GetMaxAbsComponent(0.5f, -0.75f), 0.75f);

    EXPECT_NEAR(LogBase(2.0, 8.0), 3.0, 1e-12);
    EXPECT_NEAR(LogBase(3.0, 1.0 / 9.0), -2.0, 1e-12);
    EXPECT_NEAR(LogBase(10.0, 0.001), -3.0, 1e-12);
}

TEST(NumericCompare, DecibelsAndFaderLawBothWays)
{
    EXPECT_DOUBLE_EQ(GainToDecibels(0.0), -144.0);
    EXPECT_DOUBLE_EQ(GainToDecibels(-1.0), -144.0);
    EXPECT_NEAR(GainToDecibels(1.0), 0.0, 1e-12);
    EXPECT_NEAR(GainToDecibels(10.0), 20.0, 1e-12);
    EXPECT_NEAR(DecibelsToGain(-20.0), 0.1, 1e-12);
    EXPECT_NEAR(DecibelsToGain(6.0), 1.99526, 1e-5);

    struct Case
    {
        double position, unity, minimum, gain;
    };
    const Case cases[] = {
        { 0.0, 0.75, -60.0, 0.0 },                        // bottom: silence
        { 0.75, 0.75, -60.0, 1.0 },                       // unity
        { 1.0, 0.75, -60.0, std::sqrt(10.0) },            // top: +10 dB
        { 0.375, 0.75, -60.0, DecibelsToGain(-30.0) },    // half way down: half the decibels
        { 0.875, 0.75, -60.0, DecibelsToGain(5.0) },      // half way up: +5 dB
        { 0.5, 0.5, -40.0, 1.0 },
        { 0.25, 0.5, -40.0, DecibelsToGain(-20.0) },
        { -0.5, 0.75, -60.0, 0.0 },                       // clamped below
        { 1.5, 0.75, -60.0, std::sqrt(10.0) },            // clamped above
        { 0.000001, 0.75, -60.0, 0.0 },                   // within 1e-4 dB of the minimum
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "position " << c.position << " unity " << c.unity << " minimum " << c.minimum);
        EXPECT_NEAR(FaderPositionToGain(c.position, c.unity, c.minimum), c.gain, 1e-9);
        if (c.position >= 0.0 && c.position <= 1.0 && c.gain > 0.0)
            EXPECT_NEAR(GainToFaderPosition(c.gain, c.unity, c.minimum), c.position, 1e-9);
    }

    EXPECT_DOUBLE_EQ(GainToFaderPosition(1.0, 0.75, -60.0), 0.75);
    EXPECT_DOUBLE_EQ(GainToFaderPosition(0.0, 0.75, -60.0), 0.0);
    EXPECT_DOUBLE_EQ(GainToFaderPosition(0.00009, 0.75, -60.0), 0.0);                // within 1e-4 of silence
    EXPECT_NEAR(GainToFaderPosition(DecibelsToGain(20.0), 0.75, -60.0), 1.25, 1e-9);   // not clamped above
    EXPECT_NEAR(GainToFaderPosition(DecibelsToGain(-75.0), 0.75, -60.0), -0.1875, 1e-9); // nor below

    // Every position on the fader comes back from its gain.
    for (int i = 1; i <= 100; ++i)
    {
        const double position = i / 100.0;
        EXPECT_NEAR(GainToFaderPosition(FaderPositionToGain(position, 0.7, -50.0), 0.7, -50.0), position, 1e-9) << position;
    }
}

TEST(NumericCompare, FadeAmountsAndBipolarCurve)
{
    struct FadeCase
    {
        double amount, gain;
    };
    const FadeCase fadeCases[] = {
        { 0.0, 0.0 },                          // -50 dB is silence
        { 1.0, 1.0 },
        { 0.5, DecibelsToGain(-25.0) },
        { 0.9, DecibelsToGain(-5.0) },
        { -1.0, 0.0 },                         // clamped
        { 2.0, 1.0 },
        { 0.000001, 0.0 },                     // within 1e-4 dB of -50
        { 0.001, DecibelsToGain(-49.95) },
    };
    for (const auto& c : fadeCases)
        EXPECT_NEAR(FadeAmountToGain(c.amount), c.gain, 1e-12) << c.amount;

    for (double x = -0.875; x <= 0.8751; x += 0.125)
    {
        const double expected = (x > 0.0 ? 1.0 : -1.0) * (1.0 - std::pow(10.0, -2.0 * std::abs(x)));
        EXPECT_NEAR(ApplyBipolarDbCurve(x), expected, 1e-9) << x;
        EXPECT_NEAR(InvertBipolarDbCurve(ApplyBipolarDbCurve(x)), x, 1e-4) << x;
    }
    EXPECT_DOUBLE_EQ(ApplyBipolarDbCurve(0.0), 0.0);
    EXPECT_DOUBLE_EQ(ApplyBipolarDbCurve(1.0), 1.0);      // the -40 dB floor makes the ends exact
    EXPECT_DOUBLE_EQ(ApplyBipolarDbCurve(-1.0), -1.0);
    EXPECT_DOUBLE_EQ(ApplyBipolarDbCurve(3.0), 1.0);
    EXPECT_DOUBLE_EQ(InvertBipolarDbCurve(0.99995), 1.0);
    EXPECT_DOUBLE_EQ(InvertBipolarDbCurve(-0.99995), -1.0);
    EXPECT_DOUBLE_EQ(InvertBipolarDbCurve(0.0), 0.0);
    EXPECT_NEAR(InvertBipolarDbCurve(0.9), 0.5, 1e-12);
}

TEST(NumericCompare, FrequencyChartScales)
{
    EXPECT_NEAR(FrequencyValueToLogPosition(0.0), 0.0, 1e-12);
    EXPECT_NEAR(FrequencyValueToLogPosition(1.0), 1.0, 1e-12);
    EXPECT_NEAR(FrequencyValueToLogPosition(0.009009009), 1.0 / 3.0, 1e-6);  // 100 Hz
    EXPECT_NEAR(LogPositionToNormalizedFrequency(0.0), 0.0, 1e-7);
    EXPECT_NEAR(LogPositionToNormalizedFrequency(1.0), 19980.0 / 22040.0, 1e-6);
    EXPECT_NEAR(LogPositionToNormalizedFrequency(1.0 / 3.0), 180.0 / 22040.0, 1e-6);
}
