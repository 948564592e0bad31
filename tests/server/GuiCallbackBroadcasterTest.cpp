// Change notices: queued from any thread, delivered in order on the message thread to every
// registered receiver, with receivers that register and unregister during a delivery.
#include <gtest/gtest.h>

#include "model/GraphTEObject.h"
#include "platform/MessagePump.h"
#include "server/GraphNotice.h"
#include "server/GuiCallback.h"
#include "server/GuiCallbackBroadcaster.h"

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace GuiCallbackBroadcasterTestSupport
{
// Who got which notice, in the order of the calls.
struct Delivery
{
    int receiver;
    int dataType;
    int dataFunction;
    int sequence; // value 1 of the notice
    bool onMessageThread;

    bool operator==(const Delivery& other) const
    {
        return receiver == other.receiver && dataType == other.dataType && dataFunction == other.dataFunction
               && sequence == other.sequence && onMessageThread == other.onMessageThread;
    }
};

class RecordingReceiver : public GuiCallback
{
public:
    RecordingReceiver(int receiverId, std::vector<Delivery>& sharedLog) : id(receiverId), log(sharedLog) {}

    void HandleGuiNotice(const GraphNotice& notice) override
    {
        const bool onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        log.push_back({ id, notice.dataType, notice.dataFunction, notice.value1.GetInt(), onMessageThread });
        if (onNotice)
            onNotice(notice);
    }

    const int id;
    std::vector<Delivery>& log;
    std::function<void(const GraphNotice&)> onNotice;
};

std::unique_ptr<GraphNotice> MakeNotice(int dataType, int dataFunction, int sequence)
{
    return std::make_unique<GraphNotice>(dataType, dataFunction, DataVar::FromInt(sequence), DataVar(), DataVar());
}

// The receivers that got the notice with the sequence number, in call order.
std::vector<int> ReceiversOf(const std::vector<Delivery>& log, int sequence)
{
    std::vector<int> ids;
    for (const auto& delivery : log)
        if (delivery.sequence == sequence)
            ids.push_back(delivery.receiver);
    return ids;
}
} // namespace GuiCallbackBroadcasterTestSupport

class GuiCallbackBroadcasterTest : public ::testing::Test
{
protected:
    using RecordingReceiver = GuiCallbackBroadcasterTestSupport::RecordingReceiver;

    // Three registered receivers 0, 1, 2 writing to one log.
    void RegisterThree()
    {
        for (int i = 0; i < 3; ++i)
        {
            receivers.push_back(std::make_unique<RecordingReceiver>(i, log));
            broadcaster.AddCallback(receivers.back().get());
        }
    }

    void PostAndDeliver(int sequence)
    {
        broadcaster.Post(GuiCallbackBroadcasterTestSupport::MakeNotice(3, 42, sequence));
        // The drain delivers each notice as it takes it from the queue.
        ASSERT_TRUE(PumpMessagesUntil([&] { return broadcaster.GetNumPending() == 0; }, 2000));
    }

    std::vector<GuiCallbackBroadcasterTestSupport::Delivery> log;
    GuiCallbackBroadcaster broadcaster;
    std::vector<std::unique_ptr<RecordingReceiver>> receivers;
};

