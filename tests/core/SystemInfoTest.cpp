#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/FolderHelpers.h"
#include "core/SessionLogger.h"
#include "core/SystemInfo.h"
#include "platform/InstanceLock.h"
#include "platform/PlatformFolders.h"
#include "platform/PlatformProcess.h"
#include "platform/RegistryStore.h"

namespace SystemInfoTestDetail
{
// The query's fields in order, their values decoded.
juce::StringArray QueryKeys(const juce::String& query)
{
    juce::StringArray keys;
    for (const auto& field : juce::StringArray::fromTokens(query, "&", ""))
        keys.add(field.upToFirstOccurrenceOf("=", false, false));
    return keys;
}

juce::StringArray QueryValues(const juce::String& query)
{
    juce::StringArray values;
    for (const auto& field : juce::StringArray::fromTokens(query, "&", ""))
        values.add(juce::URL::removeEscapeChars(field.fromFirstOccurrenceOf("=", false, false)));
    return values;
}

const juce::StringArray systemInfoKeys { "LogonName", "FullUserName", "ComputerName", "Is64Bit", "UserLanguage",
                                         "UserRegion", "DisplayLanguage", "MemorySize", "NumCPUs", "CPUVendor",
                                         "CPUSpeed", "HasMMX", "HasSSE", "HasSSE2", "Has3DNow" };

juce::String ReadText(const char* path)
{
    juce::String text;
    RegistryStore::ReadString(path, text);
    return text;
}

} // namespace SystemInfoTestDetail

// A fresh settings store and logs folder for each test.
class SystemInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousLogs = GetLogsFolder();
        logs = home.GetFolder().getChildFile("logs");
        logs.createDirectory();
        SetLogsFolder(logs);
        ResetSessionLogForTesting();
    }

    void TearDown() override
    {
        SetLogsFolder(previousLogs);
        ResetSessionLogForTesting();
    }

    juce::String Log() const { return logs.getChildFile("sessionlog_current.txt").loadFileAsString(); }

    TestHome home;
    juce::File logs, previousLogs;
};

TEST(SystemInfo, DateTextsFromServerAndSettings)
{
    const auto noDate = GetNoDateTime();
    EXPECT_EQ(noDate, juce::Time(2000, 0, 1, 0, 0, 0, 0, true));

    struct Case
    {
        const char* text;
        int monthOffset;
        juce::Time expected;
    };
    const Case cases[] = {
        { "2021-05-17 08:30:15", -1, juce::Time(2021, 4, 17, 8, 30, 15, 0, true) },
        { "2021-5-17T8:30:15", -1, juce::Time(2021, 4, 17, 8, 30, 15, 0, true) },
        { "2020-9-2 9:5:7", 0, juce::Time(2020, 9, 2, 9, 5, 7, 0, true) }, // a launch time: months from 0
        { "2021-05-17T08:30:15.250Z", -1, juce::Time(2021, 4, 17, 8, 30, 15, 0, true) },
        { "2021-05-17T08:30:15 +0000", -1, juce::Time(2021, 4, 17, 8, 30, 15, 0, true) },
        { "2013-01-01 00:00:00", -1, juce::Time(2013, 0, 1, 0, 0, 0, 0, true) },
        { "2039-12-31 23:59:59", -1, juce::Time(2039, 11, 31, 23, 59, 59, 0, true) },
        { "2024-02-29 12:00:00", -1, juce::Time(2024, 1, 29, 12, 0, 0, 0, true) },
        // no time part, missing separators, nothing at all
        { "2021-05-17", -1, noDate },
        { "2021-05-17 08:30", -1, noDate },
        { "2021-05 08:30:15", -1, noDate },
        { "", -1, noDate },
        { "not a date", -1, noDate },
        // out of range
        { "2012-01-01 00:00:00", -1, noDate },
        { "2040-01-01 00:00:00", -1, noDate },
        { "2021-13-01 00:00:00", -1, noDate },
        { "2021-00-01 00:00:00", -1, noDate },
        { "2021-12-01 00:00:00", 0, noDate },
        { "2021-05-00 00:00:00", -1, noDate },
        { "2021-05-17 24:00:00", -1, noDate },
        { "2021-05-17 08:60:00", -1, noDate },
        { "2021-05-17 08:30:60", -1, noDate },
        { "abcd-05-17 08:30:15", -1, noDate },
        // days the month does not have do not roll over into the next month
        { "2021-02-30 10:00:00", -1, noDate },
        { "2023-02-29 10:00:00", -1, noDate },
        { "2021-04-31 10:00:00", -1, noDate },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDateTimeString(c.text, c.monthOffset), c.expected)
            << c.text << " read as " << ParseDateTimeString(c.text, c.monthOffset).toString(true, true).toStdString();

    const juce::Time launch(2020, 9, 2, 9, 5, 7, 0, true);
    EXPECT_EQ(FormatLaunchTime(launch), "2020-9-2 9:5:7");
    const juce::Time lateInYear(2031, 11, 31, 23, 59, 59, 0, true);
    EXPECT_EQ(FormatLaunchTime(lateInYear), "2031-11-31 23:59:59");
    EXPECT_EQ(ParseDateTimeString(FormatLaunchTime(lateInYear), 0), lateInYear);
}

