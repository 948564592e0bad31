#include "audio/midi/MidiInputProcessor.h"
#include "common/TestHome.h"
#include "core/Options.h"
#include "server/DataVar.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"

#include "LoopbackMidiDevices.h"

#include <gtest/gtest.h>

#include <mutex>

namespace MidiInputProcessorTestDetail
{
// A graph server that records the MIDI input requests it receives and hands out MPE channels
// 5, 6, 7, ... in place of the live-control check.
class RecordingServer : public GraphTE
{
public:
    DataVar Dispatch(int dataType, int dataFunction, const DataVar& value1, const DataVar& value2,
                     const DataVar& value3) override
    {
        if (dataType == DT_GLOBAL && dataFunction == DF_MIDI_INPUT_MESSAGE)
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (auto* record = value1.GetBuffer())
                received.push_back(*record);
            return {};
        }
        if (dataType == DT_MPE_CHANNEL && dataFunction == DF_MIDI_CHANNEL)
            return DataVar::FromInt(nextChannel++);
        return GraphTE::Dispatch(dataType, dataFunction, value1, value2, value3);
    }

    std::vector<MidiEventRecord> Received()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return received;
    }

    int nextChannel = 5;

private:
    std::mutex mutex;
    std::vector<MidiEventRecord> received;
};

class MidiInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = std::make_unique<RecordingServer>();
        g_graph_server = server.get();
        server->Initialize();
        g_options.midi_input_devices.clear();
        auto entry = std::make_unique<MidiInputDeviceSettings>();
        entry->index = 0;
        settings = entry.get();
        g_options.PlaceMidiInputDevice(std::move(entry));
    }

    void TearDown() override
    {
        g_options.midi_input_devices.clear();
        g_graph_server = nullptr;
        server.reset();
    }

    // Plays the messages into the device and returns what reached the graph server.
    std::vector<MidiEventRecord> PlayThrough(const juce::String& name, const std::vector<juce::MidiMessage>& messages)
    {
        for (const auto& message : messages)
            EXPECT_TRUE(devices.Play(name, message));
        EXPECT_TRUE(devices.WaitDelivered(name));
        return server->Received();
    }

    TestHome home;
    LoopbackMidiDevices devices { { "Keys", "Seaboard RISE", "Broken" }, {} };
    std::unique_ptr<RecordingServer> server;
    MidiInputDeviceSettings* settings = nullptr;
};
} // namespace MidiInputProcessorTestDetail

using MidiInputProcessorTestDetail::MidiInputTest;

TEST_F(MidiInputTest, DeviceSettingsFilterAndInvert)
{
    settings->invert_sustain = true;
    settings->invert_expression = false;
    settings->block_expression = true;
    settings->listen_to_midi_beat_clock = false;
    MidiInputProcessor input;
    ASSERT_TRUE(input.Open("keys", 0));
    EXPECT_FALSE(input.IsMpeDevice());

    auto received = PlayThrough("Keys", { juce::MidiMessage::controllerEvent(3, 64, 127),
                                          juce::MidiMessage::controllerEvent(3, 64, 20),
                                          juce::MidiMessage(0xfe),   // active sensing
                                          juce::MidiMessage::midiClock(),
                                          juce::MidiMessage::controllerEvent(1, 11, 90),
                                          juce::MidiMessage::noteOn(1, 60, (juce::uint8) 99) });
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].GetMessage()->getControllerValue(), 0);
    EXPECT_EQ(received[0].GetMessage()->getChannel(), 3);
    EXPECT_EQ(received[1].GetMessage()->getControllerValue(), 107);
    EXPECT_TRUE(received[2].GetMessage()->isNoteOn());
    EXPECT_EQ(received[2].GetSourceIndex(), 0);
    EXPECT_GT(received[2].GetMessage()->getTimeStamp(), 0.0);

    // Listening to the clock and unblocked, inverted expression.
    settings->listen_to_midi_beat_clock = true;
    settings->block_expression = false;
    settings->invert_expression = true;
    received = PlayThrough("Keys", { juce::MidiMessage(0xfe), juce::MidiMessage::midiClock(),
                                     juce::MidiMessage::controllerEvent(1, 11, 90) });
    ASSERT_EQ(received.size(), 5u);
    EXPECT_TRUE(received[3].GetMessage()->isMidiClock());
    EXPECT_EQ(received[4].GetMessage()->getControllerValue(), 37);
}

