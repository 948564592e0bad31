#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "audio/AudioFileWriter.h"
#include "audio/AudioInterfaceProcessor.h"
#include "common/TestHome.h"
#include "core/Options.h"

#include <memory>

namespace AudioFileWriterTestDetail
{
// Noise, so that a better encoder setting has something to spend its bits on.
juce::AudioBuffer<float> Noise(int channels, int frames)
{
    juce::Random random(42);
    juce::AudioBuffer<float> buffer(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample(c, i, random.nextFloat() - 0.5f);
    return buffer;
}

bool WriteNoise(const juce::File& file, int channels, int frames, int oggQuality)
{
    auto writer = CreateAudioFileWriter(file, channels, oggQuality);
    return writer != nullptr && writer->writeFromAudioSampleBuffer(Noise(channels, frames), 0, frames);
}
} // namespace AudioFileWriterTestDetail

class AudioFileWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        formats.registerBasicFormats();
        previousRate = AudioInterfaceProcessor::GetSampleRate();
        AudioInterfaceProcessor::SetSampleRate(48000.0);
        savedLibrary = g_options.library_directory;
        savedUserLibrary = g_options.user_library_directory;
        library = home.GetFolder().getChildFile("Library");
        g_options.library_directory = library;
        g_options.user_library_directory = home.GetFolder().getChildFile("User");
        folder = library.getChildFile("Mixdowns");
        folder.createDirectory();
    }

    void TearDown() override
    {
        AudioInterfaceProcessor::SetSampleRate(previousRate);
        g_options.library_directory = savedLibrary;
        g_options.user_library_directory = savedUserLibrary;
    }

    std::unique_ptr<juce::AudioFormatReader> Read(const juce::File& file)
    {
        return std::unique_ptr<juce::AudioFormatReader>(formats.createReaderFor(file));
    }

    TestHome home;
    juce::AudioFormatManager formats;
    double previousRate = 44100.0;
    juce::File savedLibrary, savedUserLibrary, library, folder;
};

TEST_F(AudioFileWriterTest, WritesEachFormatAtTheEngineRate)
{
    struct Case
    {
        const char* name;
        int bits; // 0: the format does not report it
    };
    const Case cases[] = { { "mix.wav", 24 }, { "MIX.WAV", 24 }, { "mix.flac", 24 }, { "mix.ogg", 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder.getChildFile(c.name);
        ASSERT_TRUE(AudioFileWriterTestDetail::WriteNoise(file, 2, 48000, 1));
        const auto reader = Read(file);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->sampleRate, 48000.0);
        EXPECT_EQ(reader->lengthInSamples, 48000);
        EXPECT_EQ(reader->numChannels, 2u);
        if (c.bits != 0)
            EXPECT_EQ(reader->bitsPerSample, (unsigned int) c.bits);
    }
}

// A writer for an existing file replaces it: the old samples never trail the new ones.
TEST_F(AudioFileWriterTest, ReplacesAnExistingFile)
{
    for (const char* name : { "take.wav", "take.flac", "take.ogg" })
    {
        SCOPED_TRACE(name);
        const auto file = folder.getChildFile(name);
        ASSERT_TRUE(AudioFileWriterTestDetail::WriteNoise(file, 2, 96000, 0));
        ASSERT_TRUE(AudioFileWriterTestDetail::WriteNoise(file, 1, 1000, 0));
        const auto reader = Read(file);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->lengthInSamples, 1000);
        EXPECT_EQ(reader->numChannels, 1u);
    }
}

TEST_F(AudioFileWriterTest, RefusesOtherFormatsShapesAndPlaces)
{
    struct Case
    {
        const char* what;
        juce::File file;
        int channels;
    };
    const auto outside = home.GetFolder().getChildFile("Elsewhere");
    outside.createDirectory();
    const Case cases[] = {
        { "another format", folder.getChildFile("mix.aiff"), 2 },
        { "no extension", folder.getChildFile("mix"), 2 },
        { "no channels", folder.getChildFile("none.wav"), 0 },
        { "outside the library", outside.getChildFile("mix.wav"), 2 },
        { "climbing out of it", juce::File(library.getFullPathName() + "/../Elsewhere/up.wav"), 2 },
        { "the library folder's name as a prefix", juce::File(library.getFullPathName() + "2/mix.wav"), 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CreateAudioFileWriter(c.file, c.channels, 0), nullptr);
        EXPECT_FALSE(c.file.exists());
    }

    // A file outside the library is refused untouched, unless it lies in the song's folder given.
    const auto song = outside.getChildFile("Song");
    const auto kept = song.getChildFile("kept.wav");
    ASSERT_TRUE(song.createDirectory());
    ASSERT_TRUE(kept.replaceWithText("not audio"));
    EXPECT_EQ(CreateAudioFileWriter(kept, 2, 0), nullptr);
    EXPECT_EQ(kept.loadFileAsString(), "not audio");
    EXPECT_NE(CreateAudioFileWriter(kept, 2, 0, song), nullptr);
}

// Ogg quality 0 to 2 picks the three best of the format's eleven options; the better option gives
// a bigger file of the same audio.
TEST_F(AudioFileWriterTest, OggQualityPicksTheBestOptions)
{
    const auto options = juce::OggVorbisAudioFormat().getQualityOptions();
    ASSERT_EQ(options.size(), 11);
    const std::pair<int, const char*> cases[] = { { 0, "256 kbps" }, { 1, "320 kbps" }, { 2, "500 kbps" },
                                                  { 5, "500 kbps" }, { -1, "256 kbps" } };
    for (const auto& [quality, option] : cases)
        EXPECT_EQ(options[GetOggQualityOptionIndex(quality, options.size())], option) << quality;

    const auto low = folder.getChildFile("low.ogg");
    const auto high = folder.getChildFile("high.ogg");
    ASSERT_TRUE(AudioFileWriterTestDetail::WriteNoise(low, 2, 48000, 0));
    ASSERT_TRUE(AudioFileWriterTestDetail::WriteNoise(high, 2, 48000, 2));
    EXPECT_GT(high.getSize(), low.getSize() + low.getSize() / 10);
}
