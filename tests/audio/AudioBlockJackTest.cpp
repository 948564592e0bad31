// The audio interface's blocks on a real device: the JACK test server's "system" (dummy backend,
// 48000 Hz, 256 frames) opened by the graph server, and a JACK client of the test's own that
// records what the engine plays.
#include <gtest/gtest.h>

#include "JackEngineTest.h"
#include "common/AudioBlockHarness.h"
#include "common/TestHome.h"
#include "core/FolderHelpers.h"
#include "core/Options.h"

#include <cmath>
#include <memory>
#include <vector>

class AudioBlockJackTest : public JackEngineTest
{
protected:
    void TearDown() override
    {
        if (graph != nullptr && source != nullptr && graph->GetAudioInterface() != nullptr)
            graph->GetAudioInterface()->RemoveCallback(source.get());
        JackEngineTest::TearDown();
        source.reset();
    }

    // The graph server opens "system" from the options and runs it at the rate and blocks given;
    // the probe client's two inputs then hear the engine's two outputs.
    AudioInterfaceProcessor* StartEngine(double rate, int block)
    {
        graph = std::make_unique<GraphTE>();
        g_graph_server = graph.get();
        g_options.audio_device_name = "system";
        graph->Initialize();
        auto* engine = graph->GetAudioInterface();
        if (engine == nullptr)
            return nullptr;
        if (! RunMessageLoopUntil([&] { return IsRunningAt(*engine, rate, block); }, 10000))
            return nullptr;

        probe = std::make_unique<JackTestClient>("tessaro_block_probe");
        if (! probe->IsOpen() || probe->AddInput("in_1") < 0 || probe->AddInput("in_2") < 0 || ! probe->Activate())
            return nullptr;
        const auto engineOutputs = probe->FindPorts("JUCEJack", true);
        if (engineOutputs.size() < 2)
            return nullptr;
        for (int i = 0; i < 2; ++i)
            if (! probe->Connect(engineOutputs[i], probe->GetInputName(i)))
                return nullptr;
        return engine;
    }

    static bool IsRunningAt(const AudioInterfaceProcessor& engine, double rate, int block)
    {
        return engine.IsDeviceRunning() && ! engine.IsSuspended() && AudioInterfaceProcessor::GetSampleRate() == rate
               && AudioInterfaceProcessor::GetBlockSize() == block;
    }

    // Records the probe's inputs for the frames.
    std::vector<float> Record(int frames, int input = 0)
    {
        probe->StartRecording(frames);
        // A loaded machine slows the server's cycles down: room for that.
        RunMessageLoopUntil([&] { return probe->GetNumRecordedFrames() >= frames; }, frames / 12 + 10000);
        probe->StopRecording();
        return probe->GetRecorded(input);
    }

    // The engine plays what the signal gives (in engine samples) as if the song rendered it.
    void PlaySignal(AudioInterfaceProcessor& engine, AudioBlockHarness::OutputSource::Signal signal)
    {
        source = std::make_unique<AudioBlockHarness::OutputSource>(engine, std::move(signal));
        engine.AddCallback(source.get());
    }

    // Runs the measurement (true when it recorded all it wanted) until JACK drops no period during
    // it (an xrun of a loaded test machine breaks any recording there, whatever the engine does), at
    // most three times. False when no attempt was clean: the caller then checks only what a dropped
    // period cannot spoil.
    template <typename Measure>
    bool MeasureWithoutXruns(AudioInterfaceProcessor& engine, Measure measure)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            auto* device = engine.GetDeviceManager().getCurrentAudioDevice();
            const int before = device != nullptr ? device->getXRunCount() : 0;
            const bool complete = measure();
            device = engine.GetDeviceManager().getCurrentAudioDevice();
            if (complete && device != nullptr && device->getXRunCount() == before)
                return true;
        }
        return false;
    }

    static float Magnitude(const std::vector<float>& samples, size_t from, size_t to)
    {
        float peak = 0.0f;
        for (size_t i = from; i < to && i < samples.size(); ++i)
            peak = juce::jmax(peak, std::abs(samples[i]));
        return peak;
    }

    AudioBlockHarness::ParticlePoolsScope pools;
    std::unique_ptr<JackTestClient> probe;
    std::unique_ptr<AudioBlockHarness::OutputSource> source;
};

// The test sound reaches the device: 440 Hz at 0.5 for about a second, fading in over its first
// block and out over its last, silence around it (no song is open).
TEST_F(AudioBlockJackTest, TheTestToneReachesTheDevice)
{
    auto* engine = StartEngine(48000.0, 256);
    ASSERT_NE(engine, nullptr);

    const bool clean = MeasureWithoutXruns(*engine, [&]
    {
        probe->StartRecording(48000 * 2);
        RunMessageLoopFor(100);
        engine->StartPreviewSource();
        const bool complete = RunMessageLoopUntil([&] { return probe->GetNumRecordedFrames() >= 48000 * 2; }, 20000);
        probe->StopRecording();
        return complete;
    });

    for (int input = 0; input < 2; ++input)
    {
        SCOPED_TRACE(input);
        const auto recorded = probe->GetRecorded(input);
        size_t first = 0, last = 0;
        for (size_t i = 0; i < recorded.size(); ++i)
            if (recorded[i] != 0.0f)
            {
                if (first == 0)
                    first = i;
                last = i;
            }
        ASSERT_GT(first, 0u) << "silence before the tone";
        ASSERT_LT(last + 256, recorded.size()) << "silence after the tone";
        EXPECT_NEAR(Magnitude(recorded, first + 256, last - 256), 0.5f, 0.005f);
        int crossings = 0;
        for (size_t i = first + 257; i < last - 256; ++i)
            if ((recorded[i - 1] < 0.0f) != (recorded[i] < 0.0f))
                ++crossings;
        EXPECT_NEAR(crossings / 2.0 / ((double) (last - 512 - first) / 48000.0), 440.0, 5.0);
        if (! clean)
            continue;

        // Without dropped periods: about a second, fading in over the first block and out over
        // the last.
        EXPECT_NEAR((double) (last - first), 48000.0, 1000.0);
        EXPECT_LE(Magnitude(recorded, first, first + 32), 0.5f * 34.0f / 256.0f);
        EXPECT_GT(Magnitude(recorded, first + 200, first + 256), 0.5f * 150.0f / 256.0f);
        EXPECT_LE(Magnitude(recorded, last - 32, last + 1), 0.5f * 34.0f / 256.0f);
    }
}

