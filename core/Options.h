#pragma once
#include <juce_core/juce_core.h>

#include "core/ExportFormatSettings.h"
#include "core/MidiInputDeviceSettings.h"
#include "core/MidiOutputDeviceSettings.h"

#include <array>
#include <functional>
#include <vector>

namespace juce
{
class XmlElement;
}

//==============================================================================
// Every user setting of the program, in one process-wide object that holds its defaults from
// before the main function. The library set-up places the folders; the options file
// "options.xml" (root element "g_options", in the user content's "User" folder) fills the rest.
// Code reads and sets the fields directly and calls SaveOptions when a change must persist.
//
// Threads: the object is loaded on the message thread at start-up and afterwards read and set by
// the message thread and the graph server's request path. LoadOptions and SaveOptions hold the
// options lock (GetLock) for their whole run; code that sets fields off the message thread holds
// it too, and so does a reader off the message thread that needs several fields to agree.
// Never wait for the message thread (a message-manager lock, a synchronous call) while holding it:
// the message thread takes it to save.
class Options
{
public:
    Options();
    ~Options();

    //==============================================================================
    // Start-up: writes the browser-emulation value, finds the library and the user content
    // folder, moves data left in older places (not in plug-in scan mode, which runs beside the
    // program), creates the sub-folders and stores every sub-folder path below. Runs before the
    // options file is read.
    void SetUpLibraries();

    // Makes the path the library folder and derives its sub-folders; an empty path does nothing.
    void SetLibraryDirectory(const juce::File& path);

    // Makes the path the user content folder and derives its sub-folders; an empty path does nothing.
    void SetUserLibraryDirectory(const juce::File& path);

    // Moves everything in the user content folder to the new folder (created when missing),
    // records the place in "UserLibraryLocation.xml" beside "Do_Not_Delete.txt" in the default
    // user content folder (both deleted there when the new folder is the default one) and makes
    // it the user content folder. False, with nothing done, for an empty or relative path.
    // Entries that can be neither moved nor copied stay where they were.
    bool MoveUserLibrary(const juce::String& newPath);

    // Moves user data that the older layout kept inside the library into the user content folder.
    void MigrateLibraryContent();

    //==============================================================================
    // One audio device type as the options see it: its name and a scan that lists its output
    // devices (called at most once per load, and only when the type matters).
    struct AudioDeviceTypeListing
    {
        juce::String typeName;
        std::function<juce::StringArray()> scanOutputDevices;
    };
    using AudioDeviceTypeList = std::vector<AudioDeviceTypeListing>;

    // Message thread, once at start-up. Reads "options.xml" into the object, applying each key's
    // limits; a file that cannot be read as options is kept aside as "options.xml.bad" (or
    // "options.xml.bad.<n>") and the defaults stay. Then chooses an audio device when none is
    // set and fills an empty plug-in folder list. The first form checks device names against
    // the device types of this system (scanning, never opening, a device); the second against
    // the given list.
    void LoadOptions();
    void LoadOptions(const AudioDeviceTypeList& deviceTypes);

    // Any thread. Writes the whole object to "options.xml" through a temporary file, so a failed
    // or interrupted save leaves the previous file as it was; false (and a log line) on failure.
    // Off the message thread the main window is not asked for its place: the stored bounds are
    // written.
    bool SaveOptions();

    // Appends the fourteen elements of the options file to the root, after storing the library
    // folder in the registry when it exists. Holds the options lock.
    void WriteOptions(juce::XmlElement& root);

    // Appends the folder to the plug-in folder list when the text is not empty, the folder exists
    // and is not the file system's root. Duplicates are not checked.
    void AddPluginScanDirectory(const juce::String& path);

    // The options lock (re-entrant).
    juce::CriticalSection& GetLock() const { return lock; }

    // "options.xml" in the user content's "User" folder.
    juce::File GetOptionsFile() const;

    // The service base address ("te_server_name"), with a "/" appended when asked and missing.
    juce::String GetServerName(bool withTrailingSlash) const;

    // The saved audio device is still offered: the rule of the options loader over the listed
    // types (a name containing "QV-3" does not count when found under "ASIO" while "Windows
    // Audio" offers the groovebox's own device). Pure apart from the scans.
    static bool IsSavedAudioDeviceListed(const juce::String& savedName, const AudioDeviceTypeList& deviceTypes);

