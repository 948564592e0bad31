// The device side of the audio interface: opening, the rates and buffers, suspension and the
// device-change reconfiguration.
//
// Locks: the callback lock (the device callback holds it for a whole block) is taken here only on
// the message thread, from the timers and the device callbacks, never where the graph server's
// lock may be held: a block waiting for the server lock holds the callback lock. Requests that
// change the device (OpenAsync, SetForce44k, SetPitchDetectionChannel) therefore only store what
// they ask for and leave the locked work to the timers. Nothing sleeps under the callback lock
// (StoreSuspended is SetSuspended without its wait), and the audio thread's part here
// (NoticeDeviceChange, SetRecordingLatency) neither locks nor allocates.
#include "audio/AudioInterfaceProcessor.h"

#include "audio/ResamplingFifo.h"
#include "core/AppGlobals.h"
#include "core/CustomMessage.h"
#include "core/Options.h"
#include "core/SessionLogger.h"
#include "model/AudioJack.h"
#include "model/AudioParticle.h"
#include "model/ParticlePools.h"
#include "model/SongData.h"
#include "platform/PlatformAudio.h"
#include "server/DataVar.h"
#include "server/GraphRequests.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"
#include "server/ServerAccessors.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cmath>

namespace AudioInterfaceProcessorDeviceDetail
{
const char* const openAsyncCategory = "AudioInterfaceProcessor::OpenAsync()";
const char* const openCategory = "AudioInterfaceProcessor::Open()";
const char* const cacheCategory = "AudioInterfaceProcessor::CacheBufferSizes()";
const char* const openTimerCategory = "Timer:OPEN_AUDIO_DEVICE";
const char* const windowsAudioTypeName = "Windows Audio";

constexpr int suspendSettleMs = 100;
constexpr int openDelayMs = 1000;
constexpr int openRetryMs = 500;
constexpr int startDelayMs = 500;
constexpr int engineMessagesPeriodMs = 20;
constexpr int deviceChangeDelayMs = 50;
constexpr int force44kDelayMs = 100;
constexpr int errorMessageCommand = 121;
constexpr int largestBlock = 4096;          // a longer engine block is refused (DF_ASIO_BUFFER_TOO_BIG)
constexpr int shortestErrorShown = 15;
constexpr double standardRate = 44100.0;
constexpr double rateTolerance = 0.0001;

// Channels 0 ... count - 1.
juce::BigInteger FirstChannels(int count)
{
    juce::BigInteger channels;
    if (count > 0)
        channels.setRange(0, count, true);
    return channels;
}

DataVar MessageValue(const EngineMessageRing::Message& message)
{
    switch (message.valueKind)
    {
        case EngineMessageRing::boolValue:   return DataVar::FromBool(message.value != 0.0);
        case EngineMessageRing::intValue:    return DataVar::FromInt((int) message.value);
        case EngineMessageRing::doubleValue: return DataVar::FromDouble(message.value);
        default:                             return {};
    }
}

// The graph server's lock for the scope, when there is a server.
class ServerLockIfAny
{
public:
    ServerLockIfAny() : server(g_graph_server)
    {
        if (server != nullptr)
            server->GetServerLock().enter();
    }
    ~ServerLockIfAny()
    {
        if (server != nullptr)
            server->GetServerLock().exit();
    }

private:
    GraphTE* const server;
    JUCE_DECLARE_NON_COPYABLE(ServerLockIfAny)
};

juce::String JoinSizes(const juce::Array<int>& sizes)
{
    juce::StringArray texts;
    for (const int size : sizes)
        texts.add(juce::String(size));
    return texts.joinIntoString(", ");
}
} // namespace AudioInterfaceProcessorDeviceDetail

//==============================================================================
// Construction and destruction.