// With "ios_force_44k" the engine renders blocks of ceil(256 x 44100 / 48000) = 236 at 44100 Hz and
// the FIFOs carry them to the 48000 Hz device: over 200 device blocks the signal has no gap.
TEST_F(AudioBlockJackTest, TheForced44kEngineReachesTheDeviceWithoutAGap)
{
    g_options.ios_force_44k = true;
    auto* engine = StartEngine(44100.0, 236);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(AudioInterfaceProcessor::GetHardwareBlockSize(), 256);

    PlaySignal(*engine, [](int, juce::int64 index)
               { return 0.5f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * 441.0 * (double) index / 44100.0); });
    RunMessageLoopFor(100);

    std::vector<float> recorded;
    const bool clean = MeasureWithoutXruns(*engine, [&]
    {
        recorded = Record(256 * 200);
        return recorded.size() >= (size_t) 256 * 200;
    });
    ASSERT_GE(recorded.size(), (size_t) 256 * 20) << "the server ran";

    // 441 Hz at 0.5 moves at most 0.029 per sample at 48000.
    int jumps = 0, zeroRun = 0, longestZeroRun = 0, crossings = 0;
    for (size_t i = 1; i < recorded.size(); ++i)
    {
        if (std::abs(recorded[i] - recorded[i - 1]) > 0.035f)
            ++jumps;
        zeroRun = recorded[i] == 0.0f ? zeroRun + 1 : 0;
        longestZeroRun = juce::jmax(longestZeroRun, zeroRun);
        if ((recorded[i - 1] < 0.0f) != (recorded[i] < 0.0f))
            ++crossings;
    }
    EXPECT_LE(Magnitude(recorded, 0, recorded.size()), 0.5f + 1.0e-3f);
    EXPECT_NEAR(crossings / 2.0 / (recorded.size() / 48000.0), 441.0, 5.0);
    if (clean)
    {
        EXPECT_EQ(jumps, 0) << "no jump";
        EXPECT_LE(longestZeroRun, 1) << "no gap";
    }
}

// A larger JACK period than the engine was set up for is a device change: the blocks go silent,
// the engine takes the new size and resumes with a fade-in over its first block of 512.
TEST_F(AudioBlockJackTest, ALargerPeriodGivesSilenceThenAFadeInAt512)
{
    auto* engine = StartEngine(48000.0, 256);
    ASSERT_NE(engine, nullptr);
    PlaySignal(*engine, [](int, juce::int64) { return 0.5f; });
    RunMessageLoopFor(100);

    // In the recording: the level, at least one silent block, then one block of 512 ramping from
    // 0 (its sample 0) to the level, and the level again. A period that JACK drops elsewhere does
    // not matter; one that spoils this is a reason to change the period again.
    auto findFadeIn = [](const std::vector<float>& recorded, juce::String& why)
    {
        for (size_t b = 1024; b + 1024 < recorded.size(); ++b)
        {
            if (recorded[b] != 0.0f || recorded[b + 1] == 0.0f)
                continue;
            bool ramp = true;
            for (const int k : { 1, 64, 256, 511 })
                ramp = ramp && std::abs(recorded[b + (size_t) k] - 0.5f * (float) k / 512.0f) < 1.0e-4f;
            for (const int k : { 512, 600, 1023 })
                ramp = ramp && std::abs(recorded[b + (size_t) k] - 0.5f) < 1.0e-6f;
            if (! ramp)
                continue;

            size_t silence = b;
            while (silence > 0 && recorded[silence - 1] == 0.0f)
                --silence;
            if (b + 1 - silence < 512)
                why = "the silence before the fade-in is shorter than a block";
            else if (silence == 0 || std::abs(recorded[silence - 1] - 0.5f) > 1.0e-6f)
                why = "no level before the silence";
            else
                return true;
        }
        if (why.isEmpty())
            why = "no fade-in over a block of 512";
        return false;
    };

    juce::String why;
    bool found = false;
    for (int attempt = 0; attempt < 3 && ! found; ++attempt)
    {
        if (AudioInterfaceProcessor::GetHardwareBlockSize() != 256)
        {
            ASSERT_TRUE(server.SetBufferSize(256));
            ASSERT_TRUE(RunMessageLoopUntil([&] { return IsRunningAt(*engine, 48000.0, 256); }, 10000));
            RunMessageLoopFor(100);
        }
        probe->StartRecording(48000 * 3);
        RunMessageLoopFor(200);
        ASSERT_TRUE(server.SetBufferSize(512));
        ASSERT_TRUE(RunMessageLoopUntil([&] { return IsRunningAt(*engine, 48000.0, 512); }, 10000));
        RunMessageLoopFor(300);
        probe->StopRecording();
        why.clear();
        found = findFadeIn(probe->GetRecorded(0), why);
    }
    EXPECT_TRUE(found) << why;
    EXPECT_EQ(AudioInterfaceProcessor::GetHardwareBlockSize(), 512);
}
