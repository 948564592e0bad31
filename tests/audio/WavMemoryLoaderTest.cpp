#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "audio/AudioInterfaceProcessor.h"
#include "audio/LoadedSampleBuffers.h"
#include "audio/WavMemoryLoader.h"
#include "common/TestAudioFiles.h"
#include "common/TestHome.h"
#include "core/AppGlobals.h"
#include "model/PeakData.h"

#include <cmath>
#include <functional>
#include <memory>

namespace WavMemoryLoaderTestDetail
{
using TestAudioFiles::Signal;

Signal Constant(float value)
{
    return [value](int, int) { return value; };
}

// Quiet enough never to be faded: 0.00001 per sample.
Signal SlowRise()
{
    return [](int, int i) { return (float) i * 1.0e-5f; };
}

// A simple thread-pool job that is never run; only its stop flag matters.
class IdleJob : public juce::ThreadPoolJob
{
public:
    IdleJob() : juce::ThreadPoolJob("idle") {}
    JobStatus runJob() override { return jobHasFinished; }
};
} // namespace WavMemoryLoaderTestDetail

class WavMemoryLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        formats.registerBasicFormats();
        previousFormats = std::exchange(g_audio_format_manager, &formats);
        previousRate = AudioInterfaceProcessor::GetSampleRate();
        AudioInterfaceProcessor::SetSampleRate(48000.0);
        folder = home.GetFolder().getChildFile("Samples");
        folder.createDirectory();
    }

    void TearDown() override
    {
        g_loaded_sample_buffers.clear();
        AudioInterfaceProcessor::SetSampleRate(previousRate);
        g_audio_format_manager = previousFormats;
    }

    juce::File Wav(const juce::String& name, double rate, int channels, int frames,
                   const WavMemoryLoaderTestDetail::Signal& signal)
    {
        const auto file = folder.getChildFile(name);
        EXPECT_TRUE(TestAudioFiles::WriteAudioFile(file, wav, rate, channels, frames, signal));
        return file;
    }

    RefAudioSampleBuffer::Ptr LoadWhole(const juce::File& file)
    {
        RefAudioSampleBuffer::Ptr result;
        loader.LoadWhole(result, file.getFullPathName());
        return result;
    }

    TestHome home;
    juce::File folder;
    juce::AudioFormatManager formats;
    juce::AudioFormatManager* previousFormats = nullptr;
    double previousRate = 44100.0;
    juce::WavAudioFormat wav;
    WavMemoryLoader loader;
};

// 44.1 kHz files of every readable format become 48 kHz buffers of the resampled length, with both
// loud ends faded over 5 ms (240 samples at 48 kHz).
TEST_F(WavMemoryLoaderTest, ResamplesToTheEngineRateAndFadesLoudEnds)
{
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const std::pair<const char*, juce::AudioFormat*> cases[] = { { "dc.wav", &wav }, { "dc.flac", &flac },
                                                                 { "dc.ogg", &ogg } };
    for (const auto& [name, format] : cases)
    {
        SCOPED_TRACE(name);
        const auto file = folder.getChildFile(name);
        ASSERT_TRUE(TestAudioFiles::WriteAudioFile(file, *format, 44100.0, 2, 44100,
                                                   WavMemoryLoaderTestDetail::Constant(0.5f)));
        RefAudioSampleBuffer::Ptr result;
        loader.Load(result, file.getFullPathName(), nullptr, true, 0, 0, false);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->GetName(), file.getFullPathName());
        ASSERT_EQ(result->GetUsedSamples(), 48000);
        ASSERT_EQ(result->GetUsedChannels(), 2);

        const auto& samples = result->GetBuffer();
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_FLOAT_EQ(samples.getSample(channel, 0), 0.0f);
            EXPECT_NEAR(samples.getSample(channel, 120), 0.25f, 0.03f);
            EXPECT_NEAR(samples.getSample(channel, 240), 0.5f, 0.03f);
            EXPECT_NEAR(samples.getSample(channel, 24000), 0.5f, 0.03f);
            EXPECT_NEAR(samples.getSample(channel, 48000 - 241), 0.5f, 0.03f);
            EXPECT_NEAR(samples.getSample(channel, 48000 - 1), 0.5f / 240.0f, 0.002f);
        }

        ASSERT_NE(result->GetPeakData(), nullptr);
        EXPECT_EQ(result->GetPeakData()->GetNumChannels(), 2);
        EXPECT_TRUE(result->GetPeakData()->IsFullyLoaded());
    }
}

