#include <gtest/gtest.h>

#include "RackRenderSupport.h"

#include "common/TestProcessors.h"
#include "hosting/InternalPluginFactory.h"
#include "hosting/StreamProcessorData.h"
#include "model/AudioParticle.h"
#include "model/MidiJack.h"
#include "model/MidiParticle.h"
#include "model/ParticlePools.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/StereoSampleDelayQueue.h"
#include "model/TrackData.h"
#include "model/VUMeterSink.h"
#include "server/RequestVocabulary.h"

#include <vector>

// A fresh pool of particles at the test block size, the engine at 48 kHz / 512 and delay
// compensation switched as the test asks; everything is put back afterwards.
class RackProcessingTest : public RackRenderSupport::EngineScope, public ::testing::Test
{
};

namespace RackProcessingTestDetail
{
// An audio rack with an empty chain; slots are appended by the tests.
RackData::Ptr MakeAudioRack()
{
    RackData::Ptr rack = new RackData(RackData::typeAudio);
    rack->LoadChainFile({});
    return rack;
}

// Records the rack's output meter as the meter registry would receive it.
class RecordingMeterSink : public VUMeterSink
{
public:
    void PushLevels(int dataType, int dataFunction, int index, int ownerIndex, double first, double second) override
    {
        if (dataType == DT_TRACK && dataFunction == DF_AUDIO_OUTPUT_VU)
        {
            key = index * 1000 + ownerIndex;
            left = first;
            right = second;
        }
    }
    int key = -1;
    double left = -1.0;
    double right = -1.0;
};
} // namespace RackProcessingTestDetail

TEST_F(RackProcessingTest, FrozenRackPassesItsInputAndSkipsItsChain)
{
    auto rack = RackProcessingTestDetail::MakeAudioRack();
    rack->BeginFreeze();
    // Added after the freeze, so the slot itself is live: only the rack's freeze keeps it silent.
    auto dc = RackRenderSupport::AddTestSlot(*rack->GetFirstChain(), std::make_unique<DcAddingProcessor>(0.25f));
    const auto left = RackRenderSupport::BlockOf(0.5f, 0.001f);
    const auto right = RackRenderSupport::BlockOf(-0.25f, 0.0f);

    RackRenderSupport::PushStereo(*rack, left, right);
    EXPECT_EQ(rack->Process(), 0);
    EXPECT_EQ(RackRenderSupport::ReadOutput(*rack, 0), left);
    EXPECT_EQ(RackRenderSupport::ReadOutput(*rack, 1), right);
    EXPECT_EQ(dc->GetBlocksProcessed(), 0);
    EXPECT_EQ(rack->GetNumAudioInputs(), 2);
    EXPECT_EQ(rack->PeekAudioInput(0), nullptr);

    // The same rack unfrozen runs the slot: the fixture sees the difference.
    rack->ClearAll();
    rack->Unfreeze();
    RackRenderSupport::PushStereo(*rack, left, right);
    rack->Process();
    EXPECT_EQ(dc->GetBlocksProcessed(), 1);
    EXPECT_FLOAT_EQ(RackRenderSupport::ReadOutput(*rack, 0)[10], left[10] + 0.25f);
}

TEST_F(RackProcessingTest, RackWithoutChainKeepsItsInput)
{
    RackData::Ptr rack = new RackData(RackData::typeAudio);
    RackRenderSupport::PushStereo(*rack, RackRenderSupport::BlockOf(0.5f, 0.0f), RackRenderSupport::BlockOf(0.5f, 0.0f));
    EXPECT_EQ(rack->Process(), 0);
    EXPECT_NE(rack->PeekAudioInput(0), nullptr);
    EXPECT_EQ(rack->PeekAudioOutput(0), nullptr);
}