void AudioInterfaceProcessor::SetUpDeviceSide()
{
    // The framework's device types of this system, each scanned when it is first asked. (Where
    // the system offers the AudioGraph interface, its device type joins them here; never on this
    // system: PlatformAudio::IsAudioGraphAvailable.)
    juce::OwnedArray<juce::AudioIODeviceType> types;
    deviceManager->createAudioDeviceTypes(types);
    for (auto* type : types)
        deviceManager->addAudioDeviceType(std::unique_ptr<juce::AudioIODeviceType>(type));
    types.clear(false);

    savedRecordingLatency = __atomic_load_n(&g_options.audio_recording_latency_samples, __ATOMIC_RELAXED);
    if (GetInstance() == this)
    {
        const juce::ScopedLock sl(g_options.GetLock());
        g_options.engineBufferSizeSource = [] { return AudioInterfaceProcessor::GetBufferSize(); };
    }
    startTimer(engineMessagesTimerId, AudioInterfaceProcessorDeviceDetail::engineMessagesPeriodMs);
}

void AudioInterfaceProcessor::CloseDeviceSide()
{
    for (const int id : { openDeviceTimerId, engineMessagesTimerId, startDeviceTimerId, deviceChangeTimerId })
        stopTimer(id);
    cancelPendingUpdate();
    CloseCurrentDevice();
}

//==============================================================================
// Suspension.

bool AudioInterfaceProcessor::StoreSuspended(bool shouldBeSuspended)
{
    const juce::ScopedLock sl(fadeLock);
    if (shouldBeSuspended == suspended.load())
        return false;
    suspended = shouldBeSuspended;
    fadeState = shouldBeSuspended ? fadeOut : fadeIn;
    return true;
}

void AudioInterfaceProcessor::SetSuspended(bool shouldBeSuspended)
{
    // The block in flight ends with its fade before the caller goes on.
    if (StoreSuspended(shouldBeSuspended))
        juce::Thread::sleep(AudioInterfaceProcessorDeviceDetail::suspendSettleMs);
}

//==============================================================================
// Opening.

void AudioInterfaceProcessor::OpenFromOptions()
{
    juce::String name;
    juce::BigInteger inputs, outputs;
    int bufferSize = 0;
    {
        const juce::ScopedLock sl(g_options.GetLock());
        name = g_options.audio_device_name;
        inputs = g_options.audio_input_channels;
        outputs = g_options.audio_output_channels;
        bufferSize = g_options.audio_device_buffer_size;
    }
    OpenAsync(name, inputs, outputs, bufferSize);
}

void AudioInterfaceProcessor::OpenAsync(const juce::String& deviceName, const juce::BigInteger& inputs,
                                        const juce::BigInteger& outputs, int bufferSize)
{
    using namespace AudioInterfaceProcessorDeviceDetail;

    SetSuspended(true);
    LogSessionMessage("device_name = " + deviceName + ", buffer_size = " + juce::String(bufferSize), openAsyncCategory,
                      true);

    bool alreadyOpen = false;
    bool openUnderOtherName = false;
    auto* device = deviceManager->getCurrentAudioDevice();
    if (device != nullptr)
    {
        LogSessionMessage("current audio_device = " + device->getName(), openAsyncCategory, true);
        alreadyOpen = device->isOpen() && device->getName() == deviceName
                      && device->getActiveInputChannels() == inputs && device->getActiveOutputChannels() == outputs
                      && bufferSize == GetHardwareBlockSize();
        openUnderOtherName = device->isOpen() && device->getName() != deviceName;
        LogSessionMessage("device_already_open = " + juce::String(alreadyOpen ? 1 : 0), openAsyncCategory, true);
    }

    if (alreadyOpen)
    {
        {
            const juce::ScopedLock sl(g_options.GetLock());
            g_options.audio_device_name = device->getName();
        }
        g_options.SaveOptions();
        PostGuiNotice(DT_AUDIO_INPUT_DEVICE, DF_LOAD);
        SetSuspended(false);
        return;
    }

    // Until the open succeeds the options name no device, so that one that brings the program
    // down while opening is not tried again at the next start. The running device is closed by
    // the open timer: this may be a request's thread holding the server lock, which a block in
    // flight may be waiting for while it holds the callback lock.
    deviceOpen = false;
    closeBeforeOpen = closeBeforeOpen.load() || device != nullptr;
    {
        const juce::ScopedLock sl(g_options.GetLock());
        g_options.audio_device_name.clear();
    }
    g_options.SaveOptions();
    audioDeviceName = deviceName;
    if (deviceName.isEmpty())
    {
        // Nothing to open: the engine stays suspended; a running device is closed by the timer.
        if (closeBeforeOpen.load())
            startTimer(openDeviceTimerId, 1);
        else
            stopTimer(openDeviceTimerId);
        return;
    }

    inputChannels = inputs;
    outputChannels = outputs;
    requestedBufferSize = openUnderOtherName ? 0 : bufferSize;
    startTimer(openDeviceTimerId, openDelayMs);
}

