#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include "audio/JumpList.h"
#include "model/RefAudioSampleBuffer.h"

#include <atomic>
#include <memory>

class PeakData;
namespace juce
{
class AudioFormatReader;
}

// What a player holds: a streamed file, a whole file in memory, or a sample range of a file in
// memory.
struct PlayerKind
{
    static constexpr int none = 0;
    static constexpr int streaming = 1;
    static constexpr int inMemory = 2;
    static constexpr int fileRange = 3;
};

//==============================================================================
// The clip player of an audio pattern: the common part of the in-memory player and the streaming
// player. It holds the file and its format, the tempo match (stretch ratio = file tempo / song
// tempo, refused outside [1/5, 5]), the transposition (0.125..8), gain and pan with click-free
// ramps, the playback jumps, the waveform peaks and the player's own background load job.
//
// Players are shared by counted references (patterns, the audio editor, the graph server). The
// settings change on the message thread or the server thread; Render and ReadBlock run on the
// audio thread under the server lock and allocate nothing. Gain, pan and the tempo values are
// atomics so that the audio thread reads whole values.
class BaseAudioPlayer : public juce::ReferenceCountedObject, public juce::ThreadPoolJob
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<BaseAudioPlayer>;

    static constexpr double defaultMaxStretch = 5.0;
    static constexpr double minPitchRatio = 0.125;
    static constexpr double maxPitchRatio = 8.0;

    // songTempo is both the song tempo and the file tempo until the file's own is set.
    explicit BaseAudioPlayer(double songTempo);
    // Takes the load job out of the worker pool (waiting for it when it runs).
    ~BaseAudioPlayer() override;

    //==========================================================================
    // What each kind of player does.

    // Loads the current file again (or just switches on when the audio is still there).
    virtual void Reload() = 0;
    virtual void SetReverse(bool reverse, bool restart) = 0;
    virtual bool IsReversed() const = 0;
    // Worker pool or caller's thread. Loads the file for the song tempo; peaks (may be null) are
    // the waveform peaks to keep; job (may be null) is polled for cancellation; flag is the
    // kind's own option. False when the file gives no audio (the player stays without it).
    virtual bool Load(const juce::File& file, double songTempo, PeakData* peaks, juce::ThreadPoolJob* job,
                      bool flag) = 0;
    virtual bool IsReady() const = 0;
    virtual void SetActive(bool shouldBeActive) = 0;
    virtual bool IsActive() const = 0;
    virtual bool HasAudio() const = 0;
    // The pattern calls this when it resets its playback state.
    virtual void OnPatternReset() {}
    // The single reaction to a change of tempo, pitch or mode.
    virtual void Restretch() = 0;
    // A sample of what is played; 0 outside it.
    virtual float GetSample(int channel, int index) const;
    // Length in engine-rate samples, unstretched and as played.
    virtual int GetSourceLength() const = 0;
    virtual int GetPlayLength() const = 0;
    virtual void SetJump(int id, int from, int to, int crossfade);
    virtual void RemoveJump(int id);
    // Position in engine-rate source samples.
    virtual void SetPosition(int samples) = 0;
    virtual int GetPosition() const = 0;
    // Lets go of the file (a streaming player closes its reader).
    virtual void ReleaseSource() {}
    // Audio thread. Fills the block from the pattern's play position in beats; allocates nothing.
    // Returns the player's reported position.
    virtual double ReadBlock(const juce::AudioSourceChannelInfo& block, double beats) = 0;
    // Audio thread, allocating nothing: the kind's side of recording (BeginRecording,
    // RecordBlock, EndRecording). The base records nothing.
    virtual void StartRecording(int channels);
    virtual void WriteRecording(const juce::AudioSourceChannelInfo& block);
    virtual void FinishRecording(int totalLength, int padding);
    virtual bool IsRecordingBufferFull() const  { return false; }

    //==========================================================================
    // File facts.
    juce::File GetFileName() const;
    void SetFileName(const juce::File& newFile);
    // Copies length, channel count and sample rate from a reader of the file; an unreadable file
    // changes nothing (false).
    bool ReadFileInfo(const juce::File& audioFile);
    int GetKind() const                         { return kind.load(); }
    bool IsStreaming() const                    { return kind.load() == PlayerKind::streaming; }
    bool IsInMemory() const                     { return kind.load() == PlayerKind::inMemory; }
    bool IsFileRange() const                    { return kind.load() == PlayerKind::fileRange; }
    bool IsLoading() const                      { return loading.load(); }
    juce::int64 GetLengthInSamples() const      { return lengthInSamples.load(); }
    int GetNumChannels() const                  { return numChannels.load(); }
    double GetFileSampleRate() const            { return fileSampleRate.load(); }

    // Queues the player's own job on the worker pool, which loads the file (Load with no peaks and
    // no job) and announces DT_AUDIO_FILE_SOUND / DF_LOAD_COMPLETE. False without a worker pool.
    bool LoadAsync(const juce::File& audioFile, double songTempo);

    //==========================================================================
    // Tempo match.
    void SetSongTempo(double bpm);
    double GetSongTempo() const                 { return songTempo.load(); }
    void SetFileTempo(double bpm);
    double GetFileTempo() const                 { return fileTempo.load(); }
    void ScaleFileTempo(double factor);
    void SetStretchRatio(double ratio);
    double GetStretchRatio() const              { return stretchRatio.load(); }
    void SetStretchEnabled(bool shouldStretch);
    bool IsStretchEnabled() const               { return stretchEnabled.load(); }
    void SetPreservePitch(bool shouldPreserve);
    bool IsPreservePitch() const                { return preservePitch.load(); }

    //==========================================================================
    // Pitch.
    void SetPitchRatio(double ratio);
    double GetPitchRatio() const                { return pitchRatio.load(); }
    void SetPitchSemitones(double semitones, bool absolute);
    double GetPitchSemitones() const;
    // Stores the ratio offset as given.
    void SetFineTune(double ratioOffset);
    double GetFineTune() const                  { return fineTune.load(); }
    // Clamped to -1..1 semitone and kept as the ratio offset 2^(st/12) - 1.
    void SetFineTuneSemitones(double semitones);
    double GetFineTuneSemitones() const;
    double GetTotalPitchRatio() const           { return pitchRatio.load() + fineTune.load(); }

    //==========================================================================
    // Level. SetGain returns the previous gain; the next block ramps from it.
    double SetGain(double newGain);
    double GetGain() const                      { return gain.load(); }
    // Clamped to -1..1.
    void SetPan(double newPan);
    double GetPan() const                       { return pan.load(); }

    //==========================================================================
    // Length in seconds or beats at the engine rate; 0 while the file's rate is unknown.
    double GetLengthSeconds(bool stretched) const;
    double GetLengthBeats(double tempo, bool stretched) const;

    // Audio thread. Nothing unless active, with audio and a block of at least one sample: reads
    // the block (ReadBlock), then applies the gain and pan of each side, ramping from the last
    // block's gains when they changed. Allocates nothing.
    void Render(const juce::AudioSourceChannelInfo& block, double beats);

    //==========================================================================
    // Recording, on the audio thread (the device callback); nothing allocates.
    // The first recordingLatency samples that arrive are the device's latency and are dropped.
    void BeginRecording(int channels, int recordingLatency);
    // Drops what is left of the latency, then hands the rest of the block to WriteRecording; with
    // updatePeaks the samples are added to the peak data (when the player has one).
    void RecordBlock(const juce::AudioSourceChannelInfo& block, bool updatePeaks);
    // Ends the recording at totalLength samples (what was not recorded is padded with silence).
    void EndRecording(int totalLength);
    int GetSamplesRecorded() const              { return samplesRecorded.load(); }

    //==========================================================================
    void SetPeakData(PeakData* newPeakData);
    PeakData* GetPeakData() const;
    bool ArePeaksReady() const;

    // Copies file, format, buffers, peaks, level, tempo and pitch settings of the other player,
    // then switches this one on.
    void CopySettingsFrom(const BaseAudioPlayer& other);

    // A reader opens for the file and it lasts more than 60 seconds.
    static bool IsAudioFileLongerThanAMinute(const juce::File& audioFile);

    // A reader of the file through the program's audio format manager, or null.
    static std::unique_ptr<juce::AudioFormatReader> OpenAudioFile(const juce::File& audioFile);

    // The engine's sample rate (any thread).
    static double GetEngineSampleRate();

    // The job's run: a pending load request.
    JobStatus runJob() override;

