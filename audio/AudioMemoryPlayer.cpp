#include "audio/AudioMemoryPlayer.h"

#include "core/AppGlobals.h"
#include "core/MusicalTime.h"
#include "core/NumericCompare.h"
#include "core/SessionLogger.h"
#include "core/WorkerThreadPool.h"
#include "model/PeakData.h"
#include "model/ResamplingReader.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace AudioMemoryPlayerDetail
{
constexpr int decodeBlock = 4096;
} // namespace AudioMemoryPlayerDetail

AudioMemoryPlayer::AudioMemoryPlayer(double initialSongTempo) : BaseAudioPlayer(initialSongTempo)
{
    kind = PlayerKind::inMemory;
    stretchEnabled = true;
}

AudioMemoryPlayer::~AudioMemoryPlayer()
{
    // The load job reads this object's members: it must be gone before they are.
    if (g_worker_thread_pool != nullptr)
        g_worker_thread_pool->RemoveJob(this);
}

void AudioMemoryPlayer::Reload()
{
    if (GetPlayBuffer() != nullptr)
        SetActive(true);
    else
        Load(GetFileName(), songTempo.load(), nullptr, nullptr, false);
}

void AudioMemoryPlayer::SetReverse(bool reverse, bool)
{
    reversed = reverse;
}

bool AudioMemoryPlayer::IsReversed() const
{
    return reversed.load();
}

RefAudioSampleBuffer::Ptr AudioMemoryPlayer::DecodeFile(const juce::File& audioFile, bool reverse, int start,
                                                        int end, juce::ThreadPoolJob* job)
{
    using namespace AudioMemoryPlayerDetail;
    auto reader = OpenAudioFile(audioFile);
    if (reader == nullptr || reader->sampleRate <= 0.0)
    {
        LogSessionMessage("No reader for " + audioFile.getFullPathName(), "AudioMemoryPlayer::DecodeFile()");
        return nullptr;
    }

    const int channels = (int) reader->numChannels;
    if (channels < 1 || channels > 2)
    {
        LogSessionMessage("Refused " + juce::String(channels) + " channels in " + audioFile.getFullPathName(),
                          "AudioMemoryPlayer::DecodeFile()");
        return nullptr;
    }

    const double fileRate = reader->sampleRate;
    const double engineRate = GetEngineSampleRate();
    const juce::int64 total = (juce::int64) std::llround((double) reader->lengthInSamples * engineRate / fileRate);
    const juce::int64 first = juce::jlimit((juce::int64) 0, total, (juce::int64) juce::jmax(0, start));
    const juce::int64 last = end < 0 ? total : juce::jlimit(first, total, (juce::int64) end);
    if (last - first > std::numeric_limits<int>::max() / 2)
    {
        LogSessionMessage("Too long to hold in memory: " + audioFile.getFullPathName(), "AudioMemoryPlayer::DecodeFile()");
        return nullptr;
    }
    const int length = (int) (last - first);

    ResamplingReader resampler(new juce::AudioFormatReaderSource(reader.release(), true), true);
    resampler.PrepareToPlay(fileRate, decodeBlock, engineRate, reverse);
    if (! resampler.IsPrepared())
        return nullptr;

    RefAudioSampleBuffer::Ptr decoded(new RefAudioSampleBuffer(channels, length));
    decoded->SetName(audioFile.getFullPathName());
    juce::AudioBuffer<float> block(2, decodeBlock);

    for (int done = 0; done < length; done += decodeBlock)
    {
        if (job != nullptr && job->shouldExit())
            return nullptr;

        const int count = juce::jmin(decodeBlock, length - done);
        resampler.SetPosition(first + done, count, false);
        resampler.GetNextAudioBlock(juce::AudioSourceChannelInfo(&block, 0, count));
        for (int channel = 0; channel < channels; ++channel)
            decoded->GetBuffer().copyFrom(channel, done, block, channel, 0, count);
    }
    return decoded;
}

