#include "views/Options.h"

#include "platform/PlatformFolders.h"
#include "platform/RegistryStore.h"
#include "shell/AppGlobals.h"
#include "shell/FolderHelpers.h"
#include "shell/SessionLogger.h"

Options g_options;

namespace
{
const char* const optionsLibraryFolderName = "Tessaro Library";
const char* const optionsUserFolderName = "Tessaro User";
const char* const optionsLocationFileName = "UserLibraryLocation.xml";

juce::File OptionsSubFolder(const juce::File& parent, const char* name, bool create)
{
    auto folder = parent.getChildFile(name);
    if (create)
        folder.createDirectory(); // a folder that cannot be made is not reported; its path stays
    return folder;
}

int OptionsCountEntries(const juce::File& folder, bool recursive)
{
    return (int) folder.findChildFiles(juce::File::findFilesAndDirectories, recursive).size();
}

// The user content folder named by a location file in the default folder, when the file is
// valid; an invalid file is deleted.
juce::File OptionsReadLocationFile(const juce::File& defaultUserFolder)
{
    const auto locationFile = defaultUserFolder.getChildFile(optionsLocationFileName);
    if (!locationFile.existsAsFile())
        return {};

    if (auto xml = juce::parseXML(locationFile))
    {
        if (xml->hasTagName("TessaroUser"))
        {
            if (auto* location = xml->getFirstChildElement(); location != nullptr && location->hasTagName("Location"))
            {
                const auto path = location->getAllSubText().trim();
                if (juce::File::isAbsolutePath(path))
                {
                    const juce::File folder(path);
                    if (folder.isDirectory() && folder.getChildFile("User").getChildFile("options.xml").existsAsFile())
                        return folder;
                }
            }
        }
    }
    locationFile.deleteFile();
    return {};
}
} // namespace

Options::Options() = default;

juce::File Options::CutAfterLibraryName(const juce::String& path)
{
    // Only a value in which the library name follows some leading path counts.
    const int at = path.indexOf(optionsLibraryFolderName);
    if (at <= 0)
        return {};
    const auto cut = path.substring(0, at + (int) strlen(optionsLibraryFolderName));
    if (!juce::File::isAbsolutePath(cut))
        return {};
    return juce::File(cut);
}

void Options::SetUpLibraries()
{
    juce::String value;
    if (!RegistryStore::ValueExists(libraryRegistryPath) && RegistryStore::ReadString(machineLibraryRegistryPath, value))
    {
        const auto folder = CutAfterLibraryName(value);
        if (folder != juce::File() && folder.isDirectory())
            RegistryStore::WriteString(libraryRegistryPath, folder.getFullPathName());
    }

    auto library = PlatformFolders::GetSharedDocumentsFolder().getChildFile(optionsLibraryFolderName);
    if (RegistryStore::ReadString(libraryRegistryPath, value))
    {
        const auto folder = CutAfterLibraryName(value);
        if (folder != juce::File() && folder.isDirectory())
        {
            library = folder;
            RegistryStore::WriteString(libraryRegistryPath, folder.getFullPathName());
        }
    }
    SetLibraryDirectory(library);

    const auto defaultUserFolder = PlatformFolders::GetUserHomeFolder().getChildFile(optionsUserFolderName);
    auto userFolder = defaultUserFolder;
    if (defaultUserFolder.isDirectory())
        if (const auto located = OptionsReadLocationFile(defaultUserFolder); located != juce::File())
            userFolder = located;
    SetUserLibraryDirectory(userFolder);
}

