#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "model/FFTAnalysisBuffer.h"
#include "model/MidiEventRecord.h"

// The engine holds two prepared analysis buffers for its life and a MIDI output jack; without an
// engine nothing is queued for the MIDI output devices.
TEST(AudioInterfaceProcessorTest, HoldsTwoPreparedAnalysisBuffersAndAMidiOutputJack)
{
    MidiEventRecord event(juce::MidiMessage::controllerEvent(1, 1, 64));
    EXPECT_FALSE(AudioInterfaceProcessor::SendToMidiOutput(event));

    AudioInterfaceProcessor engine;
    EXPECT_EQ(engine.GetNumMidiInputs(), 1);
    EXPECT_EQ(engine.GetNumMidiOutputs(), 1);

    auto* first = engine.GetAnalysisBuffer(0);
    auto* second = engine.GetAnalysisBuffer(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(engine.GetAnalysisBuffer(2), nullptr);
    for (auto* buffer : { first, second })
    {
        EXPECT_EQ(buffer->GetSize(), FFTAnalysisBuffer::kTransformSize);
        EXPECT_EQ(buffer->GetFill(), 0);
        EXPECT_NE(buffer->GetInput(), nullptr);
        EXPECT_NE(buffer->GetOutput(), nullptr);
    }
}
