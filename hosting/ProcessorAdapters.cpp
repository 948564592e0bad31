#include "hosting/ProcessorAdapters.h"

#include "hosting/InternalPlugin.h"

namespace ProcessorAdaptersDetail
{
template <typename Sample>
void ProcessView(juce::AudioProcessor& processor, juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midiMessages,
                 int numSamples)
{
    numSamples = juce::jlimit(0, buffer.getNumSamples(), numSamples);
    if (numSamples == 0)
        return;
    if (numSamples == buffer.getNumSamples())
    {
        processor.processBlock(buffer, midiMessages);
        return;
    }
    // A view of the first numSamples samples: the framework keeps the channel pointers of up to
    // 32 channels inside the buffer object, so nothing is allocated.
    juce::AudioBuffer<Sample> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);
    processor.processBlock(view, midiMessages);
}
} // namespace ProcessorAdaptersDetail

void ProcessBlockWithSampleCount(juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                 juce::MidiBuffer& midiMessages, int numSamples)
{
    if (auto* internalPlugin = dynamic_cast<InternalPlugin*>(&processor))
    {
        internalPlugin->ProcessBlock(buffer, midiMessages, juce::jlimit(0, buffer.getNumSamples(), numSamples));
        return;
    }
    ProcessorAdaptersDetail::ProcessView(processor, buffer, midiMessages, numSamples);
}

void ProcessBlockWithSampleCount(juce::AudioProcessor& processor, juce::AudioBuffer<double>& buffer,
                                 juce::MidiBuffer& midiMessages, int numSamples)
{
    ProcessorAdaptersDetail::ProcessView(processor, buffer, midiMessages, numSamples);
}
