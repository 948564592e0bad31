#include "core/LibraryMaintenance.h"

#include "core/Options.h"
#include "core/SharedConstants.h"

namespace LibraryMaintenanceDetail
{
// Deletes a folder with everything in it; links are removed, not followed.
void DeleteFolder(const juce::File& folder)
{
    if (folder.isSymbolicLink())
        folder.deleteFile();
    else if (folder.isDirectory())
        folder.deleteRecursively(false);
}

// The files (not folders) directly in the folder that match the wildcard.
juce::Array<juce::File> FilesIn(const juce::File& folder, const juce::String& wildcard)
{
    if (!folder.isDirectory())
        return {};
    return folder.findChildFiles(juce::File::findFiles, false, wildcard, juce::File::FollowSymlinks::no);
}
} // namespace LibraryMaintenanceDetail

void RemoveObsoleteContentFolders()
{
    RemoveObsoleteContentFolders(g_options.library_directory, g_options.color_schemes_directory);
}

void RemoveObsoleteContentFolders(const juce::File& libraryFolder, const juce::File& colorSchemesFolder)
{
    using LibraryMaintenanceDetail::DeleteFolder;
    if (libraryFolder == juce::File() || !libraryFolder.isDirectory())
        return;

    DeleteFolder(libraryFolder.getChildFile(g_audio_samples_folder_name).getChildFile("Core"));

    const auto drumKits = libraryFolder.getChildFile(g_drum_kits_folder_name);
    for (auto* name : { "Core", "Core Kits", "Drum Wideo", "Drum Wideo 2", "Demo Kits" })
        DeleteFolder(drumKits.getChildFile(name));

    const auto presets = libraryFolder.getChildFile(g_plugin_presets_folder_name);
    const std::pair<const char*, const char*> corePresetFolders[] = {
        { "VoltanBass", "- Core" },  { "VoltanComposer", "Core" }, { "VoltanGuitar", "- Core" },
        { "VoltanKeys", "- Core" },  { "VoltanOrgan", "- Core" },  { "VoltanPulse", "- Core" },
        { "VoltanSynth", "- Core" },
    };
    for (const auto& [instrument, folder] : corePresetFolders)
        DeleteFolder(presets.getChildFile(instrument).getChildFile(folder));

    for (const auto& file : LibraryMaintenanceDetail::FilesIn(libraryFolder.getChildFile(g_drum_patterns_folder_name), "*"))
        file.deleteFile();

    for (const auto& file : LibraryMaintenanceDetail::FilesIn(libraryFolder.getChildFile(g_skins_folder_name), "share*.png"))
        file.deleteFile();

    if (colorSchemesFolder != juce::File())
        for (auto* name : { "Pulsegrid", "RapidLanes" })
            DeleteFolder(colorSchemesFolder.getChildFile(name));

    const auto tuneForge = libraryFolder.getChildFile(g_tuneforge_folder_name);
    for (auto* name : { g_lessons_folder_name, "TuneForge Lessons", "Demo Songs" })
        DeleteFolder(tuneForge.getChildFile(name));

    // the newer collection replaces the old free patches
    const auto engineSounds = presets.getChildFile("QX7");
    if (engineSounds.getChildFile("Free").isDirectory() && engineSounds.getChildFile("Free Collection").isDirectory())
        DeleteFolder(engineSounds.getChildFile("Free"));
}

void RemoveOldSplashFolders()
{
    RemoveOldSplashFolders(g_options.library_directory);
}

void RemoveOldSplashFolders(const juce::File& libraryFolder)
{
    if (libraryFolder == juce::File() || !libraryFolder.isDirectory())
        return;
    LibraryMaintenanceDetail::DeleteFolder(libraryFolder.getChildFile("Locales")
                                               .getChildFile("en")
                                               .getChildFile(g_skins_folder_name)
                                               .getChildFile("Splash"));
    LibraryMaintenanceDetail::DeleteFolder(libraryFolder.getChildFile(g_skins_folder_name).getChildFile("Splash"));
}

bool RemoveFile(const juce::File& file)
{
    if (file == juce::File())
        return true;
    file.deleteFile();
    return !file.exists() && !file.isSymbolicLink();
}

void CopyDrumSamplerFiles(const juce::File& sourceFolder, const juce::File& targetFolder)
{
    if (sourceFolder == juce::File() || targetFolder == juce::File())
        return;
    targetFolder.createDirectory();

    const auto samplerFiles = sourceFolder.getChildFile(g_drum_sampler_files_folder_name);
    if (samplerFiles.isDirectory())
        samplerFiles.copyDirectoryTo(targetFolder.getChildFile(g_drum_sampler_files_folder_name));

    for (const auto& file : LibraryMaintenanceDetail::FilesIn(sourceFolder, juce::String("*") + g_instrument_samples_extension))
        file.copyFileTo(targetFolder.getChildFile(file.getFileName()));
}

juce::String ToNativeSeparators(const juce::String& path)
{
    const auto separator = juce::File::getSeparatorChar();
    return path.replaceCharacter('/', separator).replaceCharacter('\\', separator);
}

juce::String MakeDisplayPath(const juce::String& path)
{
    return ToNativeSeparators(path);
}