    // The device a start without one takes: with the AudioGraph interface the first output of the
    // first "Windows 10 Audio" type (then enableFirstInputs is set), else the first output of the
    // first type of each of the system's accepted device types in their order
    // (PlatformAudio::GetAcceptedDeviceTypes: "JACK", then "ALSA"); empty when none gives one.
    static juce::String ChooseDefaultAudioDevice(bool audioGraphAvailable, const AudioDeviceTypeList& deviceTypes,
                                                 bool& enableFirstInputs);

    // The interface scale as the loader keeps it: rounded to two decimals, then down to a tenth
    // when the largest scale factor is at least 1, else to the nearest 0.05. 0 stays "not set".
    static double RoundLoadedScale(double value, double largestScaleFactor);

    //==============================================================================
    // Audio device ("audio" element).
    juce::String audio_device_name;              // the output device; empty: none chosen
    juce::BigInteger audio_input_channels;       // bit k: input channel k enabled
    juce::BigInteger audio_output_channels;      // bit k: output channel k enabled
    bool set_android_device = false;
    int audio_recording_latency_samples = 0;
    int audio_device_buffer_size = 0;
    double ableton_link_latency_comp_ms = 0.0;   // the Link session's beats are taken this much earlier
    int read_audio_buffer_size = 44100;          // 44100…128000; read, never written
    double song_sample_rate = 0.0;               // 0: not set; written as a whole number
    bool ios_force_44k = false;                  // the engine renders at 44100 whatever the device runs
    bool real_time_render = false;
    bool render_tail = true;
    bool render_wet_sub_tracks = false;
    bool render_clip_patterns = true;
    bool render_loop = false;

    //==============================================================================
    // Main window ("window" element). The bounds are the normal (not maximised) place.
    int window_x = 0, window_y = 0, window_width = 1024, window_height = 768;
    bool full_screen = false;
    bool full_window = false;
    bool show_minimize = true;
    bool show_maximize = true;
    bool show_window_resize = true;
    bool allow_window_move = true;
    // ui_scale: see the interface scale block below
    juce::String color_scheme_name { "night" };
    bool aurimar = false;                        // the engine window

    //==============================================================================
    // MIDI devices, addressed by position; eight empty records of each at start.
    juce::OwnedArray<MidiInputDeviceSettings> midi_input_devices;
    juce::OwnedArray<MidiOutputDeviceSettings> midi_output_devices;

    // Stores the record at the position of its index, replacing (and deleting) the one there;
    // an index at or beyond the end appends it; a negative index leaves the list as it was.
    void PlaceMidiInputDevice(std::unique_ptr<MidiInputDeviceSettings> record);
    void PlaceMidiOutputDevice(std::unique_ptr<MidiOutputDeviceSettings> record);

    // The plug-in folder list ("plugins" element) is plugin_directories, below.

    //==============================================================================
    // Keyboard range of the signal chains' key zones ("keyboard" element).
    int keyboard_low_range = 36;
    int keyboard_high_range = 96;

    // Block controllers ("blocks" element).
    bool take_over_blocks = true;
    bool load_repeater_on_blocks_use = true;
    double blocks_velocity_exp = 0.5;
    double blocks_pressure_exp = 0.5;
    double blocks_timbre_exp = 1.0;

    // The maker's keyboard controller ("KeldorB46" element).
    bool take_over_hardware = true;
    bool select_instrument_track_on_program_change = true;
    bool show_plugin_editor_on_track_select = true;
    bool auto_map_knobs = true;
    bool soft_takeover = true;
    bool auto_map_prog_mode = true;
    bool auto_map_cc_mode = true;
    bool auto_map_note_mode = true;

    //==============================================================================
    // Sequencer ("sequencer" element).
    bool use_song_loop_points_as_record_points = false;
    bool pre_roll = true;
    bool metronome_active_on_play = false;
    bool metronome_active_on_record = true;
    double metronome_volume = 1.0;
    bool quantize_on_record = true;
    bool metronome_last_record_state = true;
    bool metronome_last_play_state = false;
    double quantize_on_record_grid_size = 0.25;  // quarter notes
    double pattern_quantize_strength = 1.0;
    double note_quantize_grid_size = 0.25;       // quarter notes
    bool overdub_midi = true;

    // On-screen MIDI keyboard ("onscreen_midi_keyboard" element).
    bool show_onscreen_midi_keyboard = true;
    int note_grid_x_axis_function = 1;
    int note_grid_y_axis_function = 2;
    int osi_mpe_pitch_speed_ms = 2000;
    bool osi_show_all_note_names = false;
    int osi_keyboard_octave_count = 0;           // -1…5
    float osi_key_count = 13.0f;                 // at least 13
    int onscreen_keyboard_height = 0;            // pixels; 5 control heights from the first load
    float onscreen_keyboard_width = 0.0f;        // pixels; a third of the height when below 10