TEST_F(RackProcessingTest, ForceMonoPutsTheSumOfBothSidesOnEach)
{
    auto rack = RackProcessingTestDetail::MakeAudioRack();
    const auto a = RackRenderSupport::BlockOf(0.25f, 0.0005f);
    const auto b = RackRenderSupport::BlockOf(-0.5f, 0.001f);
    std::vector<float> sum(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        sum[i] = a[i] + b[i];

    RackRenderSupport::PushStereo(*rack, a, b);
    rack->Process();
    EXPECT_EQ(RackRenderSupport::ReadOutput(*rack, 0), a);
    EXPECT_EQ(RackRenderSupport::ReadOutput(*rack, 1), b);

    rack->ClearAll();
    rack->SetForceMono(true);
    RackRenderSupport::PushStereo(*rack, a, b);
    rack->Process();
    EXPECT_EQ(RackRenderSupport::ReadOutput(*rack, 0), sum);
    EXPECT_EQ(RackRenderSupport::ReadOutput(*rack, 1), sum);
}

TEST_F(RackProcessingTest, SilencedRacksMeterTheLevelBeforeTheMute)
{
    struct Case
    {
        const char* name;
        bool mute, muteBySolo, silencedBySendSolo;
    };
    const Case cases[] = {
        { "playing", false, false, false },
        { "muted", true, false, false },
        { "muted by solo", false, true, false },
        { "silenced by send solo", false, false, true },
    };

    RackProcessingTestDetail::RecordingMeterSink sink;
    VUMeterSink::Install(&sink);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto rack = RackProcessingTestDetail::MakeAudioRack();
        rack->SetOwnerId(3);
        rack->SetGain(0.5);
        rack->SetMute(c.mute);
        rack->SetMuteBySolo(c.muteBySolo);
        rack->SetSilencedBySendSolo(c.silencedBySendSolo);

        RackRenderSupport::PushStereo(*rack, RackRenderSupport::BlockOf(0.8f, 0.0f), RackRenderSupport::BlockOf(-0.4f, 0.0f));
        rack->Process();

        const bool silent = c.mute || c.muteBySolo || c.silencedBySendSolo;
        EXPECT_EQ(rack->PeekAudioOutput(0) == nullptr, silent);
        EXPECT_EQ(rack->PeekAudioOutput(1) == nullptr, silent);
        // The level after the rack's gain, before the mute.
        EXPECT_NEAR(rack->GetMeterLevel(0), 0.4, 1e-6);
        EXPECT_NEAR(rack->GetMeterLevel(1), 0.2, 1e-6);
        EXPECT_EQ(rack->GetNumMeterPeaks(0), RackRenderSupport::blockSize / RackData::meterStep);
        EXPECT_NEAR(rack->GetMeterPeak(0, 1), 0.4, 1e-6);
        EXPECT_EQ(sink.key, 3003);
        EXPECT_NEAR(sink.left, 0.4, 1e-6);
        EXPECT_NEAR(sink.right, 0.2, 1e-6);
    }
    VUMeterSink::Install(nullptr);
}

