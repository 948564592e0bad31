#pragma once
#include <juce_core/juce_core.h>

#include <cstddef>

//==============================================================================
// The program's shared text constants: library folder and file names, file-type extensions,
// wildcards and package member names, name rules, processor-state element names, drag keys,
// built-in names and labels, version and the cloud-drive sign-in values that are not secrets.
//
// Form: every constant is an `inline constexpr const char*` (or an array of them). They are
// constant-initialised by the compiler, so they hold their values before any dynamic
// initialiser of any source file runs; static initialisers elsewhere may read them safely, and
// nothing destroys them at exit. They convert implicitly to juce::String / juce::StringRef
// (every value is plain ASCII), so `folder.getChildFile (g_user_folder_name)`,
// `name + g_song_extension` and `text == g_product_name` work as written. Two raw constants do
// not add up: write `juce::String (g_product_name) + " Reporter"`.
// The framework string arrays are handed out by functions with a local static
// (GetLibraryFolderNames, GetSongExtensions), which are built on first use on any thread.
//
// Every comparison against these names is exact and case-sensitive unless a function below
// says otherwise. All values are read-only and may be read on any thread without a lock.

// The program's build number: written into every model element, the registry and crash reports.
inline constexpr int g_build_number = 9439;

//==============================================================================
// Content folders of the library, in the order of g_library_folder_names.
inline constexpr const char* g_audio_samples_folder_name = "Audio Samples";
inline constexpr const char* g_drum_kits_folder_name = "Drum Kits";
inline constexpr const char* g_drum_patterns_folder_name = "Drum Patterns";
inline constexpr const char* g_drum_sounds_folder_name = "Drum Sounds";
inline constexpr const char* g_instrument_samples_folder_name = "Instrument Samples";
inline constexpr const char* g_lfo_folder_name = "LFO";
inline constexpr const char* g_midi_patterns_folder_name = "MIDI Patterns";
inline constexpr const char* g_mixdowns_folder_name = "Mixdowns";
inline constexpr const char* g_oscillators_folder_name = "Oscillators";
inline constexpr const char* g_patterns_folder_name = "Patterns";
inline constexpr const char* g_plugin_presets_folder_name = "Plugin Presets";
inline constexpr const char* g_sfz_folder_name = "SFZ";
inline constexpr const char* g_songs_folder_name = "Songs";
inline constexpr const char* g_stems_folder_name = "Stems";
inline constexpr const char* g_kpl_folder_name = "KPL";
inline constexpr const char* g_templates_folder_name = "Templates";
inline constexpr const char* g_tracks_folder_name = "Tracks";

// The 17 content folders above, in this order. The import of user content searches a path for
// them in this order (see ClassifyContentFolder).
inline constexpr std::size_t g_library_folder_count = 17;
inline constexpr const char* const g_library_folder_names[g_library_folder_count] = {
    g_audio_samples_folder_name, g_drum_kits_folder_name,     g_drum_patterns_folder_name,
    g_drum_sounds_folder_name,   g_instrument_samples_folder_name, g_lfo_folder_name,
    g_midi_patterns_folder_name, g_mixdowns_folder_name,      g_oscillators_folder_name,
    g_patterns_folder_name,      g_plugin_presets_folder_name, g_sfz_folder_name,
    g_songs_folder_name,         g_stems_folder_name,         g_kpl_folder_name,
    g_templates_folder_name,     g_tracks_folder_name,
};

// g_library_folder_names as a framework string array (built once, on first use; any thread).
const juce::StringArray& GetLibraryFolderNames();

//==============================================================================
// Further folders of the library.
inline constexpr const char* g_library_default_folder_name = "Tessaro Library";
inline constexpr const char* g_user_folder_name = "User";
inline constexpr const char* g_sets_folder_name = "Sets";
inline constexpr const char* g_tuneforge_folder_name = "TuneForge";
inline constexpr const char* g_lessons_folder_name = "Tessaro Lessons";         // inside g_tuneforge_folder_name
inline constexpr const char* g_audio_patterns_folder_name = "Audio Patterns";
inline constexpr const char* g_plugin_descriptions_folder_name = "Plugin Descriptions";
inline constexpr const char* g_live_controls_folder_name = "Live Controls";
inline constexpr const char* g_plugin_live_controls_folder_name = "Plugin Live Controls";
inline constexpr const char* g_visualizers_folder_name = "Visualizers";
inline constexpr const char* g_integrated_devices_folder_name = "Integrated Devices";
inline constexpr const char* g_aurimar_folder_name = "Aurimar";
inline constexpr const char* g_skins_folder_name = "Skins";
inline constexpr const char* g_cover_art_folder_name = "CoverArt";
inline constexpr const char* g_fxp_folder_name = "FXP";
inline constexpr const char* g_fxb_folder_name = "FXB";
inline constexpr const char* g_swing_presets_folder_name = "Swing Presets";
inline constexpr const char* g_keyboards_folder_name = "Keyboards";
inline constexpr const char* g_arpeggiator_folder_name = "Arpeggiator";
inline constexpr const char* g_autosave_song_folder_name = "AutoSave Song";
inline constexpr const char* g_external_plugin_presets_folder_name = "External Plugin Presets";
inline constexpr const char* g_performance_folder_name = "Performance";
inline constexpr const char* g_recorded_audio_folder_name = "Recorded Audio";
inline constexpr const char* g_temp_folder_name = "temp";
inline constexpr const char* g_auto_test_folder_name = "Auto Test";
inline constexpr const char* g_plugins_folder_name = "Plugins";

