#include <gtest/gtest.h>

#include "common/TestTracks.h"
#include "hosting/StreamProcessorData.h"
#include "model/AudioParticle.h"
#include "model/AudioParticlePool.h"
#include "model/ParticlePools.h"
#include "model/RackData.h"
#include "model/SendTrackBroadcaster.h"
#include "model/SignalChainData.h"
#include "model/TrackData.h"

#include <vector>

namespace SendTrackBroadcasterTestDetail
{
juce::String ToText(const juce::XmlElement& element)
{
    return element.toString(juce::XmlElement::TextFormat().withoutHeader()).trimEnd();
}
} // namespace SendTrackBroadcasterTestDetail

TEST(SendTrackBroadcasterTest, SendPointIsReadFromThePresenceOfPreSend)
{
    SendTrackBroadcaster sends;
    juce::XmlElement empty("rack");
    sends.WriteXml(&empty);
    EXPECT_EQ(SendTrackBroadcasterTestDetail::ToText(empty), "<rack post_send=\"1\"/>");

    juce::XmlElement pre("rack");
    pre.setAttribute("pre_send", "0");
    sends.ReadXml(&pre);
    EXPECT_TRUE(sends.IsPreInserts());

    juce::XmlElement post("rack");
    sends.ReadXml(&post);
    EXPECT_TRUE(sends.IsPostInserts());
}

TEST(SendTrackBroadcasterTest, AmountsAreNeverNegativeAndOutOfRangeIsEmpty)
{
    SendTrackBroadcaster sends;
    auto a = TestTracks::MakeSendTrack();
    auto b = TestTracks::MakeSendTrack();
    sends.SetSend(a.get(), 0.5);
    sends.SetSend(b.get(), -2.0);
    sends.SetSend(a.get(), 0.7);   // updates, does not append

    ASSERT_EQ(sends.GetSendCount(), 2);
    EXPECT_DOUBLE_EQ(sends.GetSendAmount(0), 0.7);
    EXPECT_DOUBLE_EQ(sends.GetSendAmount(1), 0.0);
    sends.SetSendAmount(0, -3.0);
    EXPECT_DOUBLE_EQ(sends.GetSendAmount(0), 0.0);
    EXPECT_DOUBLE_EQ(sends.GetSendAmount(5), 0.0);
    EXPECT_EQ(sends.GetSendTarget(5), nullptr);
    EXPECT_EQ(sends.GetSendTargetUid(-1), "");
    sends.SetSendAmount(7, 1.0);   // nothing
    EXPECT_EQ(sends.IndexOfSendTarget(b.get()), 1);
    EXPECT_EQ(sends.IndexOfSendTarget(nullptr), -1);

    sends.RemoveSend(a.get());
    ASSERT_EQ(sends.GetSendCount(), 1);
    EXPECT_EQ(sends.GetSendTarget(0), b.get());
}

// Resolved sends write their target's uid; an unresolved send keeps the uid it was read with, is
// not copied and is not processed, but is written back so that a save does not drop it.
TEST(SendTrackBroadcasterTest, ResolvedAndUnresolvedSendsRoundTrip)
{
    auto known = TestTracks::MakeSendTrack();
    const juce::String missingUid = "0123456789abcdef0123456789abcdef";

    juce::XmlElement stored("rack");
    stored.setAttribute("pre_send", 1);
    auto* first = stored.createNewChildElement("send_track");
    first->setAttribute("send_track_uid", known->GetUidText());
    first->setAttribute("send_amount", "0.25");
    auto* second = stored.createNewChildElement("send_track");
    second->setAttribute("send_track_uid", missingUid);
    second->setAttribute("send_amount", "0.5");

    SendTrackBroadcaster sends;
    sends.ReadXml(&stored);
    ASSERT_EQ(sends.GetSendCount(), 2);
    EXPECT_EQ(sends.GetSendTarget(0), nullptr);
    EXPECT_EQ(sends.GetSendTargetUid(1), missingUid);

    sends.ResolveSendTarget(known.get());
    sends.ResolveSendTarget(nullptr);
    EXPECT_EQ(sends.GetSendTarget(0), known.get());
    EXPECT_EQ(sends.GetSendTarget(1), nullptr);

    juce::XmlElement written("rack");
    sends.WriteXml(&written);
    EXPECT_EQ(SendTrackBroadcasterTestDetail::ToText(written), SendTrackBroadcasterTestDetail::ToText(stored));

    SendTrackBroadcaster reread;
    reread.ReadXml(&written);
    juce::XmlElement again("rack");
    reread.WriteXml(&again);
    EXPECT_EQ(SendTrackBroadcasterTestDetail::ToText(again), SendTrackBroadcasterTestDetail::ToText(written));

    SendTrackBroadcaster copy;
    copy.CopySendsFrom(sends);
    ASSERT_EQ(copy.GetSendCount(), 1);
    EXPECT_EQ(copy.GetSendTarget(0), known.get());
    EXPECT_DOUBLE_EQ(copy.GetSendAmount(0), 0.25);
    EXPECT_EQ(copy.GetSendTargetUid(0), "");   // made in the program: no pending uid
}