// At the engine's own rate the samples arrive unchanged, so the fade rule shows exactly.
TEST_F(WavMemoryLoaderTest, FadesOnlyEndsLouderThanTheThresholdOfBuffersLongerThanTheFade)
{
    struct Case
    {
        const char* name;
        int frames;
        float first, last;
        bool fadeIn, fadeOut;
    };
    const Case cases[] = {
        { "loud start", 4800, 0.5f, 0.0f, true, false },
        { "quiet start", 4800, 0.04f, 0.04f, false, false },
        { "loud end", 4800, 0.0f, -0.5f, false, true },
        { "shorter than 5 ms", 200, 0.5f, 0.5f, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = Wav(juce::String(c.name).replace(" ", "_") + ".wav", 48000.0, 1, c.frames,
                              [&c](int, int i) { return i < c.frames / 2 ? c.first : c.last; });
        const auto result = LoadWhole(file);
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->GetUsedSamples(), c.frames);
        const auto& samples = result->GetBuffer();
        const int n = c.frames;
        EXPECT_NEAR(samples.getSample(0, 0), c.fadeIn ? 0.0f : c.first, 1.0e-4f);
        EXPECT_NEAR(samples.getSample(0, n - 1), c.fadeOut ? c.last / 240.0f : c.last, 1.0e-4f);
        if (c.fadeIn)
            EXPECT_NEAR(samples.getSample(0, 120), c.first * 0.5f, 1.0e-3f);
        if (n > 480)
            EXPECT_NEAR(samples.getSample(0, 240), c.first, 1.0e-4f);
    }
}

// With start < end the buffer holds exactly that range, silent past the file's end.
TEST_F(WavMemoryLoaderTest, ARangeHoldsItsLengthFromItsStart)
{
    const auto file = Wav("rise.wav", 48000.0, 1, 2000, WavMemoryLoaderTestDetail::SlowRise());
    RefAudioSampleBuffer::Ptr result;
    loader.Load(result, file.getFullPathName(), nullptr, false, 1000, 5000, false);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->GetUsedSamples(), 4000);
    const auto& samples = result->GetBuffer();
    EXPECT_NEAR(samples.getSample(0, 0), 1000 * 1.0e-5f, 1.0e-5f);
    EXPECT_NEAR(samples.getSample(0, 999), 1999 * 1.0e-5f, 1.0e-5f);
    EXPECT_EQ(samples.findMinMax(0, 1000, 3000), juce::Range<float>());

    RefAudioSampleBuffer::Ptr empty = new RefAudioSampleBuffer(1, 1);
    loader.Load(empty, folder.getChildFile("none.wav").getFullPathName(), nullptr, false, 0, 0, false);
    EXPECT_EQ(empty, nullptr) << "a file that cannot be read gives no buffer";
}

// The shared list: a listed file is returned without reading the file; a reversed load reads it
// again; release and the loader's destruction drop the list's reference.
TEST_F(WavMemoryLoaderTest, SharesListedBuffersByExactPath)
{
    const auto file = Wav("rise.wav", 48000.0, 1, 2000, WavMemoryLoaderTestDetail::SlowRise());
    const auto path = file.getFullPathName();
    auto owner = std::make_unique<WavMemoryLoader>();

    RefAudioSampleBuffer::Ptr first;
    owner->LoadWhole(first, path);
    ASSERT_NE(first, nullptr);
    g_loaded_sample_buffers.addIfNotAlreadyThere(first.get());

    RefAudioSampleBuffer::Ptr reversed;
    owner->Load(reversed, path, nullptr, false, 0, 0, true);
    ASSERT_NE(reversed, nullptr);
    EXPECT_NE(reversed, first);
    EXPECT_NEAR(reversed->GetBuffer().getSample(0, 0), 1999 * 1.0e-5f, 1.0e-5f);

    // The file changes on disk; the listed buffer is still the one returned.
    Wav("rise.wav", 48000.0, 2, 500, WavMemoryLoaderTestDetail::Constant(0.01f));
    RefAudioSampleBuffer::Ptr second;
    owner->LoadWhole(second, path);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->GetUsedSamples(), 2000);
    EXPECT_EQ(FindLoadedSampleBuffer(path.toUpperCase()), nullptr) << "paths compare with their letter case";

    RefAudioSampleBuffer::Ptr stranger = new RefAudioSampleBuffer(1, 10);
    ReleaseLoadedSampleBuffer(stranger.get());
    ReleaseLoadedSampleBuffer(nullptr);
    EXPECT_EQ(g_loaded_sample_buffers.size(), 1);

    owner.reset();
    EXPECT_EQ(FindLoadedSampleBuffer(path), nullptr) << "a loader takes its file's buffer out of the list";
    EXPECT_EQ(first->getReferenceCount(), 2) << "first and second still hold it";
}