// Folders beside a song or a file.
inline constexpr const char* g_audio_files_folder_name = "Audio Files";                   // in a song's folder
inline constexpr const char* g_drum_sampler_files_folder_name = "Drum Sampler Files";     // in a song's folder
inline constexpr const char* g_voltan_sampler_files_folder_name = "Voltan Sampler Files"; // in a song's folder
inline constexpr const char* g_quickload_folder_name = "QuickLoad";                       // beside an audio file
inline constexpr const char* g_backup_folder_name = "Backup";                             // beside a backed-up XML file

//==============================================================================
// Fixed file names.
inline constexpr const char* g_options_file_name = "options.xml";
inline constexpr const char* g_bad_song_file_name = "BAD_FILE_SONG.xml";
inline constexpr const char* g_cover_image_file_name = "cover.png";
inline constexpr const char* g_screenshot_file_name = "screenshot.png";
inline constexpr const char* g_hide_song_name_file_name = "hide_song_name";
inline constexpr const char* g_background_image_file_name = "background.png";
inline constexpr const char* g_drum_sound_peak_file_name = "drum_sound.peak";
inline constexpr const char* g_global_midi_map_file_name = "global_midi_map.xml";
inline constexpr const char* g_plugin_info_file_name = "plugin_info.xml";
inline constexpr const char* g_known_plugin_info_file_name = "known_plugin_info.xml";
inline constexpr const char* g_bad_plugin_list_file_name = "bad_plugin_list.xml";
inline constexpr const char* g_autosave_file_name = "AutoSave";   // base name: AutoSave.song
inline constexpr const char* g_auto_test_file_name = "auto_test.xml";
inline constexpr const char* g_auto_test_report_file_name = "auto_test_report.txt";
inline constexpr const char* g_control_mix_info_file_name = "control_mix_info.txt";
inline constexpr const char* g_auto_test_mix_file_name = "auto_test_mix.flac";
inline constexpr const char* g_auto_test_control_mix_file_name = "auto_test_control_mix.flac";
inline constexpr const char* g_auto_test_phase_cancel_mix_file_name = "auto_test_phase_cancel_mix.flac";

// Default names (base names, without extension).
inline constexpr const char* g_new_song_name = "New Song";
inline constexpr const char* g_default_drum_kit_name = "Default";
inline constexpr const char* g_fallback_drum_kit_name = "Default35";

//==============================================================================
// File-type extensions: lower case, with their leading full stop.
inline constexpr const char* g_song_extension = ".song";
inline constexpr const char* g_tracker_song_extension = ".pgsong";
inline constexpr const char* g_set_extension = ".set";
inline constexpr const char* g_track_template_extension = ".trackzip";
inline constexpr const char* g_pattern_extension = ".pattern";
inline constexpr const char* g_drum_pattern_extension = ".drumpattern";
inline constexpr const char* g_drum_kit_extension = ".drumkit";
inline constexpr const char* g_drum_kit_zip_extension = ".drumkitzip";
inline constexpr const char* g_drum_sound_zip_extension = ".drumsoundzip";
inline constexpr const char* g_peak_file_extension = ".lhpeak";   // appended to the audio file's full name
inline constexpr const char* g_quickload_extension = ".quickload";
inline constexpr const char* g_preset_list_extension = ".presets";
inline constexpr const char* g_preset_zip_extension = ".presetzip";
inline constexpr const char* g_fxb_extension = ".fxb";
inline constexpr const char* g_sampler_extension = ".sampler";
inline constexpr const char* g_sampler_zip_extension = ".samplezip";
inline constexpr const char* g_instrument_samples_extension = ".instrumentsamples";
inline constexpr const char* g_sfz_extension = ".sfz";
inline constexpr const char* g_kpl_extension = ".kpl";
inline constexpr const char* g_arp_preset_extension = ".arp";
inline constexpr const char* g_lfo_preset_extension = ".lfo";
inline constexpr const char* g_osc_preset_extension = ".osc";
inline constexpr const char* g_surface_extension = ".surface";
inline constexpr const char* g_live_control_extension = ".control";
inline constexpr const char* g_svg_extension = ".svg";
inline constexpr const char* g_visualizer_extension = ".visualizer";
inline constexpr const char* g_visualizer_set_extension = ".visualizers";
inline constexpr const char* g_plugin_state_extension = ".plugin";
inline constexpr const char* g_swing_preset_extension = ".swing";
inline constexpr const char* g_lesson_extension = ".lesson2";
inline constexpr const char* g_locale_extension = ".locale";
inline constexpr const char* g_color_scheme_extension = ".tec";

