// The device side of the audio interface: opening, the rates and buffers, suspension and the
// device-change reconfiguration.
#include "audio/AudioInterfaceProcessor.h"

#include "audio/ResamplingFifo.h"

void AudioInterfaceProcessor::StartDevice() {}
void AudioInterfaceProcessor::timerCallback(int) {}
void AudioInterfaceProcessor::handleAsyncUpdate() {}
void AudioInterfaceProcessor::PitchDetected(double) {}
void AudioInterfaceProcessor::audioDeviceAboutToStart(juce::AudioIODevice*) {}
void AudioInterfaceProcessor::audioDeviceStopped() {}