// The built-in sample delay (300 samples of latency) in a real slot, the rack compensating 100
// more samples and summing both sides: an impulse on the left comes out on both sides at 400.
TEST_F(RackProcessingTest, ChainWithSampleDelayCompensatedAndForcedMono)
{
    SetDelayCompensation(true);
    auto rack = RackProcessingTestDetail::MakeAudioRack();
    auto processor = CreateInternalPlugin(49, nullptr, false);
    ASSERT_NE(processor, nullptr);
    StreamProcessorData::Ptr slot = new StreamProcessorData();
    slot->SetStreamProcessorType(StreamProcessorData::typeAudioEffect);
    slot->SetPluginInstanceAndPrepare(processor.get(), StreamProcessorData::kindInternal, true);
    rack->GetFirstChain()->AddSlot(slot.get(), -1);
    rack->PrepareFirstChain(RackRenderSupport::sampleRate, RackRenderSupport::blockSize);
    rack->SetForceMono(true);
    rack->SetDelayCompensation(100, RackRenderSupport::blockSize);
    EXPECT_EQ(rack->GetLatency(), 300);

    std::vector<float> impulse((size_t) RackRenderSupport::blockSize, 0.0f);
    impulse[0] = 1.0f;
    const std::vector<float> silence((size_t) RackRenderSupport::blockSize, 0.0f);

    std::vector<float> outputs[2];
    for (int block = 0; block < 2; ++block)
    {
        RackRenderSupport::PushStereo(*rack, block == 0 ? impulse : silence, silence);
        ASSERT_EQ(rack->Process(), 0);
        for (int side = 0; side < 2; ++side)
        {
            const auto samples = RackRenderSupport::ReadOutput(*rack, side);
            ASSERT_EQ((int) samples.size(), RackRenderSupport::blockSize);
            outputs[side].insert(outputs[side].end(), samples.begin(), samples.end());
        }
        rack->ClearAll();
    }

    for (int side = 0; side < 2; ++side)
    {
        SCOPED_TRACE(side);
        for (size_t i = 0; i < outputs[side].size(); ++i)
            ASSERT_FLOAT_EQ(outputs[side][i], i == 400 ? 1.0f : 0.0f) << "at " << i;
    }

    // Without the option the queue is left alone and only the slot's latency remains.
    SetDelayCompensation(false);
    RackRenderSupport::PushStereo(*rack, impulse, silence);
    rack->Process();
    EXPECT_FLOAT_EQ(RackRenderSupport::ReadOutput(*rack, 0)[300], 1.0f);
    EXPECT_EQ(rack->GetDelayQueue()->GetCapacity(), 100 + RackRenderSupport::blockSize);
}

TEST_F(RackProcessingTest, DryRenderSkipsAudioEffects)
{
    SignalChainData::Ptr chain = new SignalChainData(SignalChainData::audioChainFlag);
    auto dc = RackRenderSupport::AddTestSlot(*chain, std::make_unique<DcAddingProcessor>(0.5f));
    const auto input = RackRenderSupport::BlockOf(0.1f, 0.0f);

    for (const bool dry : { true, false })
    {
        SCOPED_TRACE(dry);
        chain->PushAudioInput(ObtainAudioParticle(input.data(), (int) input.size()), 0);
        chain->PushAudioInput(ObtainAudioParticle(input.data(), (int) input.size()), 1);
        EXPECT_EQ(chain->Render(nullptr, dry), 0);
        const float expected = dry ? 0.1f : 0.6f;
        for (int side = 0; side < 2; ++side)
            EXPECT_FLOAT_EQ(RackRenderSupport::ReadOutput(*chain, side)[7], expected);
        chain->ClearAll();
    }
    EXPECT_EQ(dc->GetBlocksProcessed(), 1);
}

TEST_F(RackProcessingTest, ChainFlagAndSettingsReachTheChains)
{
    auto rack = RackProcessingTestDetail::MakeAudioRack();
    rack->SetChainFlag(5);
    rack->LoadChainFile({});
    ASSERT_EQ(rack->GetNumChildren(), 2);
    EXPECT_EQ(rack->GetChain(0)->GetChainFlag(), 5);
    EXPECT_EQ(rack->GetChain(1)->GetChainFlag(), 5);

    auto other = RackProcessingTestDetail::MakeAudioRack();
    other->GetFirstChain()->SetTranspose(7);
    other->GetFirstChain()->SetMute(true);
    other->GetFirstChain()->SetGain(0.3);
    rack->CopyChainSettingsFrom(other.get(), 0);
    EXPECT_EQ(rack->GetChain(0)->GetTranspose(), 7);
    EXPECT_TRUE(rack->GetChain(0)->GetMute());
    EXPECT_DOUBLE_EQ(rack->GetChain(0)->GetGain(), 0.3);
    EXPECT_EQ(rack->GetChain(1)->GetTranspose(), 0);
}

