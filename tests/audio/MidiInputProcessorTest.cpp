#include "audio/midi/MidiInputProcessor.h"
#include "common/TestHome.h"
#include "common/TestSongs.h"
#include "core/AppGlobals.h"
#include "core/Options.h"
#include "core/VULevels.h"
#include "model/SetData.h"
#include "server/DataVar.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"

#include "LoopbackMidiDevices.h"

#include <gtest/gtest.h>

#include <iterator>
#include <mutex>
#include <utility>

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

// Collects the events of a processor in place of the graph server.
struct CollectingSink : MidiInputProcessor::Sink
{
    void ReceiveMidiEvent(MidiEventRecord& record) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        records.push_back(record);
    }
    std::vector<MidiEventRecord> Records()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return records;
    }

    std::mutex mutex;
    std::vector<MidiEventRecord> records;
};

// The real graph server with a song whose selected rack plays MPE, and one device settings entry.
class MidiInputServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = std::make_unique<GraphTE>();
        g_graph_server = server.get();
        server->Initialize();
        ASSERT_TRUE(WaitUntil([this] { return ! server->IsLoadingContent(); }));

        song = SongData::CreateNewSong();
        auto* track = TestSongs::AddTrack(*song, TrackData::instrumentTrackType, "Lead", RackData::typeNote, 0);
        ASSERT_NE(TestSongs::AddSelectedInstrumentSlot(*track->GetRack(), true), nullptr);
        {
            const juce::ScopedLock sl(server->GetServerLock());
            server->GetSet()->AddSong(song.get(), -1);
            for (int i = 0; i < song->GetNumTracks(); ++i)
                if (song->GetTrack(i) == track)
                    song->SelectChild(i, true);
        }
        ASSERT_TRUE(server->GetRack(-1) != nullptr && server->GetRack(-1)->IsFirstProcessorMarked());

        g_options.midi_input_devices.clear();
        auto entry = std::make_unique<MidiInputDeviceSettings>();
        entry->index = 0;
        g_options.PlaceMidiInputDevice(std::move(entry));
    }

    void TearDown() override
    {
        g_options.midi_input_devices.clear();
        server.reset();
        g_graph_server = nullptr;
    }

    void PlayThrough(const juce::String& name, const std::vector<juce::MidiMessage>& messages)
    {
        for (const auto& message : messages)
            EXPECT_TRUE(devices.Play(name, message));
        EXPECT_TRUE(devices.WaitDelivered(name));
    }

    TestHome home;
    LoopbackMidiDevices devices { { "Keys", "Seaboard RISE" }, {} };
    std::unique_ptr<GraphTE> server;
    SongData::Ptr song;
};

// The levels pushed to the meters while a test installs this receiver.
struct MeterPush
{
    VULevels::Key key;
    double left = 0.0, right = 0.0;
};
std::mutex meterMutex;
std::vector<MeterPush> meterPushes;

void ReceiveMeterLevels(const VULevels::Key& key, double left, double right)
{
    const std::lock_guard<std::mutex> lock(meterMutex);
    meterPushes.push_back({ key, left, right });
}

std::vector<MeterPush> TakeMeterPushes()
{
    const std::lock_guard<std::mutex> lock(meterMutex);
    return std::exchange(meterPushes, {});
}
} // namespace MidiInputProcessorTestDetail

using MidiInputProcessorTestDetail::MidiInputServerTest;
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