    //==============================================================================
    // Song lists ("song_management" element): one set of view flags per list.
    struct SongListView
    {
        bool view_grid = true;
        bool sort_time = true;
        bool sort_ascending = false;
        bool favorites = false;
    };
    SongListView device_view, google_view, microsoft_view;
    SongListView new_song_view { true, false, true, false };
    SongListView templates_view { true, false, true, false };
    SongListView my_mixes_view, my_stems_view;
    SongListView lessons_view { true, false, true, false };

    // Song exports ("song_export_management" element).
    ExportFormatSettings create_mix_view, create_stems_view;

    // The hardware groovebox's twenty colours by colour index ("qv3_settings" element), as
    // 32-bit ARGB values like every colour of the options.
    static constexpr int qv3ColorCount = 20;
    std::array<juce::uint32, qv3ColorCount> qv3_colors;
    static const char* GetQv3ColorName(int index); // "qv3_color_RED" …; nullptr outside 0…19

    //==============================================================================
    // General options ("general" element), in the order of the file.
    double min_audio_enveolpe_fade_length = 0.0625;  // 0.03125…0.125 (the key is spelt so)
    bool record_drum_sample_auto_crop = false;
    int animation_time_ms = 250;                     // 0…1000
    int sona_vale_oversample_ratio = 1;
    bool lean_and_mean_ui = false;
    bool sona_vale_efficient_mode = false;
    bool first_time_use = true;
    bool new_user_mode = false;                      // never read: false after every load
    bool disable_screen_saver = true;
    bool new_song_open_editor = true;
    // "loop_builder_app" is loop_builder_mode (the start-up mode flags below)
    bool phrase_arp = false;
    bool show_clip_view_on_new_song = true;
    bool multi_clip_pattern_record = false;
    bool lock_interface = false;
    int default_step_sequencer_note_velocity = 80;
    bool show_transport_on_top = true;               // always on in full host mode
    bool arm_track_by_selection = true;
    bool autosave_song = true;
    int autosave_interval_time = 2;                  // minutes; below 2 reads as 1
    bool save_song_on_suspend = false;               // never read: false after every load
    bool kiosk_mode = false;
    int kiosk_reset_time = 0;                        // minutes; not negative
    bool kiosk_mode_toggle = false;
    bool show_full_timeline_context_buttons = true;
    bool measure_track_performance = true;
    bool maximize_thread_use = true;
    int audio_threads_to_use = 1;                    // the number of logical processors once loaded
    juce::File user_import_audio_directory;          // the desktop folder unless the file names another
    bool tooltips = false;
    bool onscreen_qwerty = false;
    bool show_set_list = true;
    bool song_auto_play = false;                     // never read
    bool load_plugins_into_separate_process = false; // only with the 32-bit container program present
    bool use_plugin_windows = true;
    bool show_system_stats = false;
    bool show_main_window_wave_scroller = true;
    bool full_screen_pattern_editor = false;
    bool full_screen_pattern_automation_editor = false;
    int pattern_editor_height = 0;                   // pixels; 8 control heights from the first load
    int default_pattern_size = 1;
    double default_audio_track_gain = -6.0;          // decibels, -50…10 like the other gains
    double default_instrument_track_gain = -6.0;
    double default_drum_track_main_gain = -10.0;
    double default_drum_track_sub_gain = 0.0;
    double default_group_track_main_gain = -6.0;
    double default_send_track_gain = -6.0;
    double default_main_track_gain = 0.0;
    double drum_sound_audition_level = 0.5011872336272722;  // linear gain of -6 dB
    double audio_sound_audition_level = 0.5011872336272722;
    int mixer_height = 0;                            // pixels; 11 control heights from the first load
    bool show_pitch_mod = true;
    bool dual_screen = false;
    bool use_delay_compensation = true;
    bool follow_play_cursor = false;
    bool play_notes_in_midi_editor = false;
    bool play_notes_in_step_sequencer = false;
    juce::String te_server_name;                     // the service base address; set by the constructor
    bool use_alienware_fx = false;
    bool show_midi_track_features = true;
    int wave_scroller_samples_per_peak = 128;
    int clip_pattern_draw_mode = 3;
    bool use_open_gl = true;
    bool fast_debug_startup = false;                 // never read
    float plugin_editor_scale_factor = 0.75f;        // never read
    int download_content_method = 0;                 // 1 automatic, 2 manual download of owned content
    juce::String internal_import_directory, internal_export_directory;
    juce::String store_import_directory, store_export_directory;
    int uid = 0;                                     // the signed-in account's user id
    bool u_ver = false;
    bool d_ver = false;
    juce::String device_name;                        // filled with the computer's name at start-up
    int max_transfer_threads = 4;                    // 1…4; 0 reads as 4
    int splash_screen_duration = 5000;               // milliseconds, 5000…20000
    bool TEL314_tree_downloaded = false;             // only in full host mode
    bool displayed_qv3_firmware_dialog = false;
    bool displayed_user_account_dialog = false;
    bool lesson_editor_mode = false;
    bool show_midi_mode_info_dialog = true;
    bool show_note_shortcuts = true;
    bool show_tablet_main_menu = false;
    double joystick_width = 2.0;                     // 1.5…3
    double joystick_dead_space = 0.15;               // 0…0.75
    int corner_size = 4;                             // pixels, 0…20
    int recording_buffer_length_ms = 1000;           // 1000…10000
    juce::String input_mode { "DF_MOUSE_MODE" };     // "DF_TOUCH_MODE" or "DF_MOUSE_MODE"
    int animation_fade_in_out_time = 200;            // milliseconds, 0…1000
    double fade_in_start_alpha = 0.5;                // 0…1
    double control_gradient_amount = 0.1;            // 0…1
    double audition_ducking_db = -6.0;               // -50…0
    bool audition_auto_play = true;
    bool privacy_policy_accepted = false;
    bool show_ui_scheme_editor = false;
    bool debug_output = false;
    bool debug_startup_output = false;
    // Cloud-drive sign-in tokens: kept in memory in clear, stored encrypted (shell/SecretProtection).
    // Secrets: never log them.
    juce::String microsoft_access_token, microsoft_refresh_token;
    juce::String google_access_token, google_refresh_token;
    bool qv3_integration_mode = true;
    bool audition_audio_from_import_dialog = true;
    // import_export_midi_directory, export_sfz_dir: with the user content folders below
    juce::File import_export_song_directory;         // the user's home folder from the library set-up
    juce::File import_sfz_dir;                       // the desktop folder from the library set-up
    juce::File import_kpl_dir;                       // the user "KPL" folder once loaded
    bool continue_plugin_scan_if_crash = false;
    int last_build_number = 0;                       // the build that last saved the file
    juce::uint32 home_screen_color_top = 0x00751cb7;     // ARGB
    double home_screen_alpha_top = 0.3;              // 0…1
    juce::uint32 home_screen_color_bottom = 0x00466fce;  // ARGB
    double home_screen_alpha_bottom = 0.3;           // 0…1
    int home_screen_gradient_angle = 0;              // degrees, 0…360
    bool browser_favorites_audio_files = false;
    bool browser_favorites_drum_sounds = false;
    bool browser_favorites_instruments = false;
    bool browser_favorites_audio_effects = false;
    bool browser_favorites_midi_effects = false;
    bool browser_favorites_drum_kits = false;
    bool browser_favorites_drum_patterns = false;
    bool browser_favorites_patterns = false;
    bool browser_favorites_track_templates = false;
    bool browser_favorites_arps = false;
    bool browser_favorites_lfos = false;
    bool browser_favorites_oscs = false;
    bool browser_favorites_sample_banks = false;
    bool browser_favorites_visualizers = false;
    bool browser_favorites_presets = false;
    bool show_browser_offers = true;
    bool show_browser_offers_prompt = false;
    bool show_homescreen_deals = true;
    bool show_mini_timeline = false;
    bool show_mini_timeline_in_mixer_view = true;
    bool hide_empty_drum_pads = false;
    bool use_animal_names = false;                   // written only for a language administrator
    int pattern_editor_automation_height = 0;        // pixels; 10 control heights from the first load
    bool store_home_include_owned = true;
    bool store_loops_include_owned = true;
    bool store_presets_include_owned = true;
    int home_screen_qd5_order = 1;                   // the home screen orders: 1…8
    int home_screen_qx7_order = 2;
    int home_screen_qv3_order = 3;
    int home_screen_instrument_order = 4;
    int home_screen_audio_order = 5;
    int home_screen_sonavale_order = 6;
    int home_screen_timeline_order = 7;
    int home_screen_loopbuilder_order = 8;
    // Read from older files, never written.
    bool allow_beat_slicing = true;
    bool auto_load_midi_inputs = false;              // a general element without the key sets it false

