// The crash handler: the reporter's argument, the service selector, and a real fault in a child
// process (this test program run again with only its disabled CrashHandlerChild test) that leaves
// the dump, the zip and a started reporter.
#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "platform/PlatformEnvironment.h"
#include "shell/CrashHandler.h"
#include "shell/WindowTitle.h"

#include <cstdint>

namespace CrashHandlerTestDetail
{
// What the parent tells the child; the child test does nothing without them.
const char* const libraryVariable = "TESSARO_CRASH_TEST_LIBRARY";
const char* const logsVariable = "TESSARO_CRASH_TEST_LOGS";
const char* const reporterVariable = "TESSARO_CRASH_TEST_REPORTER_FOLDER";

constexpr int childSessionId = 4711;
constexpr int childServiceSelector = 2;
constexpr std::uintptr_t childFaultAddress = 0xab0;   // in the never-mapped first pages

// Sets environment variables for the lifetime of the object and puts the old values back.
class ScopedVariables
{
public:
    void Set(const juce::String& name, const juce::String& value)
    {
        saved.add({ name, PlatformEnvironment::Get(name) });
        PlatformEnvironment::Set(name, value);
    }

    ~ScopedVariables()
    {
        for (int i = saved.size(); --i >= 0;)
        {
            if (saved[i].second.isEmpty())
                PlatformEnvironment::Unset(saved[i].first);
            else
                PlatformEnvironment::Set(saved[i].first, saved[i].second);
        }
    }

private:
    juce::Array<std::pair<juce::String, juce::String>> saved;
};

// A stand-in for the crash reporter: writes its argument count and each argument on a line of
// "arguments.txt" beside itself (renamed into place, so the file appears complete).
void WriteStandInReporter(const juce::File& folder)
{
    const auto reporter = GetCrashReporterFile(folder);
    ASSERT_TRUE(reporter.replaceWithText("#!/bin/sh\n"
                                         "out=\"$(dirname \"$0\")/arguments.txt\"\n"
                                         "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.tmp\"\n"
                                         "mv \"$out.tmp\" \"$out\"\n",
                                         false, false, "\n"));
    ASSERT_TRUE(reporter.setExecutePermission(true));
}

juce::uint32 ReadU32(const juce::MemoryBlock& bytes, size_t at)
{
    juce::uint32 value = 0;
    bytes.copyTo(&value, (int) at, 4);
    return value;
}

juce::uint64 ReadU64(const juce::MemoryBlock& bytes, size_t at)
{
    juce::uint64 value = 0;
    bytes.copyTo(&value, (int) at, 8);
    return value;
}

juce::MemoryBlock ReadEntry(juce::ZipFile& zip, int index)
{
    juce::MemoryBlock content;
    std::unique_ptr<juce::InputStream> stream(zip.createStreamForEntry(index));
    if (stream != nullptr)
        stream->readIntoMemoryBlock(content);
    return content;
}
} // namespace CrashHandlerTestDetail

