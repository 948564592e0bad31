#pragma once
#include "audio/AudioStreamReaderThread.h"
#include "audio/BaseAudioPlayer.h"

#include <atomic>
#include <memory>

class ResamplingReader;

//==============================================================================
// The clip player for long files: the file stays on disk. The stream reader thread fills two
// buffers of about a second each from the file at the engine rate, following the playback jumps
// (a 1/750 s fade-out before each jump and a fade-in after it); the audio thread copies out of
// the current buffer and, at its end, swaps to the other one and asks the reader to refill the
// first.
//
// Threads: settings, Load, SetPosition and the jumps on the message, server or worker threads;
// NeedsService and Service on the reader thread, which alone touches the file and the buffer not
// being played; ReadBlock on the audio thread, under the player's lock (held briefly by Restart
// and SetPosition too). ReadBlock never waits for the reader and allocates nothing: a buffer that
// is not filled yet plays as silence.
class AudioStreamPlayer : public BaseAudioPlayer, public AudioStreamReaderCallback
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AudioStreamPlayer>;

    static constexpr int streamBufferLength = 44100;
    static constexpr int maxBufferSpread = 4000;

    // Buffers of min(44100, engine rate) plus a random 0..3999 samples, so that players refill in
    // different blocks. The reader thread defaults to the process-wide one.
    explicit AudioStreamPlayer(double songTempo, AudioStreamReaderThread* readerThread = nullptr);
    // Stops any fill, unregisters from the reader thread and closes the file.
    ~AudioStreamPlayer() override;

    void Reload() override;
    void SetReverse(bool reverse, bool restart) override;
    bool IsReversed() const override                { return reversed.load(); }
    // Opens a reader of the file at the engine rate and switches on; the reader thread then fills
    // both buffers. Without a reader (missing or unreadable file) the previous reader stays and
    // the result is false. job and flag are unused.
    bool Load(const juce::File& file, double songTempo, PeakData* peaks, juce::ThreadPoolJob* job,
              bool flag) override;
    // Both buffers filled since the last restart.
    bool IsReady() const override                   { return primed.load(); }
    void SetActive(bool shouldBeActive) override;
    bool IsActive() const override                  { return active.load(); }
    bool HasAudio() const override;
    void Restretch() override;
    int GetSourceLength() const override;
    int GetPlayLength() const override;
    void SetJump(int id, int from, int to, int crossfade) override;
    void RemoveJump(int id) override;
    // Clamped to the file; a new position restarts the buffers from it.
    void SetPosition(int samples) override;
    int GetPosition() const override;
    void ReleaseSource() override;
    // Audio thread; the beat position is not used (the pattern positions the player).
    double ReadBlock(const juce::AudioSourceChannelInfo& block, double beats) override;

    bool NeedsService() override;
    void Service() override;

    int GetBufferSize() const                       { return bufferSize; }
    // Both buffers hold audio ready to play: no fill is outstanding.
    bool IsFilledAhead() const;

private:
    void Restart();
    // Under the lock (audio thread): the current buffer is played out; the reader refills it.
    void SwapBuffersLocked();
    // Reader thread: fills the buffer from the source position; returns where the next read
    // starts.
    int FillBuffer(int index, int from);
    // Reader thread: reads count samples from p into the buffer, following the jumps; returns the
    // next source position.
    int PlainRead(int p, juce::AudioBuffer<float>& destination, int start, int count);
    void ReadSpan(int p, juce::AudioBuffer<float>& destination, int start, int count);
    void ApplyPendingFadeIn(juce::AudioBuffer<float>& destination, int start, int count);
    // Audio thread, under the lock: count samples of buffer index from offset into the block at
    // blockOffset, or silence while that buffer is not filled.
    void CopyFromBufferLocked(int index, int offset, const juce::AudioSourceChannelInfo& block, int blockOffset,
                              int count);
    int GetFadeLength() const;

    AudioStreamReaderThread* readerThread;
    const int bufferSize;

    // Audio side, under the lock.
    double position = 0.0;
    int currentBuffer = 0;
    int readOffset = 0;

    // Reader side.
    juce::CriticalSection readerLock;           // the reader, held through a fill
    std::unique_ptr<ResamplingReader> reader;
    std::atomic<bool> hasReader { false };
    int fadeInPending = 0;
    int sourcePosition = -1;
    juce::AudioBuffer<float> buffers[2];

    // Between the two.
    std::atomic<int> fillPosition { 0 };
    std::atomic<bool> bufferFilled[2] { { false }, { false } };
    std::atomic<bool> abortFill { false };
    std::atomic<bool> serviceAgain { false };
    std::atomic<bool> refillRequested { false };
    std::atomic<bool> primed { false };
    std::atomic<bool> destroying { false };
    std::atomic<juce::int64> totalLength { 0 };
    int restartCount = 0;                       // under the lock: fills of an older restart are dropped

    JUCE_DECLARE_NON_COPYABLE(AudioStreamPlayer)
};