TEST(SendTrackBroadcasterTest, BadSendElementsReadAsDefaults)
{
    juce::XmlElement stored("rack");
    stored.createNewChildElement("send_track");   // neither uid nor amount
    stored.createNewChildElement("send_track")->setAttribute("send_amount", "loud");
    stored.createNewChildElement("send_track")->setAttribute("send_amount", "-4");

    SendTrackBroadcaster sends;
    sends.ReadXml(nullptr);
    sends.ReadXml(&stored);
    ASSERT_EQ(sends.GetSendCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_DOUBLE_EQ(sends.GetSendAmount(i), 0.0);
        EXPECT_EQ(sends.GetSendTarget(i), nullptr);
    }
    sends.WriteXml(nullptr);
}

//==============================================================================
class SendTrackBroadcasterProcessTest : public ::testing::Test
{
protected:
    static constexpr int blockSize = 64;

    void SetUp() override
    {
        DestroyParticlePools();
        CreateParticlePools();
        g_audio_particle_pool->PrepareForBlockSize(blockSize);
        inUse = g_audio_particle_pool->GetInUseCount();
    }

    void TearDown() override
    {
        EXPECT_EQ(g_audio_particle_pool->GetInUseCount(), inUse) << "audio particles leaked";
        DestroyParticlePools();
    }

    static AudioParticle* Constant(float value)
    {
        std::vector<float> samples((size_t) blockSize, value);
        return ObtainAudioParticle(samples.data(), blockSize);
    }

    // The first sample waiting at the rack's audio input (the event is released), or NaN for none.
    static float TakeFirstSample(RackData& rack, int jack)
    {
        auto* audio = rack.TakeAudioInput(jack);
        if (audio == nullptr)
            return std::numeric_limits<float>::quiet_NaN();
        const float value = audio->GetBuffer().getSample(0, 0);
        ReleaseParticle(audio);
        return value;
    }

    int inUse = 0;
};

TEST_F(SendTrackBroadcasterProcessTest, CopiesScaledAudioIntoEachLiveTarget)
{
    auto live = TestTracks::MakeSendTrack();
    auto bypassed = TestTracks::MakeSendTrack();
    bypassed->GetRack()->SetBypassed(true);
    auto disabled = TestTracks::MakeSendTrack();
    disabled->SetProcessingDisabled(true);
    TrackData::Ptr withoutSlot = new TrackData(TrackData::sendTrackType);
    RackData::Ptr emptyRack = new RackData(RackData::typeAudio);
    emptyRack->LoadChainFile({});
    withoutSlot->SetRack(emptyRack.get());
    auto silent = TestTracks::MakeSendTrack();

    SendTrackBroadcaster sends;
    sends.SetSend(live.get(), 0.5);
    sends.SetSend(bypassed.get(), 1.0);
    sends.SetSend(disabled.get(), 1.0);
    sends.SetSend(withoutSlot.get(), 1.0);
    sends.SetSend(silent.get(), 0.0);

    auto* audio = Constant(0.8f);
    ASSERT_NE(audio, nullptr);
    sends.ProcessSends(audio, 1);
    sends.ProcessSends(audio, 2);        // no such input jack on any target
    sends.ProcessSends(nullptr, 0);

    EXPECT_FLOAT_EQ(TakeFirstSample(*live->GetRack(), 1), 0.4f);
    EXPECT_TRUE(std::isnan(TakeFirstSample(*live->GetRack(), 0)));
    EXPECT_TRUE(std::isnan(TakeFirstSample(*bypassed->GetRack(), 1)));
    EXPECT_TRUE(std::isnan(TakeFirstSample(*disabled->GetRack(), 1)));
    EXPECT_TRUE(std::isnan(TakeFirstSample(*emptyRack, 1)));
    EXPECT_TRUE(std::isnan(TakeFirstSample(*silent->GetRack(), 1)));

    // The caller's audio is untouched and still the caller's.
    EXPECT_FLOAT_EQ(audio->GetBuffer().getSample(0, blockSize - 1), 0.8f);
    ReleaseParticle(audio);
}
