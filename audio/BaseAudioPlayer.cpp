#include "audio/BaseAudioPlayer.h"

#include "audio/AudioInterfaceProcessor.h"
#include "core/AppGlobals.h"
#include "core/MusicalTime.h"
#include "core/SessionLogger.h"
#include "core/WorkerThreadPool.h"
#include "model/PeakData.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace BaseAudioPlayerDetail
{
constexpr double tolerance = 0.0001;

std::unique_ptr<juce::AudioFormatReader> OpenReader(const juce::File& audioFile)
{
    if (g_audio_format_manager == nullptr || ! audioFile.existsAsFile())
        return nullptr;
    return std::unique_ptr<juce::AudioFormatReader>(g_audio_format_manager->createReaderFor(audioFile));
}

// Multiplies the channel's part of the block by the gain, or by a ramp from the last gain.
void ApplyChannelGain(const juce::AudioSourceChannelInfo& block, int channel, double last, double target)
{
    if (std::abs(last - target) < tolerance)
    {
        if (std::abs(target - 1.0) >= tolerance)
            block.buffer->applyGain(channel, block.startSample, block.numSamples, (float) target);
        return;
    }
    block.buffer->applyGainRamp(channel, block.startSample, block.numSamples, (float) last, (float) target);
}
} // namespace BaseAudioPlayerDetail

BaseAudioPlayer::BaseAudioPlayer(double initialSongTempo)
    : juce::ThreadPoolJob("AudioPlayerJob"), songTempo(initialSongTempo), fileTempo(initialSongTempo)
{
}

BaseAudioPlayer::~BaseAudioPlayer()
{
    if (g_worker_thread_pool != nullptr)
        g_worker_thread_pool->RemoveJob(this);
}

float BaseAudioPlayer::GetSample(int, int) const
{
    return 0.0f;
}

void BaseAudioPlayer::SetJump(int, int, int, int) {}

void BaseAudioPlayer::RemoveJump(int) {}

//==============================================================================
juce::File BaseAudioPlayer::GetFileName() const
{
    const juce::SpinLock::ScopedLockType sl(fileLock);
    return file;
}

void BaseAudioPlayer::SetFileName(const juce::File& newFile)
{
    const juce::SpinLock::ScopedLockType sl(fileLock);
    file = newFile;
}

bool BaseAudioPlayer::ReadFileInfo(const juce::File& audioFile)
{
    const auto reader = BaseAudioPlayerDetail::OpenReader(audioFile);
    if (reader == nullptr)
        return false;

    lengthInSamples = reader->lengthInSamples;
    numChannels = (int) reader->numChannels;
    fileSampleRate = reader->sampleRate;
    return true;
}

bool BaseAudioPlayer::LoadAsync(const juce::File& audioFile, double tempo)
{
    if (g_worker_thread_pool == nullptr)
    {
        LogSessionMessage("No worker pool to load " + audioFile.getFullPathName(), "BaseAudioPlayer::LoadAsync()");
        return false;
    }
    loadRequest = loadRequestFile;
    SetFileName(audioFile);
    songTempo = tempo;
    g_worker_thread_pool->RunJob(this, {}, false, false);
    return true;
}

juce::ThreadPoolJob::JobStatus BaseAudioPlayer::runJob()
{
    const int request = loadRequest.load();
    if (request != 0)
        RunLoadRequest(request);
    return jobHasFinished;
}

void BaseAudioPlayer::RunLoadRequest(int request)
{
    if (request != loadRequestFile)
        return;

    Load(GetFileName(), songTempo.load(), nullptr, nullptr, false);
    loadRequest = 0;
    PostGuiNotice(DT_AUDIO_FILE_SOUND, DF_LOAD_COMPLETE);
}

//==============================================================================
void BaseAudioPlayer::SetStretchRatio(double ratio)
{
    const double limit = maxStretch.load();
    if (! (ratio >= 1.0 / limit && ratio <= limit))
        return;
    if (std::abs(ratio - stretchRatio.load()) < BaseAudioPlayerDetail::tolerance)
        return;

    stretchRatio = ratio;
    Restretch();
}

void BaseAudioPlayer::SetFileTempo(double bpm)
{
    if (! (bpm > 1.0))
        return;

    const double song = songTempo.load();
    const double ratio = song > 0.0 ? bpm / song : 0.0;
    const double limit = maxStretch.load();
    if (ratio < 1.0 / limit || ratio > limit)
        return;

    fileTempo = bpm;
    SetStretchRatio(ratio);
}

void BaseAudioPlayer::SetSongTempo(double bpm)
{
    if (! (bpm > 0.0))
        return;

    songTempo = bpm;
    const double file = fileTempo.load();
    SetStretchRatio(file > 0.0 ? file / bpm : 1.0);
}

