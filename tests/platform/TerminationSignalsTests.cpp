#include <gtest/gtest.h>

#include "MessagePump.h"
#include "platform/TerminationSignals.h"

#include <array>
#include <csignal>

namespace
{
constexpr std::array<int, 3> terminationTestSignals { SIGTERM, SIGINT, SIGHUP };

void (*TerminationTestHandlerOf(int signalNumber))(int)
{
    struct sigaction current {};
    ::sigaction(signalNumber, nullptr, &current);
    return current.sa_handler;
}
} // namespace

// Gives each test default dispositions to start from and puts the old ones back after it.
class TerminationSignalsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (size_t i = 0; i < terminationTestSignals.size(); ++i)
        {
            struct sigaction defaults {};
            defaults.sa_handler = SIG_DFL;
            ::sigaction(terminationTestSignals[i], &defaults, &saved[i]);
        }
    }

    void TearDown() override
    {
        TerminationSignals::Uninstall();
        for (size_t i = 0; i < terminationTestSignals.size(); ++i)
            ::sigaction(terminationTestSignals[i], &saved[i], nullptr);
    }

    std::function<void()> Counter()
    {
        return [this] {
            ++calls;
            allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        };
    }

    std::array<struct sigaction, terminationTestSignals.size()> saved {};
    int calls = 0;
    bool allOnMessageThread = true;
};

TEST_F(TerminationSignalsTest, EachSignalCallsBackOnceOnTheMessageThread)
{
    ASSERT_TRUE(TerminationSignals::Install(Counter()));
    for (const int signalNumber : terminationTestSignals)
        ASSERT_NE(TerminationTestHandlerOf(signalNumber), SIG_DFL) << signalNumber;

    ::raise(SIGTERM);
    ASSERT_TRUE(PumpMessagesUntil([this] { return calls >= 1; }, 5000));
    PumpMessagesFor(100);
    EXPECT_EQ(calls, 1);

    ::raise(SIGINT);
    ::raise(SIGHUP);
    ASSERT_TRUE(PumpMessagesUntil([this] { return calls >= 3; }, 5000));
    PumpMessagesFor(100);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(allOnMessageThread);

    TerminationSignals::Uninstall();
    for (const int signalNumber : terminationTestSignals)
        EXPECT_EQ(TerminationTestHandlerOf(signalNumber), SIG_DFL) << signalNumber;
}

TEST_F(TerminationSignalsTest, InstallingAgainReplacesTheCallback)
{
    int firstCalls = 0;
    ASSERT_TRUE(TerminationSignals::Install([&firstCalls] { ++firstCalls; }));
    ASSERT_TRUE(TerminationSignals::Install(Counter()));
    EXPECT_FALSE(TerminationSignals::Install(nullptr));

    ::raise(SIGTERM);
    ASSERT_TRUE(PumpMessagesUntil([this] { return calls >= 1; }, 5000));
    PumpMessagesFor(100);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(firstCalls, 0);

    // One Uninstall() undoes both installs.
    TerminationSignals::Uninstall();
    EXPECT_EQ(TerminationTestHandlerOf(SIGTERM), SIG_DFL);
}

TEST_F(TerminationSignalsTest, SignalsNotYetHandledAreDroppedByUninstall)
{
    ASSERT_TRUE(TerminationSignals::Install(Counter()));
    ::raise(SIGTERM);
    TerminationSignals::Uninstall();
    PumpMessagesFor(200);
    EXPECT_EQ(calls, 0);

    // Nor does a later install take that signal for a new one.
    ASSERT_TRUE(TerminationSignals::Install(Counter()));
    PumpMessagesFor(200);
    EXPECT_EQ(calls, 0);
}

TEST_F(TerminationSignalsTest, IgnoredSignalsStayIgnored)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGHUP, &ignore, nullptr);

    ASSERT_TRUE(TerminationSignals::Install(Counter()));
    EXPECT_EQ(TerminationTestHandlerOf(SIGHUP), SIG_IGN);
    EXPECT_NE(TerminationTestHandlerOf(SIGTERM), SIG_DFL);

    ::raise(SIGHUP);
    PumpMessagesFor(200);
    EXPECT_EQ(calls, 0);

    TerminationSignals::Uninstall();
    EXPECT_EQ(TerminationTestHandlerOf(SIGHUP), SIG_IGN);
    EXPECT_EQ(TerminationTestHandlerOf(SIGTERM), SIG_DFL);
}
