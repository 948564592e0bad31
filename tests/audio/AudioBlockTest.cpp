// The audio interface's blocks, driven through its device callback with buffers of the test's own:
// the limiter, skipped, silent and refused blocks, the resume and suspend fades, the test sound,
// and the rate-converting path through the FIFOs.
#include <gtest/gtest.h>

#include "common/AudioBlockHarness.h"
#include "common/TestHome.h"
#include "core/AppGlobals.h"
#include "core/Options.h"
#include "server/RequestVocabulary.h"

#include <cmath>
#include <future>
#include <limits>
#include <thread>

namespace AudioBlockTestDetail
{
using AudioBlockHarness::DeviceBuffers;
using AudioBlockHarness::OutputSource;
using AudioBlockHarness::SavedEngineFormat;

class AudioBlockTest : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 256;

    void SetUp() override
    {
        g_graph_server = &server;
        AudioInterfaceProcessorTestAccess::Configure(engine, rate, block, rate, 0, 2);
        ASSERT_EQ(AudioInterfaceProcessor::GetBlockSize(), block);
    }

    void TearDown() override
    {
        server.RemovePostRenderClient(&source);
        g_graph_server = nullptr;
    }

    // Constant levels on the two output jacks, as a render would leave them.
    void UseLevels(float left, float right)
    {
        levels[0] = left;
        levels[1] = right;
        server.AddPostRenderClient(&source);
        source.Prime();
    }

    TestHome home;
    SavedEngineFormat savedFormat;
    AudioBlockHarness::ParticlePoolsScope pools;
    GraphTE server;
    AudioInterfaceProcessor engine;
    float levels[2] = { 0.0f, 0.0f };
    OutputSource source { engine, [this](int channel, juce::int64) { return levels[channel & 1]; } };
    DeviceBuffers device { 2, 4096 + 1024 };

    void RunCallback(AudioInterfaceProcessor& target, float* const* outputs, int numOutputs, int numSamples)
    {
        AudioBlockHarness::RunCallback(target, outputs, numOutputs, numSamples);
    }

    static bool SameSample(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }
};
} // namespace AudioBlockTestDetail

using AudioBlockTestDetail::AudioBlockTest;

// One rendered block for each case: what the render left in the output jacks, what the device
// buffers held before the callback and what reaches the device.
TEST_F(AudioBlockTest, BlocksAreLimitedSkippedSilencedOrRefused)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        float left, right;              // the render's output
        int samples;                    // the device block
        float expectedLeft, expectedRight;
    };
    const Case cases[] = {
        { "within range", 0.25f, -0.5f, block, 0.25f, -0.5f },
        { "limited above and below", 1.5f, -3.0f, block, 1.0f, -1.0f },
        { "not a number becomes silence", nan, 1.0f, block, 0.0f, 1.0f },
        { "infinities are limited", std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity(), block, 1.0f, -1.0f },
    };

    UseLevels(0.0f, 0.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        levels[0] = c.left;
        levels[1] = c.right;
        RunCallback(engine, device.Fill(0.7f), 2, c.samples);     // renders the block queued before
        RunCallback(engine, device.Fill(0.7f), 2, c.samples);
        for (int i = 0; i < c.samples; i += 37)
        {
            EXPECT_TRUE(SameSample(device.Get(0, i), c.expectedLeft)) << device.Get(0, i);
            EXPECT_TRUE(SameSample(device.Get(1, i), c.expectedRight)) << device.Get(1, i);
        }
    }
}

