#include "audio/AudioStreamPlayer.h"

#include "core/AppGlobals.h"
#include "core/SessionLogger.h"
#include "core/StereoRingBuffer.h"
#include "core/WorkerThreadPool.h"
#include "model/PeakData.h"
#include "model/ResamplingReader.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace AudioStreamPlayerDetail
{
int ChooseBufferSize()
{
    const int engineRate = juce::roundToInt(BaseAudioPlayer::GetEngineSampleRate());
    return juce::jmax(1, juce::jmin(AudioStreamPlayer::streamBufferLength, engineRate))
           + juce::Random::getSystemRandom().nextInt(AudioStreamPlayer::maxBufferSpread);
}

// More jumps than this within one read are a jump cycle that covers no samples: the rest stays silent.
constexpr int maxJumpsPerRead = 64;
} // namespace AudioStreamPlayerDetail

AudioStreamPlayer::AudioStreamPlayer(double initialSongTempo, AudioStreamReaderThread* thread)
    : BaseAudioPlayer(initialSongTempo),
      readerThread(thread != nullptr ? thread : AudioStreamReaderThread::GetInstance()),
      bufferSize(AudioStreamPlayerDetail::ChooseBufferSize())
{
    kind = PlayerKind::streaming;
    stretchEnabled = false;
    for (auto& buffer : buffers)
    {
        buffer.setSize(2, bufferSize);
        buffer.clear();
    }
}

AudioStreamPlayer::~AudioStreamPlayer()
{
    destroying = true;
    abortFill = true;
    if (g_worker_thread_pool != nullptr)
        g_worker_thread_pool->RemoveJob(this);
    if (readerThread != nullptr)
        readerThread->Unregister(this);
    ReleaseSource();
}

void AudioStreamPlayer::Reload()
{
    Load(GetFileName(), songTempo.load(), nullptr, nullptr, false);
    SetGain(gain.load());
}

void AudioStreamPlayer::SetReverse(bool reverse, bool restart)
{
    if (reversed.exchange(reverse) == reverse)
        return;
    if (restart)
        Restart();
}

bool AudioStreamPlayer::Load(const juce::File& audioFile, double tempo, PeakData* peaks, juce::ThreadPoolJob*, bool)
{
    SetActive(false);
    loading = true;
    SetFileName(audioFile);
    SetPeakData(peaks != nullptr ? peaks : new PeakData());
    songTempo = tempo;
    ReadFileInfo(audioFile);

    bool opened = false;
    if (auto fileReader = OpenAudioFile(audioFile))
    {
        const double sourceRate = fileReader->sampleRate;
        auto newReader = std::make_unique<ResamplingReader>(new juce::AudioFormatReaderSource(fileReader.release(), true),
                                                            true);
        newReader->PrepareToPlay(sourceRate, bufferSize, GetEngineSampleRate(), reversed.load());
        if (newReader->IsPrepared())
        {
            abortFill = true;
            const juce::ScopedLock rl(readerLock);
            std::swap(reader, newReader);
            totalLength = reader->GetLengthInOutputSamples();
            hasReader = true;
            opened = true;
        }
    }
    if (! opened)
        LogSessionMessage("No reader for " + audioFile.getFullPathName(), "AudioStreamPlayer::Load()");

    Restart();
    SetSongTempo(tempo);
    SetActive(true);
    return opened;
}

void AudioStreamPlayer::SetActive(bool shouldBeActive)
{
    if (active.exchange(shouldBeActive) == shouldBeActive)
        return;
    if (! shouldBeActive)
        return;

    loading = false;
    if (readerThread != nullptr)
        readerThread->Register(this);
    PostGuiNotice(DT_PATTERN, DF_ACTIVE);
}

bool AudioStreamPlayer::HasAudio() const
{
    return hasReader.load();
}

void AudioStreamPlayer::Restretch()
{
    // Stretching and transposing arrive with the time stretcher; until then the file plays at its
    // own speed and pitch, and a change restarts the buffers.
    if (hasReader.load())
        Restart();
}

int AudioStreamPlayer::GetSourceLength() const
{
    const double rate = fileSampleRate.load();
    if (rate <= 0.0)
        return 0;
    return juce::roundToInt(GetEngineSampleRate() / rate * (double) lengthInSamples.load());
}