void AudioInterfaceProcessor::OpenDeviceTimer()
{
    using namespace AudioInterfaceProcessorDeviceDetail;

    SetSuspended(true);
    stopTimer(openDeviceTimerId);
    if (closeBeforeOpen.exchange(false))
        CloseCurrentDevice();
    if (audioDeviceName.isEmpty())
        return;

    auto* device = deviceManager->getCurrentAudioDevice();
    WriteSessionLogLine(juce::String("OPEN_AUDIO_DEVICE: audio_device=")
                            + (device == nullptr ? "nullptr" : device->isPlaying() ? "playing" : "not playing"),
                        openTimerCategory);
    if (device != nullptr && device->isPlaying())
    {
        startTimer(openDeviceTimerId, openRetryMs);
        WriteSessionLogLine("audio_device is playing, restart timer", openTimerCategory);
        return;
    }

    const bool opened = Open();
    device = deviceManager->getCurrentAudioDevice();
    if (opened && device != nullptr && device->isOpen())
    {
        if (GetBlockSize() > largestBlock)
            SendGraphRequest(DT_GLOBAL, DF_ASIO_BUFFER_TOO_BIG, DataVar::FromBool(true));
        {
            const juce::ScopedLock sl(g_options.GetLock());
            g_options.audio_device_name = device->getName();
        }
        g_options.SaveOptions();
        SetSuspended(false);
        return;
    }

    const char* const why = ! opened             ? "Open() failed"
                            : device == nullptr ? "audio_device is nullptr"
                                                : "audio_device !isOpen";
    WriteSessionLogLine(why, openTimerCategory);
}

