#include "core/PitchText.h"

#include "core/MusicalTime.h"
#include "core/NumericCompare.h"

#include <cmath>

namespace PitchTextDetail
{
constexpr double lowestNoteFrequency = 16.4;
constexpr int pitchBendCentre = 8191;
constexpr double readoutNudge = 1.0e-5;

// Upper bounds (exclusive) of the short note-length names, from a 64th down.
constexpr double sixtyFourthBoundary = 0.0468875;
constexpr double hundredTwentyEighthBoundary = 0.0234437;

juce::String Translated(const char* text)
{
    return juce::translate(text);
}
} // namespace PitchTextDetail

double MidiNoteToFrequency(int note)
{
    return 440.0 * std::pow(2.0, ((double) note - 69.0) / 12.0);
}

double FrequencyToMidiNote(double frequency)
{
    if (DefinitelyLess(frequency, PitchTextDetail::lowestNoteFrequency, g_compare_tolerance))
        return -1.0;
    return 12.0 * std::log2(frequency / 440.0) + 69.0;
}

double PitchBendToSemitones(int bendValue)
{
    const double semitones = (double) (bendValue - PitchTextDetail::pitchBendCentre) * 12.0 / (double) PitchTextDetail::pitchBendCentre;
    return juce::jlimit(-12.0, 12.0, semitones);
}

double FrequencyToNormalised(double frequency)
{
    if (!(frequency > 0.0))
        return 0.0;
    return juce::jlimit(0.0, 1.0, (std::log2(frequency) - 5.0) / 9.0);
}

double NormalisedToFrequency(double x, double sampleRate)
{
    if (!(sampleRate > 0.0))
        return 0.0;
    return std::pow(2.0, (std::log2(sampleRate) - 5.0) * x + 5.0);
}

juce::String FormatFrequency(double x, int decimals, double sampleRate)
{
    if (ApproximatelyEqual(x, 1.0, g_compare_tolerance))
        return juce::String(juce::roundToInt(sampleRate / 1000.0)) + " k";

    const double frequency = NormalisedToFrequency(x, sampleRate);
    if (!DefinitelyLess(frequency, 1000.0, g_compare_tolerance))
    {
        const double kilohertz = frequency / 1000.0;
        return (decimals > 0 ? juce::String(kilohertz, decimals) : juce::String(juce::roundToInt(kilohertz))) + " k";
    }
    return juce::String(juce::roundToInt(frequency)) + " hz";
}

juce::String NoteLengthName(double length, int numerator, int denominator)
{
    namespace Detail = PitchTextDetail;

    if (DefinitelyLess(1.0, length, g_compare_tolerance))
    {
        const double barLength = GetBeatsPerBar(numerator, denominator);
        if (ApproximatelyEqual(length, barLength * 0.5, g_compare_tolerance))
            return Detail::Translated("1/2");
        return juce::String(juce::roundToInt(length / barLength)) + " " + Detail::Translated("bar");
    }
    if (length >= 0.75)
        return Detail::Translated("1/4");
    if (length >= 0.375)
        return Detail::Translated("1/8");
    if (length >= 0.1875)
        return Detail::Translated("1/16");
    if (length >= 0.09375)
        return Detail::Translated("1/32");
    if (length > Detail::sixtyFourthBoundary)
        return Detail::Translated("1/64");
    if (length > Detail::hundredTwentyEighthBoundary && length < Detail::sixtyFourthBoundary)
        return Detail::Translated("1/128");
    if (ApproximatelyEqual(length, 0.0, g_compare_tolerance))
        return Detail::Translated("Off");
    if (length > 0.0 && length < Detail::hundredTwentyEighthBoundary)
        return Detail::Translated("1/256");
    return {};
}

juce::String FormatPositionReadout(double position, int numerator, int denominator, double bpm)
{
    if (numerator <= 0 || denominator <= 0)
        numerator = denominator = 4;

    const double p = position + PitchTextDetail::readoutNudge;
    const double barLength = GetBeatsPerBar(numerator, denominator);
    const double d = (double) denominator;

    const auto bar = (juce::int64) std::trunc(p / barLength);
    const auto beat = (juce::int64) std::trunc(WrapToRange(p * d / 4.0, barLength * d / 4.0));
    const auto third = (juce::int64) std::trunc(WrapToRange(p * d, 4.0));
    const auto fourth = (juce::int64) std::trunc(WrapToRange(p * d * 4.0, 4.0));

    juce::String text;
    text << juce::String(bar) << "." << juce::String(beat) << "." << juce::String(third) << "." << juce::String(fourth) << "\n";

    const double minutes = bpm > 0.0 ? p / bpm : 0.0;
    const auto totalMilliseconds = (juce::int64) std::floor(std::abs(minutes) * 60000.0);
    const juce::int64 hours = totalMilliseconds / 3600000;
    const juce::int64 minutesOfHour = (totalMilliseconds / 60000) % 60;
    const juce::int64 seconds = (totalMilliseconds / 1000) % 60;
    const juce::int64 milliseconds = totalMilliseconds % 1000;

    if (minutes < 0.0 && totalMilliseconds > 0)
        text << "-";
    if (hours > 0)
        text << juce::String(hours) << "h ";
    if (hours > 0 || minutesOfHour > 0)
        text << juce::String(minutesOfHour) << "m ";
    text << juce::String(seconds) << "." << juce::String(milliseconds).paddedLeft('0', 3) << "s";
    return text;
}

