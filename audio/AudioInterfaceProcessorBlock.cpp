// The audio thread's side of the audio interface: the device callback and the block's stages.
#include "audio/AudioInterfaceProcessor.h"

#include "audio/ResamplingFifo.h"

void AudioInterfaceProcessor::audioDeviceIOCallbackWithContext(const float* const*, int, float* const*, int, int,
                                                               const juce::AudioIODeviceCallbackContext&)
{
}
void AudioInterfaceProcessor::audioDeviceError(const juce::String&) {}