bool AudioInterfaceProcessor::Open()
{
    using namespace AudioInterfaceProcessorDeviceDetail;

    const juce::ScopedLock sl(callbackLock);
    deviceOpen = false;
    LogSessionMessage("m_audio_device_name = " + audioDeviceName, openCategory, true);
    if (audioDeviceName.isEmpty())
        return false;

    // The first type that lists the device (as an output) becomes the current one.
    for (auto* type : deviceManager->getAvailableDeviceTypes())
    {
        type->scanForDevices();
        if (type->getDeviceNames(false).contains(audioDeviceName))
        {
            deviceManager->setCurrentAudioDeviceType(type->getTypeName(), true);
            break;
        }
    }

    if (inputChannels.isZero())
        inputChannels = FirstChannels(2);
    if (outputChannels.isZero())
        outputChannels = FirstChannels(2);

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.inputDeviceName = audioDeviceName;
    setup.outputDeviceName = audioDeviceName;
    setup.sampleRate = 0.0;
    setup.bufferSize = GetRequestedBufferSize();
    setup.inputChannels = inputChannels;
    setup.outputChannels = outputChannels;
    setup.useDefaultInputChannels = false;
    setup.useDefaultOutputChannels = false;
    LogSessionMessage("About to call m_audio_device_manager.initialise: inputDeviceName = \"" + setup.inputDeviceName
                          + "\", outputDeviceName= \"" + setup.outputDeviceName + "\"",
                      openCategory, true);
    const int inputCount = inputChannels.countNumberOfSetBits();
    const int outputCount = outputChannels.countNumberOfSetBits();
    const auto counts = juce::String::formatted("About to call m_audio_device_manager.initialise: "
                                                "inputs: %d, outputs: %d",
                                                inputCount, outputCount);
    LogSessionMessage(counts, openCategory, true);

    auto error = deviceManager->initialise(inputCount, outputCount, nullptr, false, {}, &setup);
    CacheBufferSizes();
    if (error.isNotEmpty())
    {
        LogSessionMessage("m_audio_device_manager.initialise failed (try again with no inputs): " + error,
                          openCategory);
        setup.inputDeviceName.clear();
        setup.inputChannels.clear();
        inputChannels.clear();
        error = deviceManager->initialise(0, outputCount, nullptr, false, {}, &setup);
        if (error.isNotEmpty())
        {
            LogSessionMessage("m_audio_device_manager.initialise failed: " + error, openCategory);
            // The user is told which device failed: the output device, the only one tried last.
            const auto alert = error.contains(audioDeviceName) ? error : audioDeviceName + ": " + error;
            auto* mainWindow = GetActiveMainWindowView();
            if (mainWindow != nullptr && error.length() > shortestErrorShown)
                PostCustomMessage(mainWindow, errorMessageCommand, 0, alert);
            PostGuiNotice(DT_AUDIO_INPUT_DEVICE, DF_STOP);
            return false;
        }
    }

    const auto typeName = deviceManager->getCurrentAudioDeviceType();
    auto* device = deviceManager->getCurrentAudioDevice();
    if (! PlatformAudio::GetAcceptedDeviceTypes().contains(typeName))
    {
        LogSessionMessage("Unknown audio device type: " + typeName, openCategory);
    }
    else if (device == nullptr || device->getCurrentSampleRate() == 0.0)
    {
        LogSessionMessage("Invalid audio device type: " + typeName, openCategory);
    }
    else
    {
        const SongData::Ptr song = ServerGetSong(-1);
        if (song == nullptr)
            UpdateEngineSampleRate();
        LogSessionMessage(juce::String::formatted("Audio BEFORE device started : sample rate %2.1f block size %d",
                                                  device->getCurrentSampleRate(), cachedBufferSize),
                          openCategory);
        if (! device->isOpen())
        {
            LogSessionMessage("Could not open audio device " + audioDeviceName, openCategory);
        }
        else
        {
            CacheBufferSizes();
            const int opened = device->getCurrentBufferSizeSamples();
            openedBufferSize = opened;
            requestedBufferSize = opened;

            // A latency that the open's own buffer explains is no latency of its own.
            if (__atomic_load_n(&g_options.audio_recording_latency_samples, __ATOMIC_RELAXED) <= 2 * opened)
                SetRecordingLatency(0);
            {
                const juce::ScopedLock optionsLock(g_options.GetLock());
                g_options.audio_device_name = audioDeviceName;
                g_options.audio_input_channels = inputChannels;
                g_options.audio_output_channels = outputChannels;
                g_options.audio_device_buffer_size = opened;
            }
            notWindowsAudio = typeName != windowsAudioTypeName;

            const int inputs = inputChannels.countNumberOfSetBits();
            const int outputs = outputChannels.countNumberOfSetBits();
            RecreateAudioJacks(inputs, outputs);
            inputChannelNames = device->getInputChannelNames();
            outputChannelNames = device->getOutputChannelNames();
            SetActiveInputChannels(device->getActiveInputChannels());

            SetBufferSizes(opened, inputs, outputs);
            deviceOpen = true;
            startTimer(startDeviceTimerId, startDelayMs);
            PostGuiNotice(DT_AUDIO_OUTPUT_DEVICE, DF_LOAD);
            PostGuiNotice(DT_AUDIO_INPUT_DEVICE, DF_LOAD);
            return true;
        }
    }

    PostGuiNotice(DT_AUDIO_INPUT_DEVICE, DF_STOP);
    return false;
}

void AudioInterfaceProcessor::CloseCurrentDevice()
{
    const juce::ScopedLock sl(callbackLock);
    deviceOpen = false;
    if (deviceManager->getCurrentAudioDevice() != nullptr)
    {
        StopDevice();
        deviceManager->closeAudioDevice();
    }
    SetActiveInputChannels({});
    inputChannelNames.clear();
    outputChannelNames.clear();
}

//==============================================================================
// Starting and stopping.

