#include "core/LibraryLocations.h"

#include "core/FolderMoves.h"

#include "core/AppGlobals.h"
#include "core/FolderHelpers.h"
#include "core/Options.h"
#include "core/ServiceUrls.h"
#include "core/SessionLogger.h"
#include "core/SharedConstants.h"
#include "platform/PlatformFolders.h"

namespace LibraryLocationsDetail
{
const char* const userFolderName = "Tessaro User";
const char* const unzipFailuresFileName = "UnzipFails.txt";
constexpr int downloadBlockSize = 65536;
constexpr int downloadConnectionTimeoutMs = 30000;
constexpr int zipBufferSize = 16384;

// The address as it may appear in the log: without its query, which can carry keys.
juce::String LoggableAddress(const juce::String& address)
{
    return address.upToFirstOccurrenceOf("?", false, false);
}

// Cancels the stream once g_abort_downloads is set, also while a read of the stream waits.
class DownloadAbortWatch : public juce::Thread
{
public:
    explicit DownloadAbortWatch(juce::WebInputStream& s) : juce::Thread("Download Abort Watch"), stream(s)
    {
        startThread();
    }

    ~DownloadAbortWatch() override { Stop(); }

    // Ends the watch; the stream is not touched by it afterwards.
    void Stop() { stopThread(2000); }

    bool Cancelled() const { return cancelled.load(); }

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            if (g_abort_downloads.load())
            {
                cancelled = true;
                stream.cancel();
                return;
            }
            wait(20);
        }
    }

    juce::WebInputStream& stream;
    std::atomic<bool> cancelled { false };
};

juce::CriticalSection& UnzipLogLock()
{
    static juce::CriticalSection lock;
    return lock;
}

UnzipFailureSender& UnzipSender()
{
    static UnzipFailureSender sender;
    return sender;
}

UnzipFailureSender CurrentUnzipSender()
{
    const juce::ScopedLock sl(UnzipLogLock());
    return UnzipSender();
}

juce::String OneLine(const juce::String& text)
{
    return text.replaceCharacters("\t\r\n", "   ");
}
} // namespace LibraryLocationsDetail

//==============================================================================
juce::File GetDefaultLibraryFolder()
{
    return PlatformFolders::GetSharedDocumentsFolder().getChildFile(g_library_default_folder_name);
}

juce::String GetUserFolderName()
{
    return LibraryLocationsDetail::userFolderName;
}

juce::File GetHomeUserFolder()
{
    return PlatformFolders::GetUserHomeFolder().getChildFile(GetUserFolderName());
}

juce::File GetDefaultUserFolder()
{
    return GetHomeUserFolder();
}

juce::File MakeRandomTempFolder()
{
    return MakeRandomTempFolder(g_options.user_temp_directory);
}

juce::File MakeRandomTempFolder(const juce::File& tempFolder)
{
    if (tempFolder == juce::File())
    {
        LogSessionMessage("The temporary folder is not placed", "MakeRandomTempFolder()");
        return {};
    }
    const auto folder =
        tempFolder.getChildFile(juce::Uuid().toDashedString().upToFirstOccurrenceOf("-", false, false));
    folder.createDirectory();
    return folder;
}

//==============================================================================
void ClearPreviewsFolder()
{
    const auto folder = g_options.previews_directory;
    if (folder == juce::File() || !folder.isDirectory())
        return;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        file.deleteFile();
}

void RenameFilesByExtension(const juce::File& folder, const juce::String& oldExtension, const juce::String& newExtension)
{
    if (oldExtension.isEmpty() || !folder.isDirectory())
        return;
    const auto files = folder.findChildFiles(juce::File::findFiles, true, "*" + oldExtension, juce::File::FollowSymlinks::no);
    for (const auto& file : files)
    {
        const auto name = file.getFileName();
        if (!name.endsWith(oldExtension))
            continue;
        const auto target = file.getSiblingFile(name.dropLastCharacters(oldExtension.length()) + newExtension);
        if (!target.exists() && !target.isSymbolicLink())
            file.moveFileTo(target);
    }
}

// The folder moves themselves live in FolderMoves, which the library set-up uses too.
void MoveFolderFiles(const juce::File& sourceFolder, const juce::File& targetFolder)
{
    FolderMoves::MoveUserFiles(sourceFolder, targetFolder);
}

void MoveFolderContents(const juce::File& sourceFolder, const juce::File& targetFolder, bool replaceExisting,
                        bool deleteSource, FolderContent what)
{
    const auto kinds = what == FolderContent::files     ? FolderMoves::Kinds::files
                     : what == FolderContent::folders   ? FolderMoves::Kinds::folders
                                                        : FolderMoves::Kinds::both;
    FolderMoves::MoveFolderContents(sourceFolder, targetFolder, replaceExisting, deleteSource, kinds);
}

void CopyFolderRecursively(const juce::File& sourceFolder, const juce::File& targetFolder)
{
    FolderMoves::CopyFolderRecursively(sourceFolder, targetFolder);
}

