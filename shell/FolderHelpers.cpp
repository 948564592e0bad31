#include "shell/FolderHelpers.h"

#include "platform/PlatformFolders.h"

namespace
{
juce::CriticalSection& FolderHelpersLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::File& FolderHelpersLogsFolder()
{
    static juce::File folder;
    return folder;
}
} // namespace

juce::File GetApplicationFolder()
{
    return PlatformFolders::GetApplicationFolder();
}

juce::File GetLogsFolder()
{
    const juce::ScopedLock sl(FolderHelpersLock());
    return FolderHelpersLogsFolder();
}

void SetLogsFolder(const juce::File& folder)
{
    const juce::ScopedLock sl(FolderHelpersLock());
    FolderHelpersLogsFolder() = folder;
}

void EmptyFolder(const juce::File& folder)
{
    if (!folder.isDirectory())
        return;
    for (const auto& entry : folder.findChildFiles(juce::File::findFilesAndDirectories, false))
    {
        if (entry.isDirectory())
            entry.deleteRecursively();
        else
            entry.deleteFile();
    }
}

void DeleteTempFolder()
{
    const auto folder = PlatformFolders::GetTempFolder();
    if (folder.isDirectory())
        folder.deleteRecursively();
}
