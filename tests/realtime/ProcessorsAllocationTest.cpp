#include <gtest/gtest.h>

#include "audio/ResamplingFifo.h"
#include "hosting/PhaseInvertorPlugin.h"
#include "hosting/SampleDelayPlugin.h"
#include "model/ProcessLoadMeter.h"
#include "realtime/AllocationCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

// A device block through the rate-conversion FIFO pair and the load meter: everything is
// prepared before the counter starts, as it is when the device opens.
TEST(ProcessorsAllocation, ResamplingFifoAndLoadMeterAllocateNothing)
{
    constexpr int block = 441;
    ResamplingFifo input;
    ResamplingFifo output;
    ASSERT_TRUE(input.Prepare(44100.0f / 48000.0f, 2, 512));
    ASSERT_TRUE(output.Prepare(48000.0f / 44100.0f, 2, 512));
    input.WriteSilence(8);
    juce::AudioBuffer<float> device(2, block);
    juce::AudioBuffer<float> engine(2, 480);
    device.clear();
    ProcessLoadMeter meter;

    AllocationCounter counter;
    for (int i = 0; i < 200; ++i)
    {
        meter.BeginBlock();
        input.Write(device);
        if (input.HasEnoughInput(engine.getNumSamples()))
            input.Read(engine);
        output.Write(engine);
        if (output.HasEnoughInput(block))
            output.Read(device);
        output.WriteSilence(1);
        meter.EndBlockAt(i * 10.0 + 3.0, 48000.0, 480);
    }
    input.Reset();
    EXPECT_GE(meter.GetLoadPercent(48000.0, 480), 0.0);
    EXPECT_EQ(counter.GetAllocations(), 0u);
}

TEST(ProcessorsAllocation, SampleDelayAndPhaseInvertAllocateNothing)
{
    SampleDelayPlugin delay;
    PhaseInvertorPlugin invert;
    delay.prepareToPlay(48000.0, 256);
    invert.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    buffer.clear();
    buffer.setSample(0, 0, 1.0f);
    juce::MidiBuffer midi;
    midi.ensureSize(256);
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90), 3);

    AllocationCounter counter;
    for (int i = 0; i < 50; ++i)
    {
        delay.processBlock(buffer, midi);
        invert.processBlock(buffer, midi);
        invert.ProcessBlock(buffer, midi, 100);
    }
    EXPECT_EQ(counter.GetAllocations(), 0u);
}
