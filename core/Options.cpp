#include "core/Options.h"

#include "core/AppGlobals.h"
#include "core/FolderHelpers.h"
#include "core/FolderMoves.h"
#include "core/InterfaceMetrics.h"
#include "core/InterfaceScale.h"
#include "core/LibraryLocations.h"
#include "core/SecretProtection.h"
#include "core/SessionLogger.h"
#include "core/SharedConstants.h"
#include "core/XmlHelpers.h"
#include "platform/PlatformAudio.h"
#include "platform/PlatformFolders.h"
#include "platform/RegistryStore.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_graphics/juce_graphics.h>

#include <charconv>
#include <cmath>
#include <limits>

// g_options is defined in shell/ProcessObjects.cpp (process-wide object order).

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

    if (auto xml = ReadXmlFile(locationFile))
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

//==============================================================================
// The options file: conversions, the facts of other subsystems that loading and saving use, and
// the readers and writers of its elements.
namespace OptionsDetail
{
const char* const loadCategory = "Options::LoadOptions()";
const char* const saveCategory = "Options::SaveOptions()";
const char* const rootTag = "g_options";
const char* const audioGraphTypeName = "Windows 10 Audio";
const char* const asioTypeName = "ASIO";
const char* const windowsAudioTypeName = "Windows Audio";
const char* const grooveboxModelName = "QV-3";
const char* const touchMode = "DF_TOUCH_MODE";
const char* const mouseMode = "DF_MOUSE_MODE";
const char* const containerProgramName = "Tessaro Didovivur32";
const char* const locationFileName = "UserLibraryLocation.xml";
const char* const markerFileName = "Do_Not_Delete.txt";
const char* const markerFileText = "Do not delete this folder or its contents.";

// How a key of the general element is written and read.
constexpr int keyWrittenWhenTrue = 1;
constexpr int keyWrittenWhenNotEmpty = 2;
constexpr int keyNotWritten = 4;
constexpr int keyNotRead = 8;

// Channel numbers above this in a file are ignored: they would only make the channel sets huge.
constexpr int maxChannelNumber = 1023;

// What loading needs from other subsystems, gathered once per load.
struct LoadFacts
{
    int controlHeight = 0;            // the window scheme's standard control height H
    int minPatternEditorHeight = 0;
    int minKeyboardHeight = 0;
    double largestScaleFactor = InterfaceScale::initialMaxScaleFactor;
    int logicalProcessors = 1;
    bool containerProgramPresent = false;
    juce::File desktopFolder;
    juce::Rectangle<int> displayTotalArea, displayWorkArea;
    const Options::AudioDeviceTypeList* deviceTypes = nullptr;
};

// What saving needs from other subsystems, gathered once per save.
struct SaveFacts
{
    bool mainWindowKnown = false;     // only on the message thread, while the main window exists
    bool kioskMode = false;
    bool mainWindowMaximised = false;
    juce::Rectangle<int> mainWindowBounds;
    juce::Rectangle<int> displayTotalArea;
    int engineBufferSize = 0;
    bool languageAdmin = false;
    int buildNumber = 0;
};

juce::Rectangle<int> ToRectangle(const DisplayArea& area)
{
    return { area.x, area.y, area.width, area.height };
}

juce::File GetDesktopFolder()
{
    if (PlatformFolders::IsHomeOverridden())
        return PlatformFolders::GetUserHomeFolder().getChildFile("Desktop");
    return juce::File::getSpecialLocation(juce::File::userDesktopDirectory);
}

bool IsFullHostMode(const Options& options)
{
    return !options.editor_mode && !options.loop_builder_mode;
}

//==============================================================================
// Lenient conversions: the leading number of the text, 0 when there is none. Unlike a plain
// conversion they never overflow: integers saturate, and a double that is not finite reads as 0.
int ParseOptionInt(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    juce::int64 value = 0;
    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;
    while (*p >= '0' && *p <= '9')
    {
        value = juce::jmin(limit, value * 10 + (juce::int64) (*p - '0'));
        ++p;
    }
    if (negative)
        value = -value;
    return (int) juce::jlimit((juce::int64) std::numeric_limits<int>::min(),
                              (juce::int64) std::numeric_limits<int>::max(), value);
}

double ParseOptionDouble(const juce::String& text)
{
    const auto value = text.getDoubleValue();
    return std::isfinite(value) ? value : 0.0;
}

juce::String FormatOptionDouble(double value)
{
    return FormatXmlDouble(value);
}

juce::String FormatFixed2(double value)
{
    char buffer[64] = {};
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer) - 1, value, std::chars_format::fixed, 2);
    return juce::String(buffer, (size_t) (result.ptr - buffer));
}

int AttributeInt(const juce::XmlElement& element, const char* name, int current)
{
    return element.hasAttribute(name) ? ParseOptionInt(element.getStringAttribute(name)) : current;
}

double AttributeDouble(const juce::XmlElement& element, const char* name, double current)
{
    return element.hasAttribute(name) ? ParseOptionDouble(element.getStringAttribute(name)) : current;
}

void SetBoolAttribute(juce::XmlElement& element, const char* name, bool value)
{
    element.setAttribute(name, value ? 1 : 0);
}

// A folder named by the text; relative or empty text names none.
juce::File FolderFromText(const juce::String& text)
{
    return text.isNotEmpty() && juce::File::isAbsolutePath(text) ? juce::File(text) : juce::File();
}

juce::Colour ReadColourElement(const juce::XmlElement& element, juce::Colour current)
{
    const auto hex = element.getStringAttribute("hex");
    if (hex.isNotEmpty())
        return juce::Colour::fromString(hex);
    const auto component = [&element](const char* name, juce::uint8 value)
    { return (juce::uint8) juce::jlimit(0, 255, AttributeInt(element, name, value)); };
    return juce::Colour(component("red", current.getRed()), component("green", current.getGreen()),
                        component("blue", current.getBlue()));
}

void WriteColourElement(juce::XmlElement& parent, const char* tag, juce::Colour colour)
{
    auto* element = parent.createNewChildElement(tag);
    element->setAttribute("red", (int) colour.getRed());
    element->setAttribute("green", (int) colour.getGreen());
    element->setAttribute("blue", (int) colour.getBlue());
    element->setAttribute("hex", colour.toString());
}

//==============================================================================
// The general element is read and written by one list of its keys (VisitGeneralKeys), walked
// with a reader or a writer, so that the two never disagree about a key.
struct NoRule
{
    template <typename T>
    T operator()(T value) const
    {
        return value;
    }
};

struct IntLimit
{
    int low, high;
    int operator()(int value) const { return juce::jlimit(low, high, value); }
};

struct DoubleLimit
{
    double low, high;
    double operator()(double value) const { return juce::jlimit(low, high, value); }
};

struct GeneralKeyReader
{
    static constexpr bool reading = true;
    const juce::XmlElement& element;
    const LoadFacts& facts;

    // The key's text; false when the key is missing or has no text (the field then stays).
    bool Find(const char* key, juce::String& text) const
    {
        text = GetXmlChildText(&element, key);
        return text.isNotEmpty();
    }

    void Bool(const char* key, bool& field, int flags = 0) const
    {
        juce::String text;
        if ((flags & keyNotRead) == 0 && Find(key, text))
            field = ParseOptionInt(text) != 0;
    }

    template <typename Rule = NoRule>
    void Int(const char* key, int& field, Rule rule = Rule(), int flags = 0) const
    {
        juce::String text;
        if ((flags & keyNotRead) == 0 && Find(key, text))
            field = rule(ParseOptionInt(text));
    }

    template <typename Rule = NoRule>
    void Double(const char* key, double& field, Rule rule = Rule(), int flags = 0) const
    {
        juce::String text;
        if ((flags & keyNotRead) == 0 && Find(key, text))
            field = rule(ParseOptionDouble(text));
    }

    void Float(const char* key, float& field, int flags = 0) const
    {
        juce::String text;
        if ((flags & keyNotRead) == 0 && Find(key, text))
            field = (float) ParseOptionDouble(text);
    }

    void Text(const char* key, juce::String& field, int flags = 0) const
    {
        juce::String text;
        if ((flags & keyNotRead) == 0 && Find(key, text))
            field = text;
    }

    void Colour(const char* key, juce::uint32& field) const
    {
        if (const auto* child = element.getChildByName(key))
            field = ReadColourElement(*child, juce::Colour(field)).getARGB();
    }
};

struct GeneralKeyWriter
{
    static constexpr bool reading = false;
    juce::XmlElement& element;
    const SaveFacts& facts;

    void Bool(const char* key, const bool& field, int flags = 0) const
    {
        if ((flags & keyNotWritten) == 0 && ((flags & keyWrittenWhenTrue) == 0 || field))
            AddXmlBoolElement(&element, key, field);
    }

    template <typename Rule = NoRule>
    void Int(const char* key, const int& field, Rule = Rule(), int flags = 0) const
    {
        if ((flags & keyNotWritten) == 0)
            AddXmlIntElement(&element, key, field);
    }

    template <typename Rule = NoRule>
    void Double(const char* key, const double& field, Rule = Rule(), int flags = 0) const
    {
        if ((flags & keyNotWritten) == 0)
            AddXmlTextElement(&element, key, FormatOptionDouble(field));
    }

    void Float(const char* key, const float& field, int flags = 0) const
    {
        if ((flags & keyNotWritten) == 0)
            AddXmlTextElement(&element, key, FormatOptionDouble((double) field));
    }

