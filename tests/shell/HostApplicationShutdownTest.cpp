#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "shell/AppGlobals.h"
#include "shell/FolderHelpers.h"
#include "shell/HostApplication.h"
#include "shell/SessionLogger.h"

TEST(HostApplicationShutdown, RunsItsStepsInTableOrderWithTheLoggerLast)
{
    TestHome home;
    const auto previousLogs = GetLogsFolder();
    ResetSessionLogForTesting();

    juce::JUCEApplicationBase::createInstance = &CreateHostApplication; // as the program's main does
    std::unique_ptr<juce::JUCEApplicationBase> app(CreateHostApplication());
    auto* host = static_cast<HostApplication*>(app.get());
    host->initialise("");
    ASSERT_NE(g_session_logger, nullptr);

    // message 101 continues start-up and starts the start-up thread; shutdown comes while it
    // still holds the splash time
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    host->shutdown();

    const auto names = HostApplication::GetShutdownStepNames();
    const auto& trace = host->GetShutdownTrace();
    ASSERT_GE(trace.size(), 4);
    int at = 0;
    for (const auto& step : trace)
    {
        const int index = names.indexOf(step);
        ASSERT_GE(index, at) << "out of table order: " << step;
        at = index;
    }
    EXPECT_EQ(trace[0], "write shutdown line");
    EXPECT_TRUE(trace.contains("stop start-up thread"));
    EXPECT_EQ(trace[trace.size() - 1], "delete session logger");
    EXPECT_EQ(names[names.size() - 1], "delete session logger");
    EXPECT_EQ(g_session_logger, nullptr);
    EXPECT_EQ(g_worker_thread_pool, nullptr);
    EXPECT_EQ(g_disk_loader_pool, nullptr);
    EXPECT_TRUE(g_shutting_down.load());

    const auto log = GetLogsFolder().getChildFile("sessionlog_current.txt").loadFileAsString();
    EXPECT_TRUE(log.trimEnd().endsWith("[HostApplication::shutdown()] Shutting down Tessaro complete")) << log;
    EXPECT_FALSE(log.contains("Finished thread")); // the start-up thread was stopped before it ended

    app.reset();
    g_host_app = nullptr;
    g_shutting_down = false;
    g_abort_downloads = false;
    SetLogsFolder(previousLogs);
    ResetSessionLogForTesting();
}