// The graph server's own MPE channel rotation (2 ... 16, then 2) reaches the controller's notes;
// each note-off leaves on its note's channel and frees its incoming channel.
TEST_F(MidiInputServerTest, MpeNotesTakeTheServersChannelsInTurnAndReleaseThemOnNoteOff)
{
    MidiInputProcessorTestDetail::CollectingSink sink;
    MidiInputProcessor input;
    input.SetSink(&sink);
    ASSERT_TRUE(input.Open("Seaboard RISE", 0));

    // Note-ons on incoming channels 16, 15, ... 2 take channels 2, 3, ... 16.
    std::vector<juce::MidiMessage> messages;
    for (int channel = 16; channel >= 2; --channel)
        messages.push_back(juce::MidiMessage::noteOn(channel, 40 + channel, (juce::uint8) 100));
    for (int channel = 16; channel >= 2; --channel)
        messages.push_back(juce::MidiMessage::noteOff(channel, 40 + channel));
    messages.push_back(juce::MidiMessage::pitchWheel(16, 9000));                 // released: unmapped
    messages.push_back(juce::MidiMessage::noteOn(16, 70, (juce::uint8) 90));    // the rotation wraps to 2
    messages.push_back(juce::MidiMessage::channelPressureChange(16, 50));       // follows its note
    messages.push_back(juce::MidiMessage::noteOn(16, 70, (juce::uint8) 0));     // a velocity-0 note-off
    PlayThrough("Seaboard RISE", messages);

    const auto received = sink.Records();
    ASSERT_EQ(received.size(), 34u);
    for (int i = 0; i < 15; ++i)
    {
        const auto* on = received[(size_t) i].GetMessage();
        const auto* off = received[(size_t) i + 15].GetMessage();
        EXPECT_TRUE(on->isNoteOn()) << i;
        EXPECT_EQ(on->getChannel(), 2 + i) << i;
        EXPECT_EQ(on->getNoteNumber(), 56 - i) << i;
        EXPECT_TRUE(off->isNoteOff()) << i;
        EXPECT_EQ(off->getChannel(), 2 + i) << "the note-off follows its note-on " << i;
        EXPECT_EQ(off->getNoteNumber(), 56 - i) << i;
        EXPECT_FALSE(received[(size_t) i].GetThroughFlag()) << i;
    }
    EXPECT_EQ(received[30].GetMessage()->getChannel(), 16);
    EXPECT_TRUE(received[30].GetThroughFlag());
    for (size_t i = 31; i < 34; ++i)
    {
        EXPECT_EQ(received[i].GetMessage()->getChannel(), 2) << i;
        EXPECT_FALSE(received[i].GetThroughFlag()) << i;
    }
    EXPECT_EQ(server->AllocateMidiChannel(), 3) << "one channel per note-on, none for the rest";
}

// Without MPE on the selected rack the server answers channel 1: the notes move there.
TEST_F(MidiInputServerTest, MpeNotesGoToChannelOneWhenTheRackDoesNotPlayMpe)
{
    {
        const juce::ScopedLock sl(server->GetServerLock());
        server->GetRack(-1)->GetFirstChainSelectedSlot()->SetMpeEnabled(false);
    }
    MidiInputProcessorTestDetail::CollectingSink sink;
    MidiInputProcessor input;
    input.SetSink(&sink);
    ASSERT_TRUE(input.Open("Seaboard RISE", 0));
    PlayThrough("Seaboard RISE", { juce::MidiMessage::noteOn(5, 60, (juce::uint8) 100),
                                   juce::MidiMessage::noteOff(5, 60) });
    const auto received = sink.Records();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].GetMessage()->getChannel(), 1);
    EXPECT_EQ(received[1].GetMessage()->getChannel(), 1);
    EXPECT_EQ(server->AllocateMidiChannel(), 2);
}

