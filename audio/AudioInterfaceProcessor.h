#pragma once
#include <juce_core/juce_core.h>

#include "model/IOBox.h"

#include <atomic>

//==============================================================================
// The engine's one link to the audio hardware. The graph server creates exactly one during its
// initialisation and keeps it for the program's lifetime; other components reach it through
// GetInstance.
//
// The engine values (sample rate, block sizes, the time of the last block) are process-wide: one
// copy per process, written only by the engine (the device open and the audio callback) and read
// from any thread through the static accessors, without a lock. Until a device has been opened
// the engine runs at 44100 Hz with a block size of 0.
//
// This class holds the engine values, the open device's active input channels and the engine's
// MIDI jack; opening devices and the per-block callback arrive with the audio engine.
class AudioInterfaceProcessor : public IOBox
{
public:
    // One MIDI jack. The first processor built becomes the process-wide instance.
    AudioInterfaceProcessor();
    // Stops being the process-wide instance when it is.
    ~AudioInterfaceProcessor() override;

    // The process-wide processor, or null while the program has no audio engine. Any thread.
    static AudioInterfaceProcessor* GetInstance();

    //==========================================================================
    // Engine values, any thread.

    // The rate at which the set renders (44100.0 until a device opens).
    static double GetSampleRate();
    // The open device's current rate (44100.0 until a device opens).
    static double GetHardwareSampleRate();
    // Both give the engine block size: samples per render block of the graph (0 until a device
    // opens).
    static int GetBufferSize();
    static int GetBlockSize();
    // Samples per device callback (0 until a device opens).
    static int GetHardwareBlockSize();
    // The high-resolution millisecond time taken when the last block was rendered (0 until then).
    static double GetLastCallbackTime();
    // True unless the open device's type is "Windows Audio".
    static bool IsNotWindowsAudio();

    // Writers (the engine: device open, rate configuration, the audio callback). A block size
    // below 0 is stored as 0; a rate that is not above 0 is ignored.
    static void SetBufferSize(int blockSize);
    static void SetSampleRate(double rate);
    static void SetHardwareFormat(double rate, int blockSize);
    // The audio thread, once per block.
    static void SetLastCallbackTime(double milliseconds);

    //==========================================================================
    // The open device's active input channels (bit i = device input i); empty without a device.
    // Any thread reads a copy; the device open sets it on the message thread.
    juce::BigInteger GetActiveInputChannels() const;
    void SetActiveInputChannels(const juce::BigInteger& channels);

private:
    mutable juce::SpinLock channelLock;   // guards activeInputChannels
    juce::BigInteger activeInputChannels;

    static std::atomic<AudioInterfaceProcessor*> instance;
    static std::atomic<double> sampleRate;
    static std::atomic<double> hardwareSampleRate;
    static std::atomic<int> blockSize;
    static std::atomic<int> hardwareBlockSize;
    static std::atomic<double> lastCallbackTime;
    static std::atomic<bool> notWindowsAudio;

    JUCE_DECLARE_NON_COPYABLE(AudioInterfaceProcessor)
};
