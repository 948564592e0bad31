// The latency tester on a real device: the JACK test server's "system" (dummy backend, 48000 Hz,
// 256 frames) opened by the graph server, the engine's first output connected back to its first
// input, and a JACK client of the test's own adding low noise to that input.
#include <gtest/gtest.h>

#include "JackEngineTest.h"
#include "audio/AudioInterfaceProcessor.h"
#include "audio/RecordingCalibrationProcessor.h"
#include "common/AudioBlockHarness.h"
#include "common/TestHome.h"
#include "core/FolderHelpers.h"
#include "core/Options.h"
#include "server/DataVar.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"

#include <cmath>
#include <memory>

class RecordingCalibrationJackTest : public JackEngineTest
{
protected:
    void TearDown() override
    {
        if (graph != nullptr)
            if (auto* engine = graph->GetAudioInterface())
                engine->GetCalibrationProcessor().Stop();
        ReleaseGraph();
        noise.reset();
        JackEngineTest::TearDown();
    }

    // The graph server opens "system" from the options; once it runs at 48000 Hz in blocks of
    // 256, the engine's first output feeds its first input and the noise client joins in.
    AudioInterfaceProcessor* StartEngineWithLoopBack()
    {
        graph = std::make_unique<GraphTE>();
        g_graph_server = graph.get();
        g_options.audio_device_name = "system";
        graph->Initialize();
        auto* engine = graph->GetAudioInterface();
        if (engine == nullptr)
            return nullptr;
        const bool running = RunMessageLoopUntil([&] {
            return engine->IsDeviceRunning() && ! engine->IsSuspended() && AudioInterfaceProcessor::GetSampleRate() == 48000.0
                   && AudioInterfaceProcessor::GetBlockSize() == 256;
        }, 10000);
        if (! running)
            return nullptr;

        noise = std::make_unique<JackTestClient>("tessaro_calibration_noise");
        if (! noise->IsOpen() || noise->AddOutput("out_1") < 0)
            return nullptr;
        noise->SetOutputNoise(0, 0.001f, 7);
        if (! noise->Activate())
            return nullptr;

        const auto engineOutputs = noise->FindPorts("JUCEJack", true);
        const auto engineInputs = noise->FindPorts("JUCEJack", false);
        if (engineOutputs.isEmpty() || engineInputs.isEmpty())
            return nullptr;
        if (! noise->Connect(engineOutputs[0], engineInputs[0]) || ! noise->Connect(noise->GetOutputName(0), engineInputs[0]))
            return nullptr;
        return engine;
    }

    DataVar Request(int dataFunction, const DataVar& value2 = {})
    {
        return graph->HandleRequest(DT_RECORDING_CALIBRATION, dataFunction, {}, value2, {});
    }

    AudioBlockHarness::ParticlePoolsScope pools;
    std::unique_ptr<JackTestClient> noise;
};

// A loop from the engine's output straight to its input comes back one JACK period later: the
// calibration, started and polled through requests as the latency window does, stores 256 plus
// the detection filter's 20 samples.
TEST_F(RecordingCalibrationJackTest, ALoopBackOfOnePeriodIsStoredWithTheFilterDelay)
{
    constexpr int period = 256;
    constexpr int filterDelay = 20;   // the detection filter's delay at 48 kHz (see the offline tests)

    auto* engine = StartEngineWithLoopBack();
    ASSERT_NE(engine, nullptr);
    auto& calibration = engine->GetCalibrationProcessor();

    // A period that JACK drops while the pulses are timed (a loaded test machine) may spoil a
    // measurement: try again, at most three times.
    const auto isLoopLatency = [&](const juce::Array<int>& values) {
        if (values.size() != 4)
            return false;
        for (int value : values)
            if (std::abs(value - (period + filterDelay)) > 2)
                return false;
        return true;
    };
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        ASSERT_TRUE(Request(DF_PLAY, DataVar::FromBool(true)).GetBool());
        juce::StringArray texts;
        const bool finished = RunMessageLoopUntil([&] {
            texts.addIfNotAlreadyThere(Request(DF_DESCRIPTION).GetString());
            return ! Request(DF_PLAY).GetBool();
        }, 20000);
        ASSERT_TRUE(finished) << "the calibration did not finish: " << texts.joinIntoString(" | ");
        EXPECT_TRUE(texts.contains("Detecting Noise Floor"));
        EXPECT_TRUE(texts.contains("Stop\nListening"));
        EXPECT_TRUE(texts.contains("Press to Stop\nMeasuring 2 / 4"));
        if (isLoopLatency(calibration.GetMeasuredLatencies()))
            break;
    }

    const auto measured = calibration.GetMeasuredLatencies();
    ASSERT_EQ(measured.size(), 4);
    for (int value : measured)
        EXPECT_NEAR(value, period + filterDelay, 2);
    EXPECT_EQ(Request(DF_LATENCY).GetInt(), measured[2]);
    EXPECT_EQ(g_options.audio_recording_latency_samples, measured[2]);
    // The engine's recording latency is at least two requested buffers.
    EXPECT_EQ(AudioInterfaceProcessor::GetRecordingLatency(),
              juce::jmax(measured[2], 2 * AudioInterfaceProcessor::GetRequestedBufferSize()));
}
