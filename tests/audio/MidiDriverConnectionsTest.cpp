#include "audio/midi/BMMidiDriverConnections.h"
#include "platform/PlatformMidiDriver.h"

#include <gtest/gtest.h>

#include <vector>

namespace MidiDriverConnectionsTestDetail
{
// An open driver that accepts every request and logs the controller values sent to it.
class LoggingDriver : public PlatformMidiDriver
{
public:
    explicit LoggingDriver(std::vector<std::pair<int, int>>& log) : sent(log) {}

    bool IsOpen() const override { return open; }
    void Close() override { open = false; }
    bool SendRequest(uint32_t code, const void* input, int, void*, int) override
    {
        if (code == kSendControllerValue)
        {
            const auto* bytes = static_cast<const uint8_t*>(input);
            sent.emplace_back(bytes[0], bytes[1]);
        }
        return code != kGetControllerParams;
    }

private:
    std::vector<std::pair<int, int>>& sent;
    bool open = true;
};
} // namespace MidiDriverConnectionsTestDetail

using namespace MidiDriverConnectionsTestDetail;

// As the program runs, nothing connects a driver: the toggle and the disconnect find nothing.
TEST(BMMidiDriverConnections, WithoutConnectionsNothingHappens)
{
    DisconnectAllDrivers();
    SetDriverCCToggle(0, 20, true);
    EXPECT_EQ(BMMidiDriverConnections::GetNumConnections(), 0);
    EXPECT_FALSE(BMMidiDriverConnections::GetExtraRecord().IsConnected());
    EXPECT_FALSE(BMMidiDriverConnections::GetExtraRecord().IsCCOn(20));
}

TEST(BMMidiDriverConnections, ToggleSendsOnlyChangesToTheMatchingDriver)
{
    std::vector<std::pair<int, int>> sentToFirst, sentToSecond;
    BMMidiDriverConnections::Add(3, std::make_unique<BMMidiDriverInterface>(std::make_unique<LoggingDriver>(sentToFirst)));
    BMMidiDriverConnections::Add(4, std::make_unique<BMMidiDriverInterface>(std::make_unique<LoggingDriver>(sentToSecond)));

    SetDriverCCToggle(3, 20, true);
    SetDriverCCToggle(3, 20, true);    // already on
    SetDriverCCToggle(3, 20, false);
    SetDriverCCToggle(3, 21, false);   // already off
    SetDriverCCToggle(9, 20, true);    // no such driver
    SetDriverCCToggle(3, 300, true);   // no such controller

    const std::vector<std::pair<int, int>> expected { { 20, 127 }, { 20, 0 } };
    EXPECT_EQ(sentToFirst, expected);
    EXPECT_TRUE(sentToSecond.empty());

    DisconnectAllDrivers();
    EXPECT_EQ(BMMidiDriverConnections::GetNumConnections(), 0);
    SetDriverCCToggle(3, 20, true);
    EXPECT_EQ(sentToFirst.size(), 2u);
}