TEST_F(AudioBlockTest, ABusyCallbackLockOrASuspensionGivesSilence)
{
    UseLevels(0.5f, 0.5f);
    RunCallback(engine, device.Fill(0.7f), 2, block);
    ASSERT_EQ(device.Get(0, 10), 0.5f);

    // Another thread holds the callback lock (a device change in progress): the block is skipped
    // and its outputs cleared, not left as the device passed them.
    std::promise<void> held, release;
    std::thread holder([&]
    {
        const juce::ScopedLock sl(engine.GetCallbackLock());
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    const auto rendered = source.GetBlocksPushed();
    RunCallback(engine, device.Fill(0.7f), 2, block);
    release.set_value();
    holder.join();
    EXPECT_EQ(source.GetBlocksPushed(), rendered) << "nothing rendered";
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(juce::FloatVectorOperations::findMinAndMax(device.Read()[c], block), juce::Range<float>());

    engine.SetSuspended(true);
    RunCallback(engine, device.Fill(0.7f), 2, block);
    EXPECT_EQ(source.GetBlocksPushed(), rendered);
    EXPECT_EQ(juce::FloatVectorOperations::findMinAndMax(device.Read()[0], block), juce::Range<float>());
    EXPECT_EQ(engine.GetFadeState(), AudioInterfaceProcessor::noFade) << "a silent block ends the fade";

    // The global stop silences the block too, even while the engine runs.
    engine.SetSuspended(false);
    g_shutting_down = true;
    RunCallback(engine, device.Fill(0.7f), 2, block);
    g_shutting_down = false;
    EXPECT_EQ(juce::FloatVectorOperations::findMinAndMax(device.Read()[1], block), juce::Range<float>());
}

// A block over 4096 samples is not rendered: the message thread is asked once to tell the user,
// and the device's buffers stay as they were.
TEST_F(AudioBlockTest, ABlockOver4096IsRefusedOnce)
{
    UseLevels(0.5f, 0.5f);
    constexpr int tooLong = AudioInterfaceProcessor::maxBlockSamples + 1;
    for (int i = 0; i < 3; ++i)
    {
        engine.ProcessBlock(nullptr, 0, tooLong, device.Fill(0.7f), 2, tooLong, false);
        EXPECT_EQ(device.Get(0, 0), 0.7f);
        EXPECT_EQ(device.Get(1, tooLong - 1), 0.7f);
    }
    EXPECT_EQ(source.GetBlocksPushed(), 1) << "nothing rendered";

    EngineMessageRing::Message message;
    ASSERT_TRUE(engine.GetEngineMessages().Pop(message));
    EXPECT_EQ(message.kind, EngineMessageRing::graphRequest);
    EXPECT_EQ(message.dataType, DT_GLOBAL);
    EXPECT_EQ(message.dataFunction, DF_ASIO_BUFFER_TOO_BIG);
    EXPECT_EQ(message.valueKind, EngineMessageRing::boolValue);
    EXPECT_EQ(message.value, 1.0);
    EXPECT_FALSE(engine.GetEngineMessages().Pop(message)) << "one message for the run of long blocks";

    // A normal block renders again; the next long one is reported again.
    engine.ProcessBlock(nullptr, 0, block, device.Fill(0.7f), 2, block, false);
    EXPECT_EQ(device.Get(0, 0), 0.5f);
    engine.ProcessBlock(nullptr, 0, tooLong, device.Fill(0.7f), 2, tooLong, false);
    EXPECT_TRUE(engine.GetEngineMessages().Pop(message));
}

// A resume fades the next processed block in from 0, a suspension fades the block in flight out
// to 0; the block after carries the plain mix.
TEST_F(AudioBlockTest, FadesRampTheWholeBlock)
{
    UseLevels(0.5f, -0.5f);
    engine.SetSuspended(true);
    RunCallback(engine, device.Fill(0.7f), 2, block);
    engine.SetSuspended(false);
    ASSERT_EQ(engine.GetFadeState(), AudioInterfaceProcessor::fadeIn);

    RunCallback(engine, device.Fill(0.7f), 2, block);
    for (const int i : { 0, 1, 64, 128, 255 })
    {
        EXPECT_FLOAT_EQ(device.Get(0, i), 0.5f * (float) i / block) << i;
        EXPECT_FLOAT_EQ(device.Get(1, i), -0.5f * (float) i / block) << i;
    }
    EXPECT_EQ(engine.GetFadeState(), AudioInterfaceProcessor::noFade);

    RunCallback(engine, device.Fill(0.7f), 2, block);
    EXPECT_EQ(device.Get(0, 0), 0.5f);
    EXPECT_EQ(device.Get(0, 255), 0.5f);

    // The suspension's fade as the block in flight sees it.
    AudioInterfaceProcessorTestAccess::SetFadeState(engine, AudioInterfaceProcessor::fadeOut);
    RunCallback(engine, device.Fill(0.7f), 2, block);
    for (const int i : { 0, 1, 128, 255 })
        EXPECT_FLOAT_EQ(device.Get(0, i), 0.5f * (1.0f - (float) i / block)) << i;
    EXPECT_EQ(engine.GetFadeState(), AudioInterfaceProcessor::noFade);
}

// The test sound replaces the mix for about a second: a 440 Hz tone at 0.5 that fades in over its
// first block and out over its last; the block after it carries the mix again without a fade.
TEST_F(AudioBlockTest, TheTestSoundReplacesTheMixForASecond)
{
    UseLevels(0.25f, 0.25f);
    RunCallback(engine, device.Fill(0.0f), 2, block);
    ASSERT_EQ(device.Get(0, 100), 0.25f);

    const auto start = juce::Time::getMillisecondCounter();
    engine.StartPreviewSource();
    ASSERT_TRUE(engine.IsPreviewSourceActive());

    juce::AudioBuffer<float> recorded(2, 48000 * 4);
    int blocks = 0, written = 0;
    while (engine.IsPreviewSourceActive() && written + block <= recorded.getNumSamples())
    {
        RunCallback(engine, device.Fill(0.0f), 2, block);
        for (int c = 0; c < 2; ++c)
            recorded.copyFrom(c, written, device.Read()[c], block);
        written += block;
        ++blocks;
        juce::Thread::sleep(4);
    }
    const auto elapsed = juce::Time::getMillisecondCounter() - start;
    ASSERT_FALSE(engine.IsPreviewSourceActive());
    EXPECT_GE(elapsed, 1000u);
    EXPECT_LT(elapsed, 3000u);
    ASSERT_GT(blocks, 3);

    // Fade in over the first block, out over the last.
    EXPECT_EQ(recorded.getSample(0, 0), 0.0f);
    EXPECT_LE(recorded.getMagnitude(0, 0, 16), 0.5f * 16.0f / block + 1.0e-4f);
    EXPECT_LE(std::abs(recorded.getSample(0, written - 1)), 0.5f / block + 1.0e-4f);

    // In between: both channels carry the tone alone, at 0.5 and 440 Hz.
    const int middle = block, length = written - 2 * block;
    EXPECT_NEAR(recorded.getMagnitude(0, middle, length), 0.5f, 0.01f);
    EXPECT_NEAR(recorded.getMagnitude(1, middle, length), 0.5f, 0.01f);
    double sum = 0.0;
    int crossings = 0;
    for (int i = middle; i < middle + length; ++i)
    {
        sum += recorded.getSample(0, i);
        if (i > middle && (recorded.getSample(0, i - 1) < 0.0f) != (recorded.getSample(0, i) < 0.0f))
            ++crossings;
    }
    EXPECT_NEAR(sum / length, 0.0, 0.01) << "the mix is replaced, not added";
    EXPECT_NEAR(crossings / 2.0 / (length / rate), 440.0, 5.0);

    RunCallback(engine, device.Fill(0.0f), 2, block);
    EXPECT_EQ(device.Get(0, 0), 0.25f);
    EXPECT_EQ(device.Get(1, 255), 0.25f);
}

// Device blocks of another size or rate than the engine's pass through the FIFOs: every callback
// gets a full block, the rendered signal arrives without a gap, and renders happen only when the
// output FIFO runs short.
TEST_F(AudioBlockTest, OtherRatesAndBlockSizesPassThroughTheFifosWithoutAGap)
{
    struct Case
    {
        const char* what;
        double hardwareRate;
        int hardwareBlock;
        double engineRate;
        std::vector<int> callbacks;     // device block sizes, repeated
    };
    const Case cases[] = {
        { "48000 device, engine at 44100", 48000.0, 256, 44100.0, { 256 } },
        { "44100 device, engine at 48000", 44100.0, 512, 48000.0, { 512 } },
        { "equal rates, varying device blocks", 48000.0, 512, 48000.0, { 512, 300, 100, 512, 7 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        AudioInterfaceProcessorTestAccess::Configure(engine, c.hardwareRate, c.hardwareBlock, c.engineRate, 0, 2);
        ASSERT_TRUE(AudioInterfaceProcessorTestAccess::HasOutputFifo(engine));

        // A slow sine at the engine rate: consecutive device samples differ by little.
        AudioBlockHarness::OutputSource sine(engine, [&](int, juce::int64 index)
                          { return 0.5f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * 100.0 * (double) index / c.engineRate); });
        server.AddPostRenderClient(&sine);
        sine.Prime();

        float previous = 0.0f;
        int samples = 0, worstGapRun = 0, zeroRun = 0;
        float largestStep = 0.0f;
        for (int n = 0; n < 200; ++n)
        {
            const int size = c.callbacks[(size_t) n % c.callbacks.size()];
            RunCallback(engine, device.Fill(0.9f), 2, size);
            for (int i = 0; i < size; ++i)
            {
                const float v = device.Get(0, i);
                ASSERT_LE(std::abs(v), 0.5f + 1.0e-3f) << "every sample written";
                if (n >= 4)
                {
                    largestStep = juce::jmax(largestStep, std::abs(v - previous));
                    zeroRun = v == 0.0f ? zeroRun + 1 : 0;
                    worstGapRun = juce::jmax(worstGapRun, zeroRun);
                }
                previous = v;
            }
            samples += size;
        }
        server.RemovePostRenderClient(&sine);

        // 100 Hz at 0.5 moves at most about 0.007 per sample at 44100.
        EXPECT_LT(largestStep, 0.01f) << "no jump or gap";
        EXPECT_LE(worstGapRun, 2) << "no run of silence";
        const double engineSamples = samples * c.engineRate / c.hardwareRate;
        EXPECT_NEAR((double) sine.GetBlocksPushed(), engineSamples / AudioInterfaceProcessor::GetBlockSize() + 1.0, 3.0)
            << "one render per engine block of device time";
    }
}

// A stopped performance recording is kept in the mixes folder under the name the dialog gives (its
// last part only, ".wav" added), replacing a file of that name; cancelling deletes it.
TEST_F(AudioBlockTest, APerformanceRecordingIsKeptOrDeletedAsTheDialogAnswers)
{
    const auto savedMixes = g_options.user_mixdowns_directory;
    g_options.user_mixdowns_directory = home.GetFolder().getChildFile("Mixes");
    const auto temporary = home.GetFolder().getChildFile("recorded_audio-1.wav");

    struct Case
    {
        const char* what;
        int result;
        juce::String name;
        juce::String expectedFile;      // empty: nothing kept
    };
    const Case cases[] = {
        { "saved with the extension added", 1, "Take", "Take.wav" },
        { "saved keeping the extension", 1, "Song - 18 Dec 10 30 2026.WAV", "Song - 18 Dec 10 30 2026.WAV" },
        { "a path keeps only its name", 1, "../../outside/Evil", "Evil.wav" },
        { "replaces a file of the name", 1, "Take", "Take.wav" },
        { "cancelled", 0, "Take", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(temporary.replaceWithText(c.what));
        AudioInterfaceProcessorTestAccess::SetPendingPerformanceFile(engine, temporary);
        const bool kept = engine.FinishPerformanceSave(c.result, c.name);
        EXPECT_EQ(kept, c.expectedFile.isNotEmpty());
        EXPECT_FALSE(temporary.exists());
        EXPECT_EQ(engine.GetPendingPerformanceFile(), juce::File());
        if (kept)
            EXPECT_EQ(g_options.user_mixdowns_directory.getChildFile(c.expectedFile).loadFileAsString(), c.what);
    }
    EXPECT_FALSE(home.GetFolder().getChildFile("outside").exists());
    EXPECT_EQ(g_options.user_mixdowns_directory.getNumberOfChildFiles(juce::File::findFiles), 3);

    // Nothing waits to be saved: nothing happens.
    EXPECT_FALSE(engine.FinishPerformanceSave(1, "Take"));

    // A recording that wrote no file asks nothing of the interface's dialog.
    int dialogs = 0;
    AudioInterfaceProcessor::InstallPerformanceSaveHook([&](const juce::File&, const juce::String&) { ++dialogs; });
    engine.StartPerformanceRecording(120.0);
    EXPECT_TRUE(engine.IsRecordingPerformance());
    engine.StopPerformanceRecording();
    EXPECT_FALSE(engine.IsRecordingPerformance());
    EXPECT_EQ(dialogs, 0);
    AudioInterfaceProcessor::InstallPerformanceSaveHook(nullptr);

    const juce::Time time(2026, 11, 18, 10, 30, 0, 0, true);
    EXPECT_EQ(AudioInterfaceProcessor::MakePerformanceFileName("My Song", time), "My Song - 18 Dec 10 30 2026.wav");
    EXPECT_EQ(AudioInterfaceProcessor::MakePerformanceFileName({}, time), "Performance - 18 Dec 10 30 2026.wav");
    g_options.user_mixdowns_directory = savedMixes;
}