//==============================================================================
TEST(CrashHandlerArgument, FormatsEveryFieldAsTheReporterReadsIt)
{
    struct Case
    {
        CrashReportValues values;
        std::string expected;
    };
    const Case cases[] = {
        { { "Tessaro", 11, 1, 0xab0, "/tmp/My Library/DumpFiles/Tessaro_5.zip", 9439, 4711, 2 },
          "Command=ReportCrash&Module=Tessaro&ExceptionCode=b&ExceptionFlags=1&Address=ab0"
          "&DumpFile=/tmp/My Library/DumpFiles/Tessaro_5.zip&BuildNumber=9439&SessionID=4711&UseDevServer=2" },
        // A signal sent by a process: negative code as unsigned; a full 64-bit address.
        { { "Tessaro", 6, (std::uint32_t) -6, 0xFFFF8000DEADBEEFull, "", 9439, 0, 0 },
          "Command=ReportCrash&Module=Tessaro&ExceptionCode=6&ExceptionFlags=4294967290"
          "&Address=ffff8000deadbeef&DumpFile=&BuildNumber=9439&SessionID=0&UseDevServer=0" },
        { { "Tessaro", 0xC0, 0, 0, "", 9439, -1, 3 },
          "Command=ReportCrash&Module=Tessaro&ExceptionCode=c0&ExceptionFlags=0&Address=0"
          "&DumpFile=&BuildNumber=9439&SessionID=-1&UseDevServer=3" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatCrashReporterArgument(c.values), c.expected);
}

TEST(CrashHandlerArgument, ServiceSelectorNamesTheThreeOtherEndpoints)
{
    ServiceAddresses addresses;
    addresses.production = "https://services.example";
    addresses.test = "https://test.services.example";
    addresses.development = "https://dev.services.example";
    addresses.externalDevelopment = "https://devbox.example:8443";
    addresses.acceptance = "https://uat.services.example";

    const std::pair<const char*, int> cases[] = {
        { "https://services.example", 0 },       { "https://test.services.example", 1 },
        { "https://dev.services.example", 2 },   { "https://devbox.example:8443", 3 },
        { "https://uat.services.example", 0 },   { "https://elsewhere.example", 0 },
        { "https://test.services.example/", 0 }, { "", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetCrashServiceSelector(c.first, addresses), c.second) << c.first;

    // An endpoint that the deployment leaves unset matches nothing, not even an empty address.
    addresses.externalDevelopment = {};
    EXPECT_EQ(GetCrashServiceSelector({}, addresses), 0);
}

//==============================================================================
// Runs only as the child of CrashHandlerProcess (disabled in ordinary runs): installs the
// handler and faults.
TEST(CrashHandlerChild, DISABLED_FaultsWhenAsked)
{
    using namespace CrashHandlerTestDetail;
    const auto reporterFolder = PlatformEnvironment::Get(reporterVariable);
    if (reporterFolder.isEmpty())
        GTEST_SKIP() << "runs only as the child process of the crash tests";

    const auto library = PlatformEnvironment::Get(libraryVariable);
    InstallCrashHandler();
    SetCrashDialogsEnabled(false);
    SetCrashReporterFolder(juce::File(reporterFolder));
    ASSERT_TRUE(SetCrashHandlerFolders(library.isEmpty() ? juce::File() : juce::File(library),
                                       juce::File(PlatformEnvironment::Get(logsVariable))));
    SetCrashSessionId(childSessionId);
    SetCrashServiceSelector(childServiceSelector);

    volatile std::uintptr_t address = childFaultAddress;
    *reinterpret_cast<volatile int*>(address) = 1;
    FAIL() << "the write did not fault";
}

struct CrashCase
{
    const char* name;
    const char* libraryName;   // nullptr: the library folder is not known
    int existingDumps;         // Tessaro_0.dmp … before the fault
    bool withSessionLog;
    int expectedNumber;        // -1: no dump
};

void PrintTo(const CrashCase& c, std::ostream* os)
{
    *os << c.name;
}

class CrashHandlerProcess : public ::testing::TestWithParam<CrashCase>
{
};

TEST_P(CrashHandlerProcess, FaultLeavesDumpZipAndStartsReporter)
{
    using namespace CrashHandlerTestDetail;
    const auto& c = GetParam();
    TestHome home;
    const auto root = home.GetFolder();
    const auto programFolder = root.getChildFile("Program Folder");
    const auto logsFolder = root.getChildFile("Tessaro User").getChildFile("User");
    const auto childTemp = root.getChildFile("child temp");   // the crashed child cannot tidy up
    ASSERT_TRUE(programFolder.createDirectory());
    ASSERT_TRUE(logsFolder.createDirectory());
    ASSERT_TRUE(childTemp.createDirectory());
    WriteStandInReporter(programFolder);

    juce::File library;
    juce::File dumpFolder;
    if (c.libraryName != nullptr)
    {
        library = root.getChildFile(c.libraryName);
        dumpFolder = library.getChildFile("DumpFiles");
        ASSERT_TRUE(library.createDirectory());
        if (c.existingDumps > 0)
            ASSERT_TRUE(dumpFolder.createDirectory());
        for (int n = 0; n < c.existingDumps; ++n)
            ASSERT_TRUE(dumpFolder.getChildFile("Tessaro_" + juce::String(n) + ".dmp").replaceWithText("older dump"));
        if (c.existingDumps > 0)   // a stale zip of the next number is replaced
            ASSERT_TRUE(dumpFolder.getChildFile("Tessaro_" + juce::String(c.existingDumps) + ".zip").replaceWithText("stale"));
    }
    const auto sessionLog = logsFolder.getChildFile("sessionlog_current.txt");
    if (c.withSessionLog)
        ASSERT_TRUE(sessionLog.replaceWithText("[2026-12-17 10:00:00] [Startup] Starting\r\n"));

    ProcessResult result;
    {
        ScopedVariables variables;
        variables.Set(libraryVariable, library.getFullPathName());
        variables.Set(logsVariable, logsFolder.getFullPathName());
        variables.Set(reporterVariable, programFolder.getFullPathName());
        variables.Set("TMPDIR", childTemp.getFullPathName());
        result = RunProgram({ juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName(),
                              "--gtest_also_run_disabled_tests",
                              "--gtest_filter=CrashHandlerChild.DISABLED_FaultsWhenAsked" },
                            30000);
    }
    ASSERT_NE(result.exitCode, -1) << "the child did not end";
    EXPECT_FALSE(result.output.contains("[  PASSED  ]")) << result.output;

    // The watcher starts the reporter after the child has gone.
    const auto arguments = programFolder.getChildFile("arguments.txt");
    ASSERT_TRUE(WaitUntil([&] { return arguments.existsAsFile(); }, 20000)) << result.output;

    const auto stem = c.expectedNumber < 0 ? juce::String() : "Tessaro_" + juce::String(c.expectedNumber);
    const auto zipFile = dumpFolder.getChildFile(stem + ".zip");
    const auto expectedArgument = "Command=ReportCrash&Module=Tessaro.exe&ExceptionCode=b&ExceptionFlags=1&Address=ab0&DumpFile="
                                  + (c.expectedNumber < 0 ? juce::String() : zipFile.getFullPathName())
                                  + "&BuildNumber=9439&SessionID=4711&UseDevServer=2";
    juce::StringArray argumentLines;
    argumentLines.addLines(arguments.loadFileAsString());
    argumentLines.removeEmptyStrings(false);
    EXPECT_EQ(argumentLines, juce::StringArray(juce::String("1"), expectedArgument));

    if (c.expectedNumber < 0)
    {
        EXPECT_TRUE(root.findChildFiles(juce::File::findFiles, true, "Tessaro_*").isEmpty());
        return;
    }

    // Older dumps stay as they were, and no later number is taken.
    for (int n = 0; n < c.existingDumps; ++n)
        EXPECT_EQ(dumpFolder.getChildFile("Tessaro_" + juce::String(n) + ".dmp").loadFileAsString(), "older dump");
    EXPECT_FALSE(dumpFolder.getChildFile("Tessaro_" + juce::String(c.expectedNumber + 1) + ".dmp").exists());

    // The dump record: a machine fault of the write, with registers and the faulting stack.
    juce::MemoryBlock dump;
    ASSERT_TRUE(dumpFolder.getChildFile(stem + ".dmp").loadFileAsData(dump));
    ASSERT_GE(dump.getSize(), (size_t) 80);
    EXPECT_EQ(juce::String::fromUTF8(static_cast<const char*>(dump.getData()), 8), "TSRDUMP1");
    EXPECT_EQ(ReadU32(dump, 12), 11u);            // SIGSEGV
    EXPECT_EQ(ReadU32(dump, 16), 1u);             // SEGV_MAPERR
    EXPECT_EQ(ReadU64(dump, 32), (juce::uint64) childFaultAddress);
    const auto registerCount = ReadU32(dump, 56);
    const size_t stackFieldsAt = 64 + 8 * (size_t) registerCount;
    ASSERT_GE(dump.getSize(), stackFieldsAt + 16);
    EXPECT_EQ(ReadU64(dump, stackFieldsAt), ReadU64(dump, 48));   // the stack starts at the stack pointer
    const auto stackBytes = ReadU64(dump, stackFieldsAt + 8);
    EXPECT_GT(stackBytes, 0u);
    EXPECT_EQ(dump.getSize(), stackFieldsAt + 16 + stackBytes);

    // The zip: the session log when there is one, then the dump, deflated, under bare names.
    juce::ZipFile zip(zipFile);
    juce::StringArray names;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        names.add(zip.getEntry(i)->filename);
    juce::StringArray expectedNames;
    if (c.withSessionLog)
        expectedNames.add("sessionlog_current.txt");
    expectedNames.add(stem + ".dmp");
    ASSERT_EQ(names, expectedNames);
    if (c.withSessionLog)
        EXPECT_EQ(ReadEntry(zip, 0).toString(), sessionLog.loadFileAsString());
    EXPECT_EQ(ReadEntry(zip, zip.getNumEntries() - 1), dump);

    juce::MemoryBlock zipBytes;
    ASSERT_TRUE(zipFile.loadFileAsData(zipBytes));
    EXPECT_EQ(static_cast<const juce::uint8*>(zipBytes.getData())[8], 8) << "the first member is not deflated";
}

INSTANTIATE_TEST_SUITE_P(
    CrashHandler, CrashHandlerProcess,
    ::testing::Values(CrashCase { "LibraryPathWithBlanks", "My Tessaro Library", 5, true, 5 },
                      CrashCase { "FreshLibraryWithoutLog", "Library", 0, false, 0 },
                      CrashCase { "LibraryNotKnown", nullptr, 0, true, -1 }),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });
