#include "audio/AudioInterfaceProcessor.h"

#include "audio/AudioStreamPlayer.h"
#include "audio/LinkSessionSync.h"
#include "audio/RecordingCalibrationProcessor.h"
#include "audio/ResamplingFifo.h"
#include "core/AppGlobals.h"
#include "core/Options.h"
#include "model/FFTAnalysisBuffer.h"
#include "model/ParticlePools.h"

#include <juce_audio_devices/juce_audio_devices.h>

std::atomic<AudioInterfaceProcessor*> AudioInterfaceProcessor::instance { nullptr };
std::atomic<double> AudioInterfaceProcessor::sampleRate { 44100.0 };
std::atomic<double> AudioInterfaceProcessor::hardwareSampleRate { 44100.0 };
std::atomic<int> AudioInterfaceProcessor::blockSize { 0 };
std::atomic<int> AudioInterfaceProcessor::hardwareBlockSize { 0 };
std::atomic<double> AudioInterfaceProcessor::lastCallbackTime { 0.0 };
std::atomic<bool> AudioInterfaceProcessor::notWindowsAudio { true };
std::atomic<int> AudioInterfaceProcessor::requestedBufferSize { 0 };

AudioInterfaceProcessor::AudioInterfaceProcessor()
    : firstAnalysisBuffer(std::make_unique<FFTAnalysisBuffer>()),
      secondAnalysisBuffer(std::make_unique<FFTAnalysisBuffer>()),
      deviceManager(std::make_unique<juce::AudioDeviceManager>())
{
    firstAnalysisBuffer->Prepare();
    secondAnalysisBuffer->Prepare();

    CreateMidiInputJacks(1);
    CreateMidiOutputJacks(1);
    linkSession = std::make_unique<LinkSessionSync>();
    calibration = std::make_unique<RecordingCalibrationProcessor>();

    AudioInterfaceProcessor* expected = nullptr;
    instance.compare_exchange_strong(expected, this);
}

AudioInterfaceProcessor::~AudioInterfaceProcessor()
{
    AudioInterfaceProcessor* expected = this;
    instance.compare_exchange_strong(expected, nullptr);

    stopTimer(openDeviceTimerId);
    stopTimer(engineMessagesTimerId);
    stopTimer(startDeviceTimerId);
    stopTimer(deviceChangeTimerId);
    cancelPendingUpdate();
    if (pitchDetector != nullptr)
        pitchDetector->RemoveListener(this);

    deviceManager.reset();
    secondAnalysisBuffer.reset();
    firstAnalysisBuffer.reset();
}

AudioInterfaceProcessor* AudioInterfaceProcessor::GetInstance()
{
    return instance.load();
}

double AudioInterfaceProcessor::GetSampleRate()          { return sampleRate.load(); }
double AudioInterfaceProcessor::GetHardwareSampleRate()  { return hardwareSampleRate.load(); }
int AudioInterfaceProcessor::GetBufferSize()             { return blockSize.load(); }
int AudioInterfaceProcessor::GetBlockSize()              { return blockSize.load(); }
int AudioInterfaceProcessor::GetHardwareBlockSize()      { return hardwareBlockSize.load(); }
double AudioInterfaceProcessor::GetLastCallbackTime()    { return lastCallbackTime.load(); }
bool AudioInterfaceProcessor::IsNotWindowsAudio()        { return notWindowsAudio.load(); }

void AudioInterfaceProcessor::SetBufferSize(int newBlockSize)
{
    blockSize.store(juce::jmax(0, newBlockSize));
}

void AudioInterfaceProcessor::SetSampleRate(double rate)
{
    if (rate > 0.0)
        sampleRate.store(rate);
}

void AudioInterfaceProcessor::SetHardwareFormat(double rate, int newBlockSize)
{
    if (rate > 0.0)
        hardwareSampleRate.store(rate);

    hardwareBlockSize.store(juce::jmax(0, newBlockSize));
}

