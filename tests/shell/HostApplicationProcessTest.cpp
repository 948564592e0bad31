// The program started as a real process, each run with a TESSARO_HOME of its own.
#include <gtest/gtest.h>

#include <regex>

#include "common/TestHome.h"
#include "core/InstalledContent.h"
#include "core/LibraryLocations.h"
#include "platform/InstanceLock.h"
#include "platform/PlatformEnvironment.h"
#include "platform/PlatformProcess.h"

namespace
{
juce::File LogsFolderOf(const TestHome& home)
{
    return home.GetFolder().getChildFile("home").getChildFile("Tessaro User").getChildFile("User");
}

juce::String CurrentLogOf(const TestHome& home)
{
    return LogsFolderOf(home).getChildFile("sessionlog_current.txt").loadFileAsString();
}

// The texts of the log's lines, "[category] text" without the time stamp.
juce::StringArray LogTexts(const juce::String& log)
{
    juce::StringArray texts;
    for (const auto& line : juce::StringArray::fromTokens(log, "\n", ""))
        if (line.isNotEmpty())
            texts.add(line.fromFirstOccurrenceOf("] ", false, false).trimCharactersAtEnd("\r"));
    return texts;
}

int WaitForExit(juce::ChildProcess& process, int timeoutMs)
{
    if (!process.waitForProcessToFinish(timeoutMs))
    {
        process.kill();
        return -1;
    }
    return (int) process.getExitCode();
}

struct ScanCase
{
    const char* name;
    juce::String argument;      // the argument behind "ScanPlugin", as one argv entry
    juce::String expectedPath;  // what the scan receives
};
} // namespace

