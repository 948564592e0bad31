#include "audio/midi/JuceMidiDeviceSystem.h"
#include "audio/midi/MidiInputProcessor.h"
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
        g_options.midi_input_devices.clear();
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

// The processors on the framework's own devices: a device the system does not have fails to open
// with the processor's alert and leaves it without a device. Without a MIDI service (as on a
// machine without a sequencer) there is no device at all.
TEST_F(MidiDeviceTest, FrameworkDevicesThatAreMissingFailCleanly)
{
    JuceMidiDeviceSystem system;
    if (! JuceMidiDeviceSystem::HasMidiService())
    {
        EXPECT_TRUE(system.GetInputNames().isEmpty());
        EXPECT_TRUE(system.GetOutputNames().isEmpty());
    }
    const juce::String name = "Tessaro Missing MIDI Device";
    ASSERT_FALSE(system.GetInputNames().contains(name, true));
    ASSERT_FALSE(system.GetOutputNames().contains(name, true));

    MidiInputProcessor input;
    EXPECT_FALSE(input.Open(name, 0));
    input.handleIncomingMidiMessage(nullptr, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100));
    MidiOutputProcessor output;
    EXPECT_FALSE(output.Open(name, 0));
    EXPECT_FALSE(output.IsOpen());
    output.Send(MidiEventRecord(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0));
    output.Panic();

    const auto alerts = TakeAlerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].first, "ERROR MIDI input driver could not be loaded");
    EXPECT_TRUE(alerts[0].second.startsWith("Could not load " + name + ".\n"));
    EXPECT_EQ(alerts[1].first, "ERROR MIDI output driver could not be loaded");
    EXPECT_TRUE(alerts[1].second.startsWith("Could not load " + name + ".\n"));
}

// A message round trip through two virtual ports of the system's MIDI service: the output
// processor sends into a virtual input, and a virtual output feeds the input processor. Only
// where the service exists (the framework can make no virtual port without it).
TEST_F(MidiDeviceTest, VirtualPortsCarryMessagesBothWays)
{
    if (! JuceMidiDeviceSystem::HasMidiService())
        GTEST_SKIP() << "this system has no MIDI service (no sequencer): no virtual MIDI ports";

    struct Received : juce::MidiInputCallback, MidiInputProcessor::Sink
    {
        void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message) override
        {
            const juce::ScopedLock sl(lock);
            messages.add(message);
        }
        void ReceiveMidiEvent(MidiEventRecord& record) override
        {
            if (record.GetMessage() != nullptr)
                handleIncomingMidiMessage(nullptr, *record.GetMessage());
        }
        juce::Array<juce::MidiMessage> Messages()
        {
            const juce::ScopedLock sl(lock);
            return messages;
        }
        juce::CriticalSection lock;
        juce::Array<juce::MidiMessage> messages;
    } atVirtualInput, atInputProcessor;

    g_options.midi_input_devices.clear();
    auto inputSettings = std::make_unique<MidiInputDeviceSettings>();
    inputSettings->index = 0;
    g_options.PlaceMidiInputDevice(std::move(inputSettings));

    JuceMidiDeviceSystem system;
    auto virtualInput = juce::MidiInput::createNewDevice("Tessaro Test In", &atVirtualInput);
    auto virtualOutput = juce::MidiOutput::createNewDevice("Tessaro Test Out");
    if (virtualInput == nullptr || virtualOutput == nullptr)
        GTEST_SKIP() << "the MIDI service made no virtual port";
    virtualInput->start();
    ASSERT_TRUE(system.GetOutputNames().contains("Tessaro Test In"));
    ASSERT_TRUE(system.GetInputNames().contains("Tessaro Test Out"));

    MidiOutputProcessor output;
    ASSERT_TRUE(output.Open("tessaro test in", 0));
    output.Send(MidiEventRecord(juce::MidiMessage::noteOn(3, 64, (juce::uint8) 99), 0));
    ASSERT_TRUE(WaitUntil([&] { return atVirtualInput.Messages().size() == 1; }));
    const auto sent = atVirtualInput.Messages()[0];
    EXPECT_TRUE(sent.isNoteOn() && sent.getChannel() == 3 && sent.getNoteNumber() == 64 && sent.getVelocity() == 99);

    MidiInputProcessor input;
    input.SetSink(&atInputProcessor);
    ASSERT_TRUE(input.Open("Tessaro Test Out", 0));
    virtualOutput->sendMessageNow(juce::MidiMessage::controllerEvent(2, 7, 100));
    ASSERT_TRUE(WaitUntil([&] { return atInputProcessor.Messages().size() == 1; }));
    const auto arrived = atInputProcessor.Messages()[0];
    EXPECT_TRUE(arrived.isControllerOfType(7) && arrived.getChannel() == 2 && arrived.getControllerValue() == 100);
    EXPECT_TRUE(TakeAlerts().empty());
    g_options.midi_input_devices.clear();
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