TEST_F(GuiCallbackBroadcasterTest, NoticesFromThreeThreadsReachEveryReceiverInOrderOnTheMessageThread)
{
    using GuiCallbackBroadcasterTestSupport::MakeNotice;
    RegisterThree();

    constexpr int perThread = 300;
    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t)
        posters.emplace_back([this, t] {
            for (int i = 0; i < perThread; ++i)
                broadcaster.Post(MakeNotice(10 + t, 100 + t, i));
        });
    for (auto& poster : posters)
        poster.join();

    ASSERT_TRUE(PumpMessagesUntil([&] { return log.size() == 3u * 3u * perThread; }, 10000)) << log.size();
    PumpMessagesFor(20);
    ASSERT_EQ(log.size(), 3u * 3u * perThread) << "a notice was delivered twice";

    // Each notice goes to receivers 0, 1, 2 in turn before the next notice goes anywhere, and each
    // thread's notices arrive in the order that thread posted them.
    int nextSequence[3] = { 0, 0, 0 };
    for (size_t i = 0; i < log.size(); i += 3)
    {
        const auto& first = log[i];
        for (int r = 0; r < 3; ++r)
        {
            const auto& delivery = log[i + (size_t) r];
            EXPECT_EQ(delivery.receiver, r);
            EXPECT_TRUE(delivery.onMessageThread);
            EXPECT_EQ(delivery.dataType, first.dataType);
            EXPECT_EQ(delivery.sequence, first.sequence);
        }
        const int thread = first.dataType - 10;
        ASSERT_TRUE(thread >= 0 && thread < 3);
        EXPECT_EQ(first.dataFunction, 100 + thread);
        EXPECT_EQ(first.sequence, nextSequence[thread]++);
    }
    EXPECT_EQ(nextSequence[0], perThread);
    EXPECT_EQ(nextSequence[1], perThread);
    EXPECT_EQ(nextSequence[2], perThread);
}

