#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// Pitch, frequency and note-length conversions and their display texts, used by the
// instruments, the filters and the editors: MIDI note numbers and frequencies, the logarithmic
// frequency scale of the knobs, pitch-bend values in semitones, the names of note lengths and
// grid sizes, the two-line position readout shown while dragging, and the colour-scheme number of
// an automation lane.
//
// Positions and lengths are doubles in quarter notes. The engine's sample rate and the song's
// time signature and tempo are passed in by the caller.
//
// The conversions hold no state and allocate nothing: any thread. The texts allocate their
// results: any thread but the audio threads (NoteLengthName reads the framework's current
// translations, which the message thread replaces when the language changes).

// 440 x 2^((note - 69) / 12).
double MidiNoteToFrequency(int note);

// 12 x log2(frequency / 440) + 69 for 16.4 Hz and above; -1 below 16.4 Hz.
double FrequencyToMidiNote(double frequency);

// A 14-bit pitch-bend value (0...16383, centre 8191) in semitones, -12...+12.
double PitchBendToSemitones(int bendValue);

// The knob scale of a frequency: (log2(frequency) - 5) / 9 limited to 0...1, so 32 Hz is 0 and
// 16384 Hz is 1 (a frequency of 0 or less is 0).
double FrequencyToNormalised(double frequency);

// The knob scale of the filters that reach the sample rate: 2^((log2(rate) - 5) x x + 5), so 0 is
// 32 Hz and 1 the sample rate itself. Not the inverse of FrequencyToNormalised. A sample rate
// that is not above 0 gives 0.
double NormalisedToFrequency(double x, double sampleRate);

// The frequency of the knob position x (NormalisedToFrequency) as text. Within 1e-4 of the top:
// the sample rate in whole kilohertz and " k" ("48 k"). Otherwise from 1000 Hz up: kilohertz
// with the given number of decimals (whole kilohertz for 0 or less) and " k" ("1.2 k"); below:
// whole hertz and " hz" ("440 hz").
juce::String FormatFrequency(double x, int decimals, double sampleRate);

// The name of a note length or grid size in the given time signature, translated: "1/2" for
// half a bar, otherwise lengths above one beat as a whole number of bars and " bar"; "1/4" down
// to "1/256" for one beat down to its 64th; "Off" for 0; the empty text for negative lengths and
// for the two boundaries 0.0468875 and 0.0234437, which fall between the names.
juce::String NoteLengthName(double length, int numerator, int denominator);

// The readout shown beside the pointer while a position is dragged, two lines:
//   bar.beat.sixteenth.sixty-fourth, each counted from 0 ("0.0.0.0" at the start), a line feed,
//   the time at the tempo: "%dh %dm %d.%03ds" with hours, "%dm %d.%03ds" with minutes, else
//   "%d.%03ds" (seconds and milliseconds; a negative time starts with "-").
// 1e-5 beats are added first so that a position on a line does not show the one before. An
// invalid time signature is taken as 4/4; a tempo that is not above 0 shows time 0.
juce::String FormatPositionReadout(double position, int numerator, int denominator, double bpm);

