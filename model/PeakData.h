#pragma once
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace juce
{
class AudioFormatReader;
}

//==============================================================================
// The waveform overview (peaks) of one stretch of audio: each run of source samples (32 by
// default) reduced to a minimum and a maximum per channel, as signed 8-bit values
// (round(sample × 127) limited to -128..127; a peak whose minimum and maximum come out equal has
// its maximum raised by 1, or its minimum lowered by 1 at 127).
//
// Peaks of an audio file are cached next to it in the audio file's full name with ".lhpeak"
// appended. The file (all integers little-endian): "jatm", samples per peak (int32), total source
// samples (int64), source samples already reduced (int64), peaks per channel (int32), channel
// count (int32), sample rate (int32, truncated), 16 zero bytes, then for each peak and each
// channel the minimum and the maximum. A file without the magic, or whose header does not agree
// with its size, is not loaded.
//
// Also a job "Peak Renderer" of the "DiskLoader" pool, which renders the peaks of a file.
//
// Threads: every member function may be called from any thread; one lock serialises them. AddBlock
// may run on the audio thread: it allocates nothing (the peak table is sized by Reset, and blocks
// beyond the length given to Reset are dropped).
class PeakData : public juce::ReferenceCountedObject, public juce::ThreadPoolJob
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PeakData>;

    static constexpr int defaultSamplesPerPeak = 32;
    // Limits that keep a damaged header from asking for absurd sizes.
    static constexpr int maxChannels = 64;
    static constexpr juce::int64 maxPeakBytes = (juce::int64) 1 << 30;

    PeakData();
    // Takes the render job out of the "DiskLoader" pool, waiting for it to finish.
    ~PeakData() override;

    // Empties the peaks for a source of the given shape. samplesPerPeak 0 keeps the samples per
    // peak of this object (32 unless loaded otherwise). False (and no peaks) when the shape is
    // impossible or too large: channels outside 1..64, a negative length, a rate not above 0.
    bool Reset(int numChannels, juce::int64 totalSamples, double sampleRate, int samplesPerPeak);

    // Adds samples at the running position and advances it. Without peaks, nothing.
    void AddBlock(const juce::AudioBuffer<float>& buffer, int startOffset, int numSamples);

    // Replaces the peaks by those of a peak file; false (peaks unchanged) when the render job is
    // asked to stop, the file is missing, or it is not a complete peak file.
    bool LoadPeakFile(const juce::File& peakFile);
    // Writes the peaks next to the source file (source path + ".lhpeak"); false without peaks or
    // without an existing source file.
    bool SavePeakFile();
    // Writes the peaks into the file (through a temporary file, so that a failed write never
    // leaves a half-written cache behind); false without peaks or when the write fails.
    bool SaveTo(const juce::File& file);

    // Stores the source file and runs the render job on the "DiskLoader" pool. False without the pool.
    bool StartRender(const juce::File& audioFile);
    // The render job's thread.
    JobStatus runJob() override;

    // Loads the peak file of the audio file when there is a valid one; otherwise reads the audio
    // file through the program's audio format manager and, with save set, writes its peak file
    // and loads it back. Either way posts DT_PATTERN / DF_PEAK_DATA_UPDATE so that views redraw.
    // True when peaks were loaded or rendered. Stops between blocks when the job is asked to stop.
    bool RenderFromFile(const juce::File& audioFile, bool save);

    // Resets for the reader's shape and reads it all in blocks of 4096 samples. After each block
    // afterBlock (when given) is called; returning false stops the reading. True when the whole
    // source was read.
    bool ReadFrom(juce::AudioFormatReader& reader, const std::function<bool()>& afterBlock);

    bool IsFullyLoaded() const;
    bool IsRendering() const;
    // Length in seconds; 0 without peaks.
    double GetTotalLength() const;
    int GetNumChannels() const;
    int GetNumPeaks() const;
    int GetSamplesPerPeak() const;
    juce::File GetSourceFile() const;
    // One peak; false outside the table.
    bool GetPeak(int channel, int peakIndex, juce::int8& minValue, juce::int8& maxValue) const;

    // At least one peak for every three pixels of an area this wide between the two times (seconds)
    // at the engine's sample rate.
    bool IsZoomDetailSufficient(int areaWidth, double startTime, double endTime, double engineSampleRate) const;

private:
    struct PeakTable
    {
        int samplesPerPeak = defaultSamplesPerPeak;
        juce::int64 totalSamples = 0;
        juce::int64 samplesFinished = 0;
        int numPeaks = 0;
        int numChannels = 0;
        double sampleRate = 0.0;
        std::vector<juce::int8> values; // peak-major: for each peak, each channel: minimum, maximum
    };

    bool WriteTable(juce::OutputStream& out) const;

    juce::CriticalSection lock;
    std::unique_ptr<PeakTable> table;
    int samplesPerPeak = defaultSamplesPerPeak;
    juce::int64 runningCount = 0;
    juce::File sourceFile;
    bool rendering = false;

    JUCE_DECLARE_NON_COPYABLE(PeakData)
};