    //==============================================================================
    // Session-only values (not in the file).
    bool use_new_plugin_windows = false;             // the plug-ins tab's new-plugin-window flag
    int general_tab_choice = 104;                    // the general tab's two-way choice: 104 or 108

    // The four service base addresses (deployment settings, not in the file); te_server_name is
    // always one of them once loaded. Without a trailing "/".
    juce::String production_server_address { "https://services.tessaro.example" };
    juce::String uat_server_address { "https://uat.services.tessaro.example" };
    juce::String test_server_address { "https://test.services.tessaro.example" };
    juce::String dev_server_address { "https://dev.services.tessaro.example" };

    // Crash handler: the external development server, the fourth endpoint the crash report
    // names (selector 3). A deployment setting; empty: no address counts as it.
    juce::String external_dev_server_address;

    // Values of subsystems that come later, asked while saving; until one registers its source
    // the value counts as 0 / false. The audio engine's block size in samples (the recording
    // latency is written only when it differs from twice this) and whether the signed-in user
    // is a language administrator (only then is "use_animal_names" written).
    std::function<int()> engineBufferSizeSource;
    std::function<bool()> languageAdminSource;

    // The main window as a save records it. The interface installs the source; it is asked only
    // on the message thread and answers false while there is no main window.
    struct MainWindowPlacement
    {
        bool kioskMode = false;
        bool maximised = false;
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::function<bool(MainWindowPlacement&)> mainWindowPlacementSource;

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
    // Song file: new songs open from the template song file while the mode is 2 (the options
    // reader leaves it at 0); reading that file names it in the bad-song marker.
    int new_song_template_mode = 0;
    juce::File new_song_template_file;
    bool auto_test_folder_present = false;

