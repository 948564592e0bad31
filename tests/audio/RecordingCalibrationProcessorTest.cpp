#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "audio/RecordingCalibrationProcessor.h"
#include "common/EngineFormatScope.h"
#include "effects/basic/SubtractiveFilter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace RecordingCalibrationTestSupport
{
constexpr double loopRate = 48000.0;
constexpr int loopBlock = 256;
constexpr float loopNoise = 0.001f;

// The loop-back's engine format for one test.
class CalibrationFormat : public EngineFormatScope
{
public:
    CalibrationFormat() : EngineFormatScope(loopRate, loopBlock) {}
};

// A simulated device whose output 0 comes back into input 0 after a delay, with a little
// noise: input sample t is output sample t - delay(t). The delay may change with time (it is
// asked per input sample) but must be at least one block, as a real round trip is.
class LoopBack
{
public:
    std::function<int(long long inputSample)> delay = [](long long) { return 300; };
    bool connected = true;
    float noise = loopNoise;

    void RunBlock(RecordingCalibrationProcessor& processor)
    {
        const long long start = (long long) played.size();
        std::vector<float> input((size_t) loopBlock), left((size_t) loopBlock), right((size_t) loopBlock);
        for (int i = 0; i < loopBlock; ++i)
        {
            const long long t = start + i;
            const long long source = t - delay(t);
            EXPECT_LT(source, start) << "a round trip shorter than a block";
            float value = connected && source >= 0 ? played[(size_t) source] : 0.0f;
            value += noise * (2.0f * random.nextFloat() - 1.0f);
            input[(size_t) i] = value;
        }
        // Outputs hold garbage before the block, as a device's may.
        std::fill(left.begin(), left.end(), 0.25f);
        std::fill(right.begin(), right.end(), 0.25f);

        const float* inputs[] = { input.data() };
        float* outputs[] = { left.data(), right.data() };
        processor.Process(inputs, 1, loopBlock, outputs, 2, loopBlock);
        played.insert(played.end(), left.begin(), left.end());
        lastRight = right;
    }

    long long GetPosition() const { return (long long) played.size(); }

    std::vector<float> played;
    std::vector<float> lastRight;
    juce::Random random { 1234 };
};

// The detection filter's delay: the samples from a pulse's first sample until the filtered
// pulse first reaches the detection level (half the tone's peak, 6 dB below it). The pulse is
// the 1760 Hz tone from phase 0, the filter the fourth-order Butterworth high-pass at 1560 Hz,
// settled on silence.
int DetectionFilterDelay(double amplitude)
{
    SubtractiveFilter filter(SubtractiveFilter::highPass, SubtractiveFilter::butterworth, 4);
    filter.SetCutoffHz(RecordingCalibrationProcessor::toneFrequency - 200.0);
    std::vector<float> silence(4096, 0.0f);
    filter.Process(silence.data(), (int) silence.size());

    std::vector<float> pulse(2048);
    for (size_t i = 0; i < pulse.size(); ++i)
        pulse[i] = (float) (amplitude * std::sin(juce::MathConstants<double>::twoPi * RecordingCalibrationProcessor::toneFrequency * (double) i / loopRate));
    filter.Process(pulse.data(), (int) pulse.size());
    const double level = amplitude * 0.5;
    for (size_t i = 0; i < pulse.size(); ++i)
        if (std::abs(pulse[i]) >= level)
            return (int) i;
    return -1;
}

// Runs blocks until the calibration ends or the time runs out (in seconds of audio); calls
// the observer after every block with the processor's state.
void RunUntilIdle(RecordingCalibrationProcessor& processor, LoopBack& loop, double seconds,
                  const std::function<void()>& afterBlock = {})
{
    const long long end = loop.GetPosition() + (long long) (seconds * loopRate);
    while (processor.IsRunning() && loop.GetPosition() < end)
    {
        loop.RunBlock(processor);
        if (afterBlock)
            afterBlock();
    }
}
} // namespace RecordingCalibrationTestSupport
using namespace RecordingCalibrationTestSupport;

// A steady loop-back of L samples is stored as L plus the detection filter's delay, whatever L.
TEST(RecordingCalibrationProcessor, LoopBackLatencyIsStoredWithTheFilterDelay)
{
    const CalibrationFormat format;
    const int filterDelay = DetectionFilterDelay(0.5);
    // 20 samples at 48 kHz: the tone lies just above the cutoff, so the filtered pulse takes a
    // while to grow to the detection level.
    ASSERT_GE(filterDelay, 3);
    ASSERT_LE(filterDelay, 40);
    RecordProperty("DetectionFilterDelaySamples", filterDelay);

    for (int latency : { 256, 300, 777, 2048, 5000 })
    {
        RecordingCalibrationProcessor processor;
        LoopBack loop;
        loop.delay = [latency](long long) { return latency; };
        AudioInterfaceProcessor::SetRecordingLatency(0);
        processor.Start();
        RunUntilIdle(processor, loop, 20.0);

        ASSERT_FALSE(processor.IsRunning()) << latency;
        const auto measured = processor.GetMeasuredLatencies();
        ASSERT_EQ(measured.size(), 4) << latency;
        for (int value : measured)
            EXPECT_NEAR(value, latency + filterDelay, 2) << latency;
        EXPECT_NEAR(processor.GetResult(), latency + filterDelay, 2) << latency;
        EXPECT_EQ(AudioInterfaceProcessor::GetRecordingLatency(), processor.GetResult()) << latency;
        EXPECT_EQ(processor.GetStatusText(), "Calibrate");
    }
}

