#pragma once
#include <juce_core/juce_core.h>

#include "model/IOBox.h"

#include <atomic>
#include <memory>

class FFTAnalysisBuffer;
class MidiEventRecord;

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
// This class holds the engine values, the open device's active input channels, the engine's MIDI
// input jack, the MIDI output jack (the events waiting for the MIDI output devices, taken and sent
// by the engine once per block) and two spectrum analysis buffers held for the processor's life;
// opening devices and the per-block callback arrive with the audio engine.
class AudioInterfaceProcessor : public IOBox
{
public:
    // One MIDI input and one MIDI output jack; the two analysis buffers made and prepared (first,
    // then second). The first processor built becomes the process-wide instance. Not on the
    // audio thread.
    AudioInterfaceProcessor();
    // Stops being the process-wide instance when it is; deletes the second analysis buffer, then
    // the first.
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

    //==========================================================================
    // Queues a copy of the event (its source index names the output device slot) in MIDI output
    // jack 0 of the process-wide processor, as a pooled MIDI particle. False without a processor
    // or when the pool is exhausted. Any thread, the audio thread included: nothing allocates.
    static bool SendToMidiOutput(const MidiEventRecord& event);

    // The analysis buffer 0 or 1, or null.
    FFTAnalysisBuffer* GetAnalysisBuffer(int index) const;

    //==========================================================================
    // The test sound (DF_PLAY_TEST_SOUND): a tone that replaces the output from the next block
    // on for one second. Any thread.
    static constexpr juce::uint32 previewSourceLengthMs = 1000;
    void StartPreviewSource();
    bool IsPreviewSourceActive() const              { return previewActive.load(); }
    // The millisecond counter value after which the tone fades out.
    juce::uint32 GetPreviewSourceStopTime() const   { return previewStopTime.load(); }

private:
    mutable juce::SpinLock channelLock;   // guards activeInputChannels
    juce::BigInteger activeInputChannels;
    std::unique_ptr<FFTAnalysisBuffer> firstAnalysisBuffer;
    std::unique_ptr<FFTAnalysisBuffer> secondAnalysisBuffer;

    std::atomic<bool> previewActive { false };
    std::atomic<juce::uint32> previewStopTime { 0 };

    static std::atomic<AudioInterfaceProcessor*> instance;
    static std::atomic<double> sampleRate;
    static std::atomic<double> hardwareSampleRate;
    static std::atomic<int> blockSize;
    static std::atomic<int> hardwareBlockSize;
    static std::atomic<double> lastCallbackTime;
    static std::atomic<bool> notWindowsAudio;

    JUCE_DECLARE_NON_COPYABLE(AudioInterfaceProcessor)
};