    // Where the library folder is remembered between runs (the key's default value).
    static constexpr const char* libraryRegistryPath = "HKEY_CURRENT_USER\\Software\\Tessaro\\Library\\";
    static constexpr const char* machineLibraryRegistryPath = "HKEY_LOCAL_MACHINE\\Software\\Tessaro\\Library\\";

    //==============================================================================
    // Cloud-drive sign-in: the deployment's app registrations and the hosts of the sign-in
    // addresses (the fixed parts are in shell/SharedConstants.h). Settings, not built-in
    // constants, so a deployment replaces them without a rebuild; the client secret must never be
    // written to a log. An empty host turns the address built from it off.
    juce::String onedrive_client_id { "9e3b7d21-46fa-4c8e-b0d5-1a7f2c9e6b34" };
    juce::String google_client_id { "570318264915-k8t3m1q9w2e7r5y4u6i0o3p8a2s7d1f6.apps.googleusercontent.com" };
    juce::String google_client_secret { "Rw3kTz8mPq5vXn2bLc7hJd4sFg9yAe6uKt1" };
    juce::String onedrive_sign_in_host { "login.microsoftonline.com" };
    juce::String google_scope_host { "www.googleapis.com" };
    juce::String oauth_web_service_host;   // the maker's web-service host; set by the deployment

    //==============================================================================
    // Start-up mode flags (set once at start-up, then only read through IsEditorMode,
    // IsLoopBuilderMode, IsFullHostMode, IsHomeScreenDisabled) and the store switch read by
    // IsStoreHidden.
    bool editor_mode = false;
    bool loop_builder_mode = false;
    bool home_screen_disabled = false;   // start with a new song instead of the home screen
    bool hide_store = false;

    //==============================================================================
    // Folders that the path helpers read (shell/FolderHelpers, shell/LibraryLocations) and that
    // the library set-up does not place yet; empty until it does, and a helper does nothing with
    // an empty one.
    juce::File audio_files_directory;      // new recordings and frozen clips
    juce::File previews_directory;         // store previews, cleared by the start-up thread
    juce::StringArray plugin_directories;  // the plug-in folder list, in search order

    //==============================================================================
    // Interface scale (shell/InterfaceScaler): 0 means not set yet, and start-up then applies the
    // default scale of the display. The loader passes the value read through RoundScaleFactor.
    double ui_scale = 0.0;

private:
    static juce::File CutAfterLibraryName(const juce::String& path);

    // The browser-emulation value of the embedded web browser; nothing to write on this system.
    static void WriteBrowserEmulationValue();

    // Copies a file that could not be read as options aside; the original stays for the next save.
    static void KeepBadOptionsFileAside(const juce::File& file, const juce::String& why);

    mutable juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE(Options)
};

extern Options g_options;

// "UAT", "Test" or "Dev" when g_options.te_server_name is that environment's base address, else
// "Production".
juce::String GetServerEnvironmentName();