// The phases in order, with their outputs and status texts: silence while the noise floor is
// measured, the tone while listening, silence in the gap, then the pulses one second apart; the
// second pulse shows "2 / 4".
TEST(RecordingCalibrationProcessor, PhasesOutputsAndStatusTexts)
{
    const CalibrationFormat format;
    RecordingCalibrationProcessor processor;
    LoopBack loop;
    EXPECT_EQ(processor.GetStatusText(), "Calibrate");
    processor.Start();
    EXPECT_EQ(processor.GetPhase(), RecordingCalibrationProcessor::noiseFloor);
    EXPECT_EQ(processor.GetStatusText(), "Detecting Noise Floor");

    long long measuringStart = -1;
    bool sawListening = false, sawGap = false, checkedSecondPulse = false;
    int previousPhase = processor.GetPhase();
    RunUntilIdle(processor, loop, 20.0, [&] {
        const int phase = processor.GetPhase();
        const long long blockStart = loop.GetPosition() - loopBlock;
        const auto block = std::vector<float>(loop.played.end() - loopBlock, loop.played.end());
        const float peak = *std::max_element(block.begin(), block.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });

        if (phase == RecordingCalibrationProcessor::noiseFloor)
            EXPECT_EQ(peak, 0.0f);
        if (phase == RecordingCalibrationProcessor::listening && previousPhase == RecordingCalibrationProcessor::listening)
        {
            sawListening = true;
            EXPECT_NEAR(std::abs(peak), 0.5f, 0.01f);
            EXPECT_EQ(loop.lastRight, block); // every output channel plays the tone
            EXPECT_EQ(processor.GetStatusText(), "Stop\nListening");
        }
        if (phase == RecordingCalibrationProcessor::gap && previousPhase == RecordingCalibrationProcessor::gap)
        {
            sawGap = true;
            EXPECT_EQ(peak, 0.0f);
            EXPECT_EQ(processor.GetStatusText(), "");
        }
        if (phase == RecordingCalibrationProcessor::measuring && measuringStart < 0)
            measuringStart = blockStart + loopBlock;
        if (measuringStart >= 0 && phase == RecordingCalibrationProcessor::measuring)
        {
            // The pulses: a quarter second from each whole second of measuring.
            const long long offset = blockStart - measuringStart;
            if (offset >= 0)
            {
                const long long inSecond = offset % (long long) loopRate;
                if (inSecond >= 256 && inSecond + loopBlock < 12000 && offset < 4 * (long long) loopRate)
                    EXPECT_NEAR(std::abs(peak), 0.5f, 0.01f) << offset;
                if (inSecond >= 12000 + loopBlock && inSecond + loopBlock <= (long long) loopRate)
                    EXPECT_EQ(peak, 0.0f) << offset;
            }
            if (offset >= (long long) loopRate + 6000 && offset < (long long) loopRate + 6000 + loopBlock)
            {
                EXPECT_TRUE(processor.GetStatusText().endsWith(" 2 / 4")) << processor.GetStatusText();
                EXPECT_TRUE(processor.GetStatusText().startsWith("Press to Stop\nMeasuring")) << processor.GetStatusText();
                checkedSecondPulse = true;
            }
        }
        previousPhase = phase;
    });
    EXPECT_TRUE(sawListening);
    EXPECT_TRUE(sawGap);
    EXPECT_TRUE(checkedSecondPulse);
    EXPECT_FALSE(processor.IsRunning());
}