TEST_F(SystemInfoTest, VendorIdFromUserRecordSettingsOrDefault)
{
    EXPECT_EQ(ReadVendorId(), "Keldor");
    EXPECT_EQ(GetVendorId(), "Keldor");

    ASSERT_TRUE(RegistryStore::WriteDword(g_vendor_id_registry_path, 4711));
    EXPECT_EQ(ReadVendorId(), "4711");

    ASSERT_TRUE(RegistryStore::WriteString(g_vendor_id_registry_path, "Brightmoor"));
    EXPECT_EQ(ReadVendorId(), "Brightmoor");
    EXPECT_EQ(GetVendorId(), "Brightmoor");
    EXPECT_EQ(GetVendorId("FromUserRecord"), "FromUserRecord");

    // the key's other values are not its default value
    ASSERT_TRUE(RegistryStore::DeleteValue(g_vendor_id_registry_path));
    ASSERT_TRUE(RegistryStore::WriteString("HKEY_LOCAL_MACHINE\\Software\\Tessaro\\VendorID\\Other", "x"));
    EXPECT_EQ(ReadVendorId(), "Keldor");
}

TEST_F(SystemInfoTest, FirstLaunchIsKeptLastLaunchFollowsEveryStart)
{
    const juce::Time first(2024, 2, 10, 18, 4, 9, 0, true);
    ASSERT_TRUE(RecordLaunchTimes(first));
    EXPECT_EQ(SystemInfoTestDetail::ReadText(g_first_launch_registry_path), "2024-2-10 18:4:9");
    EXPECT_EQ(SystemInfoTestDetail::ReadText(g_last_launch_registry_path), "2024-2-10 18:4:9");
    EXPECT_EQ(ReadRegistryDate(g_first_launch_registry_path), first);

    const juce::Time later(2025, 0, 2, 7, 0, 0, 0, true);
    ASSERT_TRUE(RecordLaunchTimes(later));
    EXPECT_EQ(ReadRegistryDate(g_first_launch_registry_path), first);
    EXPECT_EQ(ReadRegistryDate(g_last_launch_registry_path), later);

    // a first launch that holds no valid time is replaced, whatever it holds
    const juce::Time now(2026, 5, 1, 12, 30, 0, 0, true);
    const std::function<void()> spoil[] = {
        [] { RegistryStore::WriteString(g_first_launch_registry_path, "garbage"); },
        [] { RegistryStore::WriteString(g_first_launch_registry_path, "2012-1-1 0:0:0"); },
        [] { RegistryStore::WriteDword(g_first_launch_registry_path, 20240310); },
        [] { RegistryStore::DeleteValue(g_first_launch_registry_path); },
    };
    for (const auto& makeInvalid : spoil)
    {
        makeInvalid();
        ASSERT_TRUE(RecordLaunchTimes(now));
        EXPECT_EQ(ReadRegistryDate(g_first_launch_registry_path), now);
        RegistryStore::WriteString(g_first_launch_registry_path, FormatLaunchTime(first));
    }
    EXPECT_EQ(ReadRegistryDate("HKEY_CURRENT_USER\\Software\\Tessaro\\Update\\Missing"), GetNoDateTime());
}

