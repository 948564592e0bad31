#pragma once
#include <juce_core/juce_core.h>

#include <functional>

//==============================================================================
// Where the library and the user folder lie by default, folder moves and copies for library
// relocation and migration, a scratch folder with a random name, downloads from the maker's
// service and the log of content archives that failed to unpack.
//
// The folder operations run on the calling thread and report no failure: a file that can be
// neither moved nor copied stays where it was. Links inside a folder are moved as links and
// never followed. An operation whose target is its source, or lies inside it, does nothing.

//==============================================================================
// Locations.

// "Tessaro Library" in the system's shared documents folder.
juce::File GetDefaultLibraryFolder();

// "Tessaro User".
juce::String GetUserFolderName();

// "Tessaro User" in the user's home folder: the default user content folder.
juce::File GetHomeUserFolder();
juce::File GetDefaultUserFolder(); // the same

// A new folder inside the options' temporary folder named by the first eight hexadecimal digits
// of a random UUID; created before it is returned. Empty when the temporary folder is not placed.
juce::File MakeRandomTempFolder();
juce::File MakeRandomTempFolder(const juce::File& tempFolder);

//==============================================================================
// Folder operations.

// Deletes every file directly in the options' previews folder; sub-folders stay.
void ClearPreviewsFolder();

// Every file in the folder and its sub-folders whose name ends in the old extension is renamed
// to its name without that extension plus the new one, unless a file of that name exists
// already (then both stay). An empty old extension does nothing.
void RenameFilesByExtension(const juce::File& folder, const juce::String& oldExtension,
                            const juce::String& newExtension);

// The library's folder moves, done by FolderMoves (see there for what stays where when an
// entry cannot move): every file of the source into the target, "options.xml" only when the
// target has none, then the emptied source folder goes.
void MoveFolderFiles(const juce::File& sourceFolder, const juce::File& targetFolder);

enum class FolderContent
{
    files,
    folders,
    both
};

// The children of the requested kind, leaving out "New Song", with or without replacing, and the
// source folder deleted afterwards when asked and nothing stayed in it.
void MoveFolderContents(const juce::File& sourceFolder, const juce::File& targetFolder, bool replaceExisting,
                        bool deleteSource, FolderContent what);

// MoveFolderContents with replacing, without deleting the source folder, files and folders.
void CopyFolderRecursively(const juce::File& sourceFolder, const juce::File& targetFolder);

// Writes a zip archive of every file under the folder (each stored without compression under its
// path relative to the folder, with "/"), replacing an existing zip file and creating its
// folder. Links are left out. True when the archive was written; a failed one is deleted.
bool ZipFolder(const juce::File& folder, const juce::File& zipFile);

//==============================================================================
// Downloading. Runs on the calling thread (never the message thread: it blocks).
//
// Fetches the address with an HTTP GET into the target file. Only an http or https address is
// fetched, and only one of the service's (IsServiceUrl, parsed host) unless force is set;
// redirects are not followed. The body goes to a temporary file beside the target, which
// replaces the target only when the transfer is complete: a status other than 2xx, an
// interrupted or short transfer, an empty body or g_abort_downloads (watched during the
// transfer, also while a read waits) gives false. A refused or unopened address, or an abort
// before the transfer starts, leaves the target as it was; a transfer that started and failed
// removes the target too, so a false result never leaves a file behind.
bool DownloadURLToFile(const juce::String& address, const juce::File& targetFile, bool force);

//==============================================================================
// Unzip-failure log: "UnzipFails.txt" in the user folder (GetLogsFolder), one line per failed
// entry: archive name, a tab, the entry, CR LF. Any thread.

// The server client installs its sender (server command 48 with the archive name and the entry)
// while it exists, and removes it (an empty function) before it goes.
using UnzipFailureSender = std::function<void(const juce::String& archiveName, const juce::String& entry)>;
void SetUnzipFailureSender(UnzipFailureSender sender);

// The first five entries only: sent when a sender is installed, otherwise appended to the log.
// Tabs and line breaks inside the names become blanks in the log, so one entry stays one line.
void ReportUnzipFailures(const juce::String& archiveName, const juce::StringArray& failedEntries);

// With a sender installed and the log present: sends every non-empty line that has a tab after
// its first character (the text before the first tab and the text after it), then deletes the
// log. Without a sender the log stays.
void ResendUnzipFailures();

juce::File GetUnzipFailuresFile();

// Entries of one report that reach the server or the log.
inline constexpr int maxReportedUnzipFailures = 5;