void AudioInterfaceProcessor::StartDevice()
{
    const juce::ScopedLock sl(callbackLock);
    inputFifoPrimed = false;
    if (auto* device = deviceManager->getCurrentAudioDevice(); device != nullptr && device->isOpen())
        device->start(this);
}

void AudioInterfaceProcessor::StopDevice()
{
    constexpr int attempts = 5;
    constexpr int retryMs = 10;

    // A callback that holds the lock for long is given up on, except during the global stop:
    // then the device must stop before what it plays goes away.
    int tries = 0;
    while (! callbackLock.tryEnter())
    {
        juce::Thread::sleep(retryMs);
        if (++tries >= attempts && ! g_shutting_down.load())
            return;
    }

    if (auto* device = deviceManager->getCurrentAudioDevice())
        device->stop();
    callbackLock.exit();
}

void AudioInterfaceProcessor::StartDeviceTimer()
{
    stopTimer(startDeviceTimerId);
    StartDevice();
    SetSuspended(false);
    PostGuiNotice(DT_AUDIO_OUTPUT_DEVICE, DF_LOAD);
}

void AudioInterfaceProcessor::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    if (deviceOpen.load() && device != nullptr)
    {
        const juce::ScopedLock sl(callbackLock);
        inputChannelNames = device->getInputChannelNames();
        outputChannelNames = device->getOutputChannelNames();

        const SongData::Ptr song = ServerGetSong(-1);
        if (song == nullptr)
            UpdateEngineSampleRate();
        ConfigureRateConversion();

        const double rate = GetSampleRate();
        const int block = GetBlockSize();
        if (rate > 0.0 && block > 0)
        {
            if (testSound != nullptr)
            {
                testSound->setFrequency(440.0);
                testSound->setAmplitude(0.5f);
                testSound->prepareToPlay(block, rate);
            }
            if (song != nullptr)
            {
                const AudioInterfaceProcessorDeviceDetail::ServerLockIfAny serverLock;
                song->PrepareRacks(rate, block);
            }
        }
    }
    // Called with the callback lock held (the start, timer 3): no wait.
    StoreSuspended(false);
}

void AudioInterfaceProcessor::audioDeviceStopped()
{
    if (! deviceOpen.load())
        return;
    const juce::ScopedLock sl(callbackLock);
    StoreSuspended(true);
    ReleasePendingAudio();
}

void AudioInterfaceProcessor::ReleasePendingAudio()
{
    for (int i = 0; i < GetNumAudioInputs(); ++i)
        if (auto* particle = TakeAudioInput(i))
            ReleaseParticle(particle);
    for (int i = 0; i < GetNumAudioOutputs(); ++i)
        if (auto* particle = TakeAudioOutput(i))
            ReleaseParticle(particle);
}

void AudioInterfaceProcessor::handleAsyncUpdate()
{
    {
        const juce::ScopedLock sl(callbackLock);
        StopDevice();
        deviceManager->closeAudioDevice();
        deviceOpen = false;
    }
    OpenFromOptions();
}

bool AudioInterfaceProcessor::IsDeviceRunning() const
{
    auto* device = deviceManager->getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}

juce::String AudioInterfaceProcessor::GetDeviceTypeName() const
{
    return deviceManager->getCurrentAudioDeviceType();
}

//==============================================================================
// Buffers and rates.

void AudioInterfaceProcessor::CacheBufferSizes()
{
    RefreshBufferSizes();
    if (deviceManager->getCurrentAudioDevice() != nullptr)
        LogSessionMessage("m_cached_buffer_size=" + juce::String(cachedBufferSize) + ", m_cached_buffer_sizes=["
                              + AudioInterfaceProcessorDeviceDetail::JoinSizes(cachedBufferSizes) + "]",
                          AudioInterfaceProcessorDeviceDetail::cacheCategory);
}

void AudioInterfaceProcessor::RefreshBufferSizes()
{
    if (auto* device = deviceManager->getCurrentAudioDevice())
    {
        cachedBufferSizes = device->getAvailableBufferSizes();
        cachedBufferSize = device->getCurrentBufferSizeSamples();
    }
}