int AudioStreamPlayer::GetPlayLength() const
{
    const int source = GetSourceLength();
    return stretchEnabled.load() ? juce::roundToInt(stretchRatio.load() * source) : source;
}

void AudioStreamPlayer::SetJump(int id, int from, int to, int crossfade)
{
    if (jumps.Set(id, from, to, crossfade))
        Restart();
}

void AudioStreamPlayer::RemoveJump(int id)
{
    if (jumps.Remove(id))
        Restart();
}

void AudioStreamPlayer::SetPosition(int samples)
{
    bool restart = false;
    {
        const juce::ScopedLock sl(lock);
        if (samples != juce::roundToInt(position))
        {
            const int clamped = juce::jlimit(0, GetSourceLength(), samples);
            if (clamped != juce::roundToInt(position))
            {
                position = clamped;
                restart = true;
            }
        }
    }
    if (restart)
        Restart();
}

int AudioStreamPlayer::GetPosition() const
{
    const juce::ScopedLock sl(lock);
    return juce::roundToInt(position);
}

void AudioStreamPlayer::ReleaseSource()
{
    abortFill = true;
    const juce::ScopedLock rl(readerLock);
    hasReader = false;
    reader.reset();
}

void AudioStreamPlayer::Restart()
{
    {
        const juce::ScopedLock sl(lock);
        abortFill = true;
        ++restartCount;
        fillPosition = juce::roundToInt(position);
        currentBuffer = 0;
        readOffset = 0;
        bufferFilled[0] = false;
        bufferFilled[1] = false;
        if (primed.exchange(false) == false)
            serviceAgain = true;
    }
    if (readerThread != nullptr)
        readerThread->Notify();
}

void AudioStreamPlayer::SwapBuffersLocked()
{
    bufferFilled[currentBuffer] = false;
    currentBuffer = 1 - currentBuffer;
    refillRequested = true;
}

//==============================================================================
bool AudioStreamPlayer::IsFilledAhead() const
{
    return primed.load() && bufferFilled[0].load() && bufferFilled[1].load();
}

bool AudioStreamPlayer::NeedsService()
{
    return ! destroying.load() && hasReader.load() && active.load() && (refillRequested.load() || ! primed.load());
}

void AudioStreamPlayer::Service()
{
    const juce::ScopedLock rl(readerLock);
    do
    {
        if (reader == nullptr || ! active.load() || destroying.load())
            return;

        abortFill = false;
        serviceAgain = false;
        reader->SetReverse(reversed.load());

        int generation = 0, start = 0, playing = 0;
        bool isPrimed = false;
        {
            const juce::ScopedLock sl(lock);
            generation = restartCount;
            isPrimed = primed.load();
            start = fillPosition.load();
            playing = currentBuffer;
        }

        if (! isPrimed)
        {
            fadeInPending = GetFadeLength();
            sourcePosition = FillBuffer(0, juce::jmax(0, start));
            if (! abortFill.load())
                sourcePosition = FillBuffer(1, sourcePosition);
            refillRequested = false;

            const juce::ScopedLock sl(lock);
            if (generation == restartCount && ! abortFill.load())
            {
                bufferFilled[0] = true;
                bufferFilled[1] = true;
                primed = true;
            }
        }
        else if (refillRequested.exchange(false))
        {
            const int other = 1 - playing;
            sourcePosition = FillBuffer(other, sourcePosition);

            const juce::ScopedLock sl(lock);
            if (generation == restartCount && ! abortFill.load())
                bufferFilled[other] = true;
        }
    } while (serviceAgain.load() && ! abortFill.load());
    serviceAgain = false;
}

int AudioStreamPlayer::FillBuffer(int index, int from)
{
    buffers[index].clear();
    return PlainRead(from, buffers[index], 0, bufferSize);
}

int AudioStreamPlayer::GetFadeLength() const
{
    return juce::jmax(1, juce::roundToInt(GetEngineSampleRate() / 750.0));
}

void AudioStreamPlayer::ReadSpan(int p, juce::AudioBuffer<float>& destination, int start, int count)
{
    const int total = (int) juce::jmin((juce::int64) std::numeric_limits<int>::max(), totalLength.load());
    const int readable = juce::jlimit(0, count, total - p);
    if (readable > 0)
    {
        reader->SetPosition(p, readable, false);
        reader->GetNextAudioBlock(juce::AudioSourceChannelInfo(&destination, start, readable));
    }
    if (readable < count)
        destination.clear(start + readable, count - readable);
}