// The result is the third latency in measuring order, not the median of the sorted four: a
// round trip that changes from pulse to pulse shows which one was taken.
TEST(RecordingCalibrationProcessor, ResultIsTheThirdMeasurementInMeasuringOrder)
{
    const CalibrationFormat format;
    const int filterDelay = DetectionFilterDelay(0.5);
    const int perPulse[] = { 700, 400, 300, 600 }; // sorted, index 2 would be 600

    RecordingCalibrationProcessor processor;
    LoopBack loop;
    long long measuringStart = -1;
    loop.delay = [&](long long t) {
        if (measuringStart < 0 || t < measuringStart)
            return perPulse[0];
        // The delay changes in the silence after each pulse.
        const long long pulse = (t - measuringStart + (long long) (0.4 * loopRate)) / (long long) loopRate;
        return perPulse[juce::jlimit(0LL, 3LL, pulse)];
    };
    processor.Start();
    RunUntilIdle(processor, loop, 20.0, [&] {
        if (measuringStart < 0 && processor.GetPhase() == RecordingCalibrationProcessor::measuring)
            measuringStart = loop.GetPosition();
    });

    const auto measured = processor.GetMeasuredLatencies();
    ASSERT_EQ(measured.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(measured[i], perPulse[i] + filterDelay, 2) << i;
    EXPECT_EQ(processor.GetResult(), measured[2]);
    EXPECT_EQ(AudioInterfaceProcessor::GetRecordingLatency(), measured[2]);
}

TEST(RecordingCalibrationProcessor, StoppingOrSilenceStoresNothing)
{
    const CalibrationFormat format;
    constexpr int untouched = 4321;

    // Stopped while measuring: nothing stored, silence from then on.
    {
        RecordingCalibrationProcessor processor;
        LoopBack loop;
        AudioInterfaceProcessor::SetRecordingLatency(untouched);
        processor.Start();
        RunUntilIdle(processor, loop, 20.0, [&] {
            if (processor.GetPhase() == RecordingCalibrationProcessor::measuring && processor.GetMeasuredLatencies().size() == 2)
                processor.Stop();
        });
        EXPECT_FALSE(processor.IsRunning());
        EXPECT_EQ(processor.GetMeasuredLatencies().size(), 2);
        loop.RunBlock(processor);
        EXPECT_EQ(*std::max_element(loop.played.end() - loopBlock, loop.played.end()), 0.0f);
        EXPECT_EQ(AudioInterfaceProcessor::GetRecordingLatency(), untouched);
    }

    // A completely silent input never leaves the noise floor.
    {
        RecordingCalibrationProcessor processor;
        LoopBack loop;
        loop.connected = false;
        loop.noise = 0.0f;
        processor.Start();
        for (int i = 0; i < (int) (5 * loopRate) / loopBlock; ++i)
            loop.RunBlock(processor);
        EXPECT_EQ(processor.GetPhase(), RecordingCalibrationProcessor::noiseFloor);
        EXPECT_EQ(*std::max_element(loop.played.begin(), loop.played.end()), 0.0f);
        processor.Stop();
        EXPECT_EQ(AudioInterfaceProcessor::GetRecordingLatency(), untouched);
    }

    // Without a loop (noise only) it listens for ever.
    {
        RecordingCalibrationProcessor processor;
        LoopBack loop;
        loop.connected = false;
        processor.Start();
        for (int i = 0; i < (int) (5 * loopRate) / loopBlock; ++i)
            loop.RunBlock(processor);
        EXPECT_EQ(processor.GetPhase(), RecordingCalibrationProcessor::listening);
        processor.Stop();
    }
}

// The tone must be heard for half a second without a break: one block without it starts the
// count again.
TEST(RecordingCalibrationProcessor, SteadyToneMustBeHeardWithoutABreak)
{
    const CalibrationFormat format;
    const auto listeningSamples = [](bool withBreak) {
        RecordingCalibrationProcessor processor;
        LoopBack loop;
        processor.Start();
        long long listeningStart = -1, gapStart = -1;
        RunUntilIdle(processor, loop, 20.0, [&] {
            const int phase = processor.GetPhase();
            if (listeningStart < 0 && phase == RecordingCalibrationProcessor::listening)
                listeningStart = loop.GetPosition();
            if (gapStart < 0 && phase == RecordingCalibrationProcessor::gap)
            {
                gapStart = loop.GetPosition();
                processor.Stop();
            }
            // A dropout of two blocks' length, 0.3 s into the steady tone.
            const long long since = loop.GetPosition() - listeningStart;
            loop.connected = ! (withBreak && listeningStart >= 0 && since >= 15000 && since < 15000 + 2 * loopBlock);
        });
        return gapStart - listeningStart;
    };

    const long long steady = listeningSamples(false);
    const long long broken = listeningSamples(true);
    EXPECT_GE(steady, (long long) (0.5 * loopRate));
    EXPECT_LT(steady, (long long) (0.5 * loopRate) + 600 + 2 * loopBlock);
    EXPECT_GE(broken, steady + 15000);
}

TEST(RecordingCalibrationProcessor, BlocksWithoutInputsAreSilentAndChangeNothing)
{
    const CalibrationFormat format;
    RecordingCalibrationProcessor processor;
    processor.Start();
    std::vector<float> left((size_t) loopBlock, 0.5f);
    float* outputs[] = { left.data() };
    processor.Process(nullptr, 0, loopBlock, outputs, 1, loopBlock);
    EXPECT_EQ(*std::max_element(left.begin(), left.end()), 0.0f);
    EXPECT_EQ(processor.GetPhase(), RecordingCalibrationProcessor::noiseFloor);

    // The settings: the tone amplitude and the noise floor as set.
    processor.SetToneAmplitude(0.25);
    EXPECT_DOUBLE_EQ(processor.GetToneAmplitude(), 0.25);
    processor.SetSensitivity(0.01);
    EXPECT_DOUBLE_EQ(processor.GetSensitivity(), 0.01);
    processor.Stop();
}