void BaseAudioPlayer::ScaleFileTempo(double factor)
{
    if (! (factor > 0.0) || ! (songTempo.load() > 0.0))
        return;

    const double ratio = fileTempo.load() / factor / songTempo.load();
    const double limit = maxStretch.load();
    if (ratio < 1.0 / limit || ratio > limit)
        return;

    fileTempo = fileTempo.load() / factor;
    SetStretchRatio(ratio);
}

void BaseAudioPlayer::SetStretchEnabled(bool shouldStretch)
{
    if (stretchEnabled.exchange(shouldStretch) != shouldStretch)
        Restretch();
}

void BaseAudioPlayer::SetPreservePitch(bool shouldPreserve)
{
    if (preservePitch.exchange(shouldPreserve) != shouldPreserve)
        Restretch();
}

//==============================================================================
void BaseAudioPlayer::SetPitchRatio(double ratio)
{
    ratio = juce::jlimit(minPitchRatio, maxPitchRatio, ratio);
    if (ratio == pitchRatio.load())
        return;

    const double stretchPart = stretchEnabled.load() && preservePitch.load() ? stretchRatio.load() : 1.0;
    const double effective = ratio * stretchPart;
    if (effective < minPitchRatio || effective > maxPitchRatio)
        return;

    pitchRatio = ratio;
    Restretch();
}

double BaseAudioPlayer::GetPitchSemitones() const
{
    return 12.0 * std::log2(pitchRatio.load());
}

void BaseAudioPlayer::SetPitchSemitones(double semitones, bool absolute)
{
    if (! absolute)
        semitones += GetPitchSemitones();
    SetPitchRatio(std::pow(2.0, semitones / 12.0));
}

void BaseAudioPlayer::SetFineTune(double ratioOffset)
{
    fineTune = ratioOffset;
    Restretch();
}

void BaseAudioPlayer::SetFineTuneSemitones(double semitones)
{
    semitones = juce::jlimit(-1.0, 1.0, semitones);
    fineTune = std::pow(2.0, semitones / 12.0) - 1.0;
    Restretch();
}

double BaseAudioPlayer::GetFineTuneSemitones() const
{
    return 12.0 * std::log(fineTune.load() + 1.0) / std::log(2.0);
}

//==============================================================================
double BaseAudioPlayer::SetGain(double newGain)
{
    const double previous = gain.load();
    lastGainLeft = previous;
    lastGainRight = previous;
    gain = newGain;
    return previous;
}

void BaseAudioPlayer::SetPan(double newPan)
{
    pan = juce::jlimit(-1.0, 1.0, newPan);
}

double BaseAudioPlayer::GetLengthSeconds(bool stretched) const
{
    const double rate = GetEngineSampleRate();
    if (fileSampleRate.load() <= 0.0 || rate <= 0.0)
        return 0.0;
    return (stretched ? GetPlayLength() : GetSourceLength()) / rate;
}

double BaseAudioPlayer::GetLengthBeats(double tempo, bool stretched) const
{
    if (fileSampleRate.load() <= 0.0)
        return 0.0;
    const double rate = GetEngineSampleRate();
    return SampleCountToBeats(juce::roundToInt(rate * GetLengthSeconds(stretched)), tempo, rate, rate);
}

void BaseAudioPlayer::Render(const juce::AudioSourceChannelInfo& block, double beats)
{
    using namespace BaseAudioPlayerDetail;
    if (! IsActive() || ! HasAudio() || block.buffer == nullptr || block.numSamples < 1
        || block.buffer->getNumChannels() < 1)
        return;

    ReadBlock(block, beats);

    const double level = gain.load();
    const double position = pan.load();
    double left = level;
    double right = level;
    if (position > 0.0)
        left = (1.0 - position) * level;
    else if (position < 0.0)
        right = (1.0 + position) * level;
    left = juce::jmax(0.0, left);
    right = juce::jmax(0.0, right);

    ApplyChannelGain(block, 0, lastGainLeft.load(), left);
    if (block.buffer->getNumChannels() > 1)
        ApplyChannelGain(block, 1, lastGainRight.load(), right);

    lastGainLeft = left;
    lastGainRight = right;
}

//==============================================================================
void BaseAudioPlayer::StartRecording(int) {}

void BaseAudioPlayer::WriteRecording(const juce::AudioSourceChannelInfo&) {}

void BaseAudioPlayer::FinishRecording(int, int) {}

void BaseAudioPlayer::BeginRecording(int channels, int recordingLatency)
{
    numChannels = channels;
    latencyToSkip = juce::jmax(0, recordingLatency);
    StartRecording(channels);
}

