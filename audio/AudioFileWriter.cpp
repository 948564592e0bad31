#include "audio/AudioFileWriter.h"

#include "audio/AudioInterfaceProcessor.h"
#include "core/Options.h"
#include "core/SessionLogger.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace AudioFileWriterDetail
{
const char* const category = "CreateAudioFileWriter()";
constexpr int streamBufferBytes = 32768;
constexpr int bitsPerSample = 24;

std::unique_ptr<juce::AudioFormat> MakeFormat(AudioFileKind kind)
{
    switch (kind)
    {
        case AudioFileKind::wav:  return std::make_unique<juce::WavAudioFormat>();
        case AudioFileKind::ogg:  return std::make_unique<juce::OggVorbisAudioFormat>();
        case AudioFileKind::flac: return std::make_unique<juce::FlacAudioFormat>();
        case AudioFileKind::none: break;
    }
    return nullptr;
}

// Whether the format makes a writer of this shape, tried on a stream in memory so that a refusal
// never touches the file.
bool CanWrite(juce::AudioFormat& format, double sampleRate, int numChannels, int qualityIndex)
{
    auto probe = std::make_unique<juce::MemoryOutputStream>();
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(probe.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, qualityIndex));
    if (writer == nullptr)
        return false;
    probe.release(); // the writer owns it now
    return true;
}
} // namespace AudioFileWriterDetail

AudioFileKind GetAudioFileKind(const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    if (extension == ".wav")
        return AudioFileKind::wav;
    if (extension == ".ogg")
        return AudioFileKind::ogg;
    if (extension == ".flac")
        return AudioFileKind::flac;
    return AudioFileKind::none;
}

int GetOggQualityOptionIndex(int oggQuality, int numOptions)
{
    return juce::jmax(0, juce::jlimit(0, 2, oggQuality) + numOptions - 3);
}

bool IsAudioFileWriteAllowed(const juce::File& file, const juce::File& extraFolder)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty() || juce::StringArray::fromTokens(path, "/\\", {}).contains(".."))
        return false;

    for (const auto& folder : { g_options.library_directory, g_options.user_library_directory, extraFolder })
        if (folder != juce::File() && file.isAChildOf(folder))
            return true;
    return false;
}

std::unique_ptr<juce::AudioFormatWriter> CreateAudioFileWriter(const juce::File& file, int numChannels,
                                                               int oggQuality, const juce::File& songFolder)
{
    using namespace AudioFileWriterDetail;

    auto format = MakeFormat(GetAudioFileKind(file));
    if (format == nullptr)
        return nullptr;

    if (!IsAudioFileWriteAllowed(file, songFolder))
    {
        LogSessionMessage("Not writing outside the library: " + file.getFullPathName(), category);
        return nullptr;
    }

    const double sampleRate = AudioInterfaceProcessor::GetSampleRate();
    const int qualityIndex = dynamic_cast<juce::OggVorbisAudioFormat*>(format.get()) != nullptr
                                 ? GetOggQualityOptionIndex(oggQuality, format->getQualityOptions().size())
                                 : 0;

    if (numChannels < 1 || !CanWrite(*format, sampleRate, numChannels, qualityIndex))
    {
        LogSessionMessage("No " + format->getFormatName() + " writer for " + juce::String(numChannels)
                              + " channels at " + juce::String(sampleRate) + " Hz",
                          category);
        return nullptr;
    }

    // The stream opens at the end of an existing file: empty it, or the old audio would follow
    // the new.
    auto stream = std::make_unique<juce::FileOutputStream>(file, streamBufferBytes);
    if (!stream->openedOk() || !stream->setPosition(0) || stream->truncate().failed())
    {
        LogSessionMessage("Cannot open " + file.getFullPathName(), category);
        return nullptr;
    }

    std::unique_ptr<juce::AudioFormatWriter> writer(
        format->createWriterFor(stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, qualityIndex));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    return writer;
}
