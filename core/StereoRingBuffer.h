#pragma once
#include <juce_core/juce_core.h>

namespace juce
{
template <typename Type>
class AudioBuffer;
}

//==============================================================================
// Sample-level functions on float buffers for the delay lines of the effects and the engine's
// block copies.
//
// A "ring" is a buffer used as a circular buffer: positions run from 0 to its length - 1 and a
// block that passes the end continues at 0 (as often as it has to: a block longer than the ring
// goes round more than once). A position outside the ring is wrapped into it. The ring functions
// work on channels 0 and 1 only and do nothing unless both buffers have at least two channels and
// the ring holds at least one sample.
//
// The buffers' is-clear flags are kept: writing into a clear buffer clears its flag, adding into a
// clear buffer copies, and a clear source copies as silence.
//
// Audio thread: nothing here allocates, locks or logs.

// Replaces count samples of the ring, from the position on, with the source's first count
// samples. The gain moves linearly over the block: sample k of it gets
// startGain + k * (endGain - startGain) / count (equal gains copy with that constant gain).
// Nothing when the source holds fewer than count samples.
void WriteToRingWithRamp(juce::AudioBuffer<float>& ring, int position, const juce::AudioBuffer<float>& source,
                         int count, float startGain, float endGain);

// Copies as many samples as the destination holds from the ring, starting at the position, into
// the destination from its start.
void ReadFromRing(juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& ring, int position);

// Adds (mixes) every sample of the source into the ring from the position on, with the gain ramp
// of WriteToRingWithRamp. A stretch whose start and end gains are equal is added with that gain,
// and left out when the gain is 0.
void AddToRingWithRamp(juce::AudioBuffer<float>& ring, int position, const juce::AudioBuffer<float>& source,
                       float startGain, float endGain);

// Adds count samples of the ring, from the position on, into the destination from its start.
// Nothing when the destination holds fewer than count samples.
void ReadAddFromRing(juce::AudioBuffer<float>& destination, int count, const juce::AudioBuffer<float>& ring,
                     int position);

// Copies count samples into every channel of the destination, from destinationStart on.
// Destination channel i takes source channel min(i, sourceChannels - 1), so a mono source fills
// every channel; sourceChannels is limited to the channels the source has. Only the samples the
// source holds from sourceStart are copied; the rest of the count is set to 0. The count is cut at
// the destination's end. Nothing when a buffer is null, a start is negative or the source is the
// destination.
void CopyAudioBlock(const juce::AudioBuffer<float>* source, int sourceStart, int sourceChannels,
                    juce::AudioBuffer<float>* destination, int destinationStart, int count);

// True when the sample at the index (raised to at least 0) is below 0.01 in absolute value in
// channel 0 and, in a buffer of two or more channels, in channel 1. False for a null buffer, a
// buffer without channels and an index at or past the buffer's end.
bool IsSilentSample(const juce::AudioBuffer<float>* buffer, int index);