void BaseAudioPlayer::RecordBlock(const juce::AudioSourceChannelInfo& block, bool updatePeaks)
{
    if (block.buffer == nullptr)
        return;

    int start = block.startSample;
    int count = block.numSamples;
    const int skip = latencyToSkip.load();
    if (skip > 0)
    {
        const int dropped = juce::jmin(skip, juce::jmax(0, count));
        latencyToSkip = skip - dropped;
        start += dropped;
        count -= dropped;
    }
    if (count <= 0)
        return;

    const double rate = GetEngineSampleRate();
    if (std::abs(fileSampleRate.load() - rate) >= BaseAudioPlayerDetail::tolerance)
        fileSampleRate = rate;

    WriteRecording(juce::AudioSourceChannelInfo(block.buffer, start, count));

    if (updatePeaks)
    {
        const juce::SpinLock::ScopedLockType sl(bufferLock);
        if (peakData != nullptr)
            peakData->AddBlock(*block.buffer, start, count);
    }
}

void BaseAudioPlayer::EndRecording(int totalLength)
{
    FinishRecording(totalLength, juce::jmax(0, totalLength - samplesRecorded.load()));
    if (IsInMemory())
        SetActive(true);
    lengthInSamples = totalLength;
    fileSampleRate = GetEngineSampleRate();
    samplesRecorded = 0;
}

//==============================================================================
void BaseAudioPlayer::SetPeakData(PeakData* newPeakData)
{
    juce::ReferenceCountedObjectPtr<PeakData> old(newPeakData);
    {
        const juce::SpinLock::ScopedLockType sl(bufferLock);
        std::swap(old, peakData);
    }
}

PeakData* BaseAudioPlayer::GetPeakData() const
{
    const juce::SpinLock::ScopedLockType sl(bufferLock);
    return peakData.get();
}

bool BaseAudioPlayer::ArePeaksReady() const
{
    const auto* peaks = GetPeakData();
    return peaks != nullptr && peaks->IsFullyLoaded();
}

RefAudioSampleBuffer::Ptr BaseAudioPlayer::GetLoadedBuffer() const
{
    const juce::SpinLock::ScopedLockType sl(bufferLock);
    return loadedBuffer;
}

RefAudioSampleBuffer::Ptr BaseAudioPlayer::GetPlayBuffer() const
{
    const juce::SpinLock::ScopedLockType sl(bufferLock);
    return playBuffer;
}

void BaseAudioPlayer::SetLoadedBuffer(RefAudioSampleBuffer* buffer)
{
    RefAudioSampleBuffer::Ptr old(buffer);
    const juce::SpinLock::ScopedLockType sl(bufferLock);
    std::swap(old, loadedBuffer);
}

void BaseAudioPlayer::SetPlayBufferPointer(RefAudioSampleBuffer* buffer)
{
    RefAudioSampleBuffer::Ptr old(buffer);
    const juce::SpinLock::ScopedLockType sl(bufferLock);
    std::swap(old, playBuffer);
}

void BaseAudioPlayer::CopySettingsFrom(const BaseAudioPlayer& other)
{
    SetFileName(other.GetFileName());
    reversed = other.reversed.load();
    SetPeakData(other.GetPeakData());
    SetLoadedBuffer(other.GetLoadedBuffer().get());
    SetPlayBufferPointer(other.GetPlayBuffer().get());
    lengthInSamples = other.lengthInSamples.load();
    numChannels = other.numChannels.load();
    fileSampleRate = other.fileSampleRate.load();
    gain = other.gain.load();
    lastGainLeft = other.gain.load();
    lastGainRight = other.gain.load();
    pan = other.pan.load();
    stretchEnabled = other.stretchEnabled.load();
    preservePitch = other.preservePitch.load();
    stretchRatio = other.stretchRatio.load();
    songTempo = other.songTempo.load();
    fileTempo = other.fileTempo.load();
    pitchRatio = other.pitchRatio.load();
    fineTune = other.fineTune.load();
    maxStretch = other.maxStretch.load();
    reversedAtLoad = other.reversedAtLoad.load();
    SetActive(true);
}

bool BaseAudioPlayer::IsAudioFileLongerThanAMinute(const juce::File& audioFile)
{
    const auto reader = BaseAudioPlayerDetail::OpenReader(audioFile);
    if (reader == nullptr || reader->sampleRate <= 0.0)
        return false;
    return (double) reader->lengthInSamples / reader->sampleRate > 60.0;
}

std::unique_ptr<juce::AudioFormatReader> BaseAudioPlayer::OpenAudioFile(const juce::File& audioFile)
{
    return BaseAudioPlayerDetail::OpenReader(audioFile);
}

double BaseAudioPlayer::GetEngineSampleRate()
{
    return AudioInterfaceProcessor::GetSampleRate();
}