TEST_F(MidiInputTest, InputWithoutSettingsEntryDeliversNothing)
{
    MidiInputProcessor input;
    ASSERT_TRUE(input.Open("Keys", 4));
    EXPECT_TRUE(PlayThrough("Keys", { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 99) }).empty());
}

TEST_F(MidiInputTest, MpeNotesMoveToAssignedChannelsUntilTheirNoteOff)
{
    MidiInputProcessor input;
    ASSERT_TRUE(input.Open("Seaboard RISE", 0));
    ASSERT_TRUE(input.IsMpeDevice());

    const auto received = PlayThrough("Seaboard RISE", {
        juce::MidiMessage::noteOn(3, 60, (juce::uint8) 100),     // channel 3 -> 5
        juce::MidiMessage::pitchWheel(3, 9000),                   // follows to 5
        juce::MidiMessage::noteOn(4, 64, (juce::uint8) 100),     // channel 4 -> 6
        juce::MidiMessage::noteOff(3, 60),                        // released from 5
        juce::MidiMessage::pitchWheel(3, 8192),                   // unmapped now
        juce::MidiMessage::noteOn(3, 62, (juce::uint8) 100),     // channel 3 -> 7
        juce::MidiMessage::controllerEvent(1, 74, 10) });         // the master channel is never moved
    ASSERT_EQ(received.size(), 7u);
    const int expectedChannels[] = { 5, 5, 6, 5, 3, 7, 1 };
    const bool expectedThrough[] = { false, false, false, false, true, false, true };
    for (size_t i = 0; i < received.size(); ++i)
    {
        EXPECT_EQ(received[i].GetMessage()->getChannel(), expectedChannels[i]) << i;
        EXPECT_EQ(received[i].GetThroughFlag(), expectedThrough[i]) << i;
        EXPECT_EQ(received[i].GetFlag(0), 1) << i;
    }
    EXPECT_EQ(server->nextChannel, 8);
}

TEST_F(MidiInputTest, SinkReceivesInPlaceOfTheServer)
{
    struct Collect : MidiInputProcessor::Sink
    {
        void ReceiveMidiEvent(MidiEventRecord& record) override { records.push_back(record); }
        std::vector<MidiEventRecord> records;
    } sink;
    MidiInputProcessor input;
    input.SetSink(&sink);
    ASSERT_TRUE(input.Open("Keys", 0));
    EXPECT_TRUE(PlayThrough("Keys", { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 99) }).empty());
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_TRUE(sink.records[0].GetMessage()->isNoteOn());
}

TEST_F(MidiInputTest, DriverEventsBypassTheSettings)
{
    settings->invert_sustain = true;
    MidiInputProcessor input;
    ASSERT_TRUE(input.Open("Keys", 0));
    input.OnDriverEvent(1, 2, 0xb0, 64, 127, 3, 4);
    const auto received = server->Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].GetMessage()->getControllerValue(), 127);
    EXPECT_EQ(received[0].ToText(), "176 64 127 0 3 1 2 4");
}

TEST_F(MidiInputTest, OpenFailuresQueueTheExactAlert)
{
    devices.failing.add("Broken");
    for (const juce::String name : { "Broken", "Gone" })
    {
        MidiInputProcessor input;
        EXPECT_FALSE(input.Open(name, 0));
        juce::String text, title;
        ASSERT_TRUE(server->TakeMessageBox(text, title)) << name;
        EXPECT_EQ(title, "ERROR MIDI input driver could not be loaded");
        EXPECT_EQ(text, "Could not load " + name
                            + ".\nThis application will not be able to receive MIDI through this device. Shutdown "
                              "all other applications or restart the machine to try again. Another MIDI device may "
                              "be chosen from the Tessaro Settings MIDI Input tab.");
        EXPECT_FALSE(server->TakeMessageBox(text, title));
    }
}