TEST(HostApplicationProcess, StartupLogRotationSecondLaunchScanAndTermination)
{
    TestHome home;
    const auto logs = LogsFolderOf(home);
    logs.createDirectory();

    // the core content is installed, so start-up goes on at once without a content window
    logs.getChildFile("options.xml").replaceWithText("<g_options><maximize_thread_use>1</maximize_thread_use></g_options>");
    const auto icons = GetDefaultLibraryFolder().getChildFile("Skins").getChildFile("icons");
    icons.createDirectory();
    for (int i = 0; i < requiredCoreIconCount; ++i)
        icons.getChildFile("icon" + juce::String(i) + ".png").replaceWithText("x");

    // the previous run's files: a current log, a "sessionlog.txt" with its session number, 12 archives
    logs.getChildFile("sessionlog_current.txt").replaceWithText("[2026-1-1 10:00:00] previous run\r\n");
    logs.getChildFile("sessionlog.txt").replaceWithText("[2026-1-1 09:00:00] [Start Session] Info: 9439.7.4242: ok\r\n");
    const auto now = juce::Time::getCurrentTime();
    for (int i = 1; i <= 12; ++i)
    {
        auto archive = logs.getChildFile("sessionlog_" + juce::String(i) + ".txt");
        archive.replaceWithText("old");
        archive.setLastModificationTime(now - juce::RelativeTime::days(30 - i));
    }

    juce::ChildProcess main;
    ASSERT_TRUE(main.start(juce::StringArray { GetTessaroProgram().getFullPathName() }, 0));
    ASSERT_TRUE(WaitUntil([&] { return CurrentLogOf(home).contains("Opened main window"); }, 30000))
        << CurrentLogOf(home);

    // rotation at the first line of the run
    EXPECT_EQ(logs.getChildFile("sessionlog.txt").loadFileAsString(), "[2026-1-1 10:00:00] previous run\r\n");
    EXPECT_TRUE(logs.getChildFile("sessionlog_4242.txt").existsAsFile());
    auto archives = logs.findChildFiles(juce::File::findFiles, false, "sessionlog_*.txt");
    archives.removeIf([](const juce::File& f) { return f.getFileName() == "sessionlog_current.txt"; });
    EXPECT_EQ(archives.size(), 10);
    EXPECT_FALSE(logs.getChildFile("sessionlog_1.txt").exists());
    EXPECT_FALSE(logs.getChildFile("sessionlog_3.txt").exists());
    EXPECT_TRUE(logs.getChildFile("sessionlog_4.txt").exists());

    // a second launch hands its song path to the running instance and ends
    const juce::String songPath = home.GetFolder().getChildFile("My Songs/Night Drive.song").getFullPathName();
    juce::ChildProcess second;
    ASSERT_TRUE(second.start(juce::StringArray { GetTessaroProgram().getFullPathName(), songPath, "-extra" }, 0));
    EXPECT_EQ(WaitForExit(second, 15000), 0);
    EXPECT_TRUE(WaitUntil([&] { return CurrentLogOf(home).contains("] " + songPath + "\r\n"); }, 5000));

    // scan mode passes the instance lock and shares the log without rotating it
    juce::File notAPlugin = home.GetFolder().getChildFile("not a plugin.so");
    notAPlugin.replaceWithText("just text");
    const ScanCase scans[] = {
        { "missing file", "/nowhere/missing.so", "/nowhere/missing.so" },
        { "unquoted path with blanks", notAPlugin.getFullPathName(), notAPlugin.getFullPathName() },
        { "quoted path with blanks", "\"" + notAPlugin.getFullPathName() + "\"", notAPlugin.getFullPathName() },
    };
    for (const auto& scan : scans)
    {
        juce::ChildProcess scanner;
        ASSERT_TRUE(scanner.start(juce::StringArray { GetTessaroProgram().getFullPathName(), "ScanPlugin", scan.argument }, 0));
        EXPECT_EQ(WaitForExit(scanner, 15000), 0) << scan.name;
        EXPECT_TRUE(CurrentLogOf(home).contains("[HostApplication::initialise()] Scanning plugin: " + scan.expectedPath + "\r\n"))
            << scan.name;
    }
    EXPECT_TRUE(main.isRunning());

    // SIGTERM ends the program through its normal shutdown
    const int pid = InstanceLock::GetRunningInstancePid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(PlatformProcess::RequestTermination(pid));
    EXPECT_EQ(WaitForExit(main, 20000), 0);

    const auto log = CurrentLogOf(home);
    const std::regex linePattern(R"(\[\d{4}-([1-9]|1[0-2])-([1-9]|[12]\d|3[01]) \d{2}:\d{2}:\d{2}\] (\[[^\]]+\] )?[^\r\n]*)");
    for (const auto& line : juce::StringArray::fromTokens(log, "\n", ""))
        if (line.isNotEmpty())
        {
            EXPECT_TRUE(line.endsWithChar('\r')) << line;
            EXPECT_TRUE(std::regex_match(line.trimCharactersAtEnd("\r").toStdString(), linePattern)) << line;
        }

    // start-up lines in the order start-up writes them, shutdown lines last
    const juce::StringArray expectedOrder {
        "[HostApplication::initialise(): commandLine] ",
        "[Startup] juce scale factor = ",
        "[Startup] g_display_total_area: ",
        "[Startup] g_display_view_area: ",
        "[Startup] ui_scale = ",
        "[Startup] Updated look and feel",
        "[Startup] Created Graph",
        "[Startup] Initialized Graph input",
        "[Startup] Starting thread",
        "[Startup Thread] Start of thread",
        "[Startup Thread] Main init",
        "[Startup Thread] Registered audio formats",
        "[Startup Thread] Added default audio formats",
        "[Startup Thread] Started particle pools",
        "[Startup Thread] Created thread pools",
        "[Startup Thread] Started peak scanner",
        "[Startup Thread] Initialized scheme",
        "[Profiler] Profiler total: Server::Initialize - total",
        "[Startup Thread] Initialized Graph",
        "[Startup Thread] Finished Graph init",
        "[Startup Thread] Finished thread",
        "[Startup] Opened main window",
        "[HostApplication::shutdown()] Shutting down Tessaro",
        "[HostApplication::shutdown()] Shutting down Tessaro complete",
    };
    const auto texts = LogTexts(log);
    EXPECT_FALSE(texts.contains("[HostApplication::handleMessage()] Core content is not installed"));
    int at = 0;
    for (const auto& expected : expectedOrder)
    {
        while (at < texts.size() && !texts[at].startsWith(expected))
            ++at;
        EXPECT_LT(at, texts.size()) << "missing or out of order: " << expected;
    }
    EXPECT_EQ(texts[texts.size() - 1], "[HostApplication::shutdown()] Shutting down Tessaro complete");
}

TEST(HostApplicationProcess, ScanPluginWithOnlyBlanksIdlesWithoutWindow)
{
    TestHome home;
    juce::ChildProcess scanner;
    ASSERT_TRUE(scanner.start(juce::StringArray { GetTessaroProgram().getFullPathName(), "ScanPlugin", "   " }, 0));
    juce::Thread::sleep(2000);
    EXPECT_TRUE(scanner.isRunning());
    const auto texts = LogTexts(CurrentLogOf(home));
    EXPECT_FALSE(texts.joinIntoString("\n").contains("Scanning plugin"));
    EXPECT_FALSE(texts.joinIntoString("\n").contains("Opened main window"));
    scanner.kill();
}

TEST(HostApplicationProcess, UnusableHomeEndsWithAClearMessage)
{
    TestHome home;
    // a file where the home folder should be: no folder can be made inside it
    const auto blocked = home.GetFolder().getChildFile("blocked");
    blocked.replaceWithText("not a folder");
    PlatformEnvironment::Set("TESSARO_HOME", blocked.getFullPathName());

    const auto result = RunProgram({ GetTessaroProgram().getFullPathName() }, 20000);
    PlatformEnvironment::Set("TESSARO_HOME", home.GetFolder().getFullPathName());

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.output.contains("cannot write to its user folder")) << result.output;
}