    void Text(const char* key, const juce::String& field, int flags = 0) const
    {
        if ((flags & keyNotWritten) == 0 && ((flags & keyWrittenWhenNotEmpty) == 0 || field.isNotEmpty()))
            AddXmlTextElement(&element, key, field);
    }

    void Colour(const char* key, const juce::uint32& field) const { WriteColourElement(element, key, juce::Colour(field)); }
};

// The song folder of an older layout ("songs_directory"): its songs move into the user content.
void MigrateSongsFolder(Options& options, const juce::String& text);

// The four cloud-drive tokens: plain in memory, encrypted in the file.
template <typename Io, typename Field>
void VisitToken(const Io& io, const char* key, Field& field)
{
    if constexpr (Io::reading)
    {
        juce::String stored;
        if (io.Find(key, stored))
            SecretProtection::Unprotect(stored, key, field);
    }
    else
    {
        AddXmlTextElement(&io.element, key, SecretProtection::Protect(field, key));
    }
}

// A folder key that falls back to a folder when the file names none that exists.
template <typename Io, typename Field>
void VisitFallbackFolder(const Io& io, const char* key, Field& field, const juce::File& fallback,
                         bool writtenOnlyWhenNotFallback)
{
    if constexpr (Io::reading)
    {
        juce::String text;
        if (io.Find(key, text))
            field = FolderFromText(text);
        if (!field.isDirectory())
            field = fallback;
    }
    else
    {
        if (!writtenOnlyWhenNotFallback || field != fallback)
            AddXmlTextElement(&io.element, key, field.getFullPathName());
    }
}

