#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// What a cached, time-stretched or pitched copy of an audio file was made from. The cached WAV
// files live in a folder "QuickLoad" beside the source file; each has an info file beside it with
// the same base name and the extension ".quickload" (Cached.wav -> Cached.quickload), holding one
// element "quick_load" with the attributes "version", "source_audio_file", "file_bpm",
// "song_bpm", "pitch_ratio", "preserve_pitch" (0 or 1) and "samplerate", in that order.
//
// A next load at the same settings reads the cached file instead of stretching again. An info
// file of an older format, or one without "preserve_pitch", never validates.
//
// Any thread (the loaders run on worker threads); a record is used by one thread at a time.
class QuickLoadInfo
{
public:
    // The format version written, and the lowest accepted.
    static constexpr int currentVersion = 3;

    QuickLoadInfo() = default;

    // Reads the info file of the cached file into this record. False when the cached file or its
    // info file is missing or unreadable, or the info file is of an older version (the record is
    // then unchanged), or it has no "preserve_pitch".
    bool Load(const juce::File& cachedFile);
    // Writes the info file of an existing cached file (replacing it); a missing cached file writes
    // nothing and answers false, as does a failed write (logged).
    bool Save(const juce::File& cachedFile, const juce::File& sourceFile, double fileBpm, double songBpm,
              double pitchRatio, bool preservePitch, double sampleRate);

    juce::File GetSourceFile() const                { return sourceAudioFile; }
    const juce::File& GetInfoFile() const           { return infoFile; }
    double GetFileBpm() const                       { return fileBpm; }
    double GetSongBpm() const                       { return songBpm; }
    double GetPitchRatio() const                    { return pitchRatio; }
    double GetSampleRate() const                    { return sampleRate; }
    bool GetPreservePitch() const                   { return preservePitch; }

    // The cached file's folder, its name without extension, and ".quickload".
    static juce::File GetInfoFileFor(const juce::File& cachedFile);

private:
    int version = currentVersion;
    juce::File infoFile;
    juce::File sourceAudioFile;
    double fileBpm = 0.0;
    double songBpm = 0.0;
    double pitchRatio = 0.0;
    double sampleRate = 0.0;
    bool preservePitch = false;
};

// True when the cached file exists and its info file names this source and these settings
// (tempos, ratio and sample rate within 1e-4; the same preserve-pitch flag).
bool IsQuickLoadFileValid(const juce::File& cachedFile, const juce::File& sourceFile, double fileBpm,
                          double songBpm, double pitchRatio, bool preservePitch, double sampleRate);

// The first valid cached file for the source in the source's "QuickLoad" folder: files (not
// recursive) named after the source's name without extension (case-sensitive) with the
// extension ".wav". None: an empty file. A missing folder is not searched.
juce::File FindQuickLoadFile(const juce::File& sourceFile, double fileBpm, double songBpm, double pitchRatio,
                             bool preservePitch, double sampleRate);
