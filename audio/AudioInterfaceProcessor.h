#pragma once
#include <juce_audio_devices/juce_audio_devices.h>

#include "audio/EngineMessageRing.h"
#include "instruments/PitchDetector.h"
#include "model/IOBox.h"

#include <atomic>
#include <functional>
#include <memory>

class AudioStreamPlayer;
class FFTAnalysisBuffer;
class LinkSessionSync;
class MidiEventRecord;
class RecordingCalibrationProcessor;
class ResamplingFifo;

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
class AudioInterfaceProcessor : public IOBox,
                                public juce::AudioIODeviceCallback,
                                public juce::AsyncUpdater,
                                public juce::MultiTimer,
                                public PitchDetector::Listener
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
    // Device control and suspension (AudioInterfaceProcessorDevice.cpp). The device manager is
    // owned from construction; it has no current device until a device is opened. Message thread
    // unless said otherwise.

    // Schedules an open of the device (timer 0, "OPEN_AUDIO_DEVICE", 1000 ms); the engine is
    // suspended and the options hold no device name until the open succeeds. Opening the device
    // that is already open with the same channels and buffer size only confirms it.
    void OpenAsync(const juce::String& deviceName, const juce::BigInteger& inputChannels,
                   const juce::BigInteger& outputChannels, int bufferSize);
    // OpenAsync with the options' device, channels and "audio_device_buffer_size".
    void OpenFromOptions();
    // Opens now (the open timer calls it), under the callback lock.
    bool Open();
    // Starts the current device with this processor as its callback.
    virtual void StartDevice();

    // Suspends (true) or resumes the engine. A change, under the fade lock, stores the flag and
    // starts a fade out (suspending) or in (resuming), then sleeps 100 ms on the calling thread so
    // that a block in flight ends with its fade; no change does nothing. While suspended the
    // device callback outputs silence. Never on the audio thread (NoticeDeviceChange suspends there
    // without waiting) nor with the callback lock held.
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

    // Changes "ios_force_44k" and reconfigures the rates (timer 3).
    void SetForce44k(bool on);

    // A current device exists, is open and plays.
    bool IsDeviceRunning() const;
    // The device manager's current device type name; empty before a device type is chosen.
    juce::String GetDeviceTypeName() const;
    juce::AudioDeviceManager& GetDeviceManager()    { return *deviceManager; }

    // The device's buffer sizes: CacheBufferSizes logs them, RefreshBufferSizes does not.
    void CacheBufferSizes();
    void RefreshBufferSizes();
    // index < 0: the opened buffer size; a valid index: the cached size there; else 0.
    int GetCachedBufferSize(int index) const;
    int GetNumCachedBufferSizes() const;

    // The open device's channels: counts of names, and each name or "Input %d" / "Output %d"
    // (index + 1) when the device gives none.
    int GetNumInputChannels() const;
    int GetNumOutputChannels() const;
    juce::String GetInputChannelName(int index) const;
    juce::String GetOutputChannelName(int index) const;
    // The rule of both: the name at the index, or the format ("Input %d", "Output %d") with
    // index + 1 when the name is empty or missing.
    static juce::String NameChannel(const juce::StringArray& names, int index, const char* unnamedFormat);
    // The current device's active channels; empty without a device.
    juce::BigInteger GetActiveOutputChannels() const;

    // With a current device, the engine rate follows the device again (called when no song is
    // open, so that no song's rate is in force): 44100 when forced, else the options'
    // "song_sample_rate" (at least 44100) when set, else the hardware rate when it is at least
    // 44100, else the device's current rate. Nothing without a current device.
    void UpdateEngineSampleRate();
    // The rule above as a pure function.
    static double ChooseEngineSampleRate(bool force44k, double songSampleRate, double hardwareRate,
                                         double deviceRate);

    // The recording latency in samples: the stored value when it is above twice the requested
    // buffer size, else twice that size. SetRecordingLatency stores it (0 = none) in the options'
    // "audio_recording_latency_samples"; any thread, the audio thread included (nothing
    // allocates or locks; the options are saved by the message thread).
    static int GetRecordingLatency();
    static void SetRecordingLatency(int samples);
    // The buffer size asked of the device at the next open; 0 = the device's default.
    static int GetRequestedBufferSize();

    //==========================================================================
    // Input observers and pitch detection.

    // Receives the device inputs once per block, on the audio thread.
    class Callback
    {
    public:
        virtual ~Callback() = default;
        virtual void AudioInputReceived(const float* const* inputs, int numChannels, int numSamples) = 0;
    };
    // No duplicates; under the list's lock. Not on the audio thread.
    void AddCallback(Callback* callback);
    void RemoveCallback(Callback* callback);

    // A channel >= 0 makes the pitch detector on first use; -1 = none.
    void SetPitchDetectionChannel(int channel);
    int GetPitchDetectionChannel() const            { return pitchDetectionChannel.load(); }
    float GetDetectedPitch() const                  { return detectedPitch.load(); }
    // The detector's notification: stores the pitch and starts a new analysis.
    void PitchDetected(double hz) override;

    //==========================================================================
    // The audio thread's side (AudioInterfaceProcessorBlock.cpp).

    void audioDeviceIOCallbackWithContext(const float* const* inputChannelData, int numInputChannels,
                                          float* const* outputChannelData, int numOutputChannels,
                                          int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError(const juce::String& errorMessage) override;

    // The longest block the engine renders; a longer one is refused with DF_ASIO_BUFFER_TOO_BIG.
    static constexpr int maxBlockSamples = 4096;

    // Renders one block. direct is false from the device callback and true from the mixdown
    // renderer, which passes no inputs, its own outputs and the engine block size. Audio thread
    // (or the renderer's); allocates nothing. The outputs are always written: a block that cannot
    // be rendered is silent, except a refused one (over maxBlockSamples), which is left as it is.
    void ProcessBlock(const float* const* inputs, int numInputs, int numInputSamples, float* const* outputs,
                      int numOutputs, int numSamples, bool direct);

    // Set by the mixdown renderer while it renders through the engine; the device callback then
    // outputs silence and the graph server ignores controller output. Any thread.
    void SetRealTimeRender(bool on)                 { realTimeRender = on; }
    bool IsRealTimeRender() const                   { return realTimeRender.load(); }
    // The mixdown renderer's handshake with the device while "real_time_render" is on: waits up
    // to 1000 ms for a device block, and lets that block go after rendering its own.
    bool WaitForRenderSlot();
    void ReleaseRenderSlot();

    // The master output recorded while the song plays; stopping asks where to keep it.
    void StartPerformanceRecording(double tempo);
    void StopPerformanceRecording();
    bool IsRecordingPerformance() const;

    // The interface's save dialog for a stopped performance recording: the hook gets the
    // temporary file and the proposed name ("<song> - <date and time>.wav") and later answers
    // through FinishPerformanceSave. Installed by the interface on the message thread; without a
    // hook the recording is kept under the proposed name in the mixes folder.
    using PerformanceSaveHook = std::function<void(const juce::File& temporaryFile, const juce::String& proposedName)>;
    static void InstallPerformanceSaveHook(PerformanceSaveHook hook);
    // The dialog's answer: result 1 moves the temporary file to the name (".wav" added unless it
    // ends so; only the name's last part counts) in the mixes folder, replacing a file there;
    // any other result deletes the temporary file. False when nothing was kept.
    bool FinishPerformanceSave(int result, const juce::String& name);
    // The temporary file of the last stopped recording (empty while none waits to be saved).
    juce::File GetPendingPerformanceFile() const;
    // The proposed name of a stopped recording: the song's name (or "Performance"), " - ", the
    // local time as "%d %b %H %M %Y", then ".wav".
    static juce::String MakePerformanceFileName(const juce::String& songName, juce::Time time);

    // Held by the device callback for a whole block and by every change of the device or its
    // buffers.
    juce::CriticalSection& GetCallbackLock()        { return callbackLock; }

    // Messages from the audio thread, performed on the message thread (timer 1).
    EngineMessageRing& GetEngineMessages()          { return engineMessages; }

    //==========================================================================
    // Ableton Link (forwarded to the session; nothing, false or 0 without one).
    LinkSessionSync* GetLinkSession() const         { return linkSession.get(); }
    void SetLinkEnabled(bool on);
    bool IsLinkEnabled() const;
    double GetLinkBeatsToNextBar() const;
    void SetLinkStartStopSync(bool on);
    bool GetLinkStartStopSync() const;
    void SetLinkTempo(double bpm);
    void SetLinkLatencyCompensation(double milliseconds);
    double GetLinkLatencyCompensation() const;

    // The latency tester, which takes over the device blocks while it runs.
    RecordingCalibrationProcessor& GetCalibrationProcessor() { return *calibration; }

    //==========================================================================
    void timerCallback(int timerId) override;
    void handleAsyncUpdate() override;

    enum TimerId
    {
        openDeviceTimerId = 0,      // "OPEN_AUDIO_DEVICE"
        engineMessagesTimerId = 1,  // drains the audio thread's messages, every 20 ms
        startDeviceTimerId = 2,
        deviceChangeTimerId = 3
    };

private:
    // Device (AudioInterfaceProcessorDevice.cpp).
    void SetBufferSizes(int newBlockSize, int inputs, int outputs);
    void AllocateScratchBuffers(int samples, int channels);
    void StoreHardwareSampleRate();
    void ConfigureRateConversion();
    void RecreateAudioJacks(int inputs, int outputs);
    void OpenDeviceTimer();
    void StartDeviceTimer();
    void DeviceChangeTimer();
    // Audio thread: a changed device was noticed (the engine goes quiet without waiting and the
    // message thread reconfigures through timer 3).
    void NoticeDeviceChange(int numSamples, int numInputs, int numOutputs);
    // Message thread: performs what the audio thread queued.
    void DrainEngineMessages();

    // The device side's own (AudioInterfaceProcessorDevice.cpp).
    // The constructor's and destructor's part: the framework's device types, timer 1 and the
    // options' engine block source; the device closed before anything else goes.
    void SetUpDeviceSide();
    void CloseDeviceSide();
    // SetSuspended without the wait, for callers that hold the callback lock (no block can be
    // in flight then). True when the flag changed.
    bool StoreSuspended(bool shouldBeSuspended);
    // Stops and closes the current device under the callback lock; the channels are forgotten.
    void CloseCurrentDevice();
    // The jacks' pending audio particles back to the pool.
    void ReleasePendingAudio();
    // Timer 1's other work: the recording latency saved when it changed, the pitch detector made
    // when asked for.
    void SaveChangedRecordingLatency();
    void CreatePitchDetectorIfAsked();
    int savedRecordingLatency = 0;                       // message thread
    std::atomic<bool> closeBeforeOpen { false };         // OpenAsync leaves the close to timer 0
    std::atomic<bool> pitchDetectorAsked { false };

    // Block stages (AudioInterfaceProcessorBlock.cpp).
    void CallInputCallbacks(const float* const* inputs, int channels, int samples);
    void ProcessInputs(const float* const* inputs, int channels, int samples);
    void CopyOutputs(float* const* out, int channels, int samples);
    void MixAuditionPlayer(float* const* out, int channels, int samples);
    void MixPreviewSource(float* const* out, int channels, int samples);
    void ClipOutputs(float* const* out, int channels, int samples);
    void RecordPerformance(float* const* out, int channels, int samples);
    void ApplyFade(float* const* out, int channels, int samples);

    // The block's own state (AudioInterfaceProcessorBlock.cpp). Audio thread unless said.
    // A block over maxBlockSamples was reported (one DF_ASIO_BUFFER_TOO_BIG per run of them).
    bool bufferTooBigReported = false;
    // Set only by the block tests' harness, which calls the callback itself without a device.
    std::atomic<bool> blocksWithoutDevice { false };
    friend class AudioInterfaceProcessorTestAccess;

    mutable juce::SpinLock channelLock;   // guards activeInputChannels
    juce::BigInteger activeInputChannels;
    std::unique_ptr<FFTAnalysisBuffer> firstAnalysisBuffer;
    std::unique_ptr<FFTAnalysisBuffer> secondAnalysisBuffer;

    std::unique_ptr<juce::AudioDeviceManager> deviceManager;
    juce::CriticalSection callbackLock;
    juce::CriticalSection fadeLock;
    std::atomic<bool> suspended { false };
    std::atomic<int> fadeState { noFade };
    std::atomic<bool> realTimeRender { false };

    // The device to open and what was opened.
    juce::String audioDeviceName;
    juce::BigInteger inputChannels, outputChannels;
    int openedBufferSize = 0;
    juce::StringArray inputChannelNames, outputChannelNames;
    juce::Array<int> cachedBufferSizes;
    int cachedBufferSize = -1;
    std::atomic<bool> deviceOpen { false };
    bool inputFifoPrimed = false;

    // A device change noticed by the audio thread, reconfigured by timer 3.
    std::atomic<int> pendingBlockSize { 0 }, pendingInputs { 0 }, pendingOutputs { 0 };
    std::atomic<bool> deviceChangePending { false };

    // Rate conversion between the device and the engine.
    std::unique_ptr<ResamplingFifo> inputFifo, outputFifo;

    // One heap block: a null-terminated table of channel pointers, then the channels.
    juce::HeapBlock<char> scratchMemory;
    float** scratchChannels = nullptr;
    int scratchChannelCount = 0;
    int scratchSampleCount = 0;

    // The test sound (DF_PLAY_TEST_SOUND).
    std::unique_ptr<juce::ToneGeneratorAudioSource> testSound;
    std::atomic<bool> previewActive { false };
    std::atomic<bool> previewFadeInPending { true };
    std::atomic<juce::uint32> previewStopTime { 0 };

    // The performance recorder and its file.
    std::unique_ptr<AudioStreamPlayer> performanceRecorder;
    juce::File performanceFile;
    juce::CriticalSection performanceLock;

    // Input observers.
    juce::CriticalSection callbackListLock;
    juce::Array<Callback*> inputCallbacks;

    // Pitch detection.
    std::unique_ptr<PitchDetector> pitchDetector;
    std::atomic<int> pitchDetectionChannel { -1 };
    std::atomic<float> detectedPitch { 0.0f };

    // The mixdown renderer's handshake.
    juce::WaitableEvent blockReached, blockRendered;

    std::unique_ptr<RecordingCalibrationProcessor> calibration;
    std::unique_ptr<LinkSessionSync> linkSession;
    EngineMessageRing engineMessages;

    static std::atomic<AudioInterfaceProcessor*> instance;
    static std::atomic<double> sampleRate;
    static std::atomic<double> hardwareSampleRate;
    static std::atomic<int> blockSize;
    static std::atomic<int> hardwareBlockSize;
    static std::atomic<double> lastCallbackTime;
    static std::atomic<bool> notWindowsAudio;
    static std::atomic<int> requestedBufferSize;

    JUCE_DECLARE_NON_COPYABLE(AudioInterfaceProcessor)
};