TEST_F(SystemInfoTest, LaunchTimesThatCannotBeWrittenAreReported)
{
    // a file where the settings store's folder belongs
    const auto storeFolder = PlatformFolders::GetApplicationDataFolder().getChildFile("registry");
    storeFolder.getParentDirectory().createDirectory();
    storeFolder.replaceWithText("in the way");

    EXPECT_FALSE(RecordLaunchTimes());
    const auto log = Log();
    EXPECT_TRUE(log.contains("[RecordLaunchTimes()] Could not write the first launch time\r\n")) << log;
    EXPECT_TRUE(log.contains("[RecordLaunchTimes()] Could not write the last launch time\r\n")) << log;
}

TEST(SystemInfo, QueryValuesAreEncodedSoNoNameAddsAField)
{
    using namespace SystemInfoTestDetail;
    SystemInfoValues values;
    values.logonName = "ann&Is64Bit=0";
    values.fullUserName = "Ann O'Neil + Bob";
    values.computerName = juce::String::fromUTF8("b\xc3\xbcro #1%20?");
    values.is64Bit = true;
    values.userLanguage = "de";
    values.userRegion = "AT";
    values.displayLanguage = "de-AT";
    values.memorySizeMb = 16384;
    values.numCpus = 12;
    values.cpuVendor = "GenuineIntel";
    values.cpuSpeedMhz = 3600;
    values.hasMMX = true;
    values.hasSSE = true;
    values.hasSSE2 = false;
    values.has3DNow = false;

    const auto query = BuildSystemInfoQuery(values);
    EXPECT_EQ(QueryKeys(query), systemInfoKeys) << query;
    const juce::String expected[] = { values.logonName, values.fullUserName, values.computerName, "1", "de", "AT", "de-AT",
                                      "16384", "12", "GenuineIntel", "3600", "1", "1", "0", "0" };
    EXPECT_EQ(QueryValues(query), juce::StringArray(expected, (int) std::size(expected))) << query;
    EXPECT_TRUE(query.startsWith("LogonName=ann%26Is64Bit%3D0&FullUserName=Ann%20O%27Neil%20%2B%20Bob&ComputerName=b%C3%BCro%20%231%2520%3F&"))
        << query;
    EXPECT_TRUE(query.endsWith("&MemorySize=16384&NumCPUs=12&CPUVendor=GenuineIntel&CPUSpeed=3600&HasMMX=1&HasSSE=1&HasSSE2=0&Has3DNow=0"))
        << query;
}

TEST(SystemInfo, QueryOfThisMachine)
{
    using namespace SystemInfoTestDetail;
    const auto gathered = GatherSystemInfo();
    const auto query = BuildSystemInfoQuery();
    EXPECT_EQ(QueryKeys(query), systemInfoKeys) << query;

    const auto values = QueryValues(query);
    EXPECT_EQ(values[0], juce::SystemStats::getLogonName());
    EXPECT_EQ(values[2], juce::SystemStats::getComputerName());
    EXPECT_EQ(values[3], sizeof(void*) == 8 ? "1" : "0");
    EXPECT_GT(values[7].getIntValue(), 0);
    EXPECT_EQ(values[8].getIntValue(), gathered.numCpus);
    EXPECT_GE(gathered.numCpus, 1);
    EXPECT_EQ(values[9], gathered.cpuVendor);
}

TEST(SystemInfo, TranslationLanguageCodes)
{
    EXPECT_EQ(GetTranslationLanguageCode("en"), "en") << "no translations loaded";

    const std::pair<const char*, const char*> cases[] = {
        { "spanish", "es" },      { "swiss german", "de" }, { "french (canada)", "fr" },
        { "japanese", "jp" },     { "korean", "kr" },       { "chinese simplified", "zh" },
        { "german spanish", "es" }, // tested in order: Spanish comes first
        { "Spanish", "en" },        // letter case counts
        { "english", "en" },
    };
    for (const auto& [language, code] : cases)
    {
        juce::LocalisedStrings::setCurrentMappings(
            new juce::LocalisedStrings(juce::String("language: ") + language + "\n\"Yes\" = \"Ja\"\n", false));
        EXPECT_EQ(GetTranslationLanguageCode("en"), code) << language;
    }
    juce::LocalisedStrings::setCurrentMappings(nullptr);
}