TEST_F(GuiCallbackBroadcasterTest, DeliveryWaitsForTheMessageLoopAndSkipsEmptyNotices)
{
    RegisterThree();
    broadcaster.AddCallback(receivers[1].get()); // twice: still one entry
    broadcaster.AddCallback(nullptr);
    EXPECT_EQ(broadcaster.GetNumCallbacks(), 3);

    broadcaster.Post(GuiCallbackBroadcasterTestSupport::MakeNotice(0, 0, 7)); // empty: type and function 0
    broadcaster.Post(GuiCallbackBroadcasterTestSupport::MakeNotice(0, 5, 8)); // not empty
    broadcaster.Post(nullptr);
    EXPECT_TRUE(log.empty()) << "notices go out only from the message loop";

    PostAndDeliver(9);
    EXPECT_TRUE(GuiCallbackBroadcasterTestSupport::ReceiversOf(log, 7).empty());
    EXPECT_EQ(GuiCallbackBroadcasterTestSupport::ReceiversOf(log, 8), (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ(GuiCallbackBroadcasterTestSupport::ReceiversOf(log, 9), (std::vector<int> { 0, 1, 2 }));
}

TEST_F(GuiCallbackBroadcasterTest, ReceiverRegisteredDuringDeliveryGetsTheSameNotice)
{
    RegisterThree();
    RecordingReceiver late(3, log);
    receivers[1]->onNotice = [&](const GraphNotice&) { broadcaster.AddCallback(&late); };

    PostAndDeliver(1);
    EXPECT_EQ(GuiCallbackBroadcasterTestSupport::ReceiversOf(log, 1), (std::vector<int> { 0, 1, 2, 3 }));
    broadcaster.RemoveCallback(&late);
}

// Receiver `actor` removes receiver `victim` while it handles the first notice.
struct RemovalDuringDelivery
{
    const char* name;
    int actor;
    int victim;
    std::vector<int> firstNotice;
    std::vector<int> secondNotice;
};

void PrintTo(const RemovalDuringDelivery& c, std::ostream* os)
{
    *os << c.name;
}

class GuiCallbackRemovalTest : public GuiCallbackBroadcasterTest,
                               public ::testing::WithParamInterface<RemovalDuringDelivery>
{
};

TEST_P(GuiCallbackRemovalTest, EveryReceiverStillRegisteredGetsTheNoticeOnce)
{
    const auto& c = GetParam();
    RegisterThree();
    bool removed = false;
    receivers[(size_t) c.actor]->onNotice = [&](const GraphNotice&) {
        if (!removed)
            broadcaster.RemoveCallback(receivers[(size_t) c.victim].get());
        removed = true;
    };

    PostAndDeliver(1);
    PostAndDeliver(2);
    EXPECT_EQ(GuiCallbackBroadcasterTestSupport::ReceiversOf(log, 1), c.firstNotice);
    EXPECT_EQ(GuiCallbackBroadcasterTestSupport::ReceiversOf(log, 2), c.secondNotice);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuiCallbackRemovalTest,
    ::testing::Values(RemovalDuringDelivery { "FirstRemovesItself", 0, 0, { 0, 1, 2 }, { 1, 2 } },
                      RemovalDuringDelivery { "MiddleRemovesItself", 1, 1, { 0, 1, 2 }, { 0, 2 } },
                      RemovalDuringDelivery { "LastRemovesItself", 2, 2, { 0, 1, 2 }, { 0, 1 } },
                      RemovalDuringDelivery { "MiddleRemovesAnEarlierOne", 1, 0, { 0, 1, 2 }, { 1, 2 } },
                      RemovalDuringDelivery { "FirstRemovesALaterOne", 0, 1, { 0, 2 }, { 0, 2 } }),
    [](const ::testing::TestParamInfo<RemovalDuringDelivery>& info) { return std::string(info.param.name); });

TEST_F(GuiCallbackBroadcasterTest, ReceiverDestroyedWithoutUnregisteringIsSkippedAndDropped)
{
    RegisterThree();
    receivers[0]->onNotice = [&](const GraphNotice&) { receivers[1].reset(); };

    PostAndDeliver(1);
    EXPECT_EQ(GuiCallbackBroadcasterTestSupport::ReceiversOf(log, 1), (std::vector<int> { 0, 2 }));
    EXPECT_EQ(broadcaster.GetNumCallbacks(), 2);
}

TEST_F(GuiCallbackBroadcasterTest, ClearedNoticesAreNeverDeliveredAndLaterOnesAre)
{
    RegisterThree();
    for (int i = 1; i <= 3; ++i)
        broadcaster.Post(GuiCallbackBroadcasterTestSupport::MakeNotice(3, 42, i));
    broadcaster.ClearPending();
    EXPECT_EQ(broadcaster.GetNumPending(), 0);

    PumpMessagesFor(50); // the three messages of the cleared notices arrive and find nothing
    EXPECT_TRUE(log.empty());

    PostAndDeliver(4);
    EXPECT_EQ(GuiCallbackBroadcasterTestSupport::ReceiversOf(log, 4), (std::vector<int> { 0, 1, 2 }));
}

TEST(GuiCallbackBroadcasterLifetimeTest, MessagesArrivingAfterTheBroadcasterIsGoneFindNobody)
{
    std::vector<GuiCallbackBroadcasterTestSupport::Delivery> log;
    GuiCallbackBroadcasterTestSupport::RecordingReceiver receiver(0, log);
    {
        GuiCallbackBroadcaster broadcaster;
        broadcaster.AddCallback(&receiver);
        broadcaster.Post(GuiCallbackBroadcasterTestSupport::MakeNotice(3, 42, 1));
    }
    PumpMessagesFor(50);
    EXPECT_TRUE(log.empty());
}

TEST(GraphNoticeTest, QueuedNoticeKeepsNoModelObjectAliveAndCopiesItsMidiMessage)
{
    GraphTEObject::Ptr object(new GraphTEObject());
    const int referencesBefore = object->getReferenceCount();

    GraphNotice notice(4, 21, DataVar::FromObject(object.get()), DataVar::FromString("name"), DataVar());
    EXPECT_EQ(object->getReferenceCount(), referencesBefore);
    EXPECT_EQ(notice.value1.GetKind(), DataVar::kindObject);
    EXPECT_EQ(notice.value1.GetObject(), nullptr);
    EXPECT_EQ(notice.value2.GetString(), "name");

    notice.SetMidiMessage(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100));
    const GraphNotice copy(notice);
    ASSERT_NE(copy.GetMidiMessage(), nullptr);
    EXPECT_NE(copy.GetMidiMessage(), notice.GetMidiMessage());
    EXPECT_EQ(copy.GetMidiMessage()->getNoteNumber(), 60);
    EXPECT_EQ(GraphNotice().GetMidiMessage(), nullptr);
}
