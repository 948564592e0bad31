#include <gtest/gtest.h>

#include <regex>

#include "common/TestHome.h"
#include "core/AppGlobals.h"
#include "core/FolderHelpers.h"
#include "core/Profiler.h"
#include "core/SessionLogger.h"
#include "core/Options.h"

// A logs folder of its own for each test, with the log state as at the start of a run.
class SessionLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousFolder = GetLogsFolder();
        logs = home.GetFolder().getChildFile("logs");
        logs.createDirectory();
        SetLogsFolder(logs);
        ResetSessionLogForTesting();
    }

    void TearDown() override
    {
        SessionLogger::Destroy();
        SetLogsFolder(previousFolder);
        ResetSessionLogForTesting();
        g_scan_mode = false;
    }

    juce::File Current() const { return logs.getChildFile("sessionlog_current.txt"); }
    juce::File Previous() const { return logs.getChildFile("sessionlog.txt"); }

    // The lines of the current log without their time stamps.
    juce::StringArray CurrentTexts() const
    {
        juce::StringArray texts;
        const auto content = Current().loadFileAsString();
        for (const auto& line : juce::StringArray::fromTokens(content, "\n", ""))
            if (line.isNotEmpty())
                texts.add(line.fromFirstOccurrenceOf("] ", false, false).upToLastOccurrenceOf("\r", false, false));
        return texts;
    }

    TestHome home;
    juce::File logs;
    juce::File previousFolder;
};

namespace
{
const std::regex& LogLinePattern()
{
    static const std::regex pattern(R"(\[\d{4}-([1-9]|1[0-2])-([1-9]|[12]\d|3[01]) \d{2}:\d{2}:\d{2}\] .*)");
    return pattern;
}
} // namespace