// Every key of the general element in writing order, with its load rule. OptionsType is Options
// for the reader and const Options for the writer.
template <typename OptionsType, typename Io>
void VisitGeneralKeys(OptionsType& o, const Io& io)
{
    constexpr bool reading = Io::reading;
    const auto gainLimit = DoubleLimit { -50.0, 10.0 };
    const auto unitLimit = DoubleLimit { 0.0, 1.0 };
    const auto orderLimit = IntLimit { 1, 8 };

    io.Double("min_audio_enveolpe_fade_length", o.min_audio_enveolpe_fade_length, DoubleLimit { 0.03125, 0.125 });
    io.Bool("record_drum_sample_auto_crop", o.record_drum_sample_auto_crop);
    io.Int("animation_time_ms", o.animation_time_ms, IntLimit { 0, 1000 });
    io.Int("sona_vale_oversample_ratio", o.sona_vale_oversample_ratio);
    io.Bool("lean_and_mean_ui", o.lean_and_mean_ui);
    io.Bool("sona_vale_efficient_mode", o.sona_vale_efficient_mode);
    io.Bool("first_time_use", o.first_time_use);
    io.Bool("new_user_mode", o.new_user_mode, keyNotRead);
    io.Bool("disable_screen_saver", o.disable_screen_saver);
    io.Bool("new_song_open_editor", o.new_song_open_editor);
    io.Bool("loop_builder_app", o.loop_builder_mode, keyWrittenWhenTrue);
    io.Bool("phrase_arp", o.phrase_arp, keyWrittenWhenTrue);
    io.Bool("show_clip_view_on_new_song", o.show_clip_view_on_new_song);
    io.Bool("multi_clip_pattern_record", o.multi_clip_pattern_record);
    io.Bool("lock_interface", o.lock_interface);
    io.Int("default_step_sequencer_note_velocity", o.default_step_sequencer_note_velocity);
    io.Bool("show_transport_on_top", o.show_transport_on_top);
    if constexpr (reading)
        if (IsFullHostMode(o))
            o.show_transport_on_top = true;
    io.Bool("arm_track_by_selection", o.arm_track_by_selection);
    io.Bool("autosave_song", o.autosave_song);
    io.Int("autosave_interval_time", o.autosave_interval_time, [](int v) { return v < 2 ? 1 : v; });
    io.Bool("save_song_on_suspend", o.save_song_on_suspend, keyNotRead);
    io.Bool("kiosk_mode", o.kiosk_mode, keyWrittenWhenTrue);
    io.Int("kiosk_reset_time", o.kiosk_reset_time, [](int v) { return juce::jmax(0, v); },
           o.kiosk_mode ? 0 : keyNotWritten);
    io.Bool("kiosk_mode_toggle", o.kiosk_mode_toggle, keyWrittenWhenTrue);
    io.Bool("show_full_timeline_context_buttons", o.show_full_timeline_context_buttons);
    io.Bool("measure_track_performance", o.measure_track_performance);
    io.Bool("maximize_thread_use", o.maximize_thread_use);
    io.Int("audio_threads_to_use", o.audio_threads_to_use, NoRule(), keyNotRead);
    if constexpr (reading)
        o.audio_threads_to_use = io.facts.logicalProcessors;

    if constexpr (reading)
    {
        juce::String text;
        const auto folder = io.Find("user_import_audio_directory", text) ? FolderFromText(text) : juce::File();
        o.user_import_audio_directory = folder != juce::File() ? folder : io.facts.desktopFolder;
        if (!o.user_import_audio_directory.isDirectory()) // also a desktop that is not there
            o.user_import_audio_directory = o.user_import_audio_directory.getParentDirectory();
    }
    else
    {
        AddXmlTextElement(&io.element, "user_import_audio_directory", o.user_import_audio_directory.getFullPathName());
    }

    io.Bool("tooltips", o.tooltips);
    io.Bool("onscreen_qwerty", o.onscreen_qwerty);
    io.Bool("show_set_list", o.show_set_list);
    io.Bool("song_auto_play", o.song_auto_play, keyNotRead);
    io.Bool("load_plugins_into_separate_process", o.load_plugins_into_separate_process);
    if constexpr (reading)
        if (o.load_plugins_into_separate_process && !io.facts.containerProgramPresent)
            o.load_plugins_into_separate_process = false;
    io.Bool("use_plugin_windows", o.use_plugin_windows);
    io.Bool("show_system_stats", o.show_system_stats);
    io.Bool("show_main_window_wave_scroller", o.show_main_window_wave_scroller);
    io.Bool("full_screen_pattern_editor", o.full_screen_pattern_editor);
    io.Bool("full_screen_pattern_automation_editor", o.full_screen_pattern_automation_editor);
    int minPatternEditorHeight = 0, minMixerHeight = 0;
    if constexpr (reading)
    {
        minPatternEditorHeight = io.facts.minPatternEditorHeight;
        minMixerHeight = 4 * io.facts.controlHeight;
    }
    io.Int("pattern_editor_height", o.pattern_editor_height,
           [minPatternEditorHeight](int v) { return juce::jmax(minPatternEditorHeight, v); });
    io.Int("default_pattern_size", o.default_pattern_size);
    io.Double("default_audio_track_gain", o.default_audio_track_gain, gainLimit);
    io.Double("default_instrument_track_gain", o.default_instrument_track_gain, gainLimit);
    io.Double("default_drum_track_main_gain", o.default_drum_track_main_gain, gainLimit);
    io.Double("default_drum_track_sub_gain", o.default_drum_track_sub_gain, gainLimit);
    io.Double("default_group_track_main_gain", o.default_group_track_main_gain, gainLimit);
    io.Double("default_send_track_gain", o.default_send_track_gain, gainLimit);
    io.Double("default_main_track_gain", o.default_main_track_gain, gainLimit);
    io.Double("drum_sound_audition_level", o.drum_sound_audition_level, gainLimit);
    io.Double("audio_sound_audition_level", o.audio_sound_audition_level, gainLimit);
    io.Int("mixer_height", o.mixer_height, [minMixerHeight](int v) { return juce::jmax(minMixerHeight, v); });
    io.Bool("show_pitch_mod", o.show_pitch_mod);
    io.Bool("dual_screen", o.dual_screen);
    io.Bool("use_delay_compensation", o.use_delay_compensation);
    io.Bool("follow_play_cursor", o.follow_play_cursor);
    io.Bool("play_notes_in_midi_editor", o.play_notes_in_midi_editor);
    io.Bool("play_notes_in_step_sequencer", o.play_notes_in_step_sequencer);

    if constexpr (reading)
    {
        auto address = o.te_server_name;
        io.Text("te_server_name", address);
        if (address.endsWithChar('/'))
            address = address.dropLastCharacters(1);
        const bool known = address == o.production_server_address || address == o.uat_server_address
                           || address == o.test_server_address || address == o.dev_server_address;
        o.te_server_name = known ? address : o.production_server_address;
    }
    else
    {
        if (o.te_server_name.isNotEmpty() && o.te_server_name != o.production_server_address)
            AddXmlTextElement(&io.element, "te_server_name", o.te_server_name);
    }

    io.Bool("use_alienware_fx", o.use_alienware_fx);
    io.Bool("show_midi_track_features", o.show_midi_track_features);
    io.Int("wave_scroller_samples_per_peak", o.wave_scroller_samples_per_peak);
    io.Int("clip_pattern_draw_mode", o.clip_pattern_draw_mode);
    io.Bool("use_open_gl", o.use_open_gl);
    io.Bool("fast_debug_startup", o.fast_debug_startup, keyNotRead);
    io.Float("plugin_editor_scale_factor", o.plugin_editor_scale_factor, keyNotRead);
    io.Int("download_content_method", o.download_content_method);
    io.Text("internal_import_directory", o.internal_import_directory, keyWrittenWhenNotEmpty);
    io.Text("internal_export_directory", o.internal_export_directory, keyWrittenWhenNotEmpty);
    io.Text("store_import_directory", o.store_import_directory, keyWrittenWhenNotEmpty);
    io.Text("store_export_directory", o.store_export_directory, keyWrittenWhenNotEmpty);
    io.Int("uid", o.uid);
    io.Bool("u_ver", o.u_ver);
    io.Bool("d_ver", o.d_ver);
    io.Text("device_name", o.device_name);
    io.Int("max_transfer_threads", o.max_transfer_threads,
           [](int v) { return v == 0 ? 4 : juce::jlimit(1, 4, v); });
    io.Int("splash_screen_duration", o.splash_screen_duration,
           [](int v) { return v < 5000 || v > 20000 ? 5000 : v; });
    if (IsFullHostMode(o))
        io.Bool("TEL314_tree_downloaded", o.TEL314_tree_downloaded);
    io.Bool("displayed_qv3_firmware_dialog", o.displayed_qv3_firmware_dialog);
    io.Bool("displayed_user_account_dialog", o.displayed_user_account_dialog);
    io.Bool("lesson_editor_mode", o.lesson_editor_mode);
    io.Bool("show_midi_mode_info_dialog", o.show_midi_mode_info_dialog);
    io.Bool("show_note_shortcuts", o.show_note_shortcuts);
    io.Bool("show_tablet_main_menu", o.show_tablet_main_menu);
    io.Double("joystick_width", o.joystick_width, DoubleLimit { 1.5, 3.0 });
    io.Double("joystick_dead_space", o.joystick_dead_space, DoubleLimit { 0.0, 0.75 });
    io.Int("corner_size", o.corner_size, IntLimit { 0, 20 });
    io.Int("recording_buffer_length_ms", o.recording_buffer_length_ms, IntLimit { 1000, 10000 });
    io.Text("input_mode", o.input_mode);
    if constexpr (reading)
        o.input_mode = o.input_mode == touchMode ? touchMode : mouseMode;
    io.Int("animation_fade_in_out_time", o.animation_fade_in_out_time, IntLimit { 0, 1000 });
    io.Double("fade_in_start_alpha", o.fade_in_start_alpha, unitLimit);
    io.Double("control_gradient_amount", o.control_gradient_amount, unitLimit);
    io.Double("audition_ducking_db", o.audition_ducking_db, DoubleLimit { -50.0, 0.0 });
    io.Bool("audition_auto_play", o.audition_auto_play);
    io.Bool("privacy_policy_accepted", o.privacy_policy_accepted);
    io.Bool("show_ui_scheme_editor", o.show_ui_scheme_editor);
    io.Bool("debug_output", o.debug_output, keyWrittenWhenTrue);
    io.Bool("debug_startup_output", o.debug_startup_output, keyWrittenWhenTrue);
    VisitToken(io, "microsoft_access_token", o.microsoft_access_token);
    VisitToken(io, "microsoft_refresh_token", o.microsoft_refresh_token);
    VisitToken(io, "google_access_token", o.google_access_token);
    VisitToken(io, "google_refresh_token", o.google_refresh_token);
    io.Bool("qv3_integration_mode", o.qv3_integration_mode);
    io.Bool("audition_audio_from_import_dialog", o.audition_audio_from_import_dialog);
    VisitFallbackFolder(io, "import_export_midi_directory", o.import_export_midi_directory,
                        o.user_midi_patterns_directory, true);
    if constexpr (!reading)
        AddXmlTextElement(&io.element, "export_sfz_dir", o.export_sfz_dir.getFullPathName());
    VisitFallbackFolder(io, "import_export_song_directory", o.import_export_song_directory,
                        o.user_songs_directory, true);
    juce::File desktop;
    if constexpr (reading)
        desktop = io.facts.desktopFolder;
    VisitFallbackFolder(io, "import_sfz_dir", o.import_sfz_dir, desktop, false);

    if constexpr (reading)
    {
        juce::String text;
        o.import_kpl_dir = io.Find("import_kpl_dir", text) ? FolderFromText(text) : o.user_kpl_directory;
        if (!o.import_kpl_dir.isDirectory())
            o.import_kpl_dir = o.user_library_directory;
    }
    else
    {
        AddXmlTextElement(&io.element, "import_kpl_dir", o.import_kpl_dir.getFullPathName());
    }

    io.Bool("continue_plugin_scan_if_crash", o.continue_plugin_scan_if_crash, keyWrittenWhenTrue);
    if constexpr (reading)
        io.Int("last_build_number", o.last_build_number);
    else
        AddXmlIntElement(&io.element, "last_build_number", io.facts.buildNumber);
    io.Colour("home_screen_color_top", o.home_screen_color_top);
    io.Double("home_screen_alpha_top", o.home_screen_alpha_top, unitLimit);
    io.Colour("home_screen_color_bottom", o.home_screen_color_bottom);
    io.Double("home_screen_alpha_bottom", o.home_screen_alpha_bottom, unitLimit);
    io.Int("home_screen_gradient_angle", o.home_screen_gradient_angle, IntLimit { 0, 360 });
    io.Bool("browser_favorites_audio_files", o.browser_favorites_audio_files);
    io.Bool("browser_favorites_drum_sounds", o.browser_favorites_drum_sounds);
    io.Bool("browser_favorites_instruments", o.browser_favorites_instruments);
    io.Bool("browser_favorites_audio_effects", o.browser_favorites_audio_effects);
    io.Bool("browser_favorites_midi_effects", o.browser_favorites_midi_effects);
    io.Bool("browser_favorites_drum_kits", o.browser_favorites_drum_kits);
    io.Bool("browser_favorites_drum_patterns", o.browser_favorites_drum_patterns);
    io.Bool("browser_favorites_patterns", o.browser_favorites_patterns);
    io.Bool("browser_favorites_track_templates", o.browser_favorites_track_templates);
    io.Bool("browser_favorites_arps", o.browser_favorites_arps);
    io.Bool("browser_favorites_lfos", o.browser_favorites_lfos);
    io.Bool("browser_favorites_oscs", o.browser_favorites_oscs);
    io.Bool("browser_favorites_sample_banks", o.browser_favorites_sample_banks);
    io.Bool("browser_favorites_visualizers", o.browser_favorites_visualizers);
    io.Bool("browser_favorites_presets", o.browser_favorites_presets);
    io.Bool("show_browser_offers", o.show_browser_offers);
    io.Bool("show_browser_offers_prompt", o.show_browser_offers_prompt);
    io.Bool("show_homescreen_deals", o.show_homescreen_deals);
    io.Bool("show_mini_timeline", o.show_mini_timeline);
    io.Bool("show_mini_timeline_in_mixer_view", o.show_mini_timeline_in_mixer_view);
    io.Bool("hide_empty_drum_pads", o.hide_empty_drum_pads);
    if constexpr (reading)
        io.Bool("use_animal_names", o.use_animal_names);
    else if (io.facts.languageAdmin)
        io.Bool("use_animal_names", o.use_animal_names);
    io.Int("pattern_editor_automation_height", o.pattern_editor_automation_height);
    io.Bool("store_home_include_owned", o.store_home_include_owned);
    io.Bool("store_loops_include_owned", o.store_loops_include_owned);
    io.Bool("store_presets_include_owned", o.store_presets_include_owned);
    io.Int("home_screen_qd5_order", o.home_screen_qd5_order, orderLimit);
    io.Int("home_screen_qx7_order", o.home_screen_qx7_order, orderLimit);
    io.Int("home_screen_qv3_order", o.home_screen_qv3_order, orderLimit);
    io.Int("home_screen_instrument_order", o.home_screen_instrument_order, orderLimit);
    io.Int("home_screen_audio_order", o.home_screen_audio_order, orderLimit);
    io.Int("home_screen_sonavale_order", o.home_screen_sonavale_order, orderLimit);
    io.Int("home_screen_timeline_order", o.home_screen_timeline_order, orderLimit);
    io.Int("home_screen_loopbuilder_order", o.home_screen_loopbuilder_order, orderLimit);

    // Read from older files, never written.
    io.Bool("allow_beat_slicing", o.allow_beat_slicing, keyNotWritten);
    if constexpr (reading)
    {
        bool autoLoad = false; // a file without the key turns it off
        io.Bool("auto_load_midi_inputs", autoLoad);
        o.auto_load_midi_inputs = autoLoad;

        juce::String songs;
        if (io.Find("songs_directory", songs))
            MigrateSongsFolder(o, songs);

        o.new_user_mode = false;
        o.save_song_on_suspend = false;
        o.general_tab_choice = 104;
    }
}

//==============================================================================
void ReadWindowElement(Options& o, const juce::XmlElement& element, const LoadFacts& facts)
{
    o.window_x = AttributeInt(element, "x", o.window_x);
    o.window_y = AttributeInt(element, "y", o.window_y);
    o.window_width = AttributeInt(element, "width", o.window_width);
    o.window_height = AttributeInt(element, "height", o.window_height);
    o.show_minimize = element.getBoolAttribute("show_minimize", o.show_minimize);
    o.show_maximize = element.getBoolAttribute("show_maximize", o.show_maximize);
    o.show_window_resize = element.getBoolAttribute("show_window_resize", o.show_window_resize);
    o.allow_window_move = element.getBoolAttribute("allow_window_move", o.allow_window_move);
    o.full_screen = element.getBoolAttribute("full_screen", o.full_screen);
    o.full_window = element.getBoolAttribute("full_window", o.full_window);

    // Without a known display nothing is compared or replaced.
    const auto& total = facts.displayTotalArea;
    const auto& work = facts.displayWorkArea;
    const juce::Rectangle<int> read(o.window_x, o.window_y, o.window_width, o.window_height);
    auto bounds = read;
    if (o.full_screen && !total.isEmpty())
        bounds = total;
    else if (o.full_window && !work.isEmpty())
        bounds = work;

    if (!total.isEmpty() && bounds == total)
    {
        o.full_screen = true;
        o.full_window = false;
        if (o.show_maximize)
            bounds = read; // the place to return to from the maximised window
    }
    else if (!work.isEmpty() && bounds == work)
    {
        o.full_screen = false;
        o.full_window = true;
        if (o.show_maximize)
            bounds = read;
    }

    if (!o.show_minimize && !o.show_maximize && !o.show_window_resize && !o.allow_window_move)
    {
        o.full_screen = true;
        o.full_window = false;
        if (!total.isEmpty())
            bounds = total;
    }
    o.window_x = bounds.getX();
    o.window_y = bounds.getY();
    o.window_width = bounds.getWidth();
    o.window_height = bounds.getHeight();

    // A file whose scale is "not set" (0) leaves a scale that start-up has chosen already.
    if (!o.loop_builder_mode)
        if (const auto scale = Options::RoundLoadedScale(AttributeDouble(element, "ui_scale", o.ui_scale),
                                                         facts.largestScaleFactor);
            scale > 0.0)
            o.ui_scale = scale;

    o.color_scheme_name = element.getStringAttribute("color_scheme_name", o.color_scheme_name);
    o.aurimar = element.getBoolAttribute("aurimar", o.aurimar);
}

