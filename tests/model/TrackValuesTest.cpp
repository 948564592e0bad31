#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "common/TestNotices.h"
#include "core/NumericCompare.h"
#include "core/Options.h"
#include "hosting/StreamProcessorData.h"
#include "model/MidiJack.h"
#include "model/MidiParticle.h"
#include "model/MidiParticlePool.h"
#include "model/ParticlePools.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "model/TrackInputTap.h"
#include "platform/MessagePump.h"
#include "server/DataVar.h"
#include "server/GraphNotice.h"
#include "server/GraphRequests.h"
#include "server/GraphTE.h"
#include "server/GuiCallback.h"
#include "server/RequestVocabulary.h"

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace TrackValuesTestDetail
{
// Takes every event a MIDI jack holds and keeps copies of their messages.
std::vector<MidiEventRecord> TakeEvents(MidiParticle* chain)
{
    std::vector<MidiEventRecord> events;
    for (auto* particle = chain; particle != nullptr; particle = GetNextMidiParticle(particle))
        events.push_back(particle->GetMessage());
    ReleaseParticle(chain);
    return events;
}

class RecordingTap : public TrackInputTap
{
public:
    void HandleTrackInput(const MidiEventRecord& event) override { events.push_back(event); }
    void TapDetached() override { ++detached; }

    std::vector<MidiEventRecord> events;
    int detached = 0;
};
} // namespace TrackValuesTestDetail

//==============================================================================
// A song with a graph server to carry notices, fresh particle pools, and tracks whose racks sit in
// the song's rack bank.
class TrackValuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DestroyParticlePools();
        CreateParticlePools();
        midiInUse = g_midi_particle_pool->GetInUseCount();

        server = std::make_unique<GraphTE>();
        g_graph_server = server.get();
        AddGuiCallback(&notices);

        song = new SongData();
        savedArmBySelection = g_options.arm_track_by_selection;
    }

    void TearDown() override
    {
        g_options.arm_track_by_selection = savedArmBySelection;
        song = nullptr;
        RemoveGuiCallback(&notices);
        server.reset();
        EXPECT_EQ(g_midi_particle_pool->GetInUseCount(), midiInUse) << "MIDI particles leaked";
        DestroyParticlePools();
    }

    // A track of the type appended to the song, its rack (a note rack for note tracks) in the bank.
    TrackData* AddTrack(int type)
    {
        TrackData::Ptr track = new TrackData(type);
        RackData::Ptr rack = new RackData((type & TrackData::noteTrackBit) != 0 ? RackData::typeNote : RackData::typeAudio);
        song->GetRackBank()->AddRack(rack.get(), -1);
        track->SetRack(rack.get());
        song->AddChild(track.get(), -1);
        song->RenumberTracks();
        return track.get();
    }

    // The main track on the bank's master rack.
    TrackData* AddMainTrack()
    {
        TrackData::Ptr track = new TrackData(TrackData::mainTrackType);
        track->SetRack(song->GetRackBank()->GetMasterRack());
        song->AddChild(track.get(), -1);
        song->RenumberTracks();
        return track.get();
    }

    static std::vector<MidiEventRecord> TakeInstrumentEvents(TrackData& track)
    {
        return TrackValuesTestDetail::TakeEvents(track.TakeMidiInput(0));
    }

    bool WaitForNotice(int dataType, int dataFunction, int count = 1)
    {
        return PumpMessagesUntil([&] { return notices.Count(dataType, dataFunction) >= count; }, 2000);
    }

    int midiInUse = 0;
    std::unique_ptr<GraphTE> server;
    TestNoticeLog notices;
    SongData::Ptr song;
    bool savedArmBySelection = true;
};

