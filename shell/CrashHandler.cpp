#include "shell/CrashHandler.h"

#include "core/FolderHelpers.h"
#include "core/Options.h"
#include "core/SessionLogger.h"
#include "core/SharedConstants.h"
#include "platform/PlatformCrash.h"
#include "platform/RegistryStore.h"
#include "shell/WindowTitle.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include <zlib.h>

namespace CrashHandlerDetail
{
constexpr int buildNumber = g_build_number;
// The module name the reporter and the crash service know the program by, on every system.
constexpr const char* crashModuleName = "Tessaro.exe";
constexpr const char* dumpFolderName = "DumpFiles";
constexpr const char* sessionLogName = "sessionlog_current.txt";
constexpr const char* reporterSuffix = " Reporter";
constexpr int messageTimeoutSeconds = 300;

constexpr const char* firstCaption = "Tessaro error";
constexpr const char* firstText =
    "Tessaro has encountered a problem. Press Ok to have a diagnostic file generated.\n\n"
    "This may take a few minutes. You will see another message after the diagnostic file has been generated.";
constexpr const char* lastCaption = "Keldor Tessaro error";
constexpr const char* savedTextStart = "Keldor Tessaro has encountered a problem. A diagnostic file has been saved to '";
constexpr const char* savedTextEnd = "'.";
constexpr const char* notSavedText =
    "Keldor Tessaro has encountered a problem, but a diagnostic file could not be generated.";

//==============================================================================
// The folders the plan is made from; changed after main() only.
struct CrashFolders
{
    std::mutex mutex;
    juce::File libraryFolder, logsFolder, reporterFolder;
    bool reporterFolderSet = false;
    bool dialogsEnabled = true;
};

CrashFolders& GetCrashFolders()
{
    static CrashFolders folders;
    return folders;
}

bool CopyField(char* field, std::size_t capacity, const std::string& text)
{
    if (text.size() >= capacity)
        return false;
    std::copy(text.begin(), text.end(), field);
    field[text.size()] = 0;
    return true;
}

std::string GetReporterFileName()
{
    return std::string(g_product_name) + reporterSuffix + PlatformCrash::GetExecutableSuffix();
}

// Publishes the plan of the folders; called with the folders' mutex held.
bool PublishPlan(const CrashFolders& folders)
{
    PlatformCrash::Plan plan;
    const std::string reporterFolder = folders.reporterFolderSet
                                           ? folders.reporterFolder.getFullPathName().toStdString()
                                           : std::string(PlatformCrash::GetProgramFolder());
    const std::string reporterPath =
        reporterFolder.empty() ? std::string() : reporterFolder + "/" + GetReporterFileName();
    const std::string dumpFolder = folders.libraryFolder == juce::File()
                                       ? std::string()
                                       : folders.libraryFolder.getChildFile(dumpFolderName).getFullPathName().toStdString();
    const std::string sessionLog = folders.logsFolder == juce::File()
                                       ? std::string()
                                       : folders.logsFolder.getChildFile(sessionLogName).getFullPathName().toStdString();
    if (!CopyField(plan.dumpFolder, sizeof(plan.dumpFolder), dumpFolder)
        || !CopyField(plan.baseName, sizeof(plan.baseName), g_product_name)
        || !CopyField(plan.sessionLogPath, sizeof(plan.sessionLogPath), sessionLog)
        || !CopyField(plan.reporterPath, sizeof(plan.reporterPath), reporterPath))
        return false;
    plan.dialogsEnabled = folders.dialogsEnabled;
    return PlatformCrash::SetPlan(plan);
}

//==============================================================================
// The zip of a crash, written in the watcher: plain C++ and zlib, nothing of the framework.

struct ZipMember
{
    std::string name;          // stored name, without folders
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
};

void PutU16(std::vector<unsigned char>& out, unsigned value)
{
    out.push_back((unsigned char) (value & 0xff));
    out.push_back((unsigned char) ((value >> 8) & 0xff));
}

void PutU32(std::vector<unsigned char>& out, std::uint32_t value)
{
    PutU16(out, value & 0xffff);
    PutU16(out, value >> 16);
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool Deflate(const std::vector<unsigned char>& input, std::vector<unsigned char>& output)
{
    z_stream stream {};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    output.resize(deflateBound(&stream, (uLong) input.size()) + 16);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = (uInt) input.size();
    stream.next_out = output.data();
    stream.avail_out = (uInt) output.size();
    const int result = deflate(&stream, Z_FINISH);
    output.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END;
}

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes the zip with the files in order, each deflated at level 9 under its file name alone.
// An existing file of that name is replaced. False when a file cannot be read or the zip written.
bool WriteCrashZip(const std::string& zipPath, const std::vector<std::string>& memberPaths)
{
    std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    const unsigned dosTime = local != nullptr ? (unsigned) ((local->tm_hour << 11) | (local->tm_min << 5) | (local->tm_sec / 2)) : 0;
    const unsigned dosDate =
        local != nullptr ? (unsigned) (((local->tm_year - 80) << 9) | ((local->tm_mon + 1) << 5) | local->tm_mday) : 0x21;
    constexpr unsigned versionNeeded = 20;
    constexpr unsigned maximumCompressionFlag = 2;
    constexpr unsigned deflated = 8;

    std::vector<unsigned char> zip;
    std::vector<ZipMember> members;
    for (const auto& path : memberPaths)
    {
        std::vector<unsigned char> content, compressed;
        if (!ReadWholeFile(path, content) || content.size() >= 0xffffffffu || !Deflate(content, compressed)
            || zip.size() + compressed.size() >= 0xffffffffu)
            return false;

        ZipMember member;
        member.name = FileNameOf(path);
        member.crc = (std::uint32_t) crc32(crc32(0L, Z_NULL, 0), content.data(), (uInt) content.size());
        member.size = (std::uint32_t) content.size();
        member.compressedSize = (std::uint32_t) compressed.size();
        member.offset = (std::uint32_t) zip.size();

        PutU32(zip, 0x04034b50);
        PutU16(zip, versionNeeded);
        PutU16(zip, maximumCompressionFlag);
        PutU16(zip, deflated);
        PutU16(zip, dosTime);
        PutU16(zip, dosDate);
        PutU32(zip, member.crc);
        PutU32(zip, member.compressedSize);
        PutU32(zip, member.size);
        PutU16(zip, (unsigned) member.name.size());
        PutU16(zip, 0);
        zip.insert(zip.end(), member.name.begin(), member.name.end());
        zip.insert(zip.end(), compressed.begin(), compressed.end());
        members.push_back(member);
    }

    const auto directoryOffset = (std::uint32_t) zip.size();
    for (const auto& member : members)
    {
        PutU32(zip, 0x02014b50);
        PutU16(zip, (3u << 8) | versionNeeded);   // made on a Unix-like system
        PutU16(zip, versionNeeded);
        PutU16(zip, maximumCompressionFlag);
        PutU16(zip, deflated);
        PutU16(zip, dosTime);
        PutU16(zip, dosDate);
        PutU32(zip, member.crc);
        PutU32(zip, member.compressedSize);
        PutU32(zip, member.size);
        PutU16(zip, (unsigned) member.name.size());
        PutU16(zip, 0);
        PutU16(zip, 0);
        PutU16(zip, 0);
        PutU16(zip, 0);
        PutU32(zip, 0100600u << 16);              // a regular file, read and write for its owner
        PutU32(zip, member.offset);
        zip.insert(zip.end(), member.name.begin(), member.name.end());
    }
    const auto directorySize = (std::uint32_t) zip.size() - directoryOffset;
    PutU32(zip, 0x06054b50);
    PutU16(zip, 0);
    PutU16(zip, 0);
    PutU16(zip, (unsigned) members.size());
    PutU16(zip, (unsigned) members.size());
    PutU32(zip, directorySize);
    PutU32(zip, directoryOffset);
    PutU16(zip, 0);

    std::remove(zipPath.c_str());
    std::FILE* file = std::fopen(zipPath.c_str(), "wbx");   // new file only: never through a link
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(zip.data(), 1, zip.size(), file) == zip.size();
    const bool closed = std::fclose(file) == 0;
    if (!(written && closed))
    {
        std::remove(zipPath.c_str());
        return false;
    }
    return true;
}

bool FileExists(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

// Runs in the crash watcher process, once per fault of the program.
void HandleFaultInWatcher(const PlatformCrash::FaultReport& report)
{
    const auto& plan = report.plan;
    if (plan.dialogsEnabled)
        PlatformCrash::ShowMessageBox(firstCaption, firstText, messageTimeoutSeconds);

    std::string zipPath;
    if (report.dumpNumber >= 0)
    {
        const std::string stem =
            std::string(plan.dumpFolder) + "/" + plan.baseName + "_" + std::to_string(report.dumpNumber);
        std::vector<std::string> members;
        if (plan.sessionLogPath[0] != 0 && FileExists(plan.sessionLogPath))
            members.push_back(plan.sessionLogPath);
        members.push_back(stem + ".dmp");
        if (WriteCrashZip(stem + ".zip", members))
            zipPath = stem + ".zip";
    }

    CrashReportValues values;
    values.module = CrashHandlerDetail::crashModuleName;
    values.exceptionCode = (std::uint32_t) report.signalNumber;
    values.exceptionFlags = (std::uint32_t) report.signalCode;
    values.address = report.faultAddress;
    values.dumpFile = zipPath;
    values.buildNumber = buildNumber;
    values.sessionId = report.sessionId;
    values.serviceSelector = report.serviceSelector;
    PlatformCrash::StartDetachedProcess(plan.reporterPath, FormatCrashReporterArgument(values).c_str());

    if (plan.dialogsEnabled)
    {
        const std::string text = zipPath.empty() ? std::string(notSavedText)
                                                 : std::string(savedTextStart) + zipPath + savedTextEnd;
        PlatformCrash::ShowMessageBox(lastCaption, text.c_str(), messageTimeoutSeconds);
    }
}
} // namespace CrashHandlerDetail

//==============================================================================
void InstallCrashHandler()
{
    // Static initialisation: nothing of the framework and no object of another source file.
    static const bool installed = [] {
        const bool result = PlatformCrash::Install(&CrashHandlerDetail::HandleFaultInWatcher);
        PlatformCrash::Plan plan;
        const std::string folder = PlatformCrash::GetProgramFolder();
        const std::string reporter = folder.empty() ? std::string() : folder + "/" + CrashHandlerDetail::GetReporterFileName();
        CrashHandlerDetail::CopyField(plan.baseName, sizeof(plan.baseName), g_product_name);
        CrashHandlerDetail::CopyField(plan.reporterPath, sizeof(plan.reporterPath), reporter);
        PlatformCrash::SetPlan(plan);
        return result;
    }();
    juce::ignoreUnused(installed);
}

void UpdateCrashHandlerPaths()
{
    juce::File library;
    {
        const juce::ScopedLock sl(g_options.GetLock());
        library = g_options.library_directory;
    }
    if (library == juce::File())
    {
        juce::String value;
        if (RegistryStore::ReadString(Options::machineLibraryRegistryPath, value) && juce::File::isAbsolutePath(value))
            library = juce::File(value);
    }
    if (!SetCrashHandlerFolders(library, GetLogsFolder()))
        LogSessionMessage("Crash handler paths too long; the previous ones stay", "CrashHandler::UpdateCrashHandlerPaths()");
    UpdateCrashServiceSelector();
}

bool SetCrashHandlerFolders(const juce::File& libraryFolder, const juce::File& logsFolder)
{
    auto& folders = CrashHandlerDetail::GetCrashFolders();
    const std::lock_guard<std::mutex> lock(folders.mutex);
    const auto previousLibrary = folders.libraryFolder;
    const auto previousLogs = folders.logsFolder;
    folders.libraryFolder = libraryFolder;
    folders.logsFolder = logsFolder;
    if (CrashHandlerDetail::PublishPlan(folders))
        return true;
    folders.libraryFolder = previousLibrary;
    folders.logsFolder = previousLogs;
    return false;
}

void SetCrashReporterFolder(const juce::File& folder)
{
    auto& folders = CrashHandlerDetail::GetCrashFolders();
    const std::lock_guard<std::mutex> lock(folders.mutex);
    folders.reporterFolder = folder;
    folders.reporterFolderSet = true;
    CrashHandlerDetail::PublishPlan(folders);
}

void SetCrashDialogsEnabled(bool enabled)
{
    auto& folders = CrashHandlerDetail::GetCrashFolders();
    const std::lock_guard<std::mutex> lock(folders.mutex);
    folders.dialogsEnabled = enabled;
    CrashHandlerDetail::PublishPlan(folders);
}

void SetCrashSessionId(int sessionId)
{
    PlatformCrash::SetSessionId((std::int32_t) sessionId);
}

void SetCrashServiceSelector(int selector)
{
    PlatformCrash::SetServiceSelector((std::int32_t) selector);
}

void UpdateCrashServiceSelector()
{
    ServiceAddresses addresses;
    juce::String inUse;
    {
        const juce::ScopedLock sl(g_options.GetLock());
        addresses.production = g_options.production_server_address;
        addresses.test = g_options.test_server_address;
        addresses.development = g_options.dev_server_address;
        addresses.externalDevelopment = g_options.external_dev_server_address;
        addresses.acceptance = g_options.uat_server_address;
        inUse = g_options.te_server_name;
    }
    SetCrashServiceSelector(GetCrashServiceSelector(inUse, addresses));
}

int GetCrashServiceSelector(const juce::String& serviceAddress, const ServiceAddresses& addresses)
{
    switch (GetServiceEndpoint(serviceAddress, addresses))
    {
        case ServiceEndpoint::test: return 1;
        case ServiceEndpoint::development: return 2;
        case ServiceEndpoint::externalDevelopment: return 3;
        case ServiceEndpoint::production:
        case ServiceEndpoint::acceptance:
        case ServiceEndpoint::other:
            break;
    }
    return 0;
}

juce::File GetCrashReporterFile(const juce::File& folder)
{
    return folder.getChildFile(juce::String(CrashHandlerDetail::GetReporterFileName()));
}

std::string FormatCrashReporterArgument(const CrashReportValues& values)
{
    char numbers[160];
    std::string text = "Command=ReportCrash&Module=" + values.module;
    std::snprintf(numbers, sizeof(numbers), "&ExceptionCode=%x&ExceptionFlags=%u&Address=%llx&DumpFile=",
                  (unsigned) values.exceptionCode, (unsigned) values.exceptionFlags,
                  (unsigned long long) values.address);
    text += numbers;
    text += values.dumpFile;
    std::snprintf(numbers, sizeof(numbers), "&BuildNumber=%d&SessionID=%d&UseDevServer=%d", values.buildNumber,
                  values.sessionId, values.serviceSelector);
    text += numbers;
    return text;
}
