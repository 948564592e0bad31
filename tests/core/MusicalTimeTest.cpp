#include <gtest/gtest.h>

#include "core/MusicalTime.h"

#include <limits>

TEST(MusicalTime, SampleAndMillisecondConversions)
{
    struct Case
    {
        double beats, bpm, rate, currentRate;
        int samples;
    };
    const Case cases[] = {
        { 1.0, 120.0, 48000.0, 44100.0, 24000 },
        { 1.0, 0.0, 48000.0, 44100.0, 0 },         // no tempo
        { 1.0, -120.0, 48000.0, 44100.0, 0 },
        { 1.0, 120.0, 0.0, 44100.0, 22050 },       // a rate of 0 is the engine's current rate
        { 1.0, 120.0, -1.0, 96000.0, 48000 },
        { 1.0, 120.0, 0.0, 0.0, 0 },               // no engine rate yet either
        { 0.25, 90.0, 44100.0, 0.0, 7350 },
        { 1.0 / 3.0, 140.0, 44100.0, 0.0, 6300 },
        { -2.0, 120.0, 48000.0, 0.0, -48000 },
        { 1.0e9, 120.0, 48000.0, 0.0, std::numeric_limits<int>::max() },  // held at the end of the range
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.beats << " beats at " << c.bpm << " bpm, rate " << c.rate << " / " << c.currentRate);
        EXPECT_EQ(BeatsToSamples(c.beats, c.bpm, c.rate, c.currentRate), c.samples);
        if (c.samples != 0 && c.samples != std::numeric_limits<int>::max())
            EXPECT_NEAR(SamplesToBeats((double) c.samples, c.bpm, c.rate, c.currentRate), c.beats, 1e-4);
    }

    EXPECT_NEAR(BeatsToSamplesExact(1.0 / 3.0, 120.0, 48000.0, 0.0), 8000.0, 1e-9);
    EXPECT_NEAR(BeatsToSamplesExact(0.001, 120.0, 44100.0, 0.0), 22.05, 1e-9);   // not rounded
    EXPECT_DOUBLE_EQ(BeatsToSamplesExact(1.0, 0.0, 44100.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(SamplesToBeats(24000.0, 0.0, 48000.0, 0.0), 0.0);            // tempo 0: 0 beats
    EXPECT_DOUBLE_EQ(SamplesToBeats(24000.0, 120.0, 0.0, 0.0), 0.0);              // no rate: no division by it
    EXPECT_NEAR(SampleCountToBeats(11025, 120.0, 0.0, 44100.0), 0.5, 1e-12);

    EXPECT_EQ(MillisecondsToSamples(10.0f, 48000.0), 480);
    EXPECT_EQ(MillisecondsToSamples(0.5f, 44100.0), 22);
    EXPECT_EQ(MillisecondsToSamples(10.0f, 0.0), 0);
    EXPECT_FLOAT_EQ(SamplesToMilliseconds(480, 48000.0), 10.0f);
    EXPECT_FLOAT_EQ(SamplesToMilliseconds(44100, 44100.0), 1000.0f);
    EXPECT_FLOAT_EQ(SamplesToMilliseconds(480, 0.0), 0.0f);
}

TEST(MusicalTime, BarLengths)
{
    struct SignatureCase
    {
        int numerator, denominator;
        double beatsPerBar;
    };
    const SignatureCase signatures[] = {
        { 4, 4, 4.0 }, { 3, 4, 3.0 }, { 6, 8, 3.0 }, { 7, 8, 3.5 }, { 5, 4, 5.0 }, { 2, 2, 4.0 },
        { 4, 0, 4.0 }, { 4, -2, 4.0 }, { 0, 4, 4.0 },   // invalid signatures: 4
    };
    for (const auto& c : signatures)
        EXPECT_DOUBLE_EQ(GetBeatsPerBar(c.numerator, c.denominator), c.beatsPerBar) << c.numerator << "/" << c.denominator;

    struct RoundCase
    {
        double length, beatsPerBar, rounded;
    };
    const RoundCase lengths[] = {
        { 0.4, 4.0, 0.0 },
        { 0.5, 4.0, 4.0 },
        { 5.9, 4.0, 4.0 },
        { 6.0, 4.0, 8.0 },    // 6 is not below 1.5 bars: two bars
        { 11.9, 4.0, 8.0 },
        { 12.0, 4.0, 16.0 },
        { 47.9, 4.0, 32.0 },
        { 95.9, 4.0, 64.0 },
        { 96.0, 4.0, 0.0 },   // 24 bars and longer: no guess
        { 4.4, 3.0, 3.0 },
        { 4.5, 3.0, 6.0 },
        { 8.0, 0.0, 8.0 },    // no bar length: 4 beats per bar
    };
    for (const auto& c : lengths)
        EXPECT_DOUBLE_EQ(RoundLengthToBars(c.length, c.beatsPerBar), c.rounded) << c.length << " with " << c.beatsPerBar;
}

TEST(MusicalTime, PositionTexts)
{
    struct BarBeatCase
    {
        double position;
        int numerator, denominator;
        const char* text;
    };
    const BarBeatCase barBeats[] = {
        { 0.0, 4, 4, "1 . 1 . 1" },
        { 5.25, 4, 4, "2 . 2 . 2" },
        { 3.75, 4, 4, "1 . 4 . 4" },
        { 3.0, 6, 8, "2 . 1 . 1" },
        { 1.5, 6, 8, "1 . 4 . 1" },
        { 2.75, 3, 4, "1 . 3 . 4" },
        { 5.25, 0, 0, "2 . 2 . 2" },   // an invalid signature counts as 4/4
    };
    for (const auto& c : barBeats)
        EXPECT_EQ(FormatBarBeatPosition(c.position, c.numerator, c.denominator), c.text) << c.position;

    struct TimeCase
    {
        double position, bpm;
        const char* text;
    };
    const TimeCase times[] = {
        { 90.5, 60.0, "1m 30.50s" },
        { 181.0, 120.0, "1m 30.50s" },
        { 2.0, 60.0, "02.00s" },
        { 0.0, 120.0, "00.00s" },
        { 3605.0, 60.0, "1h 05.00s" },
        { 3660.25, 60.0, "1h 1m 00.25s" },
        { 9.126, 60.0, "09.13s" },
        { 59.996, 60.0, "1m 00.00s" },       // hundredths that round up carry into the minute
        { 3599.999, 60.0, "1h 00.00s" },     // ... and into the hour
        { -1.5, 60.0, "-01.50s" },
        { 10.0, 0.0, "00.00s" },             // no tempo
    };
    for (const auto& c : times)
        EXPECT_EQ(FormatPositionAsTime(c.position, c.bpm), c.text) << c.position << " at " << c.bpm;
}

TEST(MusicalTime, MidiNoteNames)
{
    struct Case
    {
        int note;
        const char* name;
    };
    const Case cases[] = {
        { 60, "C4" }, { 61, "C#4" }, { 0, "C-1" }, { 127, "G9" }, { 69, "A4" }, { 70, "A#4" },
        { 11, "B-1" }, { 12, "C0" }, { -1, "B-2" }, { -12, "C-2" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetMidiNoteName(c.note), c.name) << c.note;
}