void Options::SetLibraryDirectory(const juce::File& path)
{
    if (path == juce::File())
        return;

    library_directory = path;
    path.createDirectory();
    const auto& root = library_directory;

    sets_directory = OptionsSubFolder(root, "Sets", true);
    songs_directory = OptionsSubFolder(root, "Songs", false);
    tune_forge_directory = OptionsSubFolder(root, "TuneForge", true);
    tracks_directory = OptionsSubFolder(root, "Tracks", true);
    user_directory = OptionsSubFolder(root, "User", true);
    templates_directory = OptionsSubFolder(tune_forge_directory, "Templates", true);
    midi_patterns_directory = OptionsSubFolder(root, "MIDI Patterns", false);
    audio_patterns_directory = OptionsSubFolder(root, "Audio Patterns", true);
    plugin_descriptions_directory = OptionsSubFolder(root, "Plugin Descriptions", true);
    live_controls_directory = OptionsSubFolder(root, "Live Controls", true);
    plugin_live_controls_directory = OptionsSubFolder(root, "Plugin Live Controls", true);
    visualizers_directory = OptionsSubFolder(root, "Visualizers", true);
    integrated_devices_directory = OptionsSubFolder(root, "Integrated Devices", true);
    aurimar_directory = OptionsSubFolder(root, "Aurimar", false);
    aurimar_script_directory = OptionsSubFolder(aurimar_directory, "Script", false);
    aurimar_patch_directory = OptionsSubFolder(aurimar_directory, "Patch", false);
    aurimar_manual_directory = OptionsSubFolder(aurimar_directory, "Manual", false);
    aurimar_fonts_directory = OptionsSubFolder(aurimar_directory, "Fonts", false);
    aurimar_live_controls_directory = OptionsSubFolder(aurimar_directory, "Live Controls", false);
    mixdowns_directory = OptionsSubFolder(root, "Mixdowns", false);
    plugin_presets_directory = OptionsSubFolder(root, "Plugin Presets", true);
    audio_samples_directory = OptionsSubFolder(root, "Audio Samples", true);
    skins_directory = OptionsSubFolder(root, "Skins", true);
    cover_art_directory = OptionsSubFolder(skins_directory, "CoverArt", true);
    fxp_directory = OptionsSubFolder(root, "FXP", true);
    fxb_directory = OptionsSubFolder(root, "FXB", true);
    drum_sounds_directory = OptionsSubFolder(root, "Drum Sounds", true);
    drum_kits_directory = OptionsSubFolder(root, "Drum Kits", true);
    patterns_directory = OptionsSubFolder(root, "Patterns", true);
    drum_patterns_directory = OptionsSubFolder(root, "Drum Patterns", true);
    swing_presets_directory = OptionsSubFolder(root, "Swing Presets", true);
    keyboards_directory = OptionsSubFolder(root, "Keyboards", true);
    instrument_samples_directory = OptionsSubFolder(root, "Instrument Samples", true);
    arpeggiator_directory = OptionsSubFolder(root, "Arpeggiator", true);
    lfo_directory = OptionsSubFolder(root, "LFO", true);
    oscillators_directory = OptionsSubFolder(root, "Oscillators", true);
    content_editor_directory = OptionsSubFolder(root, "Keldor Omnedit", false); // made only by the editor mode
    user_home_directory = PlatformFolders::GetUserHomeFolder();
    color_schemes_directory = OptionsSubFolder(root, "Color Schemes", true);
    color_scheme_subdirectories.clear();
    for (auto* name : { "Starhold", "QX7", "QV3", "Reverb", "Chorus", "SidechainEnvelope", "SidechainPump",
                        "SidechainCompressor" })
        color_scheme_subdirectories.add(OptionsSubFolder(color_schemes_directory, name, true));
    tune_forge_directory.createDirectory();
    lessons_directory = OptionsSubFolder(tune_forge_directory, "Tessaro Lessons V3", true);

    if (!g_scan_mode.load())
    {
        const juce::String category("SetLibraryDirectory");
        if (aurimar_directory.isDirectory())
            LogSessionMessage("Aurimar directory [" + aurimar_directory.getFullPathName() + "] contains "
                                  + juce::String(OptionsCountEntries(aurimar_directory, false)) + " files/folders",
                              category);
        else
            LogSessionMessage("Aurimar directory does not exist: " + aurimar_directory.getFullPathName(), category);

        const std::pair<const juce::File*, const char*> engineFolders[] = {
            { &aurimar_script_directory, "Script" },  { &aurimar_patch_directory, "Patch" },
            { &aurimar_manual_directory, "Manual" },  { &aurimar_fonts_directory, "Font" },
            { &aurimar_live_controls_directory, "Live Controls" },
        };
        for (const auto& [folder, label] : engineFolders)
        {
            const juce::String prefix = juce::String("Aurimar ") + label + " directory ";
            if (folder->isDirectory())
                LogSessionMessage(prefix + "contains " + juce::String(OptionsCountEntries(*folder, true))
                                      + " files/folders",
                                  category);
            else
                LogSessionMessage(prefix + "does not exist: " + folder->getFullPathName(), category);
        }
    }

    plugin_live_controls_directory.getChildFile("Tessaro EQ").getChildFile("Tessaro EQ.surface").deleteFile();
    for (const auto& folder : plugin_live_controls_directory.findChildFiles(juce::File::findDirectories, false))
        if (folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*") == 0)
            folder.deleteRecursively();
}

void Options::SetUserLibraryDirectory(const juce::File& path)
{
    if (path == juce::File())
        return;

    user_library_directory = path;
    path.createDirectory();
    const auto& root = user_library_directory;

    user_songs_directory = OptionsSubFolder(root, "Songs", true);
    user_auto_save_directory = OptionsSubFolder(root, "AutoSave Song", false);
    user_tracks_directory = OptionsSubFolder(root, "Tracks", true);
    user_patterns_directory = OptionsSubFolder(root, "Patterns", true);
    user_live_controls_directory = OptionsSubFolder(root, "Live Controls", true);
    user_plugin_live_controls_directory = OptionsSubFolder(root, "Plugin Live Controls", true);
    user_visualizers_directory = OptionsSubFolder(root, "Visualizers", true);
    user_audio_samples_directory = OptionsSubFolder(root, "Audio Samples", true);
    user_drum_patterns_directory = OptionsSubFolder(root, "Drum Patterns", true);
    user_drum_kits_directory = OptionsSubFolder(root, "Drum Kits", true);
    user_drum_sounds_directory = OptionsSubFolder(root, "Drum Sounds", true);
    user_midi_patterns_directory = OptionsSubFolder(root, "MIDI Patterns", true);
    user_sfz_directory = OptionsSubFolder(root, "SFZ", true);
    user_instrument_samples_directory = OptionsSubFolder(root, "Instrument Samples", true);
    user_arpeggiator_directory = OptionsSubFolder(root, "Arpeggiator", true);
    user_lfo_directory = OptionsSubFolder(root, "LFO", true);
    user_oscillators_directory = OptionsSubFolder(root, "Oscillators", true);
    user_kpl_directory = OptionsSubFolder(root, "KPL", true);
    user_plugin_presets_directory = OptionsSubFolder(root, "Plugin Presets", true);
    user_external_plugin_presets_directory = OptionsSubFolder(root, "External Plugin Presets", true);
    user_mixdowns_directory = OptionsSubFolder(root, "Mixdowns", true);
    user_stems_directory = OptionsSubFolder(root, "Stems", true);
    user_recorded_audio_directory = OptionsSubFolder(root, "Recorded Audio", true);
    user_fxb_directory = OptionsSubFolder(root, "FXB", true);
    user_temp_directory = OptionsSubFolder(root, "temp", false);
    user_user_directory = OptionsSubFolder(root, "User", true);
    user_performance_directory = OptionsSubFolder(root, "Performance", true);
    user_auto_test_directory = OptionsSubFolder(root, "Auto Test", false);

    import_export_midi_directory = user_midi_patterns_directory;
    export_sfz_dir = user_sfz_directory;
    bad_song_file = user_user_directory.getChildFile("BAD_FILE_SONG.xml");
    if (user_auto_test_directory.isDirectory())
        auto_test_folder_present = true;

    // the options file and the session logs live in the user's "User" folder
    SetLogsFolder(user_user_directory);
}