//==============================================================================
// The rack's values through the track: the request value, what the rack stores, what a read gives.
TEST_F(TrackValuesTest, RackValuesFollowTheFaderLawPanMappingsAndFlags)
{
    struct Case
    {
        const char* name;
        int dataFunction;
        DataVar value;
        std::function<double(const RackData&)> stored;
        double expectedStored;
        double expectedRead;
    };

    auto gain = [](const RackData& r) { return r.GetGain(); };
    auto pan = [](const RackData& r) { return r.GetPan(); };

    const std::vector<Case> cases {
        { "unity position", DF_POST_GAIN, DataVar::FromDouble(0.8), gain, 1.0, 0.8 },
        { "fader at 0", DF_POST_GAIN, DataVar::FromDouble(0.0), gain, 0.0, 0.0 },
        { "pan a quarter", DF_PAN, DataVar::FromDouble(0.25), pan, -0.5, 0.25 },
        { "pan right", DF_PAN, DataVar::FromDouble(1.0), pan, 1.0, 1.0 },
        { "log pan", DF_PAN_LOGARITHMIC, DataVar::FromDouble(0.75), pan, ApplyBipolarDbCurve(0.5), 0.75 },
        { "mute", DF_MUTE, DataVar::FromBool(true), [](const RackData& r) { return r.GetMute() ? 1.0 : 0.0; }, 1.0, 1.0 },
        { "low cut", DF_FILTER_LOW_CUT, DataVar::FromDouble(0.3), [](const RackData& r) { return r.GetLowCut(); }, 0.3, 0.3 },
        { "high cut", DF_FILTER_HIGH_CUT, DataVar::FromDouble(0.6), [](const RackData& r) { return r.GetHighCut(); }, 0.6, 0.6 },
    };

    for (const auto& c : cases)
    {
        auto* track = AddTrack(TrackData::instrumentTrackType);
        track->SetValue(c.dataFunction, 0, c.value, false);

        EXPECT_NEAR(c.stored(*track->GetRack()), c.expectedStored, 1e-9) << c.name;
        EXPECT_NEAR(track->GetValue(c.dataFunction, 0).GetDouble(), c.expectedRead, 1e-6) << c.name;
    }

    // A gain the rack got elsewhere reads back as its fader position.
    auto* track = AddTrack(TrackData::audioTrackType);
    track->GetRack()->SetGain(1.0);
    EXPECT_NEAR(track->GetValue(DF_POST_GAIN, 0).GetDouble(), 0.8, 1e-9);

    // Without a rack the rack's values are empty and setting them changes nothing.
    TrackData::Ptr bare = new TrackData(TrackData::audioTrackType);
    bare->SetValue(DF_PAN, 0, DataVar::FromDouble(0.1), false);
    EXPECT_TRUE(bare->GetValue(DF_PAN, 0).IsEmpty());
}

TEST_F(TrackValuesTest, TransposeStepsAndUnknownFunctions)
{
    auto* track = AddTrack(TrackData::instrumentTrackType);

    const std::vector<std::pair<int, int>> steps {
        { DF_TRANSPOSE_OCTAVE_DOWN, -12 }, { DF_TRANSPOSE_SEMITONE_UP, -11 }, { DF_TRANSPOSE_OCTAVE_UP, 1 },
        { DF_TRANSPOSE_SEMITONE_DOWN, 0 }, { DF_TRANSPOSE_SEMITONE_DOWN, -1 }, { DF_TRANSPOSE_RESET, 0 },
    };

    for (const auto& step : steps)
    {
        track->SetValue(step.first, 0, DataVar::FromBool(true), false);
        EXPECT_EQ(track->GetTranspose(), step.second) << "after " << step.first;
        const auto read = track->GetValue(step.first, 0);
        EXPECT_EQ(read.GetKind(), DataVar::kindBool);
        EXPECT_TRUE(read.GetBool());
    }

    track->SetValue(DF_NAME, 0, DataVar::FromDouble(0.5), false);
    EXPECT_TRUE(track->GetValue(DF_NAME, 0).IsEmpty());
}

TEST_F(TrackValuesTest, EverySetPostsANoticeOfTheValuesOwner)
{
    auto* track = AddTrack(TrackData::instrumentTrackType);

    track->SetValue(DF_PAN, 0, DataVar::FromDouble(0.3), false);
    track->SetValue(DF_MOD_WHEEL, 0, DataVar::FromDouble(0.3), true);
    track->SetValue(DF_TRANSPOSE_OCTAVE_UP, 0, DataVar::FromBool(true), false);
    track->SetValue(DF_NAME, 0, {}, false);

    EXPECT_TRUE(WaitForNotice(DT_RACK, DF_PAN));
    EXPECT_TRUE(WaitForNotice(DT_TRACK, DF_MOD_WHEEL));
    EXPECT_TRUE(WaitForNotice(DT_TRACK, DF_TRANSPOSE_OCTAVE_UP));
    EXPECT_TRUE(WaitForNotice(DT_TRACK, DF_NAME));
    EXPECT_EQ(notices.Count(DT_TRACK, DF_PAN), 0);
    EXPECT_NEAR(track->GetModWheel(), 0.3, 1e-12) << "recording automation does not stop the change";
    ReleaseParticle(track->TakeMidiInput(0));
}