int AudioInterfaceProcessor::GetCachedBufferSize(int index) const
{
    if (index < 0)
        return openedBufferSize;
    return juce::isPositiveAndBelow(index, cachedBufferSizes.size()) ? cachedBufferSizes[index] : 0;
}

int AudioInterfaceProcessor::GetNumCachedBufferSizes() const
{
    return cachedBufferSizes.size();
}

void AudioInterfaceProcessor::SetBufferSizes(int newBlockSize, int inputs, int outputs)
{
    const juce::ScopedLock sl(callbackLock);
    SetHardwareFormat(GetHardwareSampleRate(), newBlockSize);
    AllocateScratchBuffers(newBlockSize, juce::jmax(inputs, outputs));
    StoreHardwareSampleRate();
    SendGraphRequest(DT_SONG, DF_INIT_DELAY_QUEUE);
    PostGuiNotice(DT_AUDIO_OUTPUT_DEVICE, DF_LOAD);
}

void AudioInterfaceProcessor::AllocateScratchBuffers(int samples, int channels)
{
    SetBufferSize(samples);
    // The audio particles carry the engine block; they grow here, while no block runs.
    ResizeAudioParticlePool(GetBlockSize());
    samples = juce::jmax(0, samples);
    channels = juce::jmax(0, channels);
    if (samples != scratchSampleCount || channels != scratchChannelCount || scratchChannels == nullptr)
    {
        // One block: the channel pointer table (null-terminated, padded to 16 bytes), then the
        // channels, each rounded up to a multiple of 4 samples.
        const size_t tableBytes = ((size_t) (channels + 1) * sizeof(float*) + 15) & ~(size_t) 15;
        const size_t channelSamples = ((size_t) samples + 3) & ~(size_t) 3;
        scratchMemory.malloc(tableBytes + ((size_t) channels * channelSamples + 8) * sizeof(float));
        scratchChannels = reinterpret_cast<float**>(scratchMemory.get());
        auto* first = reinterpret_cast<float*>(scratchMemory.get() + tableBytes);
        for (int i = 0; i < channels; ++i)
            scratchChannels[i] = first + (size_t) i * channelSamples;
        scratchChannels[channels] = nullptr;
        scratchChannelCount = channels;
        scratchSampleCount = samples;
    }

    if (testSound == nullptr)
    {
        testSound = std::make_unique<juce::ToneGeneratorAudioSource>();
        testSound->setFrequency(440.0);
        testSound->setAmplitude(0.5f);
    }
    if (samples > 0)
        testSound->prepareToPlay(samples, GetSampleRate());
}

void AudioInterfaceProcessor::StoreHardwareSampleRate()
{
    if (auto* device = deviceManager->getCurrentAudioDevice())
        SetHardwareFormat(device->getCurrentSampleRate(), GetHardwareBlockSize());
}

void AudioInterfaceProcessor::ConfigureRateConversion()
{
    const juce::ScopedLock sl(callbackLock);
    const double engineRate = GetSampleRate();
    const double hardwareRate = GetHardwareSampleRate();
    if (engineRate <= 0.0 || hardwareRate <= 0.0)
        return;

    inputFifo.reset();
    outputFifo.reset();
    const int inputs = inputChannels.countNumberOfSetBits();
    const int outputs = outputChannels.countNumberOfSetBits();

    const int hardwareBlock = GetHardwareBlockSize();
    const float ratio = (float) (engineRate / hardwareRate);
    const int engineBlock = (int) std::ceil((float) hardwareBlock * ratio);
    AllocateScratchBuffers(engineBlock, juce::jmax(inputs, outputs));

    if (inputs > 0)
    {
        inputFifo = std::make_unique<ResamplingFifo>();
        inputFifo->Prepare(1.0f / ratio, inputs, 2 * engineBlock);
        inputFifo->WriteSilence(2);
        inputFifo->WriteSilence(1);
    }
    if (outputs > 0)
    {
        outputFifo = std::make_unique<ResamplingFifo>();
        outputFifo->Prepare(ratio, outputs, 2 * hardwareBlock);
        if (engineBlock != hardwareBlock)
            outputFifo->WriteSilence(2);
        outputFifo->WriteSilence(1);
    }
}

