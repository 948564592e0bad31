#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// Conversions between musical positions, samples and milliseconds, the bar length of a time
// signature, and the short texts with which positions and note numbers are shown.
//
// Positions and lengths are doubles in beats (quarter notes), tempi in beats per minute, sample
// rates in hertz. The functions take the engine's current sample rate and the time signature as
// arguments: "currentRate" is the rate that stands in for a sample rate of 0 or less. A rate that
// is still not above 0 (no audio device yet) converts to 0 rather than dividing by it.
//
// The conversions are cheap, hold no state and allocate nothing: any thread, the audio threads
// included. The text formatters allocate their results: any thread but the audio threads.

// The sample rate to convert at: the given rate when it is above 0, else the current rate.
double ResolveSampleRate(double sampleRate, double currentRate);

// roundToInt (beats x 60 / bpm x rate); 0 when bpm is not above 0. Results beyond the 32-bit range
// are held at its ends.
int BeatsToSamples(double beats, double bpm, double sampleRate, double currentRate);

// beats x 60 / bpm x rate, not rounded; 0 when bpm is not above 0.
double BeatsToSamplesExact(double beats, double bpm, double sampleRate, double currentRate);

// samples x bpm / 60 / rate. The tempo is not checked (a tempo of 0 gives 0 beats).
double SamplesToBeats(double samples, double bpm, double sampleRate, double currentRate);
double SampleCountToBeats(int samples, double bpm, double sampleRate, double currentRate);

// roundToInt (currentRate x milliseconds / 1000).
int MillisecondsToSamples(float milliseconds, double currentRate);

// samples x 1000 / currentRate.
float SamplesToMilliseconds(int samples, double currentRate);

// The bar length in beats, 4 / denominator x numerator: 4 for 4/4, 3 for 3/4 and 6/8, 3.5 for 7/8.
// A time signature with a numerator or denominator of 0 or less gives 4.
double GetBeatsPerBar(int numerator, int denominator);

// A guess at the length in whole bars of a loop of the given length, with b beats per bar (4 when
// b is not above 0): below 0.5 beats 0; below 1.5 b one bar; below 3 b two bars; below 6 b four;
// below 12 b eight; below 24 b sixteen bars; longer lengths 0. The result is in beats.
double RoundLengthToBars(double length, double beatsPerBar);

// Bar, beat and subdivision, each counted from 1 and joined by " . ": position 0 in 4/4 is
// "1 . 1 . 1", 5.25 is "2 . 2 . 2". The beat counts in units of the denominator, the subdivision
// in quarters of that unit. An invalid time signature is taken as 4/4.
juce::String FormatBarBeatPosition(double position, int numerator, int denominator);

// The time at which the position sounds at the tempo, with hundredths: hours and "h " when there
// are any, minutes and "m " when there are any, then two-digit seconds, ".", two-digit
// hundredths and "s" ("1m 30.50s", "02.00s"). Hundredths that round up to a whole second carry
// into the seconds, minutes and hours. A negative time starts with "-"; a tempo that is not above
// 0 shows the position at time 0.
juce::String FormatPositionAsTime(double position, double bpm);

// The pitch name (sharps only) and octave of a MIDI note number: 60 is "C4", 61 "C#4", 0 "C-1",
// 127 "G9". Numbers outside 0...127 continue the pattern (-1 is "B-2").
juce::String GetMidiNoteName(int note);