//==============================================================================
TEST_F(TrackValuesTest, ControllersAreClampedSentOnceAndReadBack)
{
    auto* track = AddTrack(TrackData::instrumentTrackType);

    struct Case
    {
        int dataFunction;
        double value;
        double stored;
        juce::MidiMessage expected;
    };

    const std::vector<Case> cases {
        { DF_MOD_WHEEL, 0.5, 0.5, juce::MidiMessage::controllerEvent(1, 1, 64) },
        { DF_EXPRESSION_PEDAL, 2.0, 1.0, juce::MidiMessage::controllerEvent(1, 11, 127) },
        { DF_SUSTAIN_PEDAL, 0.25, 0.25, juce::MidiMessage::controllerEvent(1, 64, 32) },
        { DF_AFTERTOUCH, 0.1, 0.1, juce::MidiMessage::channelPressureChange(1, 13) },
        { DF_PITCH_WHEEL, 0.25, 0.25, juce::MidiMessage::pitchWheel(1, 4096) },
    };

    for (const auto& c : cases)
    {
        track->SetValue(c.dataFunction, 0, DataVar::FromDouble(c.value), false);
        track->SetValue(c.dataFunction, 0, DataVar::FromDouble(c.value), false);

        const auto events = TakeInstrumentEvents(*track);
        ASSERT_EQ(events.size(), 1u) << "function " << c.dataFunction << ": an unchanged value sends nothing";
        EXPECT_EQ(events[0].GetMessage()->getDescription(), c.expected.getDescription());
        EXPECT_NEAR(track->GetValue(c.dataFunction, 0).GetDouble(), c.stored, 1e-12);
    }

    // Below 0 clamps to 0: the resting values of modulation and channel pressure send nothing.
    TrackData::Ptr fresh = new TrackData(TrackData::instrumentTrackType);
    fresh->SetValue(DF_MOD_WHEEL, 0, DataVar::FromDouble(-0.5), false);
    fresh->SetValue(DF_AFTERTOUCH, 0, DataVar::FromDouble(-3.0), false);
    fresh->SetValue(DF_PITCH_WHEEL, 0, DataVar::FromDouble(0.5), false);
    EXPECT_EQ(fresh->TakeMidiInput(0), nullptr);
    EXPECT_DOUBLE_EQ(fresh->GetModWheel(), 0.0);
    EXPECT_DOUBLE_EQ(fresh->GetPitchWheel(), 0.5);

    // An audio track has no instrument: the value is stored, nothing is sent.
    auto* audio = AddTrack(TrackData::audioTrackType);
    audio->SetValue(DF_MOD_WHEEL, 0, DataVar::FromDouble(0.7), false);
    EXPECT_DOUBLE_EQ(audio->GetModWheel(), 0.7);
    EXPECT_EQ(audio->TakeMidiInput(0), nullptr);
}

