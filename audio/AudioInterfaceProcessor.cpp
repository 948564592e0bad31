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
    SetUpDeviceSide();
}

AudioInterfaceProcessor::~AudioInterfaceProcessor()
{
    CloseDeviceSide();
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