// A sub track's chain hands its MIDI to its master's instrument with every note moved to the
// route channel (a note on at velocity 0 becomes a note off); nothing after the instrument
// position runs and the chain puts out nothing. Starting after the instrument runs only the
// effects.
TEST_F(RackProcessingTest, SubTrackChainRoutesItsMidiToTheMasterInstrument)
{
    SignalChainData::Ptr chain = new SignalChainData(SignalChainData::instrumentChainFlag);
    StreamProcessorData::Ptr placeholder = new StreamProcessorData();
    placeholder->SetStreamProcessorType(StreamProcessorData::typeInstrument);
    chain->AddSlot(placeholder.get(), -1);
    auto dc = RackRenderSupport::AddTestSlot(*chain, std::make_unique<DcAddingProcessor>(0.5f));
    ASSERT_EQ(chain->GetInstrumentIndex(), 0);

    StreamProcessorData::Ptr master = new StreamProcessorData();
    master->SetStreamProcessorType(StreamProcessorData::typeInstrument);
    master->CreateMidiInputJacks(1);
    chain->SetSubTrackMasterInstrument(master.get());
    chain->RouteMidiToMaster(3);

    auto* midi = ObtainMidiParticleCopy(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 0));
    midi->Append(ObtainMidiParticleCopy(juce::MidiMessage::noteOn(2, 64, (juce::uint8) 100)));
    midi->Append(ObtainMidiParticleCopy(juce::MidiMessage::controllerEvent(2, 7, 90)));
    chain->PushMidiInput(midi, 0);
    RackRenderSupport::PushStereo(*chain, RackRenderSupport::BlockOf(0.1f, 0.0f), RackRenderSupport::BlockOf(0.1f, 0.0f));
    chain->Render(nullptr, false);

    std::vector<juce::MidiMessage> routed;
    for (auto* p = master->PeekFirstMidiInput(); p != nullptr; p = GetNextMidiParticle(p))
        routed.push_back(*p->GetMessage().GetMessage());
    ASSERT_EQ(routed.size(), 3u);
    EXPECT_TRUE(routed[0].isNoteOff(false));
    EXPECT_EQ(routed[0].getChannel(), 3);
    EXPECT_EQ(routed[0].getNoteNumber(), 60);
    EXPECT_TRUE(routed[1].isNoteOn());
    EXPECT_EQ(routed[1].getChannel(), 3);
    EXPECT_EQ(routed[1].getVelocity(), 100);
    EXPECT_TRUE(routed[2].isController());
    EXPECT_EQ(routed[2].getChannel(), 2);
    EXPECT_EQ(dc->GetBlocksProcessed(), 0);
    EXPECT_EQ(chain->PeekAudioOutput(0), nullptr);
    EXPECT_EQ(chain->GetFirstMidiOutputJack()->Peek(), nullptr);

    chain->StartAfterInstrument();
    RackRenderSupport::PushStereo(*chain, RackRenderSupport::BlockOf(0.1f, 0.0f), RackRenderSupport::BlockOf(0.1f, 0.0f));
    chain->Render(nullptr, false);
    EXPECT_EQ(dc->GetBlocksProcessed(), 1);
    EXPECT_FLOAT_EQ(RackRenderSupport::ReadOutput(*chain, 1)[0], 0.6f);
}