bool ZipFolder(const juce::File& folder, const juce::File& zipFile)
{
    if (!folder.isDirectory() || zipFile == juce::File())
        return false;

    juce::ZipFile::Builder builder;
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        if (file.isSymbolicLink() || file == zipFile)
            continue;
        builder.addFile(file, 0, file.getRelativePathFrom(folder).replaceCharacter('\\', '/'));
    }

    zipFile.getParentDirectory().createDirectory();
    zipFile.deleteFile();
    bool written = false;
    {
        juce::FileOutputStream out(zipFile, LibraryLocationsDetail::zipBufferSize);
        if (out.openedOk())
        {
            written = builder.writeToStream(out, nullptr);
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }
    if (!written)
    {
        zipFile.deleteFile();
        LogSessionMessage("Could not write " + zipFile.getFullPathName(), "ZipFolder()");
    }
    return written;
}

//==============================================================================
bool DownloadURLToFile(const juce::String& address, const juce::File& targetFile, bool force)
{
    using namespace LibraryLocationsDetail;
    const juce::String category("DownloadURLToFile()");
    if (targetFile == juce::File())
        return false;

    // only the service's addresses unless forced, and never anything but http or https; the
    // text that reaches the network is checked as well as the one given
    const juce::URL url(address);
    const auto sent = url.toString(true);
    const auto allowed = [force](const juce::String& text) {
        return IsWebAddress(text) && (force || IsServiceUrl(text));
    };
    if (!allowed(address) || !allowed(sent))
    {
        LogSessionMessage("Refused address " + LoggableAddress(address), category);
        return false;
    }

    if (g_abort_downloads.load())
        return false;

    juce::WebInputStream stream(url, false);
    stream.withConnectionTimeout(downloadConnectionTimeoutMs).withNumRedirectsToFollow(0);
    DownloadAbortWatch abortWatch(stream);

    if (!stream.connect(nullptr) || stream.isError() || abortWatch.Cancelled())
    {
        LogSessionMessage("Could not open " + LoggableAddress(address), category);
        return false;
    }
    const int status = stream.getStatusCode();
    if (status < 200 || status > 299)
    {
        LogSessionMessage("Status " + juce::String(status) + " for " + LoggableAddress(address), category);
        return false;
    }

    // the transfer starts: from here a failure leaves no file behind
    targetFile.getParentDirectory().createDirectory();
    juce::TemporaryFile temporary(targetFile, juce::TemporaryFile::useHiddenFile);
    juce::int64 copied = 0;
    bool failed = false;
    {
        juce::FileOutputStream out(temporary.getFile(), downloadBlockSize);
        if (!out.openedOk())
            failed = true;

        juce::HeapBlock<char> block((size_t) downloadBlockSize);
        while (!failed && !g_abort_downloads.load())
        {
            const int got = stream.read(block.get(), downloadBlockSize);
            if (got <= 0)
                break;
            if (!out.write(block.get(), (size_t) got))
                failed = true;
            copied += got;
        }
        if (!failed)
        {
            out.flush();
            failed = !out.getStatus().wasOk();
        }
    }
    abortWatch.Stop();

    const auto expected = stream.getTotalLength();
    const bool aborted = g_abort_downloads.load() || abortWatch.Cancelled();
    const bool complete = !failed && !aborted && copied > 0 && !stream.isError()
                       && (expected < 0 || expected == copied);
    if (complete && temporary.overwriteTargetFileWithTemporary())
        return true;

    targetFile.deleteFile();
    LogSessionMessage(juce::String(aborted ? "Aborted " : "Failed ") + LoggableAddress(address) + " after "
                          + juce::String(copied) + " bytes",
                      category);
    return false;
}

//==============================================================================
juce::File GetUnzipFailuresFile()
{
    const auto folder = GetLogsFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile(LibraryLocationsDetail::unzipFailuresFileName);
}

void SetUnzipFailureSender(UnzipFailureSender sender)
{
    const juce::ScopedLock sl(LibraryLocationsDetail::UnzipLogLock());
    LibraryLocationsDetail::UnzipSender() = std::move(sender);
}

void ReportUnzipFailures(const juce::String& archiveName, const juce::StringArray& failedEntries)
{
    using namespace LibraryLocationsDetail;
    const int count = juce::jmin(failedEntries.size(), maxReportedUnzipFailures);
    if (count == 0)
        return;

    if (const auto sender = CurrentUnzipSender())
    {
        for (int i = 0; i < count; ++i)
            sender(archiveName, failedEntries[i]);
        return;
    }

    const auto log = GetUnzipFailuresFile();
    if (log == juce::File())
        return;

    juce::String lines;
    for (int i = 0; i < count; ++i)
        lines << OneLine(archiveName) << "\t" << OneLine(failedEntries[i]) << "\r\n";

    const juce::ScopedLock sl(UnzipLogLock());
    juce::FileOutputStream out(log);
    if (!out.openedOk() || !out.writeText(lines, false, false, nullptr))
        LogSessionMessage("Could not write " + log.getFullPathName(), "ReportUnzipFailures()");
}

void ResendUnzipFailures()
{
    using namespace LibraryLocationsDetail;
    const auto sender = CurrentUnzipSender();
    const auto log = GetUnzipFailuresFile();
    if (!sender || log == juce::File())
        return;

    juce::StringArray lines;
    {
        const juce::ScopedLock sl(UnzipLogLock());
        if (!log.existsAsFile())
            return;
        lines.addLines(log.loadFileAsString());
        log.deleteFile();
    }

    for (const auto& line : lines)
    {
        const int tab = line.indexOfChar('\t');
        if (line.isNotEmpty() && tab > 0)
            sender(line.substring(0, tab), line.substring(tab + 1));
    }
}