void WriteWindowElement(Options& o, juce::XmlElement& root, const SaveFacts& facts)
{
    const bool anyWindowButton = o.show_minimize || o.show_maximize || o.show_window_resize || o.allow_window_move;
    if (facts.mainWindowKnown && anyWindowButton)
    {
        o.full_screen = facts.kioskMode;
        o.full_window = facts.mainWindowMaximised;
    }
    if (!anyWindowButton)
    {
        o.full_screen = true;
        o.full_window = false;
        if (!facts.displayTotalArea.isEmpty())
        {
            o.window_x = facts.displayTotalArea.getX();
            o.window_y = facts.displayTotalArea.getY();
            o.window_width = facts.displayTotalArea.getWidth();
            o.window_height = facts.displayTotalArea.getHeight();
        }
    }
    if (!o.full_screen && !o.full_window && facts.mainWindowKnown)
    {
        o.window_x = facts.mainWindowBounds.getX();
        o.window_y = facts.mainWindowBounds.getY();
        o.window_width = facts.mainWindowBounds.getWidth();
        o.window_height = facts.mainWindowBounds.getHeight();
    }

    auto* element = root.createNewChildElement("window");
    SetBoolAttribute(*element, "full_screen", o.full_screen);
    SetBoolAttribute(*element, "full_window", o.full_window);
    element->setAttribute("x", o.window_x);
    element->setAttribute("y", o.window_y);
    element->setAttribute("width", o.window_width);
    element->setAttribute("height", o.window_height);
    SetBoolAttribute(*element, "show_minimize", o.show_minimize);
    SetBoolAttribute(*element, "show_maximize", o.show_maximize);
    SetBoolAttribute(*element, "show_window_resize", o.show_window_resize);
    SetBoolAttribute(*element, "allow_window_move", o.allow_window_move);
    element->setAttribute("ui_scale", FormatFixed2(o.ui_scale));
    element->setAttribute("color_scheme_name", o.color_scheme_name);
    if (o.aurimar)
        SetBoolAttribute(*element, "aurimar", true);
}

//==============================================================================
void ReadAudioElement(Options& o, const juce::XmlElement& element, const LoadFacts& facts)
{
    GeneralKeyReader keys { element, facts };
    keys.Int("read_audio_buffer_size", o.read_audio_buffer_size, IntLimit { 44100, 128000 });
    keys.Double("song_sample_rate", o.song_sample_rate);
    keys.Bool("ios_force_44k", o.ios_force_44k);
    keys.Bool("real_time_render", o.real_time_render);
    keys.Bool("render_tail", o.render_tail);
    keys.Bool("render_wet_sub_tracks", o.render_wet_sub_tracks);
    keys.Bool("render_clip_patterns", o.render_clip_patterns);
    keys.Bool("render_loop", o.render_loop);
    keys.Double("ableton_link_latency_comp_ms", o.ableton_link_latency_comp_ms);

    // (The check for a program loaded as a ReWire device is left out: no such host here.)
    const auto* device = element.getChildByName("audio_device");
    if (device == nullptr)
        return;

    o.set_android_device = device->getBoolAttribute("set_android_device", o.set_android_device);
    o.audio_device_name = device->getStringAttribute("name", o.audio_device_name);
    if (o.audio_device_name.isNotEmpty() && facts.deviceTypes != nullptr
        && !Options::IsSavedAudioDeviceListed(o.audio_device_name, *facts.deviceTypes))
        o.audio_device_name.clear();

    o.audio_input_channels.clear();
    o.audio_output_channels.clear();
    for (const auto* channel : device->getChildIterator())
    {
        const bool input = channel->hasTagName("input_channel");
        if (!input && !channel->hasTagName("output_channel"))
            continue;
        const int number = AttributeInt(*channel, "ch", -1);
        if (number >= 0 && number <= maxChannelNumber)
            (input ? o.audio_input_channels : o.audio_output_channels).setBit(number);
    }

    o.audio_recording_latency_samples =
        AttributeInt(*device, "audio_recording_latency_samples", o.audio_recording_latency_samples);
    o.audio_device_buffer_size = AttributeInt(*device, "audio_device_buffer_size", o.audio_device_buffer_size);
}

void WriteAudioElement(const Options& o, juce::XmlElement& root, const SaveFacts& facts)
{
    auto* element = root.createNewChildElement("audio");
    AddXmlIntElement(element, "song_sample_rate", juce::roundToInt(o.song_sample_rate));
    AddXmlBoolElement(element, "ios_force_44k", o.ios_force_44k);
    AddXmlBoolElement(element, "real_time_render", o.real_time_render);
    AddXmlBoolElement(element, "render_tail", o.render_tail);
    AddXmlBoolElement(element, "render_wet_sub_tracks", o.render_wet_sub_tracks);
    AddXmlBoolElement(element, "render_clip_patterns", o.render_clip_patterns);
    AddXmlBoolElement(element, "render_loop", o.render_loop);
    // Written only when set, as files without it give 0.
    if (o.ableton_link_latency_comp_ms != 0.0)
        AddXmlTextElement(element, "ableton_link_latency_comp_ms", FormatOptionDouble(o.ableton_link_latency_comp_ms));

    auto* device = element->createNewChildElement("audio_device");
    SetBoolAttribute(*device, "set_android_device", o.set_android_device);
    device->setAttribute("name", o.audio_device_name);
    for (int ch = o.audio_input_channels.findNextSetBit(0); ch >= 0; ch = o.audio_input_channels.findNextSetBit(ch + 1))
        device->createNewChildElement("input_channel")->setAttribute("ch", ch);
    for (int ch = o.audio_output_channels.findNextSetBit(0); ch >= 0; ch = o.audio_output_channels.findNextSetBit(ch + 1))
        device->createNewChildElement("output_channel")->setAttribute("ch", ch);
    if (o.audio_recording_latency_samples != 2 * facts.engineBufferSize)
        device->setAttribute("audio_recording_latency_samples", o.audio_recording_latency_samples);
    device->setAttribute("audio_device_buffer_size", o.audio_device_buffer_size);
}

//==============================================================================
void ReadMidiInputDevice(Options& o, const juce::XmlElement& element)
{
    auto record = std::make_unique<MidiInputDeviceSettings>();
    record->name = element.getStringAttribute("name");
    record->index = AttributeInt(element, "index", -1);
    record->invert_sustain = element.getBoolAttribute("invert_sustain", record->invert_sustain);
    record->invert_expression = element.getBoolAttribute("invert_expression", record->invert_expression);
    record->listen_to_midi_beat_clock = element.getBoolAttribute("listen_to_midi_beat_clock", record->listen_to_midi_beat_clock);
    record->listen_to_midi_song_position =
        element.getBoolAttribute("listen_to_midi_song_position", record->listen_to_midi_song_position);
    record->play_on_midi_transport = element.getBoolAttribute("play_on_midi_transport", record->play_on_midi_transport);
    record->record_on_midi_transport = element.getBoolAttribute("record_on_midi_transport", record->record_on_midi_transport);
    record->block_expression = element.getBoolAttribute("block_expression", record->block_expression);
    record->output_input_ccs = element.getBoolAttribute("output_input_ccs", record->output_input_ccs);
    o.PlaceMidiInputDevice(std::move(record));
}

void ReadMidiOutputDevice(Options& o, const juce::XmlElement& element)
{
    auto record = std::make_unique<MidiOutputDeviceSettings>();
    record->name = element.getStringAttribute("name");
    record->index = AttributeInt(element, "index", -1);
    record->send_midi_clock_out = element.getBoolAttribute("send_midi_clock_out", record->send_midi_clock_out);
    record->send_midi_start_stop = element.getBoolAttribute("send_midi_start_stop", record->send_midi_start_stop);
    o.PlaceMidiOutputDevice(std::move(record));
}

