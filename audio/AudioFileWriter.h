#pragma once
#include <juce_core/juce_core.h>

#include <memory>

namespace juce
{
class AudioFormatWriter;
}

//==============================================================================
// Audio file writers for the mixdown and stem exporters, the sample-bank recorder and the
// automated tests. Any thread but the audio thread.

// The formats a writer is made for, by the file's extension ignoring letter case.
enum class AudioFileKind
{
    none,
    wav,
    ogg,
    flac
};

// ".wav", ".ogg" or ".flac" in any letter case; none for every other extension.
AudioFileKind GetAudioFileKind(const juce::File& file);

// The Ogg Vorbis quality option used for an Ogg quality of 0 to 2 (limited to that range): one
// of the three highest of the format's options, (quality + numOptions - 3). Never below 0.
int GetOggQualityOptionIndex(int oggQuality, int numOptions);

// True when the file may be written or deleted: a path without ".." that lies inside the library
// folder, the user content folder or the extra folder (a song's own folder; empty for none).
bool IsAudioFileWriteAllowed(const juce::File& file, const juce::File& extraFolder);

// A writer of the file at the engine's current sample rate, without metadata: WAV and FLAC at 24
// bits with quality option 0, Ogg Vorbis with GetOggQualityOptionIndex. The file is replaced
// (an existing one is emptied first) and written through a 32 KB buffer; the writer owns the
// stream, the caller the writer.
// Null (and the file left untouched) for another extension, a path outside the folders of
// IsAudioFileWriteAllowed, a channel count the format cannot write, or a file that cannot be
// opened.
std::unique_ptr<juce::AudioFormatWriter> CreateAudioFileWriter(const juce::File& file, int numChannels,
                                                               int oggQuality,
                                                               const juce::File& songFolder = {});