protected:
    // The load request the job serves: 1 the file, 2 a range of it (the memory player's).
    static constexpr int loadRequestFile = 1;
    static constexpr int loadRequestRange = 2;
    virtual void RunLoadRequest(int request);

    // Counted copies of the shared buffers (not on the audio thread).
    RefAudioSampleBuffer::Ptr GetLoadedBuffer() const;
    RefAudioSampleBuffer::Ptr GetPlayBuffer() const;
    // The old buffer is released after the lock, on the caller's thread.
    void SetLoadedBuffer(RefAudioSampleBuffer* buffer);
    void SetPlayBufferPointer(RefAudioSampleBuffer* buffer);

    // Guards the buffer pointers. The audio thread holds it while it copies from a buffer instead
    // of taking a counted reference, so that a buffer is never released on the audio thread; a
    // setter waits at most one block's copy.
    mutable juce::SpinLock bufferLock;
    RefAudioSampleBuffer* GetPlayBufferUnlocked() const     { return playBuffer.get(); }
    RefAudioSampleBuffer* GetLoadedBufferUnlocked() const   { return loadedBuffer.get(); }

    juce::CriticalSection lock;                 // position and buffer swaps of the kinds
    std::atomic<int> kind { PlayerKind::none };
    std::atomic<juce::int64> lengthInSamples { 0 };
    std::atomic<int> numChannels { 0 };
    std::atomic<double> fileSampleRate { 0.0 };
    std::atomic<bool> reversed { false };
    std::atomic<bool> reversedAtLoad { false };
    std::atomic<int> rangeStart { 0 };
    std::atomic<int> rangeEnd { 0 };
    std::atomic<bool> active { false };
    std::atomic<bool> loading { false };
    std::atomic<double> gain { 1.0 };
    std::atomic<double> lastGainRight { 1.0 };
    std::atomic<double> lastGainLeft { 1.0 };
    std::atomic<double> pan { 0.0 };
    std::atomic<bool> stretchEnabled { true };
    std::atomic<bool> preservePitch { true };
    std::atomic<double> stretchRatio { 1.0 };
    std::atomic<double> songTempo;
    std::atomic<double> fileTempo;
    std::atomic<double> pitchRatio { 1.0 };
    std::atomic<double> fineTune { 0.0 };
    std::atomic<double> maxStretch { defaultMaxStretch };
    std::atomic<int> loadRequest { 0 };
    std::atomic<int> latencyToSkip { 0 };
    std::atomic<int> samplesRecorded { 0 };
    JumpList jumps;

private:
    mutable juce::SpinLock fileLock;            // file
    juce::File file;
    RefAudioSampleBuffer::Ptr loadedBuffer;
    RefAudioSampleBuffer::Ptr playBuffer;
    juce::ReferenceCountedObjectPtr<PeakData> peakData;

    JUCE_DECLARE_NON_COPYABLE(BaseAudioPlayer)
};