TEST_F(TrackValuesTest, OutputChannelRewritesControllersAndEndsHeldNotesOnTheOldChannel)
{
    auto* track = AddTrack(TrackData::instrumentTrackType);
    TrackValuesTestDetail::RecordingTap tap;
    track->SetInputTap(&tap);

    track->SendMidiMessage(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), nullptr, true);
    ReleaseParticle(track->TakeMidiInput(0));
    ASSERT_EQ(track->GetFirstMidiInputJack()->GetNumHeldNotes(), 1);

    track->SetOutputChannel(5);
    auto events = TakeInstrumentEvents(*track);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].GetMessage()->isNoteOff());
    EXPECT_EQ(events[0].GetMessage()->getChannel(), 1) << "the old channel 0 ends the note on its own channel";
    EXPECT_EQ(track->GetFirstMidiInputJack()->GetNumHeldNotes(), 0);

    // Controllers go out on the output channel; the taps see the pitch wheel on the caller's
    // channel and the modulation on channel 1.
    track->SetValue(DF_MOD_WHEEL, 0, DataVar::FromDouble(1.0), false);
    track->SetValue(DF_PITCH_WHEEL, 0, DataVar::FromDouble(1.0), false);
    events = TakeInstrumentEvents(*track);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].GetMessage()->getChannel(), 5);
    EXPECT_EQ(events[1].GetMessage()->getChannel(), 5);
    EXPECT_EQ(events[1].GetMessage()->getPitchWheelValue(), 16383);

    ASSERT_EQ(tap.events.size(), 4u) << "note on, note off, modulation, pitch wheel";
    EXPECT_TRUE(tap.events[2].GetMessage()->isControllerOfType(1));
    EXPECT_EQ(tap.events[2].GetMessage()->getChannel(), 1);
    EXPECT_EQ(tap.events[3].GetMessage()->getChannel(), 1);

    track->SetOutputChannel(40);
    EXPECT_EQ(track->GetOutputChannel(), 16);
    track->SetOutputDeviceSlot(-7);
    EXPECT_EQ(track->GetOutputDeviceSlot(), -2);
    track->SetOutputDeviceSlot(99);
    EXPECT_EQ(track->GetOutputDeviceSlot(), 16);

    TrackValuesTestDetail::RecordingTap second;
    track->SetInputTap(&second);
    EXPECT_EQ(tap.detached, 1);
    track->SetInputTap(nullptr);
    EXPECT_EQ(second.detached, 1);
}

TEST_F(TrackValuesTest, ControllerOutputReachesTheMidiOutputJackWithTheDeviceSlot)
{
    AudioInterfaceProcessor engine;
    auto* track = AddTrack(TrackData::instrumentTrackType);

    // No output device (-2): nothing goes out.
    track->SetValue(DF_SUSTAIN_PEDAL, 0, DataVar::FromDouble(1.0), false);
    EXPECT_EQ(engine.TakeMidiOutput(0), nullptr);

    track->SetOutputDeviceSlot(3);
    track->SetOutputChannel(2);
    track->SetValue(DF_SUSTAIN_PEDAL, 0, DataVar::FromDouble(0.5), false);
    track->SetValue(DF_AFTERTOUCH, 0, DataVar::FromDouble(1.0), false);
    // A program change is for the instrument only.
    track->SendMidiMessage(juce::MidiMessage::programChange(1, 7), nullptr, true);

    const auto out = TrackValuesTestDetail::TakeEvents(engine.TakeMidiOutput(0));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].GetMessage()->getDescription(), juce::MidiMessage::controllerEvent(2, 64, 64).getDescription());
    EXPECT_EQ(out[1].GetMessage()->getDescription(), juce::MidiMessage::channelPressureChange(2, 127).getDescription());
    for (const auto& event : out)
        EXPECT_EQ(event.GetSourceIndex(), 3);

    EXPECT_EQ(TakeInstrumentEvents(*track).size(), 4u) << "the instrument gets every event";
}

//==============================================================================
TEST_F(TrackValuesTest, SoloThroughTheSongSetsMutedBySoloAndTheMainTrackTogglesIt)
{
    auto* a = AddTrack(TrackData::instrumentTrackType);
    auto* b = AddTrack(TrackData::audioTrackType);
    auto* c = AddTrack(TrackData::audioTrackType);
    auto* main = AddMainTrack();

    auto mutedBySolo = [&] {
        return std::vector<bool> { a->IsMutedBySolo(), b->IsMutedBySolo(), c->IsMutedBySolo(), main->IsMutedBySolo() };
    };

    a->SetValue(DF_SOLO, 0, DataVar::FromBool(true), false);
    EXPECT_TRUE(a->GetRack()->GetSolo());
    EXPECT_TRUE(a->GetValue(DF_SOLO, 0).GetBool());
    EXPECT_EQ(mutedBySolo(), (std::vector<bool> { false, true, true, false }));
    EXPECT_TRUE(WaitForNotice(DT_RACK, DF_SOLO));
    EXPECT_TRUE(WaitForNotice(DT_TRACK, DF_SOLO));

    b->SetValue(DF_SOLO, 0, DataVar::FromBool(true), false);
    EXPECT_EQ(mutedBySolo(), (std::vector<bool> { false, false, true, false }));

    // The main track's solo switches every solo off and then back on.
    main->SetValue(DF_SOLO, 0, DataVar::FromBool(true), false);
    EXPECT_FALSE(a->GetRack()->GetSolo());
    EXPECT_FALSE(b->GetRack()->GetSolo());
    EXPECT_EQ(mutedBySolo(), (std::vector<bool> { false, false, false, false }));
    main->SetValue(DF_SOLO, 0, DataVar::FromBool(true), false);
    EXPECT_TRUE(a->GetRack()->GetSolo());
    EXPECT_TRUE(b->GetRack()->GetSolo());
    EXPECT_EQ(mutedBySolo(), (std::vector<bool> { false, false, true, false }));

    a->SetValue(DF_SOLO, 0, DataVar::FromBool(false), false);
    song->ClearTrackSolo(song->IndexOfTrack(b));
    EXPECT_FALSE(b->GetRack()->GetSolo());
    EXPECT_EQ(mutedBySolo(), (std::vector<bool> { false, false, false, false }));
}