bool AudioMemoryPlayer::Load(const juce::File& audioFile, double tempo, PeakData* peaks, juce::ThreadPoolJob* job,
                             bool saveStretched)
{
    kind = PlayerKind::inMemory;
    SetActive(false);
    loading = true;
    songTempo = tempo;

    juce::ThreadPoolJob* cancelJob = job != nullptr ? job : this;
    auto decoded = DecodeFile(audioFile, reversed.load(), 0, -1, cancelJob);
    if (decoded == nullptr || cancelJob->shouldExit())
    {
        loading = false;
        if (GetPlayBuffer() != nullptr)
            SetActive(true);   // a failed or cancelled load leaves the previous audio playing
        return false;
    }

    // The file's facts change only with its audio, so that a failed load leaves them matching
    // the audio that stays.
    ReadFileInfo(audioFile);
    if (peaks != nullptr)
        decoded->SetPeakData(peaks);
    OnAudioFileLoaded(decoded.get(), cancelJob, saveStretched);
    return true;
}

void AudioMemoryPlayer::OnAudioFileLoaded(RefAudioSampleBuffer* buffer, juce::ThreadPoolJob* job, bool)
{
    if (buffer == nullptr)
        return;

    SetFileName(juce::File(buffer->GetName()));
    SetLoadedBuffer(buffer);
    if (buffer->GetPeakData() != nullptr)
        SetPeakData(buffer->GetPeakData());
    reversedAtLoad = reversed.load();

    if (job == nullptr || ! job->shouldExit())
        SetPlayBuffer(buffer);

    PostGuiNotice(DT_PATTERN, DF_PEAK_DATA_UPDATE);
}

bool AudioMemoryPlayer::LoadRange(const juce::File& audioFile, double tempo, double newFileTempo, PeakData* peaks,
                                  int start, int end, bool stretch, bool keepPitch, double pitch, double fine)
{
    loading = true;
    kind = PlayerKind::fileRange;
    SetActive(false);
    stretchEnabled = stretch;
    preservePitch = keepPitch;
    pitchRatio = pitch;
    fineTune = fine;
    SetFileTempo(newFileTempo);
    SetFileName(audioFile);
    juce::ReferenceCountedObjectPtr<PeakData> rangePeaks(peaks != nullptr ? peaks : new PeakData());
    songTempo = tempo;
    ReadFileInfo(audioFile);
    rangeStart = start;
    rangeEnd = end;

    auto decoded = DecodeFile(audioFile, false, start, end, nullptr);
    if (decoded == nullptr)
    {
        loading = false;
        return false;
    }
    decoded->SetPeakData(rangePeaks.get());
    OnAudioFileLoaded(decoded.get(), nullptr, false);
    return true;
}

bool AudioMemoryPlayer::LoadRangeAsync(const juce::File& audioFile, double tempo, double newFileTempo,
                                       PeakData* peaks, int start, int end, bool stretch, bool keepPitch,
                                       double pitch, double fine)
{
    if (g_worker_thread_pool == nullptr)
    {
        LogSessionMessage("No worker pool to load " + audioFile.getFullPathName(), "AudioMemoryPlayer::LoadRangeAsync()");
        return false;
    }

    stretchEnabled = stretch;
    preservePitch = keepPitch;
    pitchRatio = pitch;
    fineTune = fine;
    SetFileTempo(newFileTempo);
    SetPeakData(peaks);
    SetFileName(audioFile);
    songTempo = tempo;
    rangeStart = start;
    rangeEnd = end;
    rangeRequest = { newFileTempo, start, end, stretch, keepPitch, pitch, fine };
    loading = true;
    loadRequest = loadRequestRange;
    g_worker_thread_pool->RunJob(this, {}, false, false);
    return true;
}