void WriteMidiDeviceElements(const Options& o, juce::XmlElement& root)
{
    auto* inputs = root.createNewChildElement("midi_input_devices");
    for (const auto* record : o.midi_input_devices)
    {
        if (record->name.isEmpty())
            continue;
        auto* device = inputs->createNewChildElement("device");
        device->setAttribute("name", record->name);
        device->setAttribute("index", record->index);
        SetBoolAttribute(*device, "invert_sustain", record->invert_sustain);
        SetBoolAttribute(*device, "invert_expression", record->invert_expression);
        SetBoolAttribute(*device, "listen_to_midi_beat_clock", record->listen_to_midi_beat_clock);
        SetBoolAttribute(*device, "listen_to_midi_song_position", record->listen_to_midi_song_position);
        SetBoolAttribute(*device, "play_on_midi_transport", record->play_on_midi_transport);
        SetBoolAttribute(*device, "record_on_midi_transport", record->record_on_midi_transport);
        SetBoolAttribute(*device, "block_expression", record->block_expression);
    }

    auto* outputs = root.createNewChildElement("midi_output_devices");
    for (const auto* record : o.midi_output_devices)
    {
        if (record->name.isEmpty())
            continue;
        auto* device = outputs->createNewChildElement("device");
        device->setAttribute("name", record->name);
        device->setAttribute("index", record->index);
        SetBoolAttribute(*device, "send_midi_clock_out", record->send_midi_clock_out);
        SetBoolAttribute(*device, "send_midi_start_stop", record->send_midi_start_stop);
    }
}

// The older "midi" element: names by number, flags common to all devices.
void ReadLegacyMidiElement(Options& o, const juce::XmlElement& element)
{
    const auto has = [&element](const char* tag) { return element.getChildByName(tag) != nullptr; };
    const bool sendClock = has("send_midi_clock_out");
    const bool playOnTransport = element.getBoolAttribute("play_on_midi_transport", false);
    const bool recordOnTransport = element.getBoolAttribute("record_on_midi_transport", false);

    for (int n = 1; n <= 8; ++n)
    {
        const auto inputName = GetXmlChildText(&element, "midi_input_device_name_" + juce::String(n));
        if (inputName.isNotEmpty())
        {
            auto record = std::make_unique<MidiInputDeviceSettings>();
            record->name = inputName;
            record->index = n - 1;
            record->invert_expression = has("invert_expression");
            record->invert_sustain = has("invert_sustain");
            record->listen_to_midi_beat_clock = has("listen_to_midi_beat_clock");
            record->listen_to_midi_song_position = has("listen_to_midi_song_position");
            record->block_expression = has("block_expression");
            record->output_input_ccs = has("output_input_ccs");
            record->play_on_midi_transport = playOnTransport;
            record->record_on_midi_transport = recordOnTransport;
            o.PlaceMidiInputDevice(std::move(record));
        }
        const auto outputName = GetXmlChildText(&element, "midi_output_device_name_" + juce::String(n));
        if (outputName.isNotEmpty())
        {
            auto record = std::make_unique<MidiOutputDeviceSettings>();
            record->name = outputName;
            record->index = n - 1;
            record->send_midi_clock_out = sendClock;
            record->send_midi_start_stop = true;
            o.PlaceMidiOutputDevice(std::move(record));
        }
    }
}

//==============================================================================
void ReadPluginsElement(Options& o, const juce::XmlElement& element)
{
    for (int n = 1; n <= 4; ++n)
    {
        const auto older = GetXmlChildText(&element, "vst_scan_directory_" + juce::String(n));
        if (older.isNotEmpty())
            o.AddPluginScanDirectory(older);
    }
    for (const auto* child : element.getChildWithTagNameIterator("plugin_scan_directory"))
    {
        const auto path = GetXmlElementText(child);
        if (path.isNotEmpty())
            o.AddPluginScanDirectory(path);
    }
}

void WritePluginsElement(const Options& o, juce::XmlElement& root)
{
    auto* element = root.createNewChildElement("plugins");
    for (const auto& path : o.plugin_directories)
        AddXmlTextElement(element, "plugin_scan_directory", path);
}

void ReadKeyboardElement(Options& o, const juce::XmlElement& element)
{
    const auto range = [&element](const char* tag, int constantDefault)
    {
        const auto* child = element.getChildByName(tag);
        return child != nullptr ? AttributeInt(*child, "range", constantDefault) : constantDefault;
    };
    o.keyboard_low_range = range("low_range", 36);
    o.keyboard_high_range = range("high_range", 96);
}

void WriteKeyboardElement(const Options& o, juce::XmlElement& root)
{
    auto* element = root.createNewChildElement("keyboard");
    element->createNewChildElement("low_range")->setAttribute("range", o.keyboard_low_range);
    element->createNewChildElement("high_range")->setAttribute("range", o.keyboard_high_range);
}

template <typename OptionsType, typename Io>
void VisitBlocksKeys(OptionsType& o, const Io& io)
{
    io.Bool("take_over_blocks", o.take_over_blocks);
    io.Bool("load_repeater_on_blocks_use", o.load_repeater_on_blocks_use);
    io.Double("blocks_velocity_exp", o.blocks_velocity_exp);
    io.Double("blocks_pressure_exp", o.blocks_pressure_exp);
    io.Double("blocks_timbre_exp", o.blocks_timbre_exp);
}

// The keyboard controller's flags, in writing order.
template <typename OptionsType, typename Visit>
void ForEachKeldorFlag(OptionsType& o, Visit&& visit)
{
    visit("take_over_hardware", o.take_over_hardware);
    visit("select_instrument_track_on_program_change", o.select_instrument_track_on_program_change);
    visit("show_plugin_editor_on_track_select", o.show_plugin_editor_on_track_select);
    visit("auto_map_knobs", o.auto_map_knobs);
    visit("soft_takeover", o.soft_takeover);
    visit("auto_map_prog_mode", o.auto_map_prog_mode);
    visit("auto_map_cc_mode", o.auto_map_cc_mode);
    visit("auto_map_note_mode", o.auto_map_note_mode);
}

//==============================================================================
void ReadSequencerElement(Options& o, const juce::XmlElement& e)
{
    o.use_song_loop_points_as_record_points =
        AttributeInt(e, "use_song_loop_points_as_record_points", o.use_song_loop_points_as_record_points ? 1 : 0) > 0;
    o.pre_roll = AttributeInt(e, "pre_roll", o.pre_roll ? 1 : 0) > 0;
    o.metronome_active_on_play = e.getBoolAttribute("metronome_active_on_play", o.metronome_active_on_play);
    o.metronome_active_on_record = e.getBoolAttribute("metronome_active_on_record", o.metronome_active_on_record);
    o.metronome_volume = AttributeDouble(e, "metronome_volume", o.metronome_volume);
    o.quantize_on_record = AttributeInt(e, "quantize_on_record", o.quantize_on_record ? 1 : 0) > 0;
    o.metronome_last_record_state = e.getBoolAttribute("metronome_last_record_state", o.metronome_last_record_state);
    o.metronome_last_play_state = e.getBoolAttribute("metronome_last_play_state", o.metronome_last_play_state);
    o.quantize_on_record_grid_size = AttributeDouble(e, "quantize_on_record_grid", o.quantize_on_record_grid_size);
    o.quantize_on_record_grid_size = AttributeDouble(e, "quantize_on_record_grid_size", o.quantize_on_record_grid_size);
    o.pattern_quantize_strength = AttributeDouble(e, "pattern_quantize_strength", o.pattern_quantize_strength);
    o.note_quantize_grid_size = AttributeDouble(e, "note_quantize_grid_size", o.note_quantize_grid_size);
    o.overdub_midi = e.getBoolAttribute("overdub_midi", o.overdub_midi);
}

void WriteSequencerElement(const Options& o, juce::XmlElement& root)
{
    auto* e = root.createNewChildElement("sequencer");
    SetBoolAttribute(*e, "use_song_loop_points_as_record_points", o.use_song_loop_points_as_record_points);
    SetBoolAttribute(*e, "pre_roll", o.pre_roll);
    SetBoolAttribute(*e, "metronome_active_on_play", o.metronome_active_on_play);
    SetBoolAttribute(*e, "metronome_active_on_record", o.metronome_active_on_record);
    e->setAttribute("metronome_volume", FormatOptionDouble(o.metronome_volume));
    SetBoolAttribute(*e, "quantize_on_record", o.quantize_on_record);
    SetBoolAttribute(*e, "metronome_last_record_state", o.metronome_last_record_state);
    SetBoolAttribute(*e, "metronome_last_play_state", o.metronome_last_play_state);
    e->setAttribute("quantize_on_record_grid_size", FormatOptionDouble(o.quantize_on_record_grid_size));
    e->setAttribute("pattern_quantize_strength", FormatOptionDouble(o.pattern_quantize_strength));
    e->setAttribute("note_quantize_grid_size", FormatOptionDouble(o.note_quantize_grid_size));
    SetBoolAttribute(*e, "overdub_midi", o.overdub_midi);
}

void ReadOnscreenKeyboardElement(Options& o, const juce::XmlElement& e, const LoadFacts& facts)
{
    o.show_onscreen_midi_keyboard = e.getBoolAttribute("show_onscreen_midi_keyboard", o.show_onscreen_midi_keyboard);
    o.note_grid_x_axis_function = AttributeInt(e, "note_grid_x_axis_function", o.note_grid_x_axis_function);
    o.note_grid_y_axis_function = AttributeInt(e, "note_grid_y_axis_function", o.note_grid_y_axis_function);
    o.osi_mpe_pitch_speed_ms = AttributeInt(e, "osi_mpe_pitch_speed_ms", o.osi_mpe_pitch_speed_ms);
    o.osi_show_all_note_names = e.getBoolAttribute("osi_show_all_note_names", o.osi_show_all_note_names);
    const int octaves = AttributeInt(e, "osi_keyboard_octave_count", o.osi_keyboard_octave_count);
    o.osi_keyboard_octave_count = octaves < -1 || octaves > 5 ? 0 : octaves;
    const auto keys = (float) AttributeDouble(e, "osi_key_count", (double) o.osi_key_count);
    o.osi_key_count = keys >= 13.0f ? keys : 13.0f;

    if (const auto* size = e.getChildByName("size"))
    {
        o.onscreen_keyboard_height =
            juce::jmax(facts.minKeyboardHeight, AttributeInt(*size, "height", o.onscreen_keyboard_height));
        // Read as the number it was written as: a whole-number read would change the width at
        // every save.
        const auto width = (float) AttributeDouble(*size, "width", (double) o.onscreen_keyboard_width);
        o.onscreen_keyboard_width = juce::jmax(10.0f, width);
    }
}

