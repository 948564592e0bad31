#include <gtest/gtest.h>

#include "core/ParameterRounding.h"

#include <cmath>
#include <limits>

TEST(ParameterRounding, RoundToPowerOfTwo)
{
    const struct
    {
        double value, expected;
    } cases[] = {
        { 0, 0 },     { 1, 1 },   { 0.25, 0.25 }, { 0.3, 0.25 }, { 0.7, 0.5 }, { 0.75, 1 },
        { 1.4, 1 },   { 1.5, 2 }, { 2.9, 4 },     { 5.5, 4 },    { 6, 8 },     { 0.01, 0.0078125 },
        { 1024, 1024 }, { 1e300, std::ldexp(1.0, 997) },
        { -3, -3 },   // no nearest power of two: unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundToPowerOfTwo(c.value), c.expected) << c.value;

    // Mode 1 is the same function.
    for (const auto& c : cases)
        EXPECT_EQ(QuantizeParameterValue(c.value, (int) ParameterQuantizeMode::PowerOfTwo), c.expected) << c.value;
}

TEST(ParameterRounding, QuantizeModes)
{
    const double third = 0.6666666666666666;
    const struct
    {
        int mode;
        double value, expected;
    } cases[] = {
        // 2: multiples of three above 1, reciprocals of them up to 1.
        { 2, 2.9, 1 }, { 2, 3, 3 }, { 2, 5.5, 3 }, { 2, 10, 9 }, { 2, 1, 1 }, { 2, 0.5, 1 }, { 2, 0.34, 1 },
        { 2, 1.0 / 3, 1.0 / 3 }, { 2, 0.3, 1.0 / 3 }, { 2, 0.16, 1.0 / 6 }, { 2, 0.1, 1.0 / 9 },
        { 2, 0.01, 1.0 / 99 }, { 2, 0, 0 }, { 2, -2.5, -2.5 },
        // 3: note lengths.
        { 3, 0.25, 0.25 }, { 3, 0.2, 0.1875 }, { 3, 0.19, 0.1875 }, { 3, 0.3, 0.3333333333333333 },
        { 3, 0.16, 0.16666666666666666 }, { 3, 0.1, 0.09375 }, { 3, 0.7, 0.75 }, { 3, 0.99, 1 },
        { 3, 1.2, 1.3333333333333333 }, { 3, 1.5, 1.5 }, { 3, 2.5, 2.6666666666666665 }, { 3, 2.9, 3 },
        { 3, 3.5, 4 }, { 3, 0, 0 }, { 3, -1, -1 },
        // Thresholds are strict: exactly 1.1 b keeps b, 0.8 b gives 0.75 b, 0.68 b gives b * 2/3.
        { 3, 1.1 * 4, 4 }, { 3, 0.8 * 4, 3 }, { 3, 0.68 * 4, 4 * third },
        // 4: halves up, the sum rounded first.
        { 4, 2.5, 3 }, { 4, -2.5, -2 }, { 4, -0.5, 0 }, { 4, 1.49, 1 }, { 4, 0.49999999999999994, 1 },
        // 5: the even number above the whole part.
        { 5, 0, 2 }, { 5, 1.9, 2 }, { 5, 2, 4 }, { 5, 3, 4 }, { 5, 3.9, 4 }, { 5, 4, 6 }, { 5, -1, 2 },
        { 5, -2, 0 }, { 5, -3, 0 }, { 5, -4, -2 }, { 5, -5, -2 },
        // 6: the whole part up to even, m taken from x - 1.
        { 6, 0, 2 }, { 6, 0.5, 1 }, { 6, 1, 2 }, { 6, 2.5, 2 }, { 6, 2.9, 2 }, { 6, 3, 4 }, { 6, 4.9, 4 },
        { 6, 5, 6 }, { 6, -0.5, 2 }, { 6, -1, 0 }, { 6, -2.5, 0 }, { 6, -3, -2 }, { 6, -5.5, -4 },
        // 7: one more than the whole part down to a multiple of 5.
        { 7, 0, 1 }, { 7, 4.9, 1 }, { 7, 5, 6 }, { 7, 9.99, 6 }, { 7, 10, 11 }, { 7, -3, 1 }, { 7, -5.5, -4 },
        // Other modes leave the value alone.
        { 0, 3.7, 3.7 }, { 8, 3.7, 3.7 }, { 100, 3.7, 3.7 }, { -1, 3.7, 3.7 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuantizeParameterValue(c.value, c.mode), c.expected) << "mode " << c.mode << " value " << c.value;
}

TEST(ParameterRounding, NoteLengthsComeBackUnchanged)
{
    for (int exponent = -12; exponent <= 12; ++exponent)
    {
        const double p = std::ldexp(1.0, exponent);
        for (const double length : { p, p * 0.75, p * 0.6666666666666666 })
            EXPECT_EQ(QuantizeParameterValue(length, 3), length) << length;
    }

    // Measured against the nearest power of two p: up to 0.8 p gives 0.75 p, up to 1.1 p gives p,
    // up to 1.36 p gives 4/3 p, above that 1.5 p.
    for (double ratio = 0.71; ratio < 1.41; ratio += 0.01)
    {
        const double expected = ratio <= 0.8 ? 0.75 : ratio <= 1.1 ? 1.0 : ratio <= 1.36 ? 2 * 0.6666666666666666 : 1.5;
        EXPECT_DOUBLE_EQ(QuantizeParameterValue(8 * ratio, 3), 8 * expected) << ratio;
    }
}

TEST(ParameterRounding, ValuesOutsideTheWholeNumberRangeComeBackUnchanged)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    for (int mode = -1; mode <= 8; ++mode)
    {
        EXPECT_TRUE(std::isnan(QuantizeParameterValue(nan, mode))) << mode;
        EXPECT_EQ(QuantizeParameterValue(infinity, mode), infinity) << mode;
    }
    for (const int mode : { 2, 5, 6, 7 })
    {
        EXPECT_EQ(QuantizeParameterValue(3e9, mode), 3e9) << mode;
        EXPECT_EQ(QuantizeParameterValue(-3e9, mode), -3e9) << mode;
    }
    EXPECT_EQ(QuantizeParameterValue(1e-10, 2), 1e-10);   // 1 / x does not fit
    EXPECT_EQ(QuantizeParameterValue(3e9, 4), 3e9);       // mode 4 needs no integer

    // The top of the range: n + 2 and n + 1 do not overflow.
    EXPECT_EQ(QuantizeParameterValue(2147483647.5, 5), 2147483648.0);
    EXPECT_EQ(QuantizeParameterValue(2147483647.5, 6), 2147483648.0);
    EXPECT_EQ(QuantizeParameterValue(-2147483648.5, 7), -2147483644.0);
}
