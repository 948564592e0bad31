#include "core/NumericCompare.h"

#include <cmath>

namespace NumericCompareDetail
{
constexpr double silenceDecibels = -144.0;
constexpr double faderTopDecibels = 10.0;
constexpr double bipolarCurveMinimumDecibels = -40.0;
constexpr double fadeRangeDecibels = -50.0;
constexpr double minimumSlopeDistance = 0.001;
} // namespace NumericCompareDetail

bool ApproximatelyEqual(double a, double b, double tolerance)
{
    return std::abs(a - b) < tolerance;
}

bool NearlyEqualFloat(float a, float b)
{
    // Written as "not at least 1e-6": a NaN difference counts as equal.
    return !(std::abs(a - b) >= 1.0e-6f);
}

bool LessOrNearlyEqual(double a, double b, double tolerance)
{
    return a < b || ApproximatelyEqual(a, b, tolerance);
}

bool DefinitelyLess(double a, double b, double tolerance)
{
    return a < b && !ApproximatelyEqual(a, b, tolerance);
}

double WrapToRange(double value, double range)
{
    if (!(range > 0.0))
        return value;
    if (ApproximatelyEqual(value, range, g_compare_tolerance))
        return 0.0;

    const double remainder = std::fmod(value, range);
    if (value >= 0.0)
        return remainder;

    const double distance = -remainder;
    if (ApproximatelyEqual(distance, range, g_compare_tolerance) || ApproximatelyEqual(distance, 0.0, g_compare_tolerance))
        return 0.0;
    return range - distance;
}

int WrapIndex(int value, int count)
{
    if (count <= 0)
        return value;
    if (value == count)
        return 0;
    if (value >= 0)
        return value % count;

    const int remainder = value % count;
    return remainder == 0 ? 0 : count + remainder;
}

double RoundUpToGrid(double value, double step)
{
    if (step > 0.0)
    {
        const double remainder = WrapToRange(value, step);
        if (!ApproximatelyEqual(remainder, 0.0, g_compare_tolerance))
            return value + step - remainder;
    }
    return value;
}

double LogBase(double base, double x)
{
    return std::log(x) / std::log(base);
}

double GetSlope(double px, double py, double qx, double qy)
{
    double distance = qx - px;
    if (std::abs(distance) < NumericCompareDetail::minimumSlopeDistance)
        distance = NumericCompareDetail::minimumSlopeDistance;
    return (qy - py) / distance;
}

float GetMaxAbsComponent(float x, float y)
{
    return juce::jmax(std::abs(x), std::abs(y));
}

double GainToDecibels(double gain)
{
    return gain > 0.0 ? 20.0 * std::log10(gain) : NumericCompareDetail::silenceDecibels;
}

double DecibelsToGain(double decibels)
{
    return std::pow(10.0, decibels * 0.05);
}

double FaderPositionToGain(double position, double unityPosition, double minimumDecibels)
{
    jassert(unityPosition > 0.0 && unityPosition <= 1.0 && minimumDecibels < 0.0);

    const double p = juce::jlimit(0.0, 1.0, position);
    double decibels = 0.0;
    if (DefinitelyLess(unityPosition, p, g_compare_tolerance) && DefinitelyLess(unityPosition, 1.0, g_compare_tolerance))
        decibels = (p - unityPosition) / (1.0 - unityPosition) * NumericCompareDetail::faderTopDecibels;
    else
        decibels = (unityPosition - p) / unityPosition * minimumDecibels;

    if (ApproximatelyEqual(decibels, minimumDecibels, g_compare_tolerance))
        return 0.0;
    return DecibelsToGain(decibels);
}

double GainToFaderPosition(double gain, double unityPosition, double minimumDecibels)
{
    jassert(unityPosition > 0.0 && unityPosition <= 1.0 && minimumDecibels < 0.0);

    if (ApproximatelyEqual(gain, 0.0, g_compare_tolerance))
        return 0.0;

    const double decibels = GainToDecibels(gain);
    if (decibels > 0.0)
        return unityPosition + decibels * (1.0 / NumericCompareDetail::faderTopDecibels) * (1.0 - unityPosition);
    return unityPosition - decibels / minimumDecibels * unityPosition;
}

double ApplyBipolarDbCurve(double x)
{
    const double position = 1.0 - juce::jlimit(0.0, 1.0, std::abs(x));
    const double g = juce::jlimit(0.0, 1.0, FaderPositionToGain(position, 1.0, NumericCompareDetail::bipolarCurveMinimumDecibels));
    return x > 0.0 ? 1.0 - g : g - 1.0;
}

double InvertBipolarDbCurve(double y)
{
    const double gain = 1.0 - juce::jlimit(0.0, 1.0, std::abs(y));
    const double z = juce::jlimit(0.0, 1.0, GainToFaderPosition(gain, 1.0, NumericCompareDetail::bipolarCurveMinimumDecibels));
    return juce::jlimit(-1.0, 1.0, y > 0.0 ? 1.0 - z : z - 1.0);
}

double FadeAmountToGain(double amount)
{
    const double decibels = (1.0 - juce::jlimit(0.0, 1.0, amount)) * NumericCompareDetail::fadeRangeDecibels;
    if (ApproximatelyEqual(decibels, NumericCompareDetail::fadeRangeDecibels, g_compare_tolerance))
        return 0.0;
    return DecibelsToGain(decibels);
}

double FrequencyValueToLogPosition(double x)
{
    return (std::log10(x * 9990.0 + 10.0) - 1.0) / 3.0;
}

double LogPositionToNormalizedFrequency(double p)
{
    const float power = std::pow(10.0f, (float) (3.0 * p + 1.0));
    return (2.0 * (double) power - 20.0) / 22040.0;
}
