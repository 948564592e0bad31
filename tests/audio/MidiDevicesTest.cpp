#include "audio/midi/JuceMidiDeviceSystem.h"
#include "audio/midi/MidiOutputProcessor.h"
#include "common/TestHome.h"
#include "core/Options.h"
#include "server/GraphTE.h"

#include "LoopbackMidiDevices.h"

#include <gtest/gtest.h>

namespace MidiDevicesTestDetail
{
// A graph server to receive the processors' alerts, and the options' device settings, both
// restored afterwards.
class MidiDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = std::make_unique<GraphTE>();
        g_graph_server = server.get();
        g_options.midi_output_devices.clear();
        auto output = std::make_unique<MidiOutputDeviceSettings>();
        output->name = "Synth";
        output->index = 0;
        outputSettings = output.get();
        g_options.PlaceMidiOutputDevice(std::move(output));
    }

    void TearDown() override
    {
        g_options.midi_output_devices.clear();
        g_graph_server = nullptr;
        server.reset();
    }

    std::vector<std::pair<juce::String, juce::String>> TakeAlerts()
    {
        std::vector<std::pair<juce::String, juce::String>> alerts;
        juce::String text, title;
        while (server->TakeMessageBox(text, title))
            alerts.emplace_back(title, text);
        return alerts;
    }

    static bool IsNoteOff(const LoopbackMidiDevices::Sent& sent, int channel, int note, int velocity)
    {
        return sent.message.isNoteOff(false) && sent.message.getChannel() == channel
            && sent.message.getNoteNumber() == note && sent.message.getVelocity() == velocity;
    }

    TestHome home;
    std::unique_ptr<GraphTE> server;
    MidiOutputDeviceSettings* outputSettings = nullptr;
};
} // namespace MidiDevicesTestDetail

using MidiDevicesTestDetail::MidiDeviceTest;

// Without a MIDI service the framework lists no device and every open fails without a crash.
TEST(JuceMidiDeviceSystemTest, ListsAndOpensOnlyWhatTheSystemHas)
{
    JuceMidiDeviceSystem system;
    const auto inputs = system.GetInputNames();
    const auto outputs = system.GetOutputNames();
    EXPECT_EQ(system.OpenInput("No such MIDI device", nullptr), nullptr);
    EXPECT_EQ(system.OpenOutput("No such MIDI device"), nullptr);
    for (const auto& name : outputs)
        EXPECT_NE(system.OpenOutput(name), nullptr) << name;
    (void) inputs;
}

TEST(MidiDeviceSystemTest, FindsNamesIgnoringCase)
{
    const juce::StringArray names { "Keys", "Synth Out" };
    EXPECT_EQ(MidiDeviceSystem::FindName(names, "synth out"), "Synth Out");
    EXPECT_EQ(MidiDeviceSystem::FindName(names, "Synth"), "");
}

TEST_F(MidiDeviceTest, OutputSendsVelocityZeroNoteOnsAsNoteOffsAndKeepsHeldNotes)
{
    LoopbackMidiDevices devices({}, { "Synth" });
    MidiOutputProcessor output;
    ASSERT_TRUE(output.Open("SYNTH", 0));
    EXPECT_TRUE(TakeAlerts().empty());

    output.Send(MidiEventRecord(juce::MidiMessage::noteOn(2, 60, (juce::uint8) 100), 5));
    output.Send(MidiEventRecord(juce::MidiMessage::noteOn(2, 60, (juce::uint8) 90), 5));   // takes over the velocity
    output.Send(MidiEventRecord(juce::MidiMessage::noteOn(2, 62, (juce::uint8) 80), 5));
    ASSERT_EQ(output.GetHeldNotes().size(), 2u);
    EXPECT_EQ(output.GetHeldNotes()[0].GetMessage()->getVelocity(), 90);

    output.Send(MidiEventRecord(juce::MidiMessage::noteOn(2, 60, (juce::uint8) 0), 5));
    output.Send(MidiEventRecord(juce::MidiMessage::noteOff(2, 62, (juce::uint8) 10), 5));
    EXPECT_TRUE(output.GetHeldNotes().empty());

    ASSERT_TRUE(WaitUntil([&] { return devices.GetSent("Synth").size() == 5; }));
    const auto sent = devices.GetSent("Synth");
    EXPECT_TRUE(sent[0].message.isNoteOn() && sent[0].message.getVelocity() == 100);
    EXPECT_TRUE(sent[1].message.isNoteOn() && sent[1].message.getVelocity() == 90);
    EXPECT_TRUE(IsNoteOff(sent[3], 2, 60, 64));
    EXPECT_TRUE(IsNoteOff(sent[4], 2, 62, 64));
}

