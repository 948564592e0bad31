#include <gtest/gtest.h>

#include "core/PitchText.h"

#include <cmath>

// Loads a small German word list as the interface strings for one test.
class PitchTextTranslated : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings("language: German\n"
                                                                              "\"bar\" = \"Takt\"\n"
                                                                              "\"Off\" = \"Aus\"\n",
                                                                              false));
    }
    void TearDown() override { juce::LocalisedStrings::setCurrentMappings(nullptr); }
};

namespace PitchTextTestSupport
{
// The knob position at which NormalisedToFrequency gives the frequency.
double KnobPositionOf(double frequency, double sampleRate)
{
    return (std::log2(frequency) - 5.0) / (std::log2(sampleRate) - 5.0);
}
} // namespace PitchTextTestSupport

TEST(PitchText, NoteFrequencyAndBendConversions)
{
    struct NoteCase
    {
        int note;
        double frequency;
    };
    const NoteCase notes[] = { { 69, 440.0 }, { 57, 220.0 }, { 81, 880.0 }, { 60, 261.6255653 }, { 0, 8.1757989 } };
    for (const auto& c : notes)
        EXPECT_NEAR(MidiNoteToFrequency(c.note), c.frequency, 1e-6) << c.note;

    EXPECT_NEAR(FrequencyToMidiNote(440.0), 69.0, 1e-12);
    EXPECT_NEAR(FrequencyToMidiNote(16.4), 12.05, 0.01);
    EXPECT_DOUBLE_EQ(FrequencyToMidiNote(16.0), -1.0);
    EXPECT_DOUBLE_EQ(FrequencyToMidiNote(0.0), -1.0);
    for (int note = 13; note <= 127; ++note)
        EXPECT_NEAR(FrequencyToMidiNote(MidiNoteToFrequency(note)), note, 1e-9) << note;

    struct BendCase
    {
        int value;
        double semitones;
    };
    const BendCase bends[] = {
        { 8191, 0.0 }, { 0, -12.0 }, { 16383, 12.0 }, { 12286, 4095.0 * 12.0 / 8191.0 }, { -5000, -12.0 }, { 20000, 12.0 },
    };
    for (const auto& c : bends)
        EXPECT_NEAR(PitchBendToSemitones(c.value), c.semitones, 1e-12) << c.value;
}

TEST(PitchText, KnobFrequencyScales)
{
    struct Case
    {
        double frequency, normalised;
    };
    const Case cases[] = {
        { 32.0, 0.0 }, { 16384.0, 1.0 }, { 512.0, 4.0 / 9.0 }, { 10.0, 0.0 }, { 40000.0, 1.0 }, { 0.0, 0.0 }, { -5.0, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(FrequencyToNormalised(c.frequency), c.normalised, 1e-12) << c.frequency;

    EXPECT_NEAR(NormalisedToFrequency(0.0, 48000.0), 32.0, 1e-9);
    EXPECT_NEAR(NormalisedToFrequency(1.0, 48000.0), 48000.0, 1e-6);
    EXPECT_NEAR(NormalisedToFrequency(0.5, 44100.0), std::sqrt(32.0 * 44100.0), 1e-6);
    EXPECT_DOUBLE_EQ(NormalisedToFrequency(0.5, 0.0), 0.0);

    using PitchTextTestSupport::KnobPositionOf;
    struct TextCase
    {
        double x;
        int decimals;
        double sampleRate;
        const char* text;
    };
    const TextCase texts[] = {
        { 1.0, 1, 48000.0, "48 k" },
        { 0.99995, 1, 48000.0, "48 k" },                        // within 1e-4 of the top
        { 1.0, 2, 44100.0, "44 k" },
        { KnobPositionOf(1234.5, 48000.0), 1, 48000.0, "1.2 k" },
        { KnobPositionOf(1234.5, 48000.0), 2, 48000.0, "1.23 k" },
        { KnobPositionOf(1234.5, 48000.0), 0, 48000.0, "1 k" },
        { KnobPositionOf(440.4, 48000.0), 1, 48000.0, "440 hz" },
        { 0.0, 1, 48000.0, "32 hz" },
    };
    for (const auto& c : texts)
        EXPECT_EQ(FormatFrequency(c.x, c.decimals, c.sampleRate), c.text) << c.x;
}

TEST(PitchText, NoteLengthNames)
{
    struct Case
    {
        double length;
        int numerator, denominator;
        const char* name;
    };
    const Case cases[] = {
        { 8.0, 4, 4, "2 bar" },
        { 4.0, 4, 4, "1 bar" },
        { 2.0, 4, 4, "1/2" },
        { 1.00005, 4, 4, "1/4" },     // up to 1 + 1e-4
        { 1.0, 4, 4, "1/4" },
        { 0.75, 4, 4, "1/4" },
        { 0.5, 4, 4, "1/8" },
        { 0.25, 4, 4, "1/16" },
        { 0.125, 4, 4, "1/32" },
        { 0.0625, 4, 4, "1/64" },
        { 0.03125, 4, 4, "1/128" },
        { 0.015625, 4, 4, "1/256" },
        { 0.0, 4, 4, "Off" },
        { -1.0, 4, 4, "" },
        { 0.0468875, 4, 4, "" },      // the two boundaries between names have none
        { 0.0234437, 4, 4, "" },
        { 1.5, 3, 4, "1/2" },         // half a 3/4 bar
        { 2.0, 3, 4, "1 bar" },
        { 6.0, 3, 4, "2 bar" },
        { 1.75, 7, 8, "1/2" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoteLengthName(c.length, c.numerator, c.denominator), c.name) << c.length << " in " << c.numerator << "/" << c.denominator;
}

TEST_F(PitchTextTranslated, NoteLengthNamesUseTheLoadedLanguage)
{
    EXPECT_EQ(NoteLengthName(8.0, 4, 4), "2 Takt");
    EXPECT_EQ(NoteLengthName(0.0, 4, 4), "Aus");
    EXPECT_EQ(NoteLengthName(0.5, 4, 4), "1/8");
}

TEST(PitchText, PositionReadout)
{
    struct Case
    {
        double position;
        int numerator, denominator;
        double bpm;
        const char* text;
    };
    const Case cases[] = {
        { 0.0, 4, 4, 120.0, "0.0.0.0\n0.000s" },
        { 5.25, 4, 4, 120.0, "1.1.1.0\n2.625s" },
        { 150.1, 4, 4, 120.0, "37.2.0.1\n1m 15.050s" },      // milliseconds keep their leading zero
        { 7210.0, 4, 4, 120.0, "1802.2.0.0\n1h 0m 5.000s" }, // exactly 1 h 0 m 5 s: the hour format
        { 0.999999, 4, 4, 120.0, "0.1.0.0\n0.500s" },        // a hair below a beat shows that beat
        { 1.5, 6, 8, 60.0, "0.3.0.0\n1.500s" },
        { 3.0, 3, 4, 120.0, "1.0.0.0\n1.500s" },
        { 5.25, 0, 0, 120.0, "1.1.1.0\n2.625s" },            // an invalid signature counts as 4/4
        { 5.25, 4, 4, 0.0, "1.1.1.0\n0.000s" },              // no tempo
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPositionReadout(c.position, c.numerator, c.denominator, c.bpm), c.text) << c.position;
}

