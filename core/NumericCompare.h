#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// Tolerant comparisons, wrapping and the level curves (gain, decibels, fader positions, fade
// amounts). Musical positions, times and levels are doubles and are never compared exactly:
// use these with an explicit tolerance, as a rule g_compare_tolerance.
//
// None holds state or allocates: every function may be called on any thread, the audio threads
// included.

// The usual tolerance for positions in beats, times and levels.
inline constexpr double g_compare_tolerance = 1.0e-4;

//==============================================================================
// Comparisons.

// abs(a - b) < tolerance.
bool ApproximatelyEqual(double a, double b, double tolerance);

// Floats closer than 1e-6.
bool NearlyEqualFloat(float a, float b);

// a < b, or a and b within the tolerance.
bool LessOrNearlyEqual(double a, double b, double tolerance);

// a < b and not within the tolerance.
bool DefinitelyLess(double a, double b, double tolerance);

//==============================================================================
// Wrapping and rounding.

// The value wrapped into [0, range). A range of 0 or less gives the value unchanged; a value
// within 1e-4 of the range gives 0. A positive value keeps its remainder however close it is to a
// multiple of the range; a negative value whose remainder lies within 1e-4 of 0 or of the range
// gives 0: WrapToRange (-0.25, 1) is 0.75, (1.99995, 1) is 0.99995, (-1.00005, 1) is 0.
double WrapToRange(double value, double range);

// The index wrapped into [0, count): (-1, 4) is 3, (4, 4) and (-4, 4) are 0. A count of 0 or less
// gives the value unchanged.
int WrapIndex(int value, int count);

// The value raised to the next multiple of the step, unless it already lies within 1e-4 above a
// multiple (or the step is 0 or less).
double RoundUpToGrid(double value, double step);

// The logarithm of x to the base.
double LogBase(double base, double x);

// The slope from p to q, (qy - py) / (qx - px); an x distance below 0.001 in magnitude divides by
// +0.001 instead (whichever way the points lie).
double GetSlope(double px, double py, double qx, double qy);

template <typename PointType>
double GetSlope(const PointType& p, const PointType& q)
{
    return GetSlope((double) p.x, (double) p.y, (double) q.x, (double) q.y);
}

// max(abs(x), abs(y)).
float GetMaxAbsComponent(float x, float y);

template <typename PointType>
float GetMaxAbsComponent(const PointType& p)
{
    return GetMaxAbsComponent((float) p.x, (float) p.y);
}

//==============================================================================
// Level curves.

// 20 x log10(gain); silence (a gain of 0 or less) is -144 dB.
double GainToDecibels(double gain);

// 10^(decibels / 20).
double DecibelsToGain(double decibels);

// The fader law of the mixer, the track inspector and the parameter controls. The position is
// clamped to 0...1. Above the unity position the fader runs linearly in decibels up to +10 dB at
// the top; below it from the minimum (silence: the gain is 0) at the bottom to 0 dB at the unity
// position. The unity position lies in (0, 1] and the minimum is negative (the callers use -40 dB
// to -60 dB).
double FaderPositionToGain(double position, double unityPosition, double minimumDecibels);

// The inverse of FaderPositionToGain: a gain within 1e-4 of 0 is position 0. Not clamped: gains
// above +10 dB give positions above 1, gains below the minimum negative positions.
double GainToFaderPosition(double gain, double unityPosition, double minimumDecibels);

// x in -1...1 to sign(x) x (1 - 10^(-2 abs(x))): 0 at 0, exactly +-1 at the ends.
double ApplyBipolarDbCurve(double x);

// The inverse of ApplyBipolarDbCurve, sign(y) x (-log10(1 - abs(y)) / 2), clamped to -1...1; a
// value within 1e-4 of +-1 gives +-1.
double InvertBipolarDbCurve(double y);

// A linear fade amount 0...1 (clamped) as a gain over 50 dB: 0 is silence, 1 unity gain.
double FadeAmountToGain(double amount);

// A value 0...1 standing for 10 Hz...10000 Hz on a linear scale as a position 0...1 on a
// logarithmic scale: (log10(x x 9990 + 10) - 1) / 3.
double FrequencyValueToLogPosition(double x);

// The x position of a filter response chart as the normalised frequency argument of the
// response: (2 x 10^(3p + 1) - 20) / 22040, the power in single precision. Position 0 gives 0
// and 1 gives about 0.9065. Not the inverse of FrequencyValueToLogPosition.
double LogPositionToNormalizedFrequency(double p);