// Wildcard filters: patterns separated by ";".
inline constexpr const char* g_audio_file_wildcard = "*.mp3;*.ogg;*.flac;*.wav;*.aiff;*.aif";
inline constexpr const char* g_midi_file_wildcard = "*.midi;*.mid";
inline constexpr const char* g_kpl_file_wildcard = "*.kpl";

// Song document extensions, in the order in which song lists gather them.
inline constexpr std::size_t g_song_extension_count = 2;
inline constexpr const char* const g_song_extensions[g_song_extension_count] = { g_song_extension,
                                                                                 g_tracker_song_extension };
const juce::StringArray& GetSongExtensions();   // the same as a framework string array

// The extensions that the sample-library scan counts as audio samples (matched ignoring case;
// ".aif" is deliberately not among them).
inline constexpr std::size_t g_audio_extension_count = 5;
inline constexpr const char* const g_audio_extensions[g_audio_extension_count] = { ".ogg", ".wav", ".mp3", ".flac",
                                                                                   ".aiff" };

// Names of the main document inside each package.
inline constexpr const char* g_track_template_member = "lumenhall.track";        // .trackzip
inline constexpr const char* g_drum_sound_member = "xml_data.drumsound";         // .drumsoundzip
inline constexpr const char* g_legacy_drum_sound_member = "lumenhall.drumsound"; // .drumsoundzip, older packages
inline constexpr const char* g_drum_kit_member = "lumenhall.drumkit";            // .drumkitzip
inline constexpr const char* g_preset_member = "lumenhall.preset";               // .presetzip
inline constexpr const char* g_sampler_member = "lumenhall.sampler";             // .samplezip
inline constexpr const char* g_sample_bank_member = "lumenhall.samplebank";      // .instrumentsamples

//==============================================================================
// Characters a user-given name may not contain. The order matters: a name check reports the
// first of them (in this order) that the name contains.
inline constexpr const char* g_invalid_name_characters = "\"#@,;:<>*^|?\\/";

// Child elements of a processor slot's state element in a song document.
inline constexpr const char* g_plugin_xml_data_tag = "plugin_xml_data";
inline constexpr const char* g_plugin_block_data_tag = "plugin_block_data";
inline constexpr const char* g_frozen_plugin_data_tag = "frozen_plugin_data";
inline constexpr const char* g_frozen_drum_sample_tag = "frozen_drum_sample";   // attribute "filename"

//==============================================================================
// Drag descriptions inside the program: key, separator, value ("audio_plugin_index;3").
inline constexpr const char* g_drag_audio_plugin_key = "audio_plugin_index";
inline constexpr const char* g_drag_instrument_plugin_key = "instrument_plugin_index";
inline constexpr const char* g_drag_track_template_key = "track_template_index";
inline constexpr const char* g_drag_audio_file_key = "audio_filename";
inline constexpr const char* g_drag_separator = ";";

//==============================================================================
// Names of the program, its maker and built-in processors.
inline constexpr const char* g_product_name = "Tessaro";
inline constexpr const char* g_builtin_format_name = "Lumenhall";
inline constexpr const char* g_maker_cloud_name = "Keldor Cloud";
inline constexpr const char* g_maker_name = "Keldor";
inline constexpr const char* g_product_full_name = "Keldor Tessaro";
inline constexpr const char* g_integrated_device_model_name = "QV-3";

inline constexpr const char* g_drum_machine_name = "Drums";                     // type 0, instrument
inline constexpr const char* g_compressor_name = "Compressor";                  // type 1, audio effect
inline constexpr const char* g_chorder_name = "Chorder";                        // type 15, MIDI effect
inline constexpr const char* g_phrase_arpeggiator_name = "Phrase Arpeggiator";  // type 16, MIDI effect
inline constexpr const char* g_arpeggiator_name = "Tessaro Arpeggiator";        // type 17, MIDI effect
inline constexpr const char* g_velocity_name = "Velocity";                      // type 18, MIDI effect
inline constexpr const char* g_octave_shift_name = "Octave Shift";              // type 19, MIDI effect
inline constexpr const char* g_sampler_name = "Sonavale";                       // type 35, instrument