TEST_F(TrackValuesTest, SoloOfAnInstrumentMasterTakesTheTracksItFeeds)
{
    // A master whose instrument drives the two sub tracks that follow it.
    auto* master = AddTrack(TrackData::instrumentTrackType);
    SignalChainData::Ptr chain = new SignalChainData(SignalChainData::instrumentChainFlag);
    StreamProcessorData::Ptr slot = new StreamProcessorData();
    slot->SetStreamProcessorType(StreamProcessorData::typeInstrument);
    chain->AddSlot(slot.get(), 0);
    master->GetRack()->InsertSignalChain(chain.get(), -1);
    auto* instrument = master->GetSelectedSlot();
    ASSERT_EQ(instrument, slot.get());
    master->MakeSubTrackMaster();

    std::vector<TrackData*> subs;
    for (int i = 0; i < 2; ++i)
    {
        auto* sub = AddTrack(TrackData::instrumentTrackType);
        sub->GetRack()->LoadChainFile({});
        sub->SetSubTrackMaster(master);
        sub->GetRack()->SetupSubTrackChannels(instrument, 2 * i, 2 * i + 1);
        ASSERT_EQ(sub->GetSubTrackMasterInstrument(), instrument);
        subs.push_back(sub);
    }
    auto* other = AddTrack(TrackData::audioTrackType);

    EXPECT_EQ(song->FindDeviceTrack(instrument), master);

    master->SetValue(DF_SOLO, 0, DataVar::FromBool(true), false);
    EXPECT_TRUE(master->GetRack()->GetSolo());
    EXPECT_TRUE(subs[0]->GetRack()->GetSolo());
    EXPECT_TRUE(subs[1]->GetRack()->GetSolo());
    EXPECT_TRUE(other->IsMutedBySolo());

    master->SetValue(DF_SOLO, 0, DataVar::FromBool(false), false);
    EXPECT_FALSE(subs[1]->GetRack()->GetSolo());

    // A sub track takes its driving master along.
    subs[1]->SetValue(DF_SOLO, 0, DataVar::FromBool(true), false);
    EXPECT_TRUE(subs[1]->GetRack()->GetSolo());
    EXPECT_TRUE(master->GetRack()->GetSolo());
    EXPECT_FALSE(subs[0]->GetRack()->GetSolo());
    EXPECT_TRUE(subs[0]->IsMutedBySolo());
}

//==============================================================================
TEST_F(TrackValuesTest, ArmAndClipArmFollowTheSongAndTheArmBySelectionOption)
{
    TrackData::Ptr loose = new TrackData(TrackData::instrumentTrackType);
    loose->SetValue(DF_ARM_RECORD, 0, DataVar::FromBool(true), false);
    EXPECT_FALSE(loose->IsArmed()) << "a track in no song is never armed";

    auto* track = AddTrack(TrackData::instrumentTrackType);
    track->SetValue(DF_ARM_RECORD, 0, DataVar::FromBool(true), false);
    EXPECT_TRUE(track->GetValue(DF_ARM_RECORD, 0).GetBool());

    struct Case
    {
        bool option;
        bool force;
        bool expectedWhileOn;
        bool expectedAfterOptionOff;
    };

    for (const auto& c : { Case { true, false, true, false }, Case { false, false, false, false },
                           Case { false, true, false, false }, Case { true, true, true, false } })
    {
        g_options.arm_track_by_selection = c.option;
        track->SetClipArm(false, true);
        track->SetClipArm(true, c.force);
        EXPECT_EQ(track->IsClipArmed(), c.expectedWhileOn) << "option " << c.option << " force " << c.force;

        // Switching the option off makes a stored clip arm count for nothing; on again, it counts.
        g_options.arm_track_by_selection = false;
        EXPECT_EQ(track->IsClipArmed(), c.expectedAfterOptionOff);
        g_options.arm_track_by_selection = true;
        EXPECT_EQ(track->IsClipArmed(), c.option || c.force);
    }
}