void WriteOnscreenKeyboardElement(const Options& o, juce::XmlElement& root)
{
    auto* e = root.createNewChildElement("onscreen_midi_keyboard");
    SetBoolAttribute(*e, "show_onscreen_midi_keyboard", o.show_onscreen_midi_keyboard);
    e->setAttribute("note_grid_x_axis_function", o.note_grid_x_axis_function);
    e->setAttribute("note_grid_y_axis_function", o.note_grid_y_axis_function);
    e->setAttribute("osi_mpe_pitch_speed_ms", o.osi_mpe_pitch_speed_ms);
    SetBoolAttribute(*e, "osi_show_all_note_names", o.osi_show_all_note_names);
    e->setAttribute("osi_keyboard_octave_count", o.osi_keyboard_octave_count);
    e->setAttribute("osi_key_count", FormatOptionDouble((double) o.osi_key_count));
    auto* size = e->createNewChildElement("size");
    size->setAttribute("height", o.onscreen_keyboard_height);
    size->setAttribute("width", FormatOptionDouble((double) o.onscreen_keyboard_width));
}

//==============================================================================
// The song lists' flag sets, in writing order.
template <typename OptionsType, typename Visit>
void ForEachSongListView(OptionsType& o, Visit&& visit)
{
    visit("device_view", o.device_view);
    visit("google_view", o.google_view);
    visit("microsoft_view", o.microsoft_view);
    visit("new_song_view", o.new_song_view);
    visit("templates_view", o.templates_view);
    visit("my_mixes_view", o.my_mixes_view);
    visit("my_stems_view", o.my_stems_view);
    visit("lessons_view", o.lessons_view);
}

void ReadSongManagementElement(Options& o, const juce::XmlElement& element)
{
    ForEachSongListView(o, [&element](const char* tag, Options::SongListView& view)
    {
        if (const auto* child = element.getChildByName(tag))
        {
            view.view_grid = child->getBoolAttribute("view_grid", view.view_grid);
            view.sort_time = child->getBoolAttribute("sort_time", view.sort_time);
            view.sort_ascending = child->getBoolAttribute("sort_ascending", view.sort_ascending);
            view.favorites = child->getBoolAttribute("favorites", view.favorites);
        }
    });
}

void WriteSongManagementElement(const Options& o, juce::XmlElement& root)
{
    auto* element = root.createNewChildElement("song_management");
    ForEachSongListView(o, [element](const char* tag, const Options::SongListView& view)
    {
        auto* child = element->createNewChildElement(tag);
        SetBoolAttribute(*child, "view_grid", view.view_grid);
        SetBoolAttribute(*child, "sort_time", view.sort_time);
        SetBoolAttribute(*child, "sort_ascending", view.sort_ascending);
        SetBoolAttribute(*child, "favorites", view.favorites);
    });
}

void ReadSongExportElement(Options& o, const juce::XmlElement& element)
{
    const auto read = [&element](const char* tag, ExportFormatSettings& settings)
    {
        const auto* child = element.getChildByName(tag);
        if (child == nullptr)
            return;
        const auto format = child->getStringAttribute("audio_format", settings.audio_format);
        settings.audio_format = format == ".flac" || format == ".ogg" || format == ".wav" ? format : ".wav";
        const auto quality = child->getStringAttribute("ogg_quality", settings.ogg_quality);
        settings.ogg_quality = quality == "256 kbps" || quality == "320 kbps" || quality == "500 kbps" ? quality
                                                                                                       : "256 kbps";
        const int mode = AttributeInt(*child, "mix_mode", settings.mix_mode);
        settings.mix_mode = mode == 0 || mode == 1 ? mode : 0;
    };
    read("create_mix_view", o.create_mix_view);
    read("create_stems_view", o.create_stems_view);
}

void WriteSongExportElement(const Options& o, juce::XmlElement& root)
{
    auto* element = root.createNewChildElement("song_export_management");
    const auto write = [element](const char* tag, const ExportFormatSettings& settings)
    {
        auto* child = element->createNewChildElement(tag);
        child->setAttribute("audio_format", settings.audio_format);
        child->setAttribute("ogg_quality", settings.ogg_quality);
        child->setAttribute("mix_mode", settings.mix_mode);
    };
    write("create_mix_view", o.create_mix_view);
    write("create_stems_view", o.create_stems_view);
}

void ReadQv3Element(Options& o, const juce::XmlElement& element)
{
    for (int i = 0; i < Options::qv3ColorCount; ++i)
        if (const auto* child = element.getChildByName(Options::GetQv3ColorName(i)))
            o.qv3_colors[(size_t) i] = ReadColourElement(*child, juce::Colour(o.qv3_colors[(size_t) i])).getARGB();
}

void WriteQv3Element(const Options& o, juce::XmlElement& root)
{
    auto* element = root.createNewChildElement("qv3_settings");
    for (int i = 0; i < Options::qv3ColorCount; ++i)
        WriteColourElement(*element, Options::GetQv3ColorName(i), juce::Colour(o.qv3_colors[(size_t) i]));
}

//==============================================================================
LoadFacts GatherLoadFacts(const Options::AudioDeviceTypeList& deviceTypes)
{
    LoadFacts facts;
    const InterfaceMetrics scaleOne;
    const auto* live = InterfaceScale::GetLiveMetrics();
    const auto& metrics = live != nullptr ? *live : scaleOne;
    facts.controlHeight = metrics.rowHeight;
    facts.minKeyboardHeight = metrics.onscreenKeyboardHeight;
    facts.minPatternEditorHeight = 0; // the window scheme defines no minimum pattern-editor height yet
    facts.largestScaleFactor = InterfaceScale::GetMaxScaleFactor();
    facts.logicalProcessors = juce::jmax(1, juce::SystemStats::getNumCpus());
    facts.containerProgramPresent = PlatformFolders::GetApplicationFolder()
                                        .getChildFile(juce::String(containerProgramName)
                                                      + PlatformFolders::GetExecutableSuffix())
                                        .existsAsFile();
    facts.desktopFolder = GetDesktopFolder();
    facts.displayTotalArea = ToRectangle(g_display_total_area);
    facts.displayWorkArea = ToRectangle(g_display_view_area);
    facts.deviceTypes = &deviceTypes;
    return facts;
}

SaveFacts GatherSaveFacts(const Options& o)
{
    SaveFacts facts;
    // The window is asked only on the message thread: another thread must not touch it.
    Options::MainWindowPlacement placement;
    if (o.mainWindowPlacementSource && juce::MessageManager::existsAndIsCurrentThread()
        && o.mainWindowPlacementSource(placement))
    {
        facts.mainWindowKnown = true;
        facts.kioskMode = placement.kioskMode;
        facts.mainWindowMaximised = placement.maximised;
        facts.mainWindowBounds = { placement.x, placement.y, placement.width, placement.height };
    }
    facts.displayTotalArea = ToRectangle(g_display_total_area);
    facts.engineBufferSize = o.engineBufferSizeSource ? o.engineBufferSizeSource() : 0;
    facts.languageAdmin = o.languageAdminSource ? o.languageAdminSource() : false;
    facts.buildNumber = g_build_number;
    return facts;
}

// The device types of this system, each scanned only when asked.
Options::AudioDeviceTypeList ListSystemAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager().createAudioDeviceTypes(types);
    Options::AudioDeviceTypeList list;
    for (auto* type : types)
        list.push_back({ type->getTypeName(), [type]
                         {
                             type->scanForDevices();
                             return type->getDeviceNames(false);
                         } });
    return list;
}

//==============================================================================
void MigrateSongsFolder(Options& o, const juce::String& text)
{
    if (!juce::File::isAbsolutePath(text))
        return;
    const juce::File older(text);
    if (older == o.user_songs_directory || older == o.songs_directory || !older.isDirectory())
        return;

    const juce::String category("Options::MigrateSongs()");
    if (older.isAChildOf(o.library_directory))
    {
        LogSessionMessage("Moving songs from " + older.getFullPathName(), category);
        FolderMoves::MoveFolderContents(older, o.user_songs_directory, true, true, FolderMoves::Kinds::both);
        return;
    }

    // Every sub-folder moves, so a folder that holds the program's own folders never qualifies.
    if (older == o.user_home_directory || o.user_library_directory.isAChildOf(older)
        || o.library_directory.isAChildOf(older) || older.isAChildOf(o.user_library_directory))
    {
        LogSessionMessage("Not moving songs from " + older.getFullPathName() + ": it holds the program's folders",
                          category);
        return;
    }

    const auto songFolders = older.findChildFiles(juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no);
    if (songFolders.isEmpty())
        return;

    LogSessionMessage("Moving songs and the user content to " + older.getFullPathName(), category);
    o.MoveUserLibrary(older.getChildFile("Tessaro User").getFullPathName());
    o.user_songs_directory.createDirectory();
    for (const auto& folder : songFolders)
        FolderMoves::MoveEntryWithCopyFallback(folder, o.user_songs_directory.getChildFile(folder.getFileName()));
}
} // namespace OptionsDetail