// A recording that waits for input starts at the first note-on: only a real note-on (from a
// device or the driver) marks the arrival, only while the server waits, and the next block ends
// the wait.
TEST_F(MidiInputServerTest, NoteOnsMarkTheArrivalARecordingWaitsFor)
{
    MidiInputProcessorTestDetail::CollectingSink sink;
    MidiInputProcessor input;
    input.SetSink(&sink);
    ASSERT_TRUE(input.Open("Keys", 0));

    PlayThrough("Keys", { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100) });
    EXPECT_FALSE(server->HasNoteInputArrived()) << "nothing waits";
    EXPECT_FALSE(server->GetRecordStartFlag());

    server->SetRecordStartFlag(true);
    PlayThrough("Keys", { juce::MidiMessage::controllerEvent(1, 64, 127), juce::MidiMessage::noteOn(1, 60, (juce::uint8) 0),
                          juce::MidiMessage::noteOff(1, 60), juce::MidiMessage::pitchWheel(1, 100) });
    EXPECT_FALSE(server->HasNoteInputArrived()) << "only a note-on counts";
    server->EndRecordStartAfterInput();
    EXPECT_TRUE(server->GetRecordStartFlag()) << "the wait goes on until input arrives";

    PlayThrough("Keys", { juce::MidiMessage::noteOn(2, 61, (juce::uint8) 1) });
    EXPECT_TRUE(server->HasNoteInputArrived());
    EXPECT_TRUE(server->GetRecordStartFlag()) << "the flag stays raised until the next block";
    server->EndRecordStartAfterInput();
    EXPECT_FALSE(server->GetRecordStartFlag());
    EXPECT_FALSE(server->HasNoteInputArrived());

    // The driver's note-ons count too.
    server->SetRecordStartFlag(true);
    input.OnDriverEvent(0, 0, 0xb0, 64, 127, 0, 0);
    EXPECT_FALSE(server->HasNoteInputArrived());
    input.OnDriverEvent(0, 0, 0x93, 62, 80, 0, 0);
    EXPECT_TRUE(server->HasNoteInputArrived());

    // A new wait starts without the old arrival.
    server->SetRecordStartFlag(true);
    EXPECT_FALSE(server->HasNoteInputArrived());
    server->SetRecordStartFlag(false);
}

// Every message that passes the filters moves the MIDI input meter: a note-on by its velocity,
// anything else to full scale; nothing while the program stops or without a meter.
TEST_F(MidiInputServerTest, MessagesFeedTheMidiInputMeter)
{
    using namespace MidiInputProcessorTestDetail;
    MidiInputProcessor input;
    CollectingSink sink;
    input.SetSink(&sink);
    ASSERT_TRUE(input.Open("Keys", 0));

    PlayThrough("Keys", { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 64) });
    TakeMeterPushes();
    EXPECT_EQ(sink.Records().size(), 1u);

    VULevels::InstallReceiver(&ReceiveMeterLevels);
    PlayThrough("Keys", { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 127),
                          juce::MidiMessage(0xfe),   // active sensing: filtered, no level
                          juce::MidiMessage::noteOn(3, 62, (juce::uint8) 32),
                          juce::MidiMessage::controllerEvent(1, 1, 5),
                          juce::MidiMessage::noteOff(1, 60, (juce::uint8) 20) });
    g_shutting_down = true;
    PlayThrough("Keys", { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100) });
    g_shutting_down = false;
    VULevels::InstallReceiver(nullptr);
    PlayThrough("Keys", { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100) });

    const auto pushes = TakeMeterPushes();
    const double expected[] = { 1.0, 32.0 / 127.0, 1.0, 1.0 };
    ASSERT_EQ(pushes.size(), std::size(expected));
    for (size_t i = 0; i < pushes.size(); ++i)
    {
        EXPECT_EQ(pushes[i].key.dataType, DT_GLOBAL) << i;
        EXPECT_EQ(pushes[i].key.dataFunction, DF_MIDI_INPUT_VU) << i;
        EXPECT_EQ(pushes[i].key.index, 0) << i;
        EXPECT_EQ(pushes[i].key.subIndex, 0) << i;
        EXPECT_NEAR(pushes[i].left, expected[i], 1.0e-6) << i;
        EXPECT_NEAR(pushes[i].right, expected[i], 1.0e-6) << i;
    }
    EXPECT_EQ(sink.Records().size(), 7u) << "the meter never holds a message back";
}
