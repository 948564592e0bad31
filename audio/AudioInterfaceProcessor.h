#pragma once
#include <juce_core/juce_core.h>

#include "model/IOBox.h"

#include <atomic>
#include <memory>

class FFTAnalysisBuffer;
class MidiEventRecord;
namespace juce
{
class AudioDeviceManager;
}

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

    //==========================================================================
    // Device control and suspension. The device manager is owned from construction; it has no
    // current device until a device is opened.

    // Suspends (true) or resumes the engine. A change, under the fade lock, stores the flag and
    // starts a fade out (suspending) or in (resuming), then sleeps 100 ms on the calling thread so
    // that a block in flight ends with its fade; no change does nothing. While suspended the
    // device callback outputs silence.
    void SetSuspended(bool shouldBeSuspended);
    bool IsSuspended() const                        { return suspended.load(); }
    // The fade the next processed block applies.
    static constexpr int fadeOut = 1;
    static constexpr int fadeIn = 2;
    static constexpr int noFade = 3;
    int GetFadeState() const                        { return fadeState.load(); }

    // Stops the current device. Tries the callback lock five times 10 ms apart and gives up
    // without stopping when it stays busy, except while g_shutting_down is set (the global stop):
    // then it waits until the lock is free.
    virtual void StopDevice();

    // A current device exists, is open and plays.
    bool IsDeviceRunning() const;
    // The device manager's current device type name; empty before a device type is chosen.
    juce::String GetDeviceTypeName() const;

    // With a current device, the engine rate follows the device again (called when no song is
    // open, so that no song's rate is in force): 44100 when forced, else the options'
    // "song_sample_rate" (at least 44100) when set, else the hardware rate when it is at least
    // 44100, else the device's current rate. Nothing without a current device.
    void UpdateEngineSampleRate();
    // The rule above as a pure function.
    static double ChooseEngineSampleRate(bool force44k, double songSampleRate, double hardwareRate,
                                         double deviceRate);

    // Set by the mixdown renderer while it renders through the engine; the device callback then
    // outputs silence and the graph server ignores controller output. Any thread.
    void SetRealTimeRender(bool on)                 { realTimeRender = on; }
    bool IsRealTimeRender() const                   { return realTimeRender.load(); }

    // Held by the device callback for a whole block and by every change of the device or its
    // buffers.
    juce::CriticalSection& GetCallbackLock()        { return callbackLock; }

private:
    mutable juce::SpinLock channelLock;   // guards activeInputChannels
    juce::BigInteger activeInputChannels;
    std::unique_ptr<FFTAnalysisBuffer> firstAnalysisBuffer;
    std::unique_ptr<FFTAnalysisBuffer> secondAnalysisBuffer;

    std::atomic<bool> previewActive { false };
    std::atomic<juce::uint32> previewStopTime { 0 };

    std::unique_ptr<juce::AudioDeviceManager> deviceManager;
    juce::CriticalSection callbackLock;
    juce::CriticalSection fadeLock;
    std::atomic<bool> suspended { false };
    std::atomic<int> fadeState { noFade };
    std::atomic<bool> realTimeRender { false };
    // The rate is forced to 44100 (the forced-rate switch arrives with the device settings).
    bool force44k = false;

    static std::atomic<AudioInterfaceProcessor*> instance;
    static std::atomic<double> sampleRate;
    static std::atomic<double> hardwareSampleRate;
    static std::atomic<int> blockSize;
    static std::atomic<int> hardwareBlockSize;
    static std::atomic<double> lastCallbackTime;
    static std::atomic<bool> notWindowsAudio;

    JUCE_DECLARE_NON_COPYABLE(AudioInterfaceProcessor)
};