void AudioInterfaceProcessor::RecreateAudioJacks(int inputs, int outputs)
{
    // The jack lists change only while no block renders: the callback lock is held, and the
    // server lock keeps the set's render off them.
    const AudioInterfaceProcessorDeviceDetail::ServerLockIfAny serverLock;
    CreateAudioInputJacks(inputs);
    CreateAudioOutputJacks(outputs);
}

double AudioInterfaceProcessor::ChooseEngineSampleRate(bool force44k, double songSampleRate, double hardwareRate,
                                                       double deviceRate)
{
    using namespace AudioInterfaceProcessorDeviceDetail;
    if (force44k)
        return standardRate;
    if (songSampleRate > 0.0)
        return juce::jmax(songSampleRate, standardRate);
    if (hardwareRate > standardRate || std::abs(hardwareRate - standardRate) < rateTolerance)
        return juce::jmax(hardwareRate, standardRate);
    return deviceRate;
}

void AudioInterfaceProcessor::UpdateEngineSampleRate()
{
    auto* device = deviceManager->getCurrentAudioDevice();
    if (device == nullptr)
        return;

    SetSampleRate(ChooseEngineSampleRate(g_options.ios_force_44k, g_options.song_sample_rate, GetHardwareSampleRate(),
                                         device->getCurrentSampleRate()));
}

void AudioInterfaceProcessor::SetForce44k(bool on)
{
    if (g_options.ios_force_44k == on)
        return;

    // The reconfiguration itself runs on timer 3 under the callback lock: this may be a request
    // holding the server lock.
    SetSuspended(true);
    {
        const juce::ScopedLock sl(g_options.GetLock());
        g_options.ios_force_44k = on;
    }
    g_options.SaveOptions();
    pendingBlockSize = GetHardwareBlockSize();
    pendingInputs = inputChannels.getHighestBit() + 1;
    pendingOutputs = outputChannels.getHighestBit() + 1;
    startTimer(deviceChangeTimerId, AudioInterfaceProcessorDeviceDetail::force44kDelayMs);
}

//==============================================================================
// Device changes.

void AudioInterfaceProcessor::NoticeDeviceChange(int numSamples, int numInputs, int numOutputs)
{
    // Audio thread: quiet at once (the callback's next blocks are silent) and leave the rest to
    // the message thread.
    suspended = true;
    fadeState = fadeOut;
    pendingBlockSize = numSamples;
    pendingInputs = numInputs;
    pendingOutputs = numOutputs;
    deviceChangePending = true;
}

void AudioInterfaceProcessor::DeviceChangeTimer()
{
    stopTimer(deviceChangeTimerId);
    if (auto* device = deviceManager->getCurrentAudioDevice(); device != nullptr && device->isOpen())
    {
        const juce::ScopedLock sl(callbackLock);
        SetBufferSizes(pendingBlockSize.load(), pendingInputs.load(), pendingOutputs.load());
        audioDeviceAboutToStart(device);
    }
    else
    {
        juce::String name;
        {
            const juce::ScopedLock sl(g_options.GetLock());
            name = g_options.audio_device_name;
        }
        OpenAsync(name, AudioInterfaceProcessorDeviceDetail::FirstChannels(pendingInputs.load()),
                  AudioInterfaceProcessorDeviceDetail::FirstChannels(pendingOutputs.load()), pendingBlockSize.load());
    }
    SetSuspended(false);
}

//==============================================================================
// The message thread's timers.

void AudioInterfaceProcessor::timerCallback(int timerId)
{
    switch (timerId)
    {
        case openDeviceTimerId:     OpenDeviceTimer(); break;
        case engineMessagesTimerId: DrainEngineMessages(); break;
        case startDeviceTimerId:    StartDeviceTimer(); break;
        case deviceChangeTimerId:   DeviceChangeTimer(); break;
        default: break;
    }
}

