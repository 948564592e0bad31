#include "core/MusicalTime.h"

#include "core/NumericCompare.h"

#include <cmath>
#include <limits>

namespace MusicalTimeDetail
{
constexpr double defaultBeatsPerBar = 4.0;

// Rounds to the nearest integer like juce::roundToInt, held inside the 32-bit range first.
int RoundToIntHeld(double value)
{
    constexpr double lowest = (double) std::numeric_limits<int>::min();
    constexpr double highest = (double) std::numeric_limits<int>::max();
    if (!(value > lowest))
        return std::numeric_limits<int>::min();
    if (!(value < highest))
        return std::numeric_limits<int>::max();
    return juce::roundToInt(value);
}

// Division that rounds towards minus infinity.
int FloorDivide(int value, int divisor)
{
    const int quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

juce::String TwoDigits(juce::int64 value)
{
    return juce::String(value).paddedLeft('0', 2);
}
} // namespace MusicalTimeDetail

double ResolveSampleRate(double sampleRate, double currentRate)
{
    return sampleRate > 0.0 ? sampleRate : currentRate;
}

int BeatsToSamples(double beats, double bpm, double sampleRate, double currentRate)
{
    return MusicalTimeDetail::RoundToIntHeld(BeatsToSamplesExact(beats, bpm, sampleRate, currentRate));
}

double BeatsToSamplesExact(double beats, double bpm, double sampleRate, double currentRate)
{
    const double rate = ResolveSampleRate(sampleRate, currentRate);
    if (!(bpm > 0.0) || !(rate > 0.0))
        return 0.0;
    return beats * 60.0 / bpm * rate;
}

double SamplesToBeats(double samples, double bpm, double sampleRate, double currentRate)
{
    const double rate = ResolveSampleRate(sampleRate, currentRate);
    if (!(rate > 0.0))
        return 0.0;
    return (1.0 / 60.0) / rate * (samples * bpm);
}

double SampleCountToBeats(int samples, double bpm, double sampleRate, double currentRate)
{
    return SamplesToBeats((double) samples, bpm, sampleRate, currentRate);
}

int MillisecondsToSamples(float milliseconds, double currentRate)
{
    if (!(currentRate > 0.0))
        return 0;
    return MusicalTimeDetail::RoundToIntHeld(currentRate * (double) milliseconds * 0.001);
}

float SamplesToMilliseconds(int samples, double currentRate)
{
    if (!(currentRate > 0.0))
        return 0.0f;
    return (float) ((double) samples * 1000.0 / currentRate);
}

double GetBeatsPerBar(int numerator, int denominator)
{
    if (numerator <= 0 || denominator <= 0)
        return MusicalTimeDetail::defaultBeatsPerBar;
    return 4.0 / (double) denominator * (double) numerator;
}

double RoundLengthToBars(double length, double beatsPerBar)
{
    const double b = beatsPerBar > 0.0 ? beatsPerBar : MusicalTimeDetail::defaultBeatsPerBar;
    if (length < 0.5)
        return 0.0;
    if (length < 1.5 * b)
        return b;
    if (length < 3.0 * b)
        return 2.0 * b;
    if (length < 6.0 * b)
        return 4.0 * b;
    if (length < 12.0 * b)
        return 8.0 * b;
    if (length < 24.0 * b)
        return 16.0 * b;
    return 0.0;
}

juce::String FormatBarBeatPosition(double position, int numerator, int denominator)
{
    if (numerator <= 0 || denominator <= 0)
        numerator = denominator = 4;

    const double barLength = GetBeatsPerBar(numerator, denominator);
    const auto bar = (juce::int64) std::trunc(position / barLength) + 1;
    const auto beat = (juce::int64) std::trunc(WrapToRange(position * denominator / 4.0, (double) numerator)) + 1;
    const auto subdivision = (juce::int64) std::trunc(WrapToRange(position * denominator, 4.0)) + 1;
    return juce::String(bar) + " . " + juce::String(beat) + " . " + juce::String(subdivision);
}

juce::String FormatPositionAsTime(double position, double bpm)
{
    const double minutes = bpm > 0.0 ? position / bpm : 0.0;
    const double seconds = std::abs(minutes) * 60.0;

    auto wholeSeconds = (juce::int64) std::floor(seconds);
    int hundredths = juce::roundToInt((seconds - (double) wholeSeconds) * 100.0);
    if (hundredths >= 100)
    {
        ++wholeSeconds;
        hundredths = 0;
    }

    const juce::int64 hours = wholeSeconds / 3600;
    const juce::int64 minutesOfHour = (wholeSeconds / 60) % 60;
    const juce::int64 secondsOfMinute = wholeSeconds % 60;

    juce::String text;
    if (minutes < 0.0 && (wholeSeconds > 0 || hundredths > 0))
        text << "-";
    if (hours > 0)
        text << juce::String(hours) << "h ";
    if (minutesOfHour > 0)
        text << juce::String(minutesOfHour) << "m ";
    text << MusicalTimeDetail::TwoDigits(secondsOfMinute) << "." << MusicalTimeDetail::TwoDigits(hundredths) << "s";
    return text;
}

juce::String GetMidiNoteName(int note)
{
    static const char* const pitchNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int octave = MusicalTimeDetail::FloorDivide(note, 12) - 1;
    return juce::String(pitchNames[WrapIndex(note, 12)]) + juce::String(octave);
}
