#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "common/TestHome.h"
#include "core/AppGlobals.h"
#include "core/WorkerThreadPool.h"
#include "hosting/StreamProcessorData.h"
#include "model/ClipPatternData.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/TrackData.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace TrackDataTestDetail
{
// A rack of the given type whose one chain holds an instrument slot loaded from a description of
// that name (no processor is hosted, so the slot names itself after the description).
struct RackWithInstrument
{
    RackData::Ptr rack;
    SignalChainData::Ptr chain;
    StreamProcessorData::Ptr instrument;
};

RackWithInstrument MakeRackWithInstrument(const juce::String& pluginName)
{
    RackWithInstrument made;
    made.rack = new RackData(RackData::typeNote);
    made.chain = new SignalChainData(SignalChainData::instrumentChainFlag);
    made.instrument = new StreamProcessorData();

    juce::PluginDescription description;
    description.name = pluginName;
    description.pluginFormatName = "VST3";
    made.instrument->LoadPlugin(description, 19, StreamProcessorData::typeInstrument, false, false);
    made.instrument->SetStreamProcessorType(StreamProcessorData::typeInstrument);
    made.chain->AddSlot(made.instrument.get(), 0);
    made.rack->InsertSignalChain(made.chain.get(), -1);
    return made;
}

// Occupies a one-thread pool until released.
class BlockingJob : public juce::ThreadPoolJob
{
public:
    BlockingJob() : juce::ThreadPoolJob("BlockingJob") {}

    JobStatus runJob() override
    {
        started.signal();
        release.wait(10000);
        return jobHasFinished;
    }

    juce::WaitableEvent started, release;
};
}

//==============================================================================
// The jacks, on-screen defaults and clip row that each type word gives a new track.
struct TrackTypeCase
{
    int type;
    int midiIn, midiOut, audioIn, audioOut;
    bool subTrackMaster;
    int onscreenInputType;
    bool gridInverted, scaleLock;
    int notePadColumns, drumPadColumns;
    int audioInputRight;
};

class TrackDataTypeTest : public ::testing::TestWithParam<TrackTypeCase>
{
};

