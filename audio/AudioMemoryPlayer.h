#pragma once
#include "audio/BaseAudioPlayer.h"

//==============================================================================
// The clip player for files of up to a minute: the whole file (or a sample range of it) is
// decoded at the engine rate into a shared buffer, and each block is copied out of it at the
// sample that the pattern's beat position names. A mono file plays on both sides.
//
// Loading runs on the worker pool (the player's own job) or on the caller's thread; ReadBlock,
// GetSample and SetPosition's effect are read on the audio thread, which allocates nothing.
class AudioMemoryPlayer : public BaseAudioPlayer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AudioMemoryPlayer>;

    explicit AudioMemoryPlayer(double songTempo);
    ~AudioMemoryPlayer() override;

    void Reload() override;
    // Stored; takes effect with the next load.
    void SetReverse(bool reverse, bool restart) override;
    bool IsReversed() const override;
    // Decodes the whole file (reversed when set); flag is unused until stretched copies are
    // saved. False for a file without a reader, with other than one or two channels, or a job
    // told to stop (the previous audio stays).
    bool Load(const juce::File& file, double songTempo, PeakData* peaks, juce::ThreadPoolJob* job,
              bool flag) override;
    bool IsReady() const override                   { return true; }
    void SetActive(bool shouldBeActive) override;
    bool IsActive() const override                  { return active.load(); }
    bool HasAudio() const override;
    void Restretch() override;
    float GetSample(int channel, int index) const override;
    int GetSourceLength() const override;
    int GetPlayLength() const override;
    void SetJump(int id, int from, int to, int crossfade) override;
    void RemoveJump(int id) override;
    // Wraps the position into the file; the next block plays from it.
    void SetPosition(int samples) override;
    int GetPosition() const override;
    // Audio thread. Re-syncs to the beat position when it differs from where the last block
    // ended (wrapped into the buffer), then copies the block; past the buffer's end is silence.
    // A player without a play buffer leaves the block untouched.
    double ReadBlock(const juce::AudioSourceChannelInfo& block, double beats) override;

    // Recording into memory. The buffer is made beforehand (off the audio thread) and handed
    // over with SetRecordingBuffer; StartRecording takes it when the player holds no audio yet
    // (without one nothing is recorded). Samples past its capacity are dropped.
    void SetRecordingBuffer(RefAudioSampleBuffer* buffer);
    void StartRecording(int channels) override;
    void WriteRecording(const juce::AudioSourceChannelInfo& block) override;
    // Pads up to padding samples of silence, sets the buffer's channel count and length and makes
    // it the played audio.
    void FinishRecording(int totalLength, int padding) override;
    // The recorded length has reached the recording buffer's capacity.
    bool IsRecordingBufferFull() const override;

    // Decodes engine-rate samples [start, end) of the file as a file-range player with these
    // settings (caller's thread). False when nothing was decoded.
    bool LoadRange(const juce::File& file, double songTempo, double fileTempo, PeakData* peaks, int start,
                   int end, bool stretch, bool keepPitch, double pitch, double fine);
    // The same on the worker pool through the player's job. False without a worker pool.
    bool LoadRangeAsync(const juce::File& file, double songTempo, double fileTempo, PeakData* peaks, int start,
                        int end, bool stretch, bool keepPitch, double pitch, double fine);

    // Counted assignment (null allowed), then switches the player on.
    void SetPlayBuffer(RefAudioSampleBuffer* buffer);
    // A decoded buffer arrives: it becomes the loaded and played audio.
    void OnAudioFileLoaded(RefAudioSampleBuffer* buffer, juce::ThreadPoolJob* job, bool saveStretched);

    // Caller's thread. Engine-rate samples [start, end) of the file (end < 0: to the file's end),
    // reversed when asked, in a buffer named after the file. Null for a file without a reader,
    // with other than one or two channels, or when the job (may be null) is told to stop.
    static RefAudioSampleBuffer::Ptr DecodeFile(const juce::File& file, bool reverse, int start, int end,
                                                juce::ThreadPoolJob* job);

protected:
    void RunLoadRequest(int request) override;

private:
    std::atomic<double> playPosition { 0.0 };
    std::atomic<int> readIndex { 0 };

    // The settings LoadRangeAsync hands to its job.
    struct RangeRequest
    {
        double fileTempo = 0.0;
        int start = 0;
        int end = 0;
        bool stretch = true;
        bool keepPitch = true;
        double pitch = 1.0;
        double fine = 0.0;
    };
    RangeRequest rangeRequest;
    RefAudioSampleBuffer::Ptr recordingBuffer;
    std::atomic<int> recordingCapacity { 0 };

    JUCE_DECLARE_NON_COPYABLE(AudioMemoryPlayer)
};