TEST(SystemInfo, FreeMemoryFractionFromTheCountersThatCanBeRead)
{
    constexpr juce::uint64 gb = 1u << 30;
    struct Case
    {
        const char* name;
        MemoryCounters counters;
        float expected;
    };
    const Case cases[] = {
        { "working set of the process", { true, 1 * gb, true, 4 * gb, 3 * gb }, 0.75f },
        { "machine's available memory without the process's counters", { false, 0, true, 4 * gb, 1 * gb }, 0.25f },
        { "nothing readable", { false, 0, false, 0, 0 }, 0.0f },
        { "process counters without the machine's", { true, 1 * gb, false, 0, 0 }, 0.0f },
        { "no physical memory reported", { true, 1 * gb, true, 0, 0 }, 0.0f },
        { "working set above the reported memory", { true, 5 * gb, true, 4 * gb, 1 * gb }, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(ComputeFreeMemoryFraction(c.counters), c.expected) << c.name;

    const auto counters = ReadMemoryCounters();
    EXPECT_TRUE(counters.processRead);
    EXPECT_TRUE(counters.machineRead);
    const float fraction = GetFreeMemoryFraction();
    EXPECT_GT(fraction, 0.0f);
    EXPECT_LT(fraction, 1.0f);
}

TEST_F(SystemInfoTest, IdentityOfThisBuild)
{
    EXPECT_EQ(GetDefaultFontName(), "Arial");
    EXPECT_EQ(GetDefaultFontName("Segoe UI"), "Segoe UI");

    // the AudioGraph back-end needs Windows 10 besides its registered class
    ASSERT_TRUE(RegistryStore::WriteString(g_audio_graph_registry_path, "registered"));
    EXPECT_FALSE(IsAudioGraphAvailable());
}

// Two runs of the program in one home: the first launch time stays, the last one follows each run.
// With the switch file in the library, the CPU report reaches the session log.
TEST(SystemInfoProcess, LaunchTimesPersistAcrossTwoRuns)
{
    using namespace SystemInfoTestDetail;
    TestHome home;
    const auto library = home.GetFolder().getChildFile("shared").getChildFile("Tessaro Library");
    library.createDirectory();
    library.getChildFile("analyze_cpus.txt").replaceWithText("");
    const auto log = home.GetFolder().getChildFile("home/Tessaro User/User/sessionlog_current.txt");

    struct Run
    {
        juce::Time started, ended;
        juce::String log;
    };
    const auto runOnce = [&log]() -> Run {
        Run run;
        log.deleteFile(); // the wait below must see this run's line, not the previous run's
        run.started = juce::Time(juce::Time::getCurrentTime().toMilliseconds() / 1000 * 1000);
        juce::ChildProcess program;
        EXPECT_TRUE(program.start(juce::StringArray { GetTessaroProgram().getFullPathName() }, 0));
        EXPECT_TRUE(WaitUntil([&] { return log.loadFileAsString().contains("Opened main window"); }, 30000))
            << log.loadFileAsString();
        const int pid = InstanceLock::GetRunningInstancePid();
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(PlatformProcess::RequestTermination(pid));
        if (!program.waitForProcessToFinish(20000))
            program.kill();
        EXPECT_EQ(program.getExitCode(), 0u);
        run.ended = juce::Time::getCurrentTime();
        run.log = log.loadFileAsString();
        return run;
    };

    const auto firstRun = runOnce();
    ASSERT_TRUE(RegistryStore::ValueExists(g_first_launch_registry_path)) << "the start-up thread recorded no launch time";
    const auto firstLaunch = ReadRegistryDate(g_first_launch_registry_path);
    EXPECT_EQ(ReadText(g_first_launch_registry_path), ReadText(g_last_launch_registry_path));
    EXPECT_TRUE(firstLaunch >= firstRun.started && firstLaunch <= firstRun.ended)
        << firstLaunch.toString(true, true) << " is not within the first run";
    EXPECT_TRUE(firstRun.log.contains("[HostApplication::initialise()] System has ")) << firstRun.log;

    const auto secondRun = runOnce();
    EXPECT_EQ(ReadRegistryDate(g_first_launch_registry_path), firstLaunch);
    const auto lastLaunch = ReadRegistryDate(g_last_launch_registry_path);
    EXPECT_TRUE(lastLaunch >= secondRun.started && lastLaunch <= secondRun.ended)
        << lastLaunch.toString(true, true) << " is not within the second run";
    EXPECT_TRUE(lastLaunch > firstLaunch) << "runs at least the splash time apart";
}