TEST_P(TrackDataTypeTest, TypeWordGivesJacksOnscreenDefaultsAndEmptyClipRow)
{
    const auto& c = GetParam();
    TrackData::Ptr track = new TrackData(c.type);

    EXPECT_EQ(track->GetType(), c.type);
    EXPECT_EQ(track->GetDataType(), 3);
    EXPECT_EQ(track->GetNumMidiInputs(), c.midiIn);
    EXPECT_EQ(track->GetNumMidiOutputs(), c.midiOut);
    EXPECT_EQ(track->GetNumAudioInputs(), c.audioIn);
    EXPECT_EQ(track->GetNumAudioOutputs(), c.audioOut);
    EXPECT_EQ(track->IsSubTrackMaster(), c.subTrackMaster);
    EXPECT_EQ(track->GetOnscreenInputType(), c.onscreenInputType);
    EXPECT_EQ(track->IsOnscreenGridInverted(), c.gridInverted);
    EXPECT_EQ(track->IsOnscreenScaleLock(), c.scaleLock);
    EXPECT_EQ(track->GetOnscreenNotePadColumns(), c.notePadColumns);
    EXPECT_EQ(track->GetOnscreenDrumPadColumns(), c.drumPadColumns);
    // No audio engine in this process: the right input keeps its default, a drum track takes 0.
    EXPECT_EQ(track->GetAudioInputRight(), c.audioInputRight);

    ASSERT_EQ(track->GetNumClipSlots(), SongData::GetInitialClipSceneCount());
    for (int i = 0; i < track->GetNumClipSlots(); ++i)
        EXPECT_EQ(track->GetClip(i), nullptr) << "slot " << i;
    EXPECT_EQ(track->GetSelectedClip(), -1);
    EXPECT_EQ(track->GetWorkKind(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryCreatedWord, TrackDataTypeTest,
    ::testing::Values(
        //             type  mIn mOut aIn aOut master onscreen invert lock  note drum right
        TrackTypeCase { 1,   1,  1,   0,  2,   false, 200,     false, true,  12, 8,   1 },
        TrackTypeCase { 2,   0,  0,   2,  2,   false, 0,       false, true,  12, 8,   1 },
        TrackTypeCase { 18,  0,  0,   2,  2,   false, 0,       false, true,  12, 8,   1 },
        TrackTypeCase { 97,  1,  1,   2,  2,   true,  100,     true,  false, 12, 0,   0 },
        TrackTypeCase { 130, 0,  0,   0,  0,   false, 0,       false, true,  12, 8,   1 },
        TrackTypeCase { 258, 0,  0,   2,  2,   true,  0,       false, true,  12, 8,   1 }));

TEST(TrackDataTest, DrumSoundTrackGetsDrumPadsWithoutBecomingAMaster)
{
    TrackData::Ptr drumTrack = new TrackData(TrackData::drumTrackType);
    TrackData::Ptr sound = new TrackData(TrackData::instrumentTrackType);
    auto made = TrackDataTestDetail::MakeRackWithInstrument("Kick");
    sound->SetRack(made.rack.get());
    sound->SetSubTrackMaster(drumTrack.get());
    ASSERT_TRUE(sound->IsDrumSoundTrack());
    EXPECT_FALSE(sound->IsPlainTrack());

    sound->SetType(TrackData::instrumentTrackType);

    EXPECT_EQ(sound->GetOnscreenInputType(), 100);
    EXPECT_TRUE(sound->IsOnscreenGridInverted());
    EXPECT_FALSE(sound->IsOnscreenScaleLock());
    EXPECT_EQ(sound->GetOnscreenNotePadColumns(), 12);
    EXPECT_EQ(sound->GetOnscreenDrumPadColumns(), 0);
    EXPECT_EQ(sound->GetNumAudioInputs(), 0);
    EXPECT_FALSE(sound->IsSubTrackMaster());
    EXPECT_EQ(made.rack->GetSubTrackMasterRack(), nullptr) << "the drum track has no rack";
}

TEST(TrackDataTest, EngineBlockSizeRateAndActiveInputsShapeANewTrack)
{
    AudioInterfaceProcessor::SetBufferSize(256);
    AudioInterfaceProcessor::SetSampleRate(48000.0);

    {
        AudioInterfaceProcessor engine;
        ASSERT_EQ(AudioInterfaceProcessor::GetInstance(), &engine);

        juce::BigInteger oneInput;
        oneInput.setBit(3);
        engine.SetActiveInputChannels(oneInput);
        TrackData::Ptr audio = new TrackData(TrackData::audioTrackType);
        TrackData::Ptr note = new TrackData(TrackData::instrumentTrackType);

        EXPECT_EQ(audio->GetBlockBuffer().getNumChannels(), 2);
        EXPECT_EQ(audio->GetBlockBuffer().getNumSamples(), 256);
        EXPECT_EQ(note->GetBlockBuffer().getNumChannels(), 0);
        EXPECT_NEAR(audio->GetBlockLength(), 256.0 / 48000.0 * 1000.0, 1e-9);
        EXPECT_EQ(audio->GetAudioInputRight(), 0) << "one active input";
        ASSERT_EQ(audio->GetPitchBendGlides().size(), 16u);
        EXPECT_EQ(audio->GetPitchBendGlides()[15].current, 8192);

        juce::BigInteger twoInputs;
        twoInputs.setRange(0, 2, true);
        engine.SetActiveInputChannels(twoInputs);
        TrackData::Ptr drum = new TrackData(TrackData::drumTrackType);
        EXPECT_EQ(drum->GetAudioInputLeft(), 0);
        EXPECT_EQ(drum->GetAudioInputRight(), 1) << "two active inputs";
        EXPECT_EQ(drum->GetBlockBuffer().getNumChannels(), 2);
    }

    EXPECT_EQ(AudioInterfaceProcessor::GetInstance(), nullptr);
    AudioInterfaceProcessor::SetBufferSize(0);
    AudioInterfaceProcessor::SetSampleRate(44100.0);
}

TEST(TrackDataTest, OnscreenSettersClampToTheirRanges)
{
    TrackData::Ptr track = new TrackData(TrackData::instrumentTrackType);

    track->SetOnscreenNotePadCount(200);
    EXPECT_EQ(track->GetOnscreenNotePadCount(), 127);
    track->SetOnscreenNotePadCount(-4);
    EXPECT_EQ(track->GetOnscreenNotePadCount(), 0);
    track->SetOnscreenDrumPadCount(1000);
    EXPECT_EQ(track->GetOnscreenDrumPadCount(), 127);
    track->SetOnscreenStartSemitone(-5.0);
    EXPECT_EQ(track->GetOnscreenStartSemitone(), 0.0);
    track->SetOnscreenEndSemitone(300.5);
    EXPECT_EQ(track->GetOnscreenEndSemitone(), 127.0);
    track->SetOnscreenEndSemitone(64.5);
    EXPECT_EQ(track->GetOnscreenEndSemitone(), 64.5);
}

TEST(TrackDataTest, SendsPanelIsRefusedOnMainAndSendTracks)
{
    const struct { int type; int expected; } cases[] = {
        { TrackData::mainTrackType, 1 },
        { TrackData::sendTrackType, 1 },
        { TrackData::instrumentTrackType, 2 },
        { TrackData::groupTrackType, 2 },
    };

    for (const auto& c : cases)
    {
        TrackData::Ptr track = new TrackData(c.type);
        track->SetInspectorPanel(1);
        track->SetInspectorPanel(2);
        EXPECT_EQ(track->GetInspectorPanel(), c.expected) << "type " << c.type;
        track->SetInspectorPanel(3);
        EXPECT_EQ(track->GetInspectorPanel(), c.expected) << "type " << c.type << ": panel 3 is no panel";
    }
}

TEST(TrackDataTest, NameComesFromTheFirstChainsInstrumentUntilTheUserNamesTheTrack)
{
    auto made = TrackDataTestDetail::MakeRackWithInstrument("Voltan Keys");
    TrackData::Ptr track = new TrackData(TrackData::instrumentTrackType);
    track->SetName("Track 1", false);
    track->SetRack(made.rack.get());

    const juce::String slotName = made.instrument->GetName();
    ASSERT_TRUE(slotName.startsWith("Voltan Keys"));
    EXPECT_EQ(track->GetName(), slotName);

    // A sub track plays the master's slot that feeds its chain, followed by its output channel.
    auto master = TrackDataTestDetail::MakeRackWithInstrument("Voltan Pulse");
    TrackData::Ptr masterTrack = new TrackData(TrackData::instrumentTrackType);
    masterTrack->SetRack(master.rack.get());
    made.chain->SetSubTrackMasterInstrument(master.instrument.get());
    track->SetSubTrackMaster(masterTrack.get());
    track->SetOutputChannelValue(3);
    EXPECT_EQ(track->GetName(), master.instrument->GetName() + " 3");
    EXPECT_EQ(made.rack->GetSubTrackMasterRack(), master.rack.get());

    track->SetName("Lead", true);
    EXPECT_EQ(track->GetName(), "Lead");

    // A drum track keeps its stored name.
    TrackData::Ptr drum = new TrackData(TrackData::drumTrackType);
    drum->SetName("Drums", false);
    drum->SetRack(made.rack.get());
    EXPECT_EQ(drum->GetName(), "Drums");
}

TEST(TrackDataTest, OutputTrackRefusesItselfAndTargetsThatRouteOnward)
{
    TrackData::Ptr a = new TrackData(TrackData::audioTrackType);
    TrackData::Ptr b = new TrackData(TrackData::audioTrackType);
    TrackData::Ptr c = new TrackData(TrackData::audioTrackType);

    a->SetOutputTrack(b.get());
    EXPECT_EQ(a->GetOutputTrack(), b.get());
    EXPECT_EQ(b->getReferenceCount(), 2) << "the routing holds the target";

    b->SetOutputTrack(a.get());
    EXPECT_EQ(b->GetOutputTrack(), nullptr) << "a routes into b: no loop";

    c->SetOutputTrack(b.get());
    a->SetOutputTrack(a.get());
    EXPECT_EQ(a->GetOutputTrack(), nullptr);
    EXPECT_EQ(b->getReferenceCount(), 2) << "released by a, held by c";

    b->SetOutputTrack(TrackData::Ptr(new TrackData(TrackData::audioTrackType)).get());
    c->SetOutputTrack(b.get());
    EXPECT_EQ(c->GetOutputTrack(), nullptr) << "b now routes onward";
    a->SetOutputTrack(nullptr);
    EXPECT_EQ(a->GetOutputTrack(), nullptr);
}

TEST(TrackDataTest, CopyOfAGroupTrackCollectsItsSubTracksWithTheirPatternsAndClips)
{
    SongData::Ptr song = new SongData();
    TrackData::Ptr other = new TrackData(TrackData::instrumentTrackType);
    TrackData::Ptr group = new TrackData(TrackData::groupTrackType);
    TrackData::Ptr first = new TrackData(TrackData::instrumentTrackType);
    TrackData::Ptr loose = new TrackData(TrackData::instrumentTrackType);
    TrackData::Ptr second = new TrackData(TrackData::audioTrackType);

    for (auto* track : { other.get(), group.get(), first.get(), loose.get(), second.get() })
        song->AddChild(track, -1);
    song->RenumberTracks();
    first->SetSubTrackMaster(group.get());
    second->SetSubTrackMaster(group.get());
    first->SetName("Bass", true);
    second->SetName("Vocals", true);

    PatternData::Ptr pattern = new PatternData(PatternData::midiPattern);
    pattern->SetLocked(true);
    first->AddPattern(pattern.get());
    ClipPatternData::Ptr clip = new ClipPatternData(PatternData::midiPattern);
    clip->SetSceneIndex(2);
    first->SetClip(2, clip.get());
    auto made = TrackDataTestDetail::MakeRackWithInstrument("Voltan Bass");
    first->SetRack(made.rack.get());

    group->SetName("Band", true);
    group->SetColorIndex(5);
    TrackData::Ptr copy = new TrackData(TrackData::groupTrackType);
    copy->CopyTrackFrom(group.get());

    EXPECT_EQ(copy->GetName(), "Band");
    EXPECT_EQ(copy->GetColorIndex(), 5);
    EXPECT_NE(copy->GetUid(), group->GetUid());
    ASSERT_EQ(copy->GetCopiedSubTracks().size(), 2) << "the loose track between them is not a sub track";

    auto* bass = copy->GetCopiedSubTracks().getObjectPointer(0);
    auto* vocals = copy->GetCopiedSubTracks().getObjectPointer(1);
    EXPECT_EQ(bass->GetName(), "Bass");
    EXPECT_EQ(bass->GetType(), TrackData::instrumentTrackType);
    EXPECT_EQ(vocals->GetName(), "Vocals");
    EXPECT_EQ(vocals->GetType(), TrackData::audioTrackType);
    EXPECT_EQ(bass->GetSubTrackMaster(), group.get()) << "the caller re-links the copies";
    EXPECT_EQ(bass->GetRack(), made.rack.get()) << "the rack is shared";

    ASSERT_EQ(bass->GetNumChildren(), 1);
    auto* copiedPattern = bass->GetPattern(0);
    EXPECT_NE(copiedPattern, pattern.get());
    EXPECT_EQ(copiedPattern->GetPatternType(), PatternData::midiPattern);
    EXPECT_TRUE(copiedPattern->IsLocked());
    EXPECT_NE(copiedPattern->GetAutomationSet(), pattern->GetAutomationSet()) << "a deep copy";

    auto copiedClip = bass->GetClip(2);
    ASSERT_NE(copiedClip, nullptr);
    EXPECT_NE(copiedClip.get(), clip.get());
    EXPECT_EQ(copiedClip->GetSceneIndex(), 2);
    EXPECT_EQ(bass->GetClip(1), nullptr);

    // A locked timeline pattern is not removed.
    first->RemoveChild(0, false);
    EXPECT_EQ(first->GetNumChildren(), 1);

    // Copying a track that heads nothing collects nothing.
    TrackData::Ptr plainCopy = new TrackData(TrackData::instrumentTrackType);
    plainCopy->CopyTrackFrom(loose.get());
    EXPECT_EQ(plainCopy->GetCopiedSubTracks().size(), 0);
}

TEST(TrackDataTest, RowVisibilityFollowsTheSongAndTheMasters)
{
    SongData::Ptr song = new SongData();
    TrackData::Ptr send = new TrackData(TrackData::sendTrackType);
    TrackData::Ptr outer = new TrackData(TrackData::groupTrackType);
    TrackData::Ptr inner = new TrackData(TrackData::groupTrackType);
    TrackData::Ptr leaf = new TrackData(TrackData::audioTrackType);
    for (auto* track : { send.get(), outer.get(), inner.get(), leaf.get() })
        song->AddChild(track, -1);
    inner->SetSubTrackMaster(outer.get());
    leaf->SetSubTrackMaster(inner.get());

    EXPECT_TRUE(send->IsRowVisible());
    song->SetSendTracksShown(false);
    EXPECT_FALSE(send->IsRowVisible());

    EXPECT_TRUE(outer->IsRowVisible());
    EXPECT_FALSE(inner->IsRowVisible());
    EXPECT_FALSE(leaf->IsRowVisible());

    outer->SetShowSubTracksFlag(true);
    EXPECT_TRUE(inner->IsRowVisible());
    EXPECT_FALSE(leaf->IsRowVisible()) << "its own master still hides it";
    inner->SetShowSubTracksFlag(true);
    EXPECT_TRUE(leaf->IsRowVisible());

    outer->SetFrozenFlag(true);
    EXPECT_FALSE(outer->AreSubTracksShown());
    EXPECT_FALSE(inner->IsRowVisible());
    EXPECT_FALSE(leaf->IsRowVisible()) << "the master's master is frozen";

    // A new track in the song takes the song's play start marker.
    song->SetPlayStartMarker(12.0);
    TrackData::Ptr late = new TrackData(TrackData::audioTrackType);
    song->AddChild(late.get(), -1);
    EXPECT_EQ(late->GetPlayStartMarker(), 12.0);
}

//==============================================================================
// A one-thread pool stands in for the program's worker pool; a blocking job keeps it busy so
// that a queued track job waits and its kind can be seen.
class TrackDataWorkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = g_worker_thread_pool;
        pool = std::make_unique<WorkerThreadPool>("TrackDataTestPool", false);
        g_worker_thread_pool = pool.get();
    }

    void TearDown() override
    {
        blocker.release.signal();
        pool->RemoveJob(&blocker);
        g_worker_thread_pool = previous;
        pool.reset();
    }

    void BlockPool()
    {
        pool->RunJob(&blocker, {}, false, false);
        ASSERT_TRUE(blocker.started.wait(5000));
    }

    WorkerThreadPool* previous = nullptr;
    std::unique_ptr<WorkerThreadPool> pool;
    TrackDataTestDetail::BlockingJob blocker;
};

