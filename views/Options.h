#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// Every user setting of the program, in one process-wide object that holds its defaults from
// before the main function. The library set-up places the folders; the options file fills the rest.
class Options
{
public:
    Options();

    //==============================================================================
    // Start-up: finds the library and the user content folder, creates their sub-folders and
    // stores every sub-folder path below. Runs before the options file is read.
    void SetUpLibraries();

    // Makes the path the library folder and derives its sub-folders; an empty path does nothing.
    void SetLibraryDirectory(const juce::File& path);

    // Makes the path the user content folder and derives its sub-folders; an empty path does nothing.
    void SetUserLibraryDirectory(const juce::File& path);

    //==============================================================================
    // General options read by the start-up and shutdown of the shell.
    int splash_screen_duration = 5000;  // milliseconds
    bool debug_output = false;
    bool disable_screen_saver = true;
    bool maximize_thread_use = true;
    int audio_threads_to_use = 1;
    bool use_open_gl = true;
    bool dual_screen = false;
    bool save_song_on_suspend = false;
    juce::String device_name;

    //==============================================================================
    // Library folder and its sub-folders.
    juce::File library_directory;
    juce::File sets_directory, songs_directory, tune_forge_directory, tracks_directory, user_directory,
        templates_directory, midi_patterns_directory, audio_patterns_directory, plugin_descriptions_directory,
        live_controls_directory, plugin_live_controls_directory, visualizers_directory,
        integrated_devices_directory, aurimar_directory, aurimar_script_directory, aurimar_patch_directory,
        aurimar_manual_directory, aurimar_fonts_directory, aurimar_live_controls_directory, mixdowns_directory,
        plugin_presets_directory, audio_samples_directory, skins_directory, cover_art_directory, fxp_directory,
        fxb_directory, drum_sounds_directory, drum_kits_directory, patterns_directory, drum_patterns_directory,
        swing_presets_directory, keyboards_directory, instrument_samples_directory, arpeggiator_directory,
        lfo_directory, oscillators_directory, content_editor_directory, color_schemes_directory,
        lessons_directory;
    juce::Array<juce::File> color_scheme_subdirectories; // "Starhold" … "SidechainCompressor"
    juce::File user_home_directory;

    // User content folder and its sub-folders.
    juce::File user_library_directory;
    juce::File user_songs_directory, user_auto_save_directory, user_tracks_directory, user_patterns_directory,
        user_live_controls_directory, user_plugin_live_controls_directory, user_visualizers_directory,
        user_audio_samples_directory, user_drum_patterns_directory, user_drum_kits_directory,
        user_drum_sounds_directory, user_midi_patterns_directory, user_sfz_directory,
        user_instrument_samples_directory, user_arpeggiator_directory, user_lfo_directory,
        user_oscillators_directory, user_kpl_directory, user_plugin_presets_directory,
        user_external_plugin_presets_directory, user_mixdowns_directory, user_stems_directory,
        user_recorded_audio_directory, user_fxb_directory, user_temp_directory, user_user_directory,
        user_performance_directory, user_auto_test_directory;
    juce::File import_export_midi_directory;
    juce::File export_sfz_dir;
    juce::File bad_song_file;
    bool auto_test_folder_present = false;

    // Where the library folder is remembered between runs (the key's default value).
    static constexpr const char* libraryRegistryPath = "HKEY_CURRENT_USER\\Software\\Tessaro\\Library\\";
    static constexpr const char* machineLibraryRegistryPath = "HKEY_LOCAL_MACHINE\\Software\\Tessaro\\Library\\";

private:
    static juce::File CutAfterLibraryName(const juce::String& path);
};

extern Options g_options;
