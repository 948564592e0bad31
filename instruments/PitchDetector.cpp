#include "instruments/PitchDetector.h"

#include "audio/ResamplingFifo.h"

struct PitchDetector::FftStates
{
};

PitchDetector::PitchDetector() : juce::Thread("PitchDetector"), silenceLevel(juce::Decibels::decibelsToGain(-45.0f)) {}

PitchDetector::~PitchDetector()
{
    wakeUp.signal();
    signalThreadShouldExit();
    stopThread(500);
}

void PitchDetector::AddListener(Listener* listener)
{
    const juce::ScopedLock sl(listenerLock);
    listeners.addIfNotAlreadyThere(listener);
}

void PitchDetector::RemoveListener(Listener* listener)
{
    const juce::ScopedLock sl(listenerLock);
    listeners.removeAllInstancesOf(listener);
}

void PitchDetector::run() {}