//==============================================================================
Options::Options()
{
    te_server_name = production_server_address;

    for (int i = 0; i < 8; ++i)
    {
        midi_input_devices.add(new MidiInputDeviceSettings())->index = i;
        midi_output_devices.add(new MidiOutputDeviceSettings())->index = i;
    }

    static const juce::uint32 qv3Defaults[qv3ColorCount] = {
        0xfff9372b, 0xfff08746, 0xffc9d245, 0xff02ee72, 0xff0a65fe, 0xff8a3fff, 0xffd534fc,
        0xffffffff, 0xff0cd0ff, 0xffc0ffb9, 0xff14c4ff, 0xffda6fb7, 0xffe65d8e, 0xffd09b8d,
        0xffc2d144, 0xff85cea1, 0xff03e49e, 0xff06c4fe, 0xff06a4ff, 0xffaf80e6,
    };
    for (int i = 0; i < qv3ColorCount; ++i)
        qv3_colors[(size_t) i] = qv3Defaults[i];
}

Options::~Options() = default;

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
    const juce::ScopedLock sl(lock);
    WriteBrowserEmulationValue();

    juce::String value;
    if (!RegistryStore::ValueExists(libraryRegistryPath) && RegistryStore::ReadString(machineLibraryRegistryPath, value))
    {
        const auto folder = CutAfterLibraryName(value);
        if (folder != juce::File() && folder.isDirectory())
            RegistryStore::WriteString(libraryRegistryPath, folder.getFullPathName());
    }

    auto library = GetDefaultLibraryFolder();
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

    // A scan-mode instance runs beside the program: it only finds the folders, it moves nothing.
    const bool moveOlderContent = !g_scan_mode.load();

    // Content of the older user folder places moves to the default place while that is new.
    const auto defaultUserFolder = GetDefaultUserFolder();
    for (const auto& older : { PlatformFolders::GetSharedDocumentsFolder().getChildFile(optionsUserFolderName),
                               PlatformFolders::GetUserDocumentsFolder().getChildFile(optionsUserFolderName) })
        if (moveOlderContent && older.isDirectory() && !defaultUserFolder.isDirectory())
            FolderMoves::MoveFolderContents(older, defaultUserFolder, false, true, FolderMoves::Kinds::both);

    auto userFolder = defaultUserFolder;
    if (defaultUserFolder.isDirectory())
        if (const auto located = OptionsReadLocationFile(defaultUserFolder); located != juce::File())
            userFolder = located;
    SetUserLibraryDirectory(userFolder);

    if (moveOlderContent)
    {
        MigrateLibraryContent();

        // Stems were once kept as folders among the mixdowns.
        FolderMoves::MoveFolderContents(user_mixdowns_directory, user_stems_directory, false, false,
                                        FolderMoves::Kinds::folders);
    }

    // Defaults that are folders of this machine, for options the file may not name.
    if (import_export_song_directory == juce::File())
        import_export_song_directory = user_home_directory;
    if (import_sfz_dir == juce::File())
        import_sfz_dir = OptionsDetail::GetDesktopFolder();
}