void AudioMemoryPlayer::RunLoadRequest(int request)
{
    BaseAudioPlayer::RunLoadRequest(request);
    if (request != loadRequestRange)
        return;

    const auto settings = rangeRequest;
    LoadRange(GetFileName(), songTempo.load(), settings.fileTempo, GetPeakData(), settings.start, settings.end,
              settings.stretch, settings.keepPitch, settings.pitch, settings.fine);
    loadRequest = 0;
}

void AudioMemoryPlayer::SetPlayBuffer(RefAudioSampleBuffer* buffer)
{
    SetPlayBufferPointer(buffer);
    SetActive(true);
}

void AudioMemoryPlayer::SetActive(bool shouldBeActive)
{
    if (active.load() == shouldBeActive)
        return;

    if (shouldBeActive && GetPlayBuffer() == nullptr)
        SetPlayBufferPointer(GetLoadedBuffer().get());
    active = shouldBeActive;
    loading = false;
    PostGuiNotice(DT_PATTERN, DF_ACTIVE);
}

bool AudioMemoryPlayer::HasAudio() const
{
    const juce::SpinLock::ScopedLockType sl(bufferLock);
    return GetLoadedBufferUnlocked() != nullptr;
}

void AudioMemoryPlayer::Restretch()
{
    // The stretched copy is rendered by the time-stretch job; until it exists the decoded audio
    // is what plays.
    const auto loaded = GetLoadedBuffer();
    if (GetFileName() != juce::File() && loaded != nullptr && GetPlayBuffer() != loaded)
        SetPlayBuffer(loaded.get());
}

float AudioMemoryPlayer::GetSample(int channel, int index) const
{
    const juce::SpinLock::ScopedLockType sl(bufferLock);
    const auto* buffer = GetPlayBufferUnlocked();
    if (buffer == nullptr || channel < 0 || channel >= buffer->GetBuffer().getNumChannels() || index < 0
        || index >= buffer->GetUsedSamples())
        return 0.0f;
    return buffer->GetBuffer().getSample(channel, index);
}

int AudioMemoryPlayer::GetSourceLength() const
{
    const double rate = fileSampleRate.load();
    if (rate <= 0.0)
        return 0;
    return juce::roundToInt(GetEngineSampleRate() * (double) lengthInSamples.load() / rate);
}

int AudioMemoryPlayer::GetPlayLength() const
{
    const int source = GetSourceLength();
    return stretchEnabled.load() ? juce::roundToInt(stretchRatio.load() * source) : source;
}

void AudioMemoryPlayer::SetJump(int id, int from, int to, int crossfade)
{
    jumps.Set(id, from, to, crossfade);
}

void AudioMemoryPlayer::RemoveJump(int id)
{
    jumps.Remove(id);
}

void AudioMemoryPlayer::SetPosition(int samples)
{
    if (! HasAudio() || ! IsActive())
        return;

    int position = WrapIndex(juce::jmax(0, samples), GetSourceLength());
    if (IsFileRange())
        position = juce::jmax(0, position - rangeStart.load());

    const int index = juce::roundToInt(stretchRatio.load() * position);
    if (index != readIndex.load())
    {
        playPosition = (double) position;
        readIndex = index;
    }
}

int AudioMemoryPlayer::GetPosition() const
{
    return (int) playPosition.load();
}

