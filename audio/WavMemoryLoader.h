#pragma once
#include <juce_core/juce_core.h>

#include "model/RefAudioSampleBuffer.h"

//==============================================================================
// Reads a short audio file whole into a counted sample buffer at the engine's sample rate, for
// audio that must play without disk access (clips of the in-memory player, sampler samples).
// A file already in g_loaded_sample_buffers is shared, not read again (see LoadedSampleBuffers.h).
//
// Each in-memory player owns one loader; the sampler's readers use a temporary one. Destroying a
// loader that has loaded a file releases that file's buffer from g_loaded_sample_buffers.
//
// Load runs on the caller's thread, as a rule a loading job of a worker pool; never the audio
// thread (it reads the file and allocates the buffer).
class WavMemoryLoader
{
public:
    static constexpr int blockSamples = 4096;
    // Ends whose first or last sample is louder than this are faded over fadeSeconds.
    static constexpr float clickThreshold = 0.05f;
    static constexpr double fadeSeconds = 0.005;

    WavMemoryLoader();
    ~WavMemoryLoader();

    // Sets result to the buffer of the file (an absolute path), or to null:
    // - not reversed and the file's buffer is in g_loaded_sample_buffers: that buffer, without
    //   touching the file;
    // - otherwise a new buffer named after the path, read through the program's audio format
    //   manager and converted to the engine rate: end - start samples from start when start < end
    //   (silent past the file's end), else the whole file; reversed, read from the end backwards.
    //   With peaks, the buffer carries their peak data. Ends louder than clickThreshold are faded
    //   over 5 ms when the buffer is at least that long. When the job is asked to stop the
    //   reading ends: the buffer is silent from there and has no fades.
    // A file that cannot be read, has other than 1 or 2 channels, or a relative path gives the
    // listed buffer of the path (null when there is none); an empty range gives null. The new
    // buffer is not added to the list; the caller adds it.
    void Load(RefAudioSampleBuffer::Ptr& result, const juce::String& filePath, juce::ThreadPoolJob* job,
              bool withPeaks, juce::int64 startSample, juce::int64 endSample, bool reversed);

    // Load: the whole file, no job, no peaks, not reversed.
    void LoadWhole(RefAudioSampleBuffer::Ptr& result, const juce::String& filePath);

    // The path of the last file this loader read; empty at first. Any thread.
    juce::String GetLoadedPath() const;

private:
    juce::CriticalSection lock;   // guards loadedPath
    juce::String loadedPath;

    JUCE_DECLARE_NON_COPYABLE(WavMemoryLoader)
};