void AudioStreamPlayer::ApplyPendingFadeIn(juce::AudioBuffer<float>& destination, int start, int count)
{
    if (fadeInPending <= 0 || count <= 0)
        return;
    if (IsSilentSample(&destination, start))
    {
        fadeInPending = 0;
        return;
    }

    const float fade = (float) GetFadeLength();
    const int length = juce::jmin(fadeInPending, count);
    const float from = juce::jmax(0.0f, (fade - (float) fadeInPending) / fade);
    const float to = juce::jmin(1.0f, (fade - (float) fadeInPending + (float) length) / fade);
    for (int channel = 0; channel < destination.getNumChannels(); ++channel)
        destination.applyGainRamp(channel, start, length, from, to);
    fadeInPending -= length;
}

int AudioStreamPlayer::PlainRead(int p, juce::AudioBuffer<float>& destination, int start, int count)
{
    if (reader == nullptr || count <= 0)
        return p;

    const int fade = GetFadeLength();
    const int total = (int) juce::jmin((juce::int64) std::numeric_limits<int>::max(), totalLength.load());
    for (int jumpsTaken = 0; count > 0; ++jumpsTaken)
    {
        PlaybackJump jump;
        const bool found = jumpsTaken < AudioStreamPlayerDetail::maxJumpsPerRead && jumps.FindNext(p, count, jump);
        const int n = found ? jump.from - p : count;

        if (n > 0)
        {
            ReadSpan(p, destination, start, n);
            ApplyPendingFadeIn(destination, start, n);
        }
        if (! found)
            return juce::jlimit(0, total, p + n);

        if (n > 0)
        {
            const int length = juce::jmin(fade, n);
            if (! IsSilentSample(&destination, start + n - 1))
                for (int channel = 0; channel < destination.getNumChannels(); ++channel)
                    destination.applyGainRamp(channel, start + n - length, length, 1.0f, 0.0f);
            fadeInPending = fade;
        }
        p = juce::jmax(0, jump.to);
        start += n;
        count -= n;
    }
    return p;
}

//==============================================================================
void AudioStreamPlayer::CopyFromBufferLocked(int index, int offset, const juce::AudioSourceChannelInfo& block,
                                             int blockOffset, int count)
{
    if (count <= 0)
        return;

    const bool ready = primed.load() && bufferFilled[index].load() && offset >= 0 && offset + count <= bufferSize;
    for (int channel = 0; channel < block.buffer->getNumChannels(); ++channel)
    {
        if (ready)
            block.buffer->copyFrom(channel, block.startSample + blockOffset, buffers[index], juce::jmin(channel, 1),
                                   offset, count);
        else
            block.buffer->clear(channel, block.startSample + blockOffset, count);
    }
}

double AudioStreamPlayer::ReadBlock(const juce::AudioSourceChannelInfo& block, double)
{
    if (block.buffer == nullptr || block.numSamples <= 0)
        return GetPosition();

    bool notify = false;
    double result = 0.0;
    {
        const juce::ScopedLock sl(lock);
        const int count = block.numSamples;
        const int available = readOffset + count < bufferSize ? count : juce::jmax(0, bufferSize - readOffset);
        CopyFromBufferLocked(currentBuffer, readOffset, block, 0, available);

        if (available < count)
        {
            if (primed.load())
            {
                SwapBuffersLocked();
                notify = true;
            }
            else
            {
                currentBuffer = 1 - currentBuffer;
            }
            const int rest = juce::jmin(count - available, bufferSize);
            CopyFromBufferLocked(currentBuffer, 0, block, available, rest);
            if (available + rest < count)
                block.buffer->clear(block.startSample + available + rest, count - available - rest);
            readOffset = rest % bufferSize;
        }
        else
        {
            readOffset += count;
        }

        // The file plays at its own speed until the time stretcher arrives.
        const double advance = (double) count;
        PlaybackJump jump;
        if (jumps.FindNext(juce::roundToInt(position), juce::roundToInt(advance), jump))
            position = juce::roundToInt(advance + position) + jump.to - jump.from;
        else
            position += advance;
        result = position;
    }

    if (notify && readerThread != nullptr)
        readerThread->Notify();
    return result;
}