void AudioInterfaceProcessor::DrainEngineMessages()
{
    EngineMessageRing::Message message;
    while (engineMessages.Pop(message))
    {
        const auto value = AudioInterfaceProcessorDeviceDetail::MessageValue(message);
        if (message.kind == EngineMessageRing::graphRequest)
            SendGraphRequest(message.dataType, message.dataFunction, value);
        else
            PostGuiNotice(message.dataType, message.dataFunction, value);
    }

    if (deviceChangePending.exchange(false))
    {
        // The current song's playback stops here under the server lock, directly and without an
        // undo step (SongData::Stop), once songs have their transport.
        startTimer(deviceChangeTimerId, AudioInterfaceProcessorDeviceDetail::deviceChangeDelayMs);
    }

    SaveChangedRecordingLatency();
    CreatePitchDetectorIfAsked();
}

void AudioInterfaceProcessor::SaveChangedRecordingLatency()
{
    const int latency = __atomic_load_n(&g_options.audio_recording_latency_samples, __ATOMIC_RELAXED);
    if (latency == savedRecordingLatency)
        return;
    savedRecordingLatency = latency;
    g_options.SaveOptions();
}

//==============================================================================
// Channels, latency, observers and pitch.

int AudioInterfaceProcessor::GetNumInputChannels() const    { return inputChannelNames.size(); }
int AudioInterfaceProcessor::GetNumOutputChannels() const   { return outputChannelNames.size(); }

juce::String AudioInterfaceProcessor::NameChannel(const juce::StringArray& names, int index, const char* unnamedFormat)
{
    const auto name = names[index];
    return name.isNotEmpty() ? name : juce::String::formatted(unnamedFormat, index + 1);
}

juce::String AudioInterfaceProcessor::GetInputChannelName(int index) const
{
    return NameChannel(inputChannelNames, index, "Input %d");
}

juce::String AudioInterfaceProcessor::GetOutputChannelName(int index) const
{
    return NameChannel(outputChannelNames, index, "Output %d");
}

juce::BigInteger AudioInterfaceProcessor::GetActiveOutputChannels() const
{
    if (auto* device = deviceManager->getCurrentAudioDevice())
        return device->getActiveOutputChannels();
    return {};
}

int AudioInterfaceProcessor::GetRecordingLatency()
{
    const int stored = __atomic_load_n(&g_options.audio_recording_latency_samples, __ATOMIC_RELAXED);
    const int twoBuffers = 2 * GetRequestedBufferSize();
    return stored > 0 && stored > twoBuffers ? stored : twoBuffers;
}

void AudioInterfaceProcessor::SetRecordingLatency(int samples)
{
    // Any thread, the audio thread too: one plain store; timer 1 saves the options.
    __atomic_store_n(&g_options.audio_recording_latency_samples, samples, __ATOMIC_RELAXED);
}

int AudioInterfaceProcessor::GetRequestedBufferSize()
{
    return requestedBufferSize.load();
}

void AudioInterfaceProcessor::AddCallback(Callback* callback)
{
    if (callback == nullptr)
        return;
    const juce::ScopedLock sl(callbackListLock);
    inputCallbacks.addIfNotAlreadyThere(callback);
}

void AudioInterfaceProcessor::RemoveCallback(Callback* callback)
{
    const juce::ScopedLock sl(callbackListLock);
    inputCallbacks.removeFirstMatchingValue(callback);
    inputCallbacks.minimiseStorageOverheads();
}

void AudioInterfaceProcessor::SetPitchDetectionChannel(int channel)
{
    // The detector is made by timer 1 (within 20 ms), under the callback lock that this caller,
    // a request holding the server lock, must not wait for.
    if (channel >= 0 && pitchDetector == nullptr)
        pitchDetectorAsked = true;
    pitchDetectionChannel = channel;
}

void AudioInterfaceProcessor::CreatePitchDetectorIfAsked()
{
    if (! pitchDetectorAsked.exchange(false))
        return;
    auto detector = std::make_unique<PitchDetector>();
    detector->AddListener(this);
    const juce::ScopedLock sl(callbackLock);
    if (pitchDetector == nullptr)
        pitchDetector = std::move(detector);
}

void AudioInterfaceProcessor::PitchDetected(double hz)
{
    // The detector's thread.
    detectedPitch = (float) hz;
    if (auto* detector = pitchDetector.get())
        detector->Reset();
}
