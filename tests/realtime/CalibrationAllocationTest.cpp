#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "audio/RecordingCalibrationProcessor.h"
#include "common/EngineFormatScope.h"
#include "effects/basic/SubtractiveFilter.h"
#include "instruments/PitchDetector.h"
#include "realtime/AllocationCounter.h"

#include <cmath>
#include <vector>

// A whole calibration over a loop-back in small device blocks (many more blocks in the noise
// floor's second than levels are kept, many in the steady tone), counting only the audio
// thread's calls.
TEST(CalibrationAllocation, LatencyTesterAllocatesNothingInAnyPhase)
{
    const EngineFormatScope format(48000.0, 32);
    constexpr int block = 32;
    constexpr int delay = 512;

    RecordingCalibrationProcessor processor;
    processor.Start();

    std::vector<float> ring(4096, 0.0f);   // what was played, by sample position
    std::vector<float> input(block), left(block), right(block);
    juce::Random random(3);
    size_t allocations = 0;
    long long position = 0;
    int phasesSeen = 0;
    for (int b = 0; b < 48000 * 8 / block && processor.IsRunning(); ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            const long long source = position + i - delay;
            input[(size_t) i] = (source >= 0 ? ring[(size_t) (source % 4096)] : 0.0f) + 0.001f * (random.nextFloat() - 0.5f);
        }
        const float* inputs[] = { input.data() };
        float* outputs[] = { left.data(), right.data() };
        {
            AllocationCounter counter;
            processor.Process(inputs, 1, block, outputs, 2, block);
            allocations += counter.GetAllocations();
        }
        for (int i = 0; i < block; ++i)
            ring[(size_t) ((position + i) % 4096)] = left[(size_t) i];
        position += block;
        phasesSeen |= 1 << processor.GetPhase();
    }
    EXPECT_EQ(phasesSeen, 0b111111) << "every phase, ending idle";
    EXPECT_FALSE(processor.IsRunning());
    EXPECT_EQ(processor.GetMeasuredLatencies().size(), 4);
    EXPECT_EQ(allocations, 0u);
}

TEST(CalibrationAllocation, CutFiltersAndPitchBlocksAllocateNothing)
{
    const EngineFormatScope format(48000.0, 256);
    juce::AudioBuffer<float> tone(1, 256 * 200);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample(0, i, 0.5f * (float) std::sin(juce::MathConstants<double>::twoPi * 220.0 * i / 48000.0));

    SubtractiveFilter filter(SubtractiveFilter::lowPass, SubtractiveFilter::butterworth, 50);
    PitchDetector detector;
    std::vector<float> work(256);
    int analysed = 0;

    AllocationCounter counter;
    for (int b = 0; b < 200; ++b)
    {
        filter.SetCutoff(0.2 + 0.001 * b);   // every change glides
        juce::FloatVectorOperations::copy(work.data(), tone.getReadPointer(0, b * 256), 256);
        filter.Process(work.data(), 256);
        juce::AudioBuffer<float> block(tone.getArrayOfWritePointers(), 1, b * 256, 256);
        analysed += detector.Analyse(&block, 256) ? 1 : 0;
    }
    EXPECT_EQ(counter.GetAllocations(), 0u);
    EXPECT_GT(analysed, 0);
    EXPECT_GT(detector.GetNumResults(), 0);
}