// Sends take the rack's input before the chain (pre) or its output after the strip (post); the
// master rack feeds none.
TEST_F(RackProcessingTest, SendsFeedTheTargetRackBeforeOrAfterTheStrip)
{
    struct Case
    {
        const char* name;
        bool pre;
        int rackType;
        float expected;   // the level arriving at the send track's rack
    };
    // Input 0.2, chain +0.5, rack gain 0.5, send amount 0.5.
    const Case cases[] = {
        { "pre", true, RackData::typeAudio, 0.1f },
        { "post", false, RackData::typeAudio, 0.175f },
        { "master", false, RackData::typeAudio | RackData::typeMaster, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TrackData::Ptr sendTrack = new TrackData(TrackData::audioTrackBit);
        sendTrack->SetRack(RackProcessingTestDetail::MakeAudioRack().get());
        RackRenderSupport::AddTestSlot(*sendTrack->GetRack()->GetFirstChain(), std::make_unique<DcAddingProcessor>(0.0f));

        RackData::Ptr rack = new RackData(c.rackType);
        rack->LoadChainFile({});
        RackRenderSupport::AddTestSlot(*rack->GetFirstChain(), std::make_unique<DcAddingProcessor>(0.5f));
        rack->SetGain(0.5);
        rack->SetSend(sendTrack.get(), 0.5);
        if (c.pre)
            rack->SetPreInserts();
        else
            rack->SetPostInserts();

        RackRenderSupport::PushStereo(*rack, RackRenderSupport::BlockOf(0.2f, 0.0f), RackRenderSupport::BlockOf(0.2f, 0.0f));
        rack->Process();
        EXPECT_NEAR(sendTrack->GetRack()->GetAudioInputLevel(0), c.expected, 1e-6);
        EXPECT_NEAR(sendTrack->GetRack()->GetAudioInputLevel(1), c.expected, 1e-6);
        // The rack's own output is not taken by its sends.
        EXPECT_NEAR(rack->GetAudioOutputLevel(0), 0.35, 1e-6);
    }
}

// A slot that takes a sidechain gets its source track's audio in inputs 2 and 3: ahead of the
// source's effects (the capture that UpdatePreChainCaptureFlags switches on), or the source
// rack's outputs, copied with keepSource and taken otherwise.
TEST_F(RackProcessingTest, SidechainInputsComeFromTheSourceTrack)
{
    struct Case
    {
        const char* name;
        bool pre, keepSource;
        float expectedLeft, expectedRight;
        bool sourceKeepsOutputs;
    };
    // Source input 0.3 / 0.6, its chain adds 0.5.
    const Case cases[] = {
        { "before the effects", true, false, 0.3f, 0.6f, false },
        { "outputs kept", false, true, 0.8f, 1.1f, true },
        { "outputs taken", false, false, 0.8f, 1.1f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TrackData::Ptr source = new TrackData(TrackData::audioTrackBit);
        source->SetRack(RackProcessingTestDetail::MakeAudioRack().get());
        source->SetIndex(2);
        auto* sourceRack = source->GetRack();
        RackRenderSupport::AddTestSlot(*sourceRack->GetFirstChain(), std::make_unique<DcAddingProcessor>(0.5f));

        SignalChainData::Ptr chain = new SignalChainData(SignalChainData::audioChainFlag);
        StreamProcessorData::Ptr slot = new StreamProcessorData();
        slot->SetStreamProcessorType(StreamProcessorData::typeAudioEffect);
        slot->CreateAudioInputJacks(4);
        slot->SetSidechainTrack(source.get());
        slot->SetSidechainPreSignalChainInput(c.pre);
        chain->AddSlot(slot.get(), -1);

        chain->UpdatePreChainCaptureFlags();
        EXPECT_EQ(sourceRack->GetFirstChain()->GetCapturePreChain(), c.pre);

        RackRenderSupport::PushStereo(*sourceRack, RackRenderSupport::BlockOf(0.3f, 0.0f), RackRenderSupport::BlockOf(0.6f, 0.0f));
        sourceRack->Process();
        chain->FeedSidechainInputs(c.keepSource);

        EXPECT_NEAR(slot->GetAudioInputLevel(2), c.expectedLeft, 1e-6);
        EXPECT_NEAR(slot->GetAudioInputLevel(3), c.expectedRight, 1e-6);
        EXPECT_EQ(slot->PeekAudioInput(0), nullptr);
        EXPECT_EQ(sourceRack->PeekAudioOutput(0) != nullptr, c.sourceKeepsOutputs);
        EXPECT_EQ(sourceRack->PeekAudioOutput(1) != nullptr, c.sourceKeepsOutputs);
    }
}