TEST_F(TrackValuesTest, MuteMonitorAndMonitorByArmEndHeldNotes)
{
    struct Case
    {
        const char* name;
        std::function<void(TrackData&)> prepare;
        std::function<void(TrackData&)> act;
        bool endsNotes;
    };

    const std::vector<Case> cases {
        { "mute", [](TrackData&) {}, [](TrackData& t) { t.SetMute(true); }, true },
        { "monitor off", [](TrackData& t) { t.SetMonitor(true); }, [](TrackData& t) { t.SetMonitor(false); }, true },
        { "monitor on", [](TrackData&) {}, [](TrackData& t) { t.SetMonitor(true); }, false },
        { "monitor by arm off, armed", [](TrackData& t) { t.SetArmed(true); t.SetMonitorByArm(true); },
          [](TrackData& t) { t.SetMonitorByArm(false); }, true },
        { "monitor by arm off, not armed", [](TrackData& t) { t.SetMonitorByArm(true); },
          [](TrackData& t) { t.SetMonitorByArm(false); }, false },
        { "muted by solo", [](TrackData&) {}, [](TrackData& t) { t.SetMutedBySolo(true); }, true },
    };

    for (const auto& c : cases)
    {
        auto* track = AddTrack(TrackData::instrumentTrackType);
        c.prepare(*track);
        track->SendMidiMessage(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 90), nullptr, true);
        ReleaseParticle(track->TakeMidiInput(0));

        c.act(*track);

        const auto ended = TrackValuesTestDetail::TakeEvents(track->TakeMidiOutput(0));
        if (c.endsNotes)
        {
            ASSERT_EQ(ended.size(), 1u) << c.name;
            EXPECT_TRUE(ended[0].GetMessage()->isNoteOff()) << c.name;
            EXPECT_EQ(ended[0].GetMessage()->getNoteNumber(), 64) << c.name;
        }
        else
        {
            EXPECT_TRUE(ended.empty()) << c.name;
        }
    }

    EXPECT_TRUE(WaitForNotice(DT_TRACK, DF_MUTE));
}

TEST_F(TrackValuesTest, ProcessingDisabledReachesTheRack)
{
    auto* track = AddTrack(TrackData::audioTrackType);
    track->SetProcessingDisabled(true);
    EXPECT_TRUE(track->GetRack()->IsBypassed());
    track->SetProcessingDisabled(false);
    EXPECT_FALSE(track->GetRack()->IsBypassed());
}

TEST_F(TrackValuesTest, TempoReachesEverySlotOfEveryChain)
{
    auto* track = AddTrack(TrackData::audioTrackType);
    std::vector<StreamProcessorData::Ptr> slots;
    for (int c = 0; c < 2; ++c)
    {
        SignalChainData::Ptr chain = new SignalChainData(SignalChainData::audioChainFlag);
        for (int i = 0; i < 2; ++i)
        {
            StreamProcessorData::Ptr slot = new StreamProcessorData();
            slot->SetStreamProcessorType(StreamProcessorData::typeAudioEffect);
            chain->AddSlot(slot.get(), -1);
            slots.push_back(slot);
        }
        track->GetRack()->InsertSignalChain(chain.get(), -1);
    }
    ASSERT_EQ(track->GetRack()->GetNumChildren(), 2);

    song->SetTempoValue(93.0);

    EXPECT_DOUBLE_EQ(track->GetTempo(), 93.0);
    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_DOUBLE_EQ(slots[i]->GetTempo(), 93.0) << "slot " << i;
}