void Options::SetLibraryDirectory(const juce::File& path)
{
    const juce::ScopedLock sl(lock);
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
    content_editor_directory = OptionsSubFolder(root, "Keldor Omnedit", editor_mode); // made only in editor mode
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
    const juce::ScopedLock sl(lock);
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

//==============================================================================
// Moves of the user content and of older layouts.

bool Options::MoveUserLibrary(const juce::String& newPath)
{
    if (newPath.isEmpty() || !juce::File::isAbsolutePath(newPath))
        return false;

    const juce::ScopedLock sl(lock);
    const juce::File target(newPath);
    target.createDirectory();

    const auto current = user_library_directory;
    if (current != juce::File() && current != target && current.isDirectory())
        for (const auto& entry :
             current.findChildFiles(juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            FolderMoves::MoveEntryWithCopyFallback(entry, target.getChildFile(entry.getFileName()));

    const auto defaultFolder = GetDefaultUserFolder();
    if (current != juce::File() && current != defaultFolder && current != target && current.isDirectory()
        && current.getNumberOfChildFiles(juce::File::findFilesAndDirectories) == 0)
        current.deleteFile();

    defaultFolder.createDirectory();
    const auto locationFile = defaultFolder.getChildFile(OptionsDetail::locationFileName);
    const auto markerFile = defaultFolder.getChildFile(OptionsDetail::markerFileName);
    if (target != defaultFolder)
    {
        juce::XmlElement location("TessaroUser");
        AddXmlTextElement(&location, "Location", target.getFullPathName());
        if (!WriteXmlFileWithBackup(location, locationFile, false)
            || !markerFile.replaceWithText(OptionsDetail::markerFileText, false, false, nullptr))
            LogSessionMessage("Could not record the user content folder in " + defaultFolder.getFullPathName(),
                              "Options::MoveUserLibrary()");
    }
    else
    {
        locationFile.deleteFile();
        markerFile.deleteFile();
    }

    SetUserLibraryDirectory(target);
    return true;
}

void Options::MigrateLibraryContent()
{
    const juce::ScopedLock sl(lock);
    if (library_directory == juce::File() || user_library_directory == juce::File())
        return;

    using Kinds = FolderMoves::Kinds;
    const auto autoSave = library_directory.getChildFile("AutoSave Song");
    if (autoSave.isDirectory())
        FolderMoves::MoveFolderContents(autoSave, user_auto_save_directory, true, true, Kinds::both);

    FolderMoves::CopyFolderRecursively(songs_directory, user_songs_directory);

    FolderMoves::MoveFolderContents(mixdowns_directory, user_mixdowns_directory, true, true, Kinds::both);
    FolderMoves::MoveFolderContents(fxb_directory, user_fxb_directory, true, true, Kinds::both);
    FolderMoves::MoveFolderContents(midi_patterns_directory, user_midi_patterns_directory, true, true, Kinds::both);
    FolderMoves::MoveFolderContents(library_directory.getChildFile("Recorded Audio"), user_recorded_audio_directory,
                                    true, true, Kinds::both);

    // The user's own options win over those left in the library.
    FolderMoves::MoveUserFiles(user_directory, user_user_directory);
}

void Options::WriteBrowserEmulationValue()
{
    // The embedded web browser of this system has no compatibility modes: nothing to write.
}

//==============================================================================
// Small accessors.

const char* Options::GetQv3ColorName(int index)
{
    static const char* const names[qv3ColorCount] = {
        "qv3_color_RED",     "qv3_color_ORANGE",  "qv3_color_YELLOW",  "qv3_color_GREEN", "qv3_color_BLUE",
        "qv3_color_PURPLE",  "qv3_color_PINK",    "qv3_color_WHITE",   "qv3_color_SKYBLUE", "qv3_color_PYELLOW",
        "qv3_color_PBLUE",   "qv3_color_PPINK",   "qv3_color_LRED",    "qv3_color_LORANGE", "qv3_color_LYELLOW",
        "qv3_color_LGREEN",  "qv3_color_PGREEN",  "qv3_color_LSKYBLUE", "qv3_color_LBLUE",  "qv3_color_LPURPLE",
    };
    return index >= 0 && index < qv3ColorCount ? names[index] : nullptr;
}

void Options::PlaceMidiInputDevice(std::unique_ptr<MidiInputDeviceSettings> record)
{
    const juce::ScopedLock sl(lock);
    if (record == nullptr || record->index < 0)
        return;
    const int index = record->index;
    if (index < midi_input_devices.size())
        midi_input_devices.set(index, record.release(), true);
    else
        midi_input_devices.add(record.release());
}

void Options::PlaceMidiOutputDevice(std::unique_ptr<MidiOutputDeviceSettings> record)
{
    const juce::ScopedLock sl(lock);
    if (record == nullptr || record->index < 0)
        return;
    const int index = record->index;
    if (index < midi_output_devices.size())
        midi_output_devices.set(index, record.release(), true);
    else
        midi_output_devices.add(record.release());
}

juce::File Options::GetOptionsFile() const
{
    const juce::ScopedLock sl(lock);
    return user_user_directory == juce::File() ? juce::File() : user_user_directory.getChildFile("options.xml");
}

juce::String Options::GetServerName(bool withTrailingSlash) const
{
    const juce::ScopedLock sl(lock);
    auto name = te_server_name;
    if (withTrailingSlash && !name.endsWithChar('/'))
        name << "/";
    return name;
}

juce::String GetServerEnvironmentName()
{
    const juce::ScopedLock sl(g_options.GetLock());
    const auto& address = g_options.te_server_name;
    if (address == g_options.uat_server_address)
        return "UAT";
    if (address == g_options.test_server_address)
        return "Test";
    if (address == g_options.dev_server_address)
        return "Dev";
    return "Production";
}

void Options::AddPluginScanDirectory(const juce::String& path)
{
    if (path.isEmpty() || !juce::File::isAbsolutePath(path))
        return;
    const juce::File folder(path);
    if (!folder.isDirectory() || folder.isRoot())
        return;
    const juce::ScopedLock sl(lock);
    plugin_directories.add(path);
}

//==============================================================================
// Rules of the loader that stand alone.

bool Options::IsSavedAudioDeviceListed(const juce::String& savedName, const AudioDeviceTypeList& deviceTypes)
{
    using namespace OptionsDetail;
    std::vector<std::unique_ptr<juce::StringArray>> scanned(deviceTypes.size());
    const auto outputsOf = [&deviceTypes, &scanned](size_t i) -> const juce::StringArray&
    {
        if (scanned[i] == nullptr)
            scanned[i] = std::make_unique<juce::StringArray>(deviceTypes[i].scanOutputDevices
                                                                 ? deviceTypes[i].scanOutputDevices()
                                                                 : juce::StringArray());
        return *scanned[i];
    };

    // The groovebox's own device, as the system's audio offers it.
    bool grooveboxOffered = false;
    for (size_t i = 0; i < deviceTypes.size() && !grooveboxOffered; ++i)
        if (deviceTypes[i].typeName == windowsAudioTypeName)
            for (const auto& name : outputsOf(i))
                if (name.contains(grooveboxModelName) && !name.contains("PC") && !name.contains("MIX"))
                    grooveboxOffered = true;

    const bool savedIsGroovebox = savedName.contains(grooveboxModelName);
    juce::StringArray listed;
    for (size_t i = 0; i < deviceTypes.size(); ++i)
    {
        listed.addArray(outputsOf(i));
        for (const auto& name : listed)
            if (name == savedName
                && (!savedIsGroovebox || deviceTypes[i].typeName != asioTypeName || !grooveboxOffered))
                return true;
    }
    return false;
}

juce::String Options::ChooseDefaultAudioDevice(bool audioGraphAvailable, const AudioDeviceTypeList& deviceTypes,
                                               bool& enableFirstInputs)
{
    using namespace OptionsDetail;
    enableFirstInputs = false;
    const auto firstOutputOf = [&deviceTypes](const char* typeName) -> juce::String
    {
        for (const auto& type : deviceTypes)
            if (type.typeName == typeName)
            {
                const auto names = type.scanOutputDevices ? type.scanOutputDevices() : juce::StringArray();
                return names.isEmpty() ? juce::String() : names[0];
            }
        return {};
    };

    if (audioGraphAvailable)
        if (const auto name = firstOutputOf(audioGraphTypeName); name.isNotEmpty())
        {
            enableFirstInputs = true;
            return name;
        }
    for (const auto& typeName : PlatformAudio::GetAcceptedDeviceTypes())
        if (const auto name = firstOutputOf(typeName.toRawUTF8()); name.isNotEmpty())
            return name;
    return {};
}

double Options::RoundLoadedScale(double value, double largestScaleFactor)
{
    const double rounded = InterfaceScale::RoundScaleFactor(value); // two decimals; 0 when not a positive number
    if (rounded <= 0.0)
        return 0.0;
    const double stepped = largestScaleFactor >= 1.0 ? std::floor(rounded * 10.0 + 1.0e-9) * 0.1
                                                     : std::round(std::round(rounded * 100.0) * 0.2) * 0.05;
    return std::round(stepped * 100.0) / 100.0; // without the binary remainder of the step
}

//==============================================================================
// Loading and saving.

void Options::KeepBadOptionsFileAside(const juce::File& file, const juce::String& why)
{
    auto aside = file.getSiblingFile(file.getFileName() + ".bad");
    for (int n = 2; aside.exists() && n < 1000; ++n)
    {
        if (aside.existsAsFile() && aside.hasIdenticalContentTo(file))
        {
            LogSessionMessage("The options file cannot be used (" + why + "); the defaults stay. It was kept before as "
                                  + aside.getFullPathName(),
                              OptionsDetail::loadCategory);
            return;
        }
        aside = file.getSiblingFile(file.getFileName() + ".bad." + juce::String(n));
    }

    const bool kept = !aside.exists() && file.copyFileTo(aside);
    LogSessionMessage("The options file cannot be used (" + why + "); the defaults stay. "
                          + (kept ? "The file is kept as " + aside.getFullPathName()
                                  : juce::String("The file could not be copied aside")),
                      OptionsDetail::loadCategory);
}

void Options::LoadOptions()
{
    juce::OwnedArray<juce::AudioIODeviceType> types; // outlives the list, whose scans use them
    const auto deviceTypes = OptionsDetail::ListSystemAudioDeviceTypes(types);
    LoadOptions(deviceTypes);
}

void Options::LoadOptions(const AudioDeviceTypeList& deviceTypes)
{
    using namespace OptionsDetail;
    const juce::ScopedLock sl(lock);
    const auto facts = GatherLoadFacts(deviceTypes);

    const int h = facts.controlHeight;
    pattern_editor_automation_height = 10 * h;
    pattern_editor_height = 8 * h;
    mixer_height = 11 * h;
    onscreen_keyboard_height = 5 * h;
    use_animal_names = false;

    bool generalRead = false;
    const auto file = GetOptionsFile();
    if (file.existsAsFile())
    {
        juce::String error;
        const auto root = ReadXmlFile(file, &error);
        if (root == nullptr)
        {
            KeepBadOptionsFileAside(file, error.isEmpty() ? juce::String("it is empty") : "it is not XML: " + error);
        }
        else if (!root->hasTagName(rootTag))
        {
            KeepBadOptionsFileAside(file, "its root element is <" + root->getTagName() + ">");
        }
        else
        {
            for (const auto* child : root->getChildIterator())
            {
                const auto tag = child->getTagName();
                if (tag == "general")
                {
                    VisitGeneralKeys(*this, GeneralKeyReader { *child, facts });
                    generalRead = true;
                }
                else if (tag == "audio")
                    ReadAudioElement(*this, *child, facts);
                else if (tag == "midi_input_devices")
                    for (const auto* device : child->getChildWithTagNameIterator("device"))
                        ReadMidiInputDevice(*this, *device);
                else if (tag == "midi_output_devices")
                    for (const auto* device : child->getChildWithTagNameIterator("device"))
                        ReadMidiOutputDevice(*this, *device);
                else if (tag == "midi")
                    ReadLegacyMidiElement(*this, *child);
                else if (tag == "plugins")
                    ReadPluginsElement(*this, *child);
                else if (tag == "keyboard")
                    ReadKeyboardElement(*this, *child);
                else if (tag == "blocks")
                    VisitBlocksKeys(*this, GeneralKeyReader { *child, facts });
                else if (tag == "KeldorB46")
                    ForEachKeldorFlag(*this, [child](const char* name, bool& flag)
                                      { flag = child->getBoolAttribute(name, flag); });
                else if (tag == "window")
                    ReadWindowElement(*this, *child, facts);
                else if (tag == "sequencer")
                    ReadSequencerElement(*this, *child);
                else if (tag == "onscreen_midi_keyboard")
                    ReadOnscreenKeyboardElement(*this, *child, facts);
                else if (tag == "song_management")
                    ReadSongManagementElement(*this, *child);
                else if (tag == "song_export_management")
                    ReadSongExportElement(*this, *child);
                else if (tag == "qv3_settings")
                    ReadQv3Element(*this, *child);
            }
        }
    }
    else if (file.exists())
    {
        LogSessionMessage("The options file is not a file: " + file.getFullPathName(), loadCategory);
    }

    // A start without general options gets what an empty general element gives: the processor
    // count and the folder defaults, so that the first save and every later one agree.
    if (!generalRead)
    {
        const juce::XmlElement none("general");
        VisitGeneralKeys(*this, GeneralKeyReader { none, facts });
    }

    if (audio_device_name.isEmpty())
    {
        bool enableFirstInputs = false;
        audio_device_name = ChooseDefaultAudioDevice(PlatformAudio::IsAudioGraphAvailable(), deviceTypes, enableFirstInputs);
        if (enableFirstInputs)
        {
            audio_input_channels.setBit(0);
            audio_input_channels.setBit(1);
        }
    }
    if (plugin_directories.isEmpty())
        for (const auto& folder : PlatformAudio::GetDefaultPluginFolders())
            AddPluginScanDirectory(folder);
    if (onscreen_keyboard_width < 10.0f)
        onscreen_keyboard_width = (float) onscreen_keyboard_height * 0.33333334f;
}

bool Options::SaveOptions()
{
    const juce::ScopedLock sl(lock);
    const auto file = GetOptionsFile();
    if (file == juce::File())
    {
        LogSessionMessage("The user content folder is not placed; the options are not saved", OptionsDetail::saveCategory);
        return false;
    }

    juce::XmlElement root(OptionsDetail::rootTag);
    WriteOptions(root);
    if (!WriteXmlFileWithBackup(root, file, false))
    {
        LogSessionMessage("Could not write " + file.getFullPathName() + "; the previous file stays",
                          OptionsDetail::saveCategory);
        return false;
    }
    return true;
}

void Options::WriteOptions(juce::XmlElement& root)
{
    using namespace OptionsDetail;
    const juce::ScopedLock sl(lock);
    if (library_directory != juce::File() && library_directory.isDirectory())
        RegistryStore::WriteString(libraryRegistryPath, library_directory.getFullPathName());

    const auto facts = GatherSaveFacts(*this);
    const Options& self = *this;
    VisitGeneralKeys(self, GeneralKeyWriter { *root.createNewChildElement("general"), facts });
    WriteWindowElement(*this, root, facts);
    WriteAudioElement(self, root, facts);
    WriteMidiDeviceElements(self, root);
    WritePluginsElement(self, root);
    WriteKeyboardElement(self, root);
    VisitBlocksKeys(self, GeneralKeyWriter { *root.createNewChildElement("blocks"), facts });
    auto* keldor = root.createNewChildElement("KeldorB46");
    ForEachKeldorFlag(self, [keldor](const char* name, const bool& flag) { SetBoolAttribute(*keldor, name, flag); });
    WriteSequencerElement(self, root);
    WriteOnscreenKeyboardElement(self, root);
    WriteSongManagementElement(self, root);
    WriteSongExportElement(self, root);
    WriteQv3Element(self, root);
}