TEST_F(MidiDeviceTest, OutputDropsStartAndStopUnlessTheDeviceSendsThem)
{
    LoopbackMidiDevices devices({}, { "Synth" });
    MidiOutputProcessor output;
    ASSERT_TRUE(output.Open("Synth", 0));

    outputSettings->send_midi_start_stop = false;
    output.Send(MidiEventRecord(juce::MidiMessage::midiStart(), 0));
    output.Send(MidiEventRecord(juce::MidiMessage::midiStop(), 0));
    output.Send(MidiEventRecord(juce::MidiMessage::midiClock(), 0));
    outputSettings->send_midi_start_stop = true;
    output.Send(MidiEventRecord(juce::MidiMessage::midiStart(), 0));

    ASSERT_TRUE(WaitUntil([&] { return devices.GetSent("Synth").size() == 2; }));
    juce::Thread::sleep(20);
    const auto sent = devices.GetSent("Synth");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].message.isMidiClock());
    EXPECT_TRUE(sent[1].message.isMidiStart());

    // A device without a settings entry sends nothing.
    MidiOutputProcessor unlisted;
    ASSERT_TRUE(unlisted.Open("Synth", 3));
    unlisted.Send(MidiEventRecord(juce::MidiMessage::midiClock(), 0));
    juce::Thread::sleep(20);
    EXPECT_EQ(devices.GetSent("Synth").size(), 2u);
}

// Held notes first, then every channel's every note, then sustain off on every channel, about
// one millisecond apart.
TEST_F(MidiDeviceTest, PanicClearsHeldNotesThenEveryNoteThenSustain)
{
    LoopbackMidiDevices devices({}, { "Synth" });
    MidiOutputProcessor output;
    ASSERT_TRUE(output.Open("Synth", 0));
    output.Send(MidiEventRecord(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 100), 0));
    output.Send(MidiEventRecord(juce::MidiMessage::noteOn(10, 36, (juce::uint8) 100), 1));
    ASSERT_TRUE(WaitUntil([&] { return devices.GetSent("Synth").size() == 2; }));

    output.Panic();
    constexpr size_t total = 2 + 2 + 2048 + 16;
    ASSERT_TRUE(WaitUntil([&] { return devices.GetSent("Synth").size() == total; }, 20000));
    const auto sent = devices.GetSent("Synth");

    EXPECT_TRUE(IsNoteOff(sent[2], 1, 64, 64));
    EXPECT_TRUE(IsNoteOff(sent[3], 10, 36, 64));
    for (int i = 0; i < 2048; ++i)
        ASSERT_TRUE(IsNoteOff(sent[4 + (size_t) i], i / 128 + 1, i % 128, 64)) << i;
    for (int channel = 1; channel <= 16; ++channel)
    {
        const auto& message = sent[4 + 2048 + (size_t) channel - 1].message;
        EXPECT_TRUE(message.isController() && message.getControllerNumber() == 64
                    && message.getControllerValue() == 0 && message.getChannel() == channel);
    }
    // At least a millisecond between messages (sleeps end late, never early).
    const double span = sent.back().timeMs - sent[2].timeMs;
    EXPECT_GE(span, (double) (total - 3) * 0.95);
    for (size_t i = 3; i < total; ++i)
        ASSERT_GE(sent[i].timeMs - sent[i - 1].timeMs, 0.9) << i;
    // The held notes stay remembered; the panic sends their note-offs without forgetting them.
    EXPECT_EQ(output.GetHeldNotes().size(), 2u);
}

TEST_F(MidiDeviceTest, OutputOpenFailuresQueueTheExactAlert)
{
    LoopbackMidiDevices devices({}, { "Synth", "Busy" });
    devices.failing.add("Busy");
    const juce::String expectedTail =
        ".\nThis application will not be able to send MIDI through this device. Shutdown all other applications "
        "or restart the machine to try again. Another MIDI device may be chosen from the Tessaro Settings MIDI "
        "Output tab.";

    for (const juce::String name : { "Busy", "Gone" })
    {
        MidiOutputProcessor output;
        EXPECT_FALSE(output.Open(name, 0));
        EXPECT_FALSE(output.IsOpen());
        output.Send(MidiEventRecord(juce::MidiMessage::midiClock(), 0));
        output.Panic();
        const auto alerts = TakeAlerts();
        ASSERT_EQ(alerts.size(), 1u) << name;
        EXPECT_EQ(alerts[0].first, "ERROR MIDI output driver could not be loaded");
        EXPECT_EQ(alerts[0].second, "Could not load " + name + expectedTail);
    }
}