void AudioInterfaceProcessor::SetLastCallbackTime(double milliseconds)
{
    lastCallbackTime.store(milliseconds);
}

juce::BigInteger AudioInterfaceProcessor::GetActiveInputChannels() const
{
    const juce::SpinLock::ScopedLockType guard(channelLock);
    return activeInputChannels;
}

void AudioInterfaceProcessor::SetActiveInputChannels(const juce::BigInteger& channels)
{
    const juce::SpinLock::ScopedLockType guard(channelLock);
    activeInputChannels = channels;
}

bool AudioInterfaceProcessor::SendToMidiOutput(const MidiEventRecord& event)
{
    auto* engine = instance.load();
    if (engine == nullptr)
        return false;

    auto* particle = ObtainMidiParticle(event);
    if (particle == nullptr)
        return false;

    engine->PushMidiOutput(particle, 0);
    return true;
}

FFTAnalysisBuffer* AudioInterfaceProcessor::GetAnalysisBuffer(int index) const
{
    switch (index)
    {
        case 0:  return firstAnalysisBuffer.get();
        case 1:  return secondAnalysisBuffer.get();
        default: return nullptr;
    }
}

//==============================================================================
void AudioInterfaceProcessor::StartPreviewSource()
{
    previewStopTime = juce::Time::getMillisecondCounter() + previewSourceLengthMs;
    previewActive = true;
}

//==============================================================================
void AudioInterfaceProcessor::SetSuspended(bool shouldBeSuspended)
{
    {
        const juce::ScopedLock sl(fadeLock);
        if (shouldBeSuspended == suspended.load())
            return;
        suspended = shouldBeSuspended;
        fadeState = shouldBeSuspended ? fadeOut : fadeIn;
    }
    // The block in flight ends with its fade before the caller goes on.
    juce::Thread::sleep(100);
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

bool AudioInterfaceProcessor::IsDeviceRunning() const
{
    auto* device = deviceManager->getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}

juce::String AudioInterfaceProcessor::GetDeviceTypeName() const
{
    return deviceManager->getCurrentAudioDeviceType();
}

double AudioInterfaceProcessor::ChooseEngineSampleRate(bool force44k, double songSampleRate, double hardwareRate,
                                                       double deviceRate)
{
    constexpr double standardRate = 44100.0;
    if (force44k)
        return standardRate;
    if (songSampleRate > 0.0)
        return juce::jmax(songSampleRate, standardRate);
    if (hardwareRate > standardRate || std::abs(hardwareRate - standardRate) < 0.0001)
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

//==============================================================================
// Ableton Link: each forwards to the session; without one it does nothing or answers false or 0.
void AudioInterfaceProcessor::SetLinkEnabled(bool on)
{
    if (linkSession != nullptr)
        linkSession->SetEnabled(on);
}

bool AudioInterfaceProcessor::IsLinkEnabled() const
{
    return linkSession != nullptr && linkSession->IsEnabled();
}

double AudioInterfaceProcessor::GetLinkBeatsToNextBar() const
{
    return linkSession != nullptr ? linkSession->GetBeatsToNextBar() : 0.0;
}

void AudioInterfaceProcessor::SetLinkStartStopSync(bool on)
{
    if (linkSession != nullptr)
        linkSession->SetStartStopSync(on);
}

bool AudioInterfaceProcessor::GetLinkStartStopSync() const
{
    return linkSession != nullptr && linkSession->GetStartStopSync();
}

void AudioInterfaceProcessor::SetLinkTempo(double bpm)
{
    if (linkSession != nullptr)
        linkSession->SetTempo(bpm);
}

void AudioInterfaceProcessor::SetLinkLatencyCompensation(double milliseconds)
{
    if (linkSession != nullptr)
        linkSession->SetLatencyCompensation(milliseconds);
}

double AudioInterfaceProcessor::GetLinkLatencyCompensation() const
{
    return linkSession != nullptr ? linkSession->GetLatencyCompensation() : 0.0;
}