double AudioMemoryPlayer::ReadBlock(const juce::AudioSourceChannelInfo& block, double beats)
{
    if (block.buffer == nullptr || block.numSamples <= 0)
        return playPosition.load();

    const double rate = GetEngineSampleRate();
    const double target = BeatsToSamplesExact(beats, songTempo.load(), rate, rate);
    const double ratio = stretchEnabled.load() ? (double) (float) stretchRatio.load() : 1.0;
    const int offset = IsFileRange() ? rangeStart.load() : 0;

    const juce::SpinLock::ScopedLockType sl(bufferLock);
    const auto* source = GetPlayBufferUnlocked();
    if (source == nullptr)
        return playPosition.load();

    const int length = source->GetUsedSamples();
    int index = readIndex.load();
    double position = playPosition.load();
    if (beats >= 0.0 && juce::roundToInt(target) != index + offset)
    {
        index = WrapIndex(juce::roundToInt(target) - offset, length);
        position = target * ratio;
    }

    const int valid = juce::jmax(1, juce::jmin(source->GetUsedChannels(), source->GetBuffer().getNumChannels()));
    const int available = index >= 0 ? juce::jlimit(0, block.numSamples, length - index) : 0;
    for (int channel = 0; channel < block.buffer->getNumChannels(); ++channel)
    {
        if (available > 0)
            block.buffer->copyFrom(channel, block.startSample, source->GetBuffer(), juce::jmin(channel, valid - 1),
                                   index, available);
        if (available < block.numSamples)
            block.buffer->clear(channel, block.startSample + available, block.numSamples - available);
    }

    readIndex = index + block.numSamples;
    position = WrapToRange(position + stretchRatio.load() * block.numSamples, (double) length);
    playPosition = position;
    return position;
}

//==============================================================================
void AudioMemoryPlayer::SetRecordingBuffer(RefAudioSampleBuffer* buffer)
{
    RefAudioSampleBuffer::Ptr old(buffer);
    const juce::SpinLock::ScopedLockType sl(bufferLock);
    std::swap(old, recordingBuffer);
}

void AudioMemoryPlayer::StartRecording(int)
{
    RefAudioSampleBuffer* buffer = nullptr;
    {
        const juce::SpinLock::ScopedLockType sl(bufferLock);
        if (GetLoadedBufferUnlocked() != nullptr || recordingBuffer == nullptr)
            return;
        buffer = recordingBuffer.get();
    }

    buffer->SetUsedSamples(buffer->GetBuffer().getNumSamples());
    recordingCapacity = buffer->GetBuffer().getNumSamples();
    lengthInSamples = 0;
    fileSampleRate = GetEngineSampleRate();
    // The player holds no audio: the swap releases nothing (on the audio thread).
    SetLoadedBuffer(buffer);
}

void AudioMemoryPlayer::WriteRecording(const juce::AudioSourceChannelInfo& block)
{
    samplesRecorded += block.numSamples;

    const juce::SpinLock::ScopedLockType sl(bufferLock);
    auto* target = GetLoadedBufferUnlocked();
    if (target == nullptr || block.buffer == nullptr || target != recordingBuffer.get())
        return;

    const int at = (int) lengthInSamples.load();
    const int count = juce::jlimit(0, block.numSamples, recordingCapacity.load() - at);
    if (count <= 0)
        return;

    const int channels = juce::jmin(block.buffer->getNumChannels(), target->GetBuffer().getNumChannels());
    for (int channel = 0; channel < channels; ++channel)
        target->GetBuffer().copyFrom(channel, at, *block.buffer, channel, block.startSample, count);
    lengthInSamples = at + count;
}

void AudioMemoryPlayer::FinishRecording(int totalLength, int padding)
{
    RefAudioSampleBuffer* target = nullptr;
    {
        const juce::SpinLock::ScopedLockType sl(bufferLock);
        target = GetLoadedBufferUnlocked();
        const int recorded = (int) lengthInSamples.load();
        const int capacity = recordingCapacity.load();
        // A full buffer is finished too, so that its channel count and length are right.
        if (target == nullptr || target != recordingBuffer.get() || recorded <= 0 || recorded > capacity)
            return;

        const int silence = juce::jmin(juce::jmax(0, padding), capacity - recorded);
        if (silence > 0)
            target->GetBuffer().clear(recorded, silence);
        target->SetUsedChannels(numChannels.load() < 2 ? 1 : numChannels.load());
        target->SetUsedSamples(juce::jmax(0, totalLength));
    }
    // During a recording the player had no play buffer: nothing is released here either.
    SetPlayBufferPointer(target);
}

bool AudioMemoryPlayer::IsRecordingBufferFull() const
{
    const int capacity = recordingCapacity.load();
    return capacity > 0 && lengthInSamples.load() >= capacity;
}