TEST(SessionLogFormat, LineLayout)
{
    const juce::Time time(2020, 9, 2, 9, 5, 7); // 2 October 2020, months count from 0
    struct Case
    {
        const char* text;
        const char* category;
        const char* expected;
    };
    const Case cases[] = {
        { "Created Graph", "Startup", "[2020-10-2 09:05:07] [Startup] Created Graph" },
        { "no category", "", "[2020-10-2 09:05:07] no category" },
        { "two\nlines", "c", "[2020-10-2 09:05:07] [c] two\r\nlines" },
        { "already\r\ncrlf", "c", "[2020-10-2 09:05:07] [c] already\r\ncrlf" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatSessionLogLine(time, c.text, c.category), juce::String(c.expected)) << c.text;
}

TEST_F(SessionLogTest, FirstLineRotatesAndArchivesBySessionNumber)
{
    Current().replaceWithText("old current\r\n");
    Previous().replaceWithText("[2020-1-1 00:00:00] [Start Session] Info: 9439.12.345: started\r\nmore\r\n");

    WriteSessionLogLine("first", "Test");
    WriteSessionLogLine("second", "");

    EXPECT_EQ(logs.getChildFile("sessionlog_345.txt").loadFileAsString().substring(0, 20), "[2020-1-1 00:00:00] ");
    EXPECT_EQ(Previous().loadFileAsString(), "old current\r\n");
    EXPECT_EQ(CurrentTexts(), juce::StringArray({ "[Test] first", "second" }));

    const auto content = Current().loadFileAsString();
    EXPECT_TRUE(content.endsWith("\r\n"));
    for (const auto& line : juce::StringArray::fromLines(content))
        if (line.isNotEmpty())
            EXPECT_TRUE(std::regex_match(line.toStdString(), LogLinePattern())) << line;
}

TEST_F(SessionLogTest, PreviousLogWithoutSessionNumberIsDeleted)
{
    const char* previousLogs[] = { "no info line at all\r\n", "Info: 9439.12.0: zero session\r\n",
                                   "Info: 9439: too few numbers\r\n" };
    for (const auto* text : previousLogs)
    {
        ResetSessionLogForTesting();
        Previous().replaceWithText(text);
        Current().replaceWithText("current\r\n");
        WriteSessionLogLine("line", "");
        EXPECT_EQ(logs.findChildFiles(juce::File::findFiles, false, "sessionlog_*.txt").size(), 1) << text;
        EXPECT_EQ(Previous().loadFileAsString(), "current\r\n") << text;
    }
}

TEST_F(SessionLogTest, KeepsTheTenNewestArchives)
{
    const auto now = juce::Time::getCurrentTime();
    for (int i = 1; i <= 12; ++i)
    {
        auto archive = logs.getChildFile("sessionlog_" + juce::String(i) + ".txt");
        archive.replaceWithText("archive");
        archive.setLastModificationTime(now - juce::RelativeTime::hours(100 - i)); // 12 is the newest
    }
    Previous().replaceWithText("Info: 1.2.99: newest\r\n");
    Current().replaceWithText("the last run's log\r\n"); // matches the archive pattern, is no archive

    WriteSessionLogLine("line", "");

    auto archives = logs.findChildFiles(juce::File::findFiles, false, "sessionlog_*.txt");
    juce::StringArray names;
    for (const auto& f : archives)
        if (f != Current())
            names.add(f.getFileName());
    names.sort(true);
    EXPECT_EQ(names.size(), 10);
    EXPECT_TRUE(names.contains("sessionlog_99.txt"));
    EXPECT_FALSE(names.contains("sessionlog_1.txt"));
    EXPECT_FALSE(names.contains("sessionlog_2.txt"));
    EXPECT_FALSE(names.contains("sessionlog_3.txt"));
    EXPECT_TRUE(names.contains("sessionlog_12.txt"));
}

TEST_F(SessionLogTest, LinesBeforeTheFolderExistsComeFirstInOrder)
{
    const auto later = home.GetFolder().getChildFile("later");
    SetLogsFolder(later);
    WriteSessionLogLine("early one", "");
    WriteSessionLogLine("early two", "");
    EXPECT_FALSE(later.exists());

    later.createDirectory();
    logs = later;
    WriteSessionLogLine("found", "");
    EXPECT_EQ(CurrentTexts(), juce::StringArray({ "early one", "early two", "found" }));
}

TEST_F(SessionLogTest, ScanModeAppendsWithoutRotating)
{
    Current().replaceWithText("[2026-1-1 10:00:00] main instance line\r\n");
    Previous().replaceWithText("previous run\r\n");
    g_scan_mode = true;

    WriteSessionLogLine("scan line", "Scan");

    EXPECT_EQ(Previous().loadFileAsString(), "previous run\r\n");
    EXPECT_EQ(CurrentTexts(), juce::StringArray({ "main instance line", "[Scan] scan line" }));
}

TEST_F(SessionLogTest, LoggerWritesQueuedLinesInOrderAndWaits)
{
    SessionLogger::Create();
    for (int i = 0; i < 200; ++i)
        LogSessionMessage("line " + juce::String(i), "Queue", false);
    const auto before = juce::Time::getMillisecondCounter();
    LogSessionMessage("last", "Queue", true); // returns once it is on disk, or after 500 ms at most
    EXPECT_LT(juce::Time::getMillisecondCounter() - before, 1000u);

    // a busy machine may need longer than the wait for 201 lines: the order is what counts here
    for (int i = 0; i < 100 && CurrentTexts().size() < 201; ++i)
        juce::Thread::sleep(50);
    const auto texts = CurrentTexts();
    ASSERT_EQ(texts.size(), 201);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(texts[i], "[Queue] line " + juce::String(i));
    EXPECT_EQ(texts[200], "[Queue] last");
}

TEST_F(SessionLogTest, DestroyingTheLoggerWritesWhatWasQueuedAndLaterLinesGoDirect)
{
    SessionLogger::Create();
    for (int i = 0; i < 50; ++i)
        LogSessionMessage("queued " + juce::String(i), "", false);
    EXPECT_TRUE(SessionLogger::Destroy());
    EXPECT_FALSE(SessionLogger::Destroy());
    LogSessionMessage("direct", "", false);

    const auto texts = CurrentTexts();
    ASSERT_EQ(texts.size(), 51);
    EXPECT_EQ(texts[49], "queued 49");
    EXPECT_EQ(texts[50], "direct");
}

TEST_F(SessionLogTest, HeartbeatOnlyWhileIdleAndNotPaused)
{
    // a short interval in place of fifteen minutes
    constexpr int intervalMs = 300;
    const auto heartbeats = [this] {
        int count = 0;
        for (const auto& text : CurrentTexts())
            count += text == "[Heartbeat] " + juce::String(SessionLogger::heartbeatText) ? 1 : 0;
        return count;
    };
    const auto now = [] { return juce::Time::getMillisecondCounterHiRes(); };

    // Lines every 100 ms keep the heartbeat away. Each written line restarts the heartbeat's
    // interval somewhere between the start of its call and the call's return (a waiting call
    // returns once the line is written); so no heartbeat may come while every call returns within
    // the interval (less a little for the timer's rounding) from the start of the call before it.
    // On a machine loaded so much that one does not, the phase shows nothing either way and runs
    // again with a new logger.
    bool measured = false;
    for (int attempt = 0; attempt < 5 && ! measured; ++attempt)
    {
        SessionLogger::Destroy();
        const int before = heartbeats();
        double previousStart = now();
        g_session_logger = new SessionLogger(intervalMs);
        measured = true;
        for (int i = 0; i < 10; ++i)
        {
            const double start = now();
            LogSessionMessage("busy", "", true);
            measured = measured && now() - previousStart < intervalMs - 20;
            previousStart = start;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        }
        if (measured)
            EXPECT_EQ(heartbeats(), before);
    }
    ASSERT_TRUE(measured) << "no attempt wrote its lines within the interval";
    const int beforePause = heartbeats();

    // Nothing is queued any more (the last call returned once its line was written): paused,
    // the heartbeat stays away for more than twice its interval.
    SessionLogger::Pause();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(700);
    EXPECT_EQ(heartbeats(), beforePause);

    SessionLogger::Resume();
    for (int i = 0; i < 50 && heartbeats() == beforePause; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_GT(heartbeats(), beforePause);
}

TEST_F(SessionLogTest, DebugLinesOnlyWithTheOption)
{
    const auto debugFile = logs.getChildFile("CopyError.log");
    WriteDebugLogLine("CopyError.log", "hidden", "Copy");
    EXPECT_FALSE(debugFile.exists());

    g_options.debug_output = true;
    WriteDebugLogLine("CopyError.log", "shown", "Copy");
    g_options.debug_output = false;
    const auto content = debugFile.loadFileAsString();
    EXPECT_TRUE(content.endsWith("[Copy] shown\r\n\r\n")) << content;
}

TEST_F(SessionLogTest, ProfilerLogsOnlyWhenAskedWithThreeDecimals)
{
    EXPECT_EQ(Profiler::FormatTotal("Load", 12.3456), "Profiler total: Load took 12.346 ms");
    EXPECT_EQ(Profiler::FormatTotal("Load", 2.0), "Profiler total: Load took 2.000 ms");

    {
        Profiler quiet("Quiet", false);
        juce::Thread::sleep(5);
    }
    {
        Profiler loud("Loud", true);
        juce::Thread::sleep(5);
    }
    const auto texts = CurrentTexts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith("[Profiler] Profiler total: Loud took ")) << texts[0];
    EXPECT_TRUE(texts[0].endsWith(" ms"));
}
