#include "core/InstalledContent.h"

#include "core/FolderHelpers.h"
#include "core/SessionLogger.h"
#include "core/SharedConstants.h"
#include "platform/PlatformFolders.h"

std::atomic<bool> g_fresh_install { false };

namespace InstalledContentDetail
{
const char* const contentDownloadedMarker = "<TEL314_tree_downloaded>1</TEL314_tree_downloaded>";

int CountFilesWithin(const juce::File& folder)
{
    if (!folder.isDirectory())
        return 0;
    int count = 0;
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::noCycles))
    {
        juce::ignoreUnused(entry);
        ++count;
    }
    return count;
}
} // namespace InstalledContentDetail

bool IsCoreContentInstalled(bool runsFromAppPackage)
{
    const auto userFolder = GetLogsFolder();
    if (userFolder == juce::File())
    {
        LogSessionMessage("The user folder is not placed", "IsCoreContentInstalled()");
        return false;
    }

    const auto optionsFile = userFolder.getChildFile(g_options_file_name);
    if (!optionsFile.existsAsFile())
    {
        g_fresh_install = true;
        return false;
    }

    if (runsFromAppPackage && !optionsFile.loadFileAsString().contains(InstalledContentDetail::contentDownloadedMarker))
        return false;

    const auto icons = GetIconsFolder();
    if (icons == juce::File() || !icons.isDirectory())
        return false;
    return icons.getNumberOfChildFiles(juce::File::findFiles, "*") >= requiredCoreIconCount;
}

void SyncEngineContentFolder()
{
    const auto source = GetApplicationFolder().getChildFile(g_library_default_folder_name).getChildFile(g_aurimar_folder_name);
    const auto destination = PlatformFolders::GetSharedDocumentsFolder()
                                 .getChildFile(g_library_default_folder_name)
                                 .getChildFile(g_aurimar_folder_name);
    SyncEngineContentFolder(source, destination);
}

void SyncEngineContentFolder(const juce::File& sourceFolder, const juce::File& destinationFolder)
{
    if (sourceFolder == juce::File() || destinationFolder == juce::File() || IsSamePath(sourceFolder, destinationFolder)
        || destinationFolder.isAChildOf(sourceFolder) || sourceFolder.isAChildOf(destinationFolder))
        return;

    const int sourceCount = InstalledContentDetail::CountFilesWithin(sourceFolder);
    if (sourceCount == 0 || sourceCount == InstalledContentDetail::CountFilesWithin(destinationFolder))
        return;

    if (destinationFolder.isSymbolicLink())
        destinationFolder.deleteFile();
    else
        destinationFolder.deleteRecursively(false);
    if (!sourceFolder.copyDirectoryTo(destinationFolder))
        LogSessionMessage("Could not copy " + sourceFolder.getFullPathName(), "SyncEngineContentFolder()");
}

const juce::StringArray& GetMiniGameFileNames()
{
    static const juce::StringArray names = [] {
        juce::StringArray list { "SI-B.png", "SI-S.png",  "SI-SE.png",  "SI-PM.png",  "SI-JS.png", "SI-FU.png",
                                 "SI-FD.png", "SI-IM1.png", "SI-IM2.png", "SI-IM3.png", "SI-IE.png" };
        for (int frame = 1; frame <= 12; ++frame)
            list.add(juce::String(frame) + ".png");
        list.addArray(juce::StringArray { "SILogo.png", "SI-IE.wav", "SI-IS.wav", "SI-M1.wav", "SI-M2.wav", "SI-M3.wav",
                                          "SI-M4.wav", "SI-ME.wav", "LV-MS.wav", "LV-PE.wav", "SI-PS.wav",
                                          "SI.drumkit" });
        return list;
    }();
    return names;
}

bool IsMiniGameAvailable(bool songIsOpen)
{
    const auto skins = GetSkinsFolder();
    if (skins == juce::File())
        return false;
    const auto about = skins.getChildFile("About");
    for (const auto& name : GetMiniGameFileNames())
        if (!about.getChildFile(name).exists())
            return false;
    return songIsOpen;
}