TEST_F(TrackDataWorkTest, QueuedJobSetsTheKindAndTheJobClearsIt)
{
    TrackData::Ptr track = new TrackData(TrackData::instrumentTrackType);
    BlockPool();

    track->QueueMidiExport("/tmp/out.mid");
    EXPECT_EQ(track->GetWorkKind(), TrackData::exportMidiFileWork);
    EXPECT_EQ(track->GetWorkPath(), "/tmp/out.mid");

    // Loading clip files takes a queued job back out and replaces its kind.
    track->QueueClipAudioFile(juce::File("/tmp/loop.wav"), 3, true, "Loop");
    EXPECT_EQ(track->GetWorkKind(), TrackData::loadClipAudioFilesWork);
    EXPECT_EQ(track->GetNumQueuedClipLoads(), 1);
    EXPECT_EQ(pool->GetProgressText(), "Loading");

    blocker.release.signal();
    EXPECT_TRUE(WaitUntil([&] { return track->GetWorkKind() == 0 && ! pool->IsBusy(); }));
}

TEST_F(TrackDataWorkTest, WithoutAPoolNothingIsQueued)
{
    TrackData::Ptr track = new TrackData(TrackData::audioTrackType);
    g_worker_thread_pool = nullptr;
    track->QueueMidiImport("/tmp/in.mid", 4.0);
    EXPECT_EQ(track->GetWorkKind(), 0);
    g_worker_thread_pool = pool.get();
}

TEST_F(TrackDataWorkTest, DestroyingATrackTakesItsWaitingJobOutOfThePool)
{
    BlockPool();
    {
        TrackData::Ptr track = new TrackData(TrackData::audioTrackType);
        track->QueueTemplateSave("/tmp/t.tracktemplate", true);
        EXPECT_EQ(track->GetWorkKind(), TrackData::saveTemplateWork);
    }

    blocker.release.signal();
    EXPECT_TRUE(WaitUntil([&] { return ! pool->IsBusy(); }));
}

TEST_F(TrackDataWorkTest, ThreadWorkEndsWithKindZeroAndSignalsAFreeze)
{
    TrackData::Ptr track = new TrackData(TrackData::audioTrackType);

    juce::WaitableEvent done;
    track->StartFreeze(&done);
    EXPECT_TRUE(done.wait(5000));
    EXPECT_TRUE(track->waitForThreadToExit(5000));
    EXPECT_EQ(track->GetWorkKind(), 0);
    EXPECT_FALSE(track->IsFreezing());

    track->StartRenderPatternAtBeat(0, 2, 8.0);
    EXPECT_TRUE(track->waitForThreadToExit(5000));
    EXPECT_EQ(track->GetWorkKind(), 0);
}
