#include "hosting/PluginPlayHead.h"

PluginPlayHead::PluginPlayHead()
{
    info.bpm = 120.0;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    info.timeInSamples = 0;
    info.timeInSeconds = 0.0;
    info.editOriginTime = 0.0;
    info.ppqPosition = 0.0;
    info.ppqPositionOfLastBarStart = 0.0;
    info.frameRate = juce::AudioPlayHead::fps24;
    info.isPlaying = false;
    info.isRecording = false;
    info.ppqLoopStart = 0.0;
    info.ppqLoopEnd = 0.0;
    info.isLooping = false;
}

PluginPlayHead::~PluginPlayHead() = default;

juce::Optional<juce::AudioPlayHead::PositionInfo> PluginPlayHead::getPosition() const
{
    const auto record = GetCurrentPositionInfo();

    PositionInfo position;
    position.setBpm(record.bpm);
    position.setTimeSignature(TimeSignature { record.timeSigNumerator, record.timeSigDenominator });
    position.setTimeInSamples(record.timeInSamples);
    position.setTimeInSeconds(record.timeInSeconds);
    position.setEditOriginTime(record.editOriginTime);
    position.setPpqPosition(record.ppqPosition);
    position.setPpqPositionOfLastBarStart(record.ppqPositionOfLastBarStart);
    position.setFrameRate(record.frameRate);
    position.setIsPlaying(record.isPlaying);
    position.setIsRecording(record.isRecording);
    position.setLoopPoints(LoopPoints { record.ppqLoopStart, record.ppqLoopEnd });
    position.setIsLooping(record.isLooping);
    return position;
}

bool PluginPlayHead::canControlTransport()
{
    return false;
}

void PluginPlayHead::transportPlay(bool)
{
}

void PluginPlayHead::transportRecord(bool)
{
}

void PluginPlayHead::transportRewind()
{
}

juce::AudioPlayHead::CurrentPositionInfo PluginPlayHead::GetCurrentPositionInfo() const
{
    const juce::SpinLock::ScopedLockType guard(lock);
    return info;
}

double PluginPlayHead::GetBpm() const
{
    const juce::SpinLock::ScopedLockType guard(lock);
    return info.bpm;
}

void PluginPlayHead::SetBpm(double bpm)
{
    const juce::SpinLock::ScopedLockType guard(lock);
    info.bpm = bpm;
}

void PluginPlayHead::SetTimeSignature(int numerator, int denominator)
{
    const juce::SpinLock::ScopedLockType guard(lock);
    info.timeSigNumerator = numerator;
    info.timeSigDenominator = denominator;
}

void PluginPlayHead::SetPpqPosition(double ppqPosition, double ppqPositionOfLastBarStart)
{
    const juce::SpinLock::ScopedLockType guard(lock);
    info.ppqPosition = ppqPosition;
    info.ppqPositionOfLastBarStart = ppqPositionOfLastBarStart;
}

void PluginPlayHead::SetTime(juce::int64 timeInSamples, double timeInSeconds)
{
    const juce::SpinLock::ScopedLockType guard(lock);
    info.timeInSamples = timeInSamples;
    info.timeInSeconds = timeInSeconds;
}

bool PluginPlayHead::IsPlaying() const
{
    const juce::SpinLock::ScopedLockType guard(lock);
    return info.isPlaying;
}

void PluginPlayHead::SetPlaying(bool playing)
{
    const juce::SpinLock::ScopedLockType guard(lock);
    info.isPlaying = playing;
}

void PluginPlayHead::SetRecording(bool recording)
{
    const juce::SpinLock::ScopedLockType guard(lock);
    info.isRecording = recording;
}

void PluginPlayHead::SetLoop(bool looping, double ppqLoopStart, double ppqLoopEnd)
{
    const juce::SpinLock::ScopedLockType guard(lock);
    info.isLooping = looping;
    info.ppqLoopStart = ppqLoopStart;
    info.ppqLoopEnd = ppqLoopEnd;
}