// Audio device type names.
inline constexpr const char* g_audiograph_device_type_name = "Windows 10 Audio";
inline constexpr const char* g_wasapi_device_type_name = "Windows Audio";

// Modulation source labels of the sampler, in the order of the modulation menu.
inline constexpr const char* g_lfo_mod_source_label = "LFO";   // "LFO 1", "LFO 2", …
inline constexpr const char* g_mod_envelope_label = "Mod Envelope";
inline constexpr const char* g_mod_wheel_label = "Mod Wheel";
inline constexpr const char* g_expression_pedal_label = "Expression Pedal";
inline constexpr const char* g_pressure_label = "Pressure";
inline constexpr const char* g_timbre_label = "Timbre";

// Version.
inline constexpr const char* g_version_number = "3.1";
inline constexpr const char* g_version_revision = ".12";

//==============================================================================
// Cloud-drive sign-in values that are not secrets. The client ids, the Google client secret and
// the hosts of the addresses are deployment settings, held by the options (g_options) with their
// defaults; use the Make… functions below to compose the addresses from them.
inline constexpr const char* g_onedrive_scope = "Files.ReadWrite offline_access user.read";
inline constexpr const char* g_onedrive_loopback_prefix = "http%3A%2F%2Flocalhost%3A";
inline constexpr const char* g_google_loopback_prefix = "http%3A//127.0.0.1%3A";
inline constexpr const char* g_onedrive_native_redirect_path = "/common/oauth2/nativeclient";
inline constexpr const char* g_oauth_web_redirect_path = "/GoogleOath2Callback";
inline constexpr const char* g_google_drive_scope_path = "/auth/drive";
inline constexpr int g_onedrive_refresh_port = 21142;

//==============================================================================
// Rules that rest on the names above. Pure functions unless said otherwise; any thread.

// The content folder of an item: the first entry of g_library_folder_names (in array order)
// that occurs in the path as an exact, case-sensitive substring; empty when none occurs.
juce::String ClassifyContentFolder(const juce::String& path);

// The drum-kit package a new drum track takes when it names none: Default.drumkitzip in the
// folder, else Default35.drumkitzip in it, else a default-constructed (empty) File.
// Touches the file system.
juce::File GetDefaultDrumKitFile(const juce::File& drumKitFolder);

// A song's name is hidden while the marker file g_hide_song_name_file_name exists in its folder.
// SetSongNameHidden creates the empty marker (and the folder) or deletes it; it returns false
// and logs when that failed. Touch the file system.
bool IsSongNameHidden(const juce::File& songFolder);
bool SetSongNameHidden(const juce::File& songFolder, bool hidden);

// The song document of that name in the folder: name.song when it exists, else name.pgsong
// when it exists, else a default-constructed (empty) File. Touches the file system.
juce::File FindSongFileByName(const juce::File& folder, const juce::String& songName);

// True when the sample-library scan counts the file as an audio sample: its extension equals one
// of g_audio_extensions ignoring case, or is exactly g_drum_sound_zip_extension.
bool IsAudioSampleFile(const juce::File& file);

// "*" followed by the extension after trimming it; empty when the trimmed extension does not
// begin with a full stop.
juce::String MakeExtensionWildcard(const juce::String& extension);

// The peak cache of an audio file: its full path with g_peak_file_extension appended
// (kick.wav → kick.wav.lhpeak, in the same folder).
juce::File GetPeakFileFor(const juce::File& audioFile);

// "Version 3.1.12.<build>".
juce::String MakeVersionText(int buildNumber);

// Sign-in addresses. A loopback redirect is the prefix, the decimal port and "/"; the OneDrive
// token refresh uses the decoded OneDrive prefix and g_onedrive_refresh_port without the "/".
// The host-based ones return the empty text when the host setting is empty (a caller that
// searches an address for them must treat an empty result as "no match").
juce::String MakeLoopbackRedirectUri(const char* loopbackPrefix, int port);
juce::String MakeOneDriveRefreshRedirectUri();
juce::String MakeOneDriveNativeRedirectUrl(const juce::String& signInHost);
juce::String MakeOAuthWebRedirectUrl(const juce::String& webServiceHost);
juce::String MakeGoogleScope(const juce::String& scopeHost);   // "email profile https://<host>/auth/drive";
                                                               // "email profile" alone when the host is empty

//==============================================================================
// ---- Constants added by colleagues (keep this block at the end; one short comment each) ----