// Files the loader cannot hold: other channel counts, relative paths, cut-off files.
TEST_F(WavMemoryLoaderTest, RefusesFilesItCannotHoldWithoutCrashing)
{
    const auto quad = Wav("quad.wav", 48000.0, 4, 4800, WavMemoryLoaderTestDetail::Constant(0.1f));
    EXPECT_EQ(LoadWhole(quad), nullptr);

    RefAudioSampleBuffer::Ptr listed = new RefAudioSampleBuffer(2, 10);
    listed->SetName(quad.getFullPathName());
    g_loaded_sample_buffers.add(listed);
    RefAudioSampleBuffer::Ptr result;
    loader.Load(result, quad.getFullPathName(), nullptr, false, 0, 0, true);
    EXPECT_EQ(result, listed) << "a refused reversed load keeps the listed buffer";

    result = new RefAudioSampleBuffer(1, 1);
    loader.LoadWhole(result, "Samples/rise.wav");
    EXPECT_EQ(result, nullptr);

    // Cut inside the header: no reader. Cut inside the samples: what is there loads, the rest is silent.
    const auto full = Wav("cut.wav", 48000.0, 1, 48000, WavMemoryLoaderTestDetail::SlowRise());
    juce::MemoryBlock bytes;
    ASSERT_TRUE(full.loadFileAsData(bytes));
    const auto headerCut = folder.getChildFile("header-cut.wav");
    ASSERT_TRUE(headerCut.replaceWithData(bytes.getData(), 30));
    EXPECT_EQ(LoadWhole(headerCut), nullptr);

    const auto dataCut = folder.getChildFile("data-cut.wav");
    ASSERT_TRUE(dataCut.replaceWithData(bytes.getData(), bytes.getSize() / 2));
    const auto cut = LoadWhole(dataCut);
    ASSERT_NE(cut, nullptr);
    EXPECT_NEAR(cut->GetBuffer().getSample(0, 1000), 1000 * 1.0e-5f, 1.0e-5f);
    const int last = cut->GetUsedSamples() - 1;
    EXPECT_EQ(cut->GetBuffer().getSample(0, last), 0.0f);

    const auto flacFile = folder.getChildFile("cut.flac");
    juce::FlacAudioFormat flac;
    ASSERT_TRUE(TestAudioFiles::WriteAudioFile(flacFile, flac, 48000.0, 2, 48000,
                                               [](int, int i) { return (float) std::sin(i * 0.05) * 0.5f; }));
    ASSERT_TRUE(flacFile.loadFileAsData(bytes));
    ASSERT_TRUE(flacFile.replaceWithData(bytes.getData(), bytes.getSize() / 2));
    if (const auto flacCut = LoadWhole(flacFile))
    {
        const auto& samples = flacCut->GetBuffer();
        for (int c = 0; c < samples.getNumChannels(); ++c)
            for (int i = 0; i < flacCut->GetUsedSamples(); ++i)
                ASSERT_TRUE(std::isfinite(samples.getSample(c, i)) && std::abs(samples.getSample(c, i)) <= 1.0f);
    }
}

// A job asked to stop ends the reading: the buffer comes back silent and unfaded.
TEST_F(WavMemoryLoaderTest, AStoppedJobLeavesTheRestSilent)
{
    const auto file = Wav("dc.wav", 48000.0, 1, 10000, WavMemoryLoaderTestDetail::Constant(0.5f));
    WavMemoryLoaderTestDetail::IdleJob job;
    job.signalJobShouldExit();
    RefAudioSampleBuffer::Ptr result;
    loader.Load(result, file.getFullPathName(), &job, false, 0, 0, false);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetUsedSamples(), 10000);
    EXPECT_EQ(result->GetBuffer().getMagnitude(0, 10000), 0.0f);
}
