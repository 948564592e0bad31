#include "core/ParameterRounding.h"

#include <cmath>
#include <limits>

namespace ParameterRoundingDetail
{
constexpr double inverseLn2 = 1.4426950408889634;
constexpr double twoThirds = 0.6666666666666666;

// True when the value's truncation toward zero fits a 32-bit signed integer.
bool HasInt32WholePart(double value)
{
    return value > (double) std::numeric_limits<juce::int32>::min() - 1.0
           && value < (double) std::numeric_limits<juce::int32>::max() + 1.0;
}

// The truncation toward zero; only for values that pass HasInt32WholePart. Arithmetic on it is
// done in 64 bits so that n + 2 at the top of the range cannot overflow.
juce::int64 WholePart(double value)
{
    return (juce::int64) (juce::int32) value;
}

double SnapToMultipleOfThree(double value)
{
    if (value > 1.0)
    {
        if (!HasInt32WholePart(value))
            return value;
        const auto n = WholePart(value);
        const auto r = n - n % 3;
        return r == 0 ? 1.0 : (double) r;
    }
    if (value > 0.0)
    {
        const double reciprocal = 1.0 / value;
        if (!HasInt32WholePart(reciprocal))
            return value;
        const auto m = WholePart(reciprocal);
        const auto r = m - m % 3;
        return r == 0 ? 1.0 : 1.0 / (double) r;
    }
    return value;
}

double SnapToNoteLength(double value)
{
    if (value <= 0.0)
        return value;

    double base = RoundToPowerOfTwo(value);
    if (value > 1.1 * base)
        base *= 2.0;

    if (value > 0.8 * base)
        return base;
    if (value > 0.68 * base)
        return 0.75 * base;
    if (value > 0.52 * base)
        return base * twoThirds;
    return value;
}
} // namespace ParameterRoundingDetail

double RoundToPowerOfTwo(double value)
{
    if (value == 0.0)
        return 0.0;
    if (!(value > 0.0) || !std::isfinite(value))
        return value;

    // The exponent lies between about -1075 and 1024 for every finite positive double.
    const double exponent = std::floor(std::log(value) * ParameterRoundingDetail::inverseLn2 + 0.5);
    return std::ldexp(1.0, (int) exponent);
}

double QuantizeParameterValue(double value, juce::int32 mode)
{
    using namespace ParameterRoundingDetail;
    if (!std::isfinite(value))
        return value;

    switch ((ParameterQuantizeMode) mode)
    {
        case ParameterQuantizeMode::PowerOfTwo:
            return RoundToPowerOfTwo(value);

        case ParameterQuantizeMode::MultipleOfThree:
            return SnapToMultipleOfThree(value);

        case ParameterQuantizeMode::NoteLength:
            return SnapToNoteLength(value);

        case ParameterQuantizeMode::Integer:
            return std::floor(value + 0.5);

        case ParameterQuantizeMode::NextEven:
        {
            if (!HasInt32WholePart(value))
                return value;
            const auto n = WholePart(value);
            return (double) (n - n % 2 + 2);
        }

        case ParameterQuantizeMode::UpToEven:
        {
            if (!HasInt32WholePart(value) || !HasInt32WholePart(value - 1.0))
                return value;
            const auto n = WholePart(value);
            const auto m = WholePart(value - 1.0);
            return (double) (n - m % 2 + 1);
        }

        case ParameterQuantizeMode::FivesPlusOne:
        {
            if (!HasInt32WholePart(value))
                return value;
            const auto n = WholePart(value);
            return (double) (n - n % 5 + 1);
        }

        case ParameterQuantizeMode::Off:
        case ParameterQuantizeMode::None:
        default:
            return value;
    }
}
