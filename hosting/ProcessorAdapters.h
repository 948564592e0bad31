#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

//==============================================================================
// Block processing with a sample count. The framework's process calls take the whole buffer;
// the program processes a block of numSamples samples (at most the buffer's size) from the
// start of a buffer that may be longer, as engine buffers are.
//
// Audio thread. Allocates nothing for up to 32 channels (a view of the buffer's first
// numSamples samples is made on the stack). A count outside 0..buffer size is clamped; 0 does
// nothing. A built-in processor (InternalPlugin) is given the count directly.
void ProcessBlockWithSampleCount(juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                 juce::MidiBuffer& midiMessages, int numSamples);
void ProcessBlockWithSampleCount(juce::AudioProcessor& processor, juce::AudioBuffer<double>& buffer,
                                 juce::MidiBuffer& midiMessages, int numSamples);
