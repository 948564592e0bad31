#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/AppGlobals.h"
#include "core/FolderHelpers.h"
#include "core/InterfaceMetrics.h"
#include "core/Options.h"
#include "core/SecretProtection.h"
#include "core/XmlHelpers.h"
#include "platform/PlatformFolders.h"

#include <thread>

//==============================================================================
// An options object placed in a fresh TESSARO_HOME, as start-up places it, and helpers that
// write, load and save its options file.
class OptionsFileTest : public ::testing::Test
{
protected:
    static std::unique_ptr<Options> MakePlacedOptions()
    {
        auto options = std::make_unique<Options>();
        options->SetUpLibraries();
        return options;
    }

    // A second object, as the next start makes it, loaded from the file on disk.
    static std::unique_ptr<Options> LoadFresh(const Options::AudioDeviceTypeList& deviceTypes = {})
    {
        auto options = MakePlacedOptions();
        options->LoadOptions(deviceTypes);
        return options;
    }

    juce::File OptionsFile() const { return options->GetOptionsFile(); }

    void WriteOptionsText(const juce::String& text) const
    {
        const auto file = OptionsFile();
        file.deleteFile();
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(out.write(text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    juce::File MakeFolder(const juce::String& relativePath) const
    {
        auto folder = home.GetFolder().getChildFile(relativePath);
        EXPECT_TRUE(folder.createDirectory().wasOk());
        return folder;
    }

    static const InterfaceMetrics& MetricsAtScaleOne()
    {
        static const InterfaceMetrics metrics;
        return metrics;
    }

    static juce::File Desktop() { return PlatformFolders::GetUserHomeFolder().getChildFile("Desktop"); }

    TestHome home;
    std::unique_ptr<Options> options = MakePlacedOptions();
};

//==============================================================================
TEST_F(OptionsFileTest, FirstLoadWithoutFileSetsTheDerivedValues)
{
    const auto vst3 = PlatformFolders::GetUserHomeFolder().getChildFile(".vst3");
    ASSERT_TRUE(vst3.createDirectory().wasOk()); // ".vst" is missing and must not be added
    ASSERT_TRUE(Desktop().createDirectory().wasOk());
    options->LoadOptions({});

    const int h = MetricsAtScaleOne().rowHeight;
    ASSERT_GT(h, 0);
    EXPECT_EQ(options->pattern_editor_automation_height, 10 * h);
    EXPECT_EQ(options->pattern_editor_height, 8 * h);
    EXPECT_EQ(options->mixer_height, 11 * h);
    EXPECT_EQ(options->onscreen_keyboard_height, 5 * h);
    EXPECT_FLOAT_EQ(options->onscreen_keyboard_width, (float) (5 * h) * 0.33333334f);

    EXPECT_EQ(options->audio_threads_to_use, juce::SystemStats::getNumCpus());
    EXPECT_EQ(options->user_import_audio_directory, Desktop());
    EXPECT_EQ(options->import_sfz_dir, Desktop());
    EXPECT_EQ(options->import_kpl_dir, options->user_kpl_directory);
    EXPECT_EQ(options->import_export_song_directory, PlatformFolders::GetUserHomeFolder());
    EXPECT_EQ(options->import_export_midi_directory, options->user_midi_patterns_directory);

    EXPECT_EQ(options->plugin_directories, juce::StringArray(vst3.getFullPathName()));
    EXPECT_TRUE(options->audio_device_name.isEmpty()); // no "ASIO" type offers one here
    EXPECT_EQ(options->te_server_name, options->production_server_address);
    EXPECT_FALSE(OptionsFile().exists()); // loading never writes
}

TEST_F(OptionsFileTest, LoadSaveLoadSaveWithoutFileGivesTheSameBytes)
{
    options->LoadOptions({});
    ASSERT_TRUE(options->SaveOptions());
    const auto first = OptionsFile().loadFileAsString();
    ASSERT_TRUE(first.contains("<g_options>"));

    auto second = LoadFresh();
    ASSERT_TRUE(second->SaveOptions());
    EXPECT_EQ(OptionsFile().loadFileAsString(), first);
}

TEST_F(OptionsFileTest, SystemDeviceTypesAreListedWithoutChoosingADevice)
{
    // The framework's device types of this system: none is named "ASIO", so nothing is chosen
    // and no device is opened.
    options->LoadOptions();
    EXPECT_TRUE(options->audio_device_name.isEmpty());
}

//==============================================================================
// The golden file: every key that survives a load with a value other than its default, the
// real paths of this home and the real processor count. Keys that no load can keep (never
// read, recomputed) hold the value loading gives them.
namespace OptionsFileTestGolden
{
const char* const goldenTemplate = R"XML(
<g_options>
 <general>
  <min_audio_enveolpe_fade_length>0.1</min_audio_enveolpe_fade_length>
  <record_drum_sample_auto_crop>1</record_drum_sample_auto_crop>
  <animation_time_ms>500</animation_time_ms>
  <sona_vale_oversample_ratio>4</sona_vale_oversample_ratio>
  <lean_and_mean_ui>1</lean_and_mean_ui>
  <sona_vale_efficient_mode>1</sona_vale_efficient_mode>
  <first_time_use>0</first_time_use>
  <new_user_mode>0</new_user_mode>
  <disable_screen_saver>0</disable_screen_saver>
  <new_song_open_editor>0</new_song_open_editor>
  <phrase_arp>1</phrase_arp>
  <show_clip_view_on_new_song>0</show_clip_view_on_new_song>
  <multi_clip_pattern_record>1</multi_clip_pattern_record>
  <lock_interface>1</lock_interface>
  <default_step_sequencer_note_velocity>100</default_step_sequencer_note_velocity>
  <show_transport_on_top>1</show_transport_on_top>
  <arm_track_by_selection>0</arm_track_by_selection>
  <autosave_song>0</autosave_song>
  <autosave_interval_time>5</autosave_interval_time>
  <save_song_on_suspend>0</save_song_on_suspend>
  <kiosk_mode>1</kiosk_mode>
  <kiosk_reset_time>15</kiosk_reset_time>
  <kiosk_mode_toggle>1</kiosk_mode_toggle>
  <show_full_timeline_context_buttons>0</show_full_timeline_context_buttons>
  <measure_track_performance>0</measure_track_performance>
  <maximize_thread_use>0</maximize_thread_use>
  <audio_threads_to_use>${CPUS}</audio_threads_to_use>
  <user_import_audio_directory>${IMPORT_AUDIO}</user_import_audio_directory>
  <tooltips>1</tooltips>
  <onscreen_qwerty>1</onscreen_qwerty>
  <show_set_list>0</show_set_list>
  <song_auto_play>0</song_auto_play>
  <load_plugins_into_separate_process>0</load_plugins_into_separate_process>
  <use_plugin_windows>0</use_plugin_windows>
  <show_system_stats>1</show_system_stats>
  <show_main_window_wave_scroller>0</show_main_window_wave_scroller>
  <full_screen_pattern_editor>1</full_screen_pattern_editor>
  <full_screen_pattern_automation_editor>1</full_screen_pattern_automation_editor>
  <pattern_editor_height>${PATTERN_EDITOR_HEIGHT}</pattern_editor_height>
  <default_pattern_size>4</default_pattern_size>
  <default_audio_track_gain>-12.5</default_audio_track_gain>
  <default_instrument_track_gain>-3.5</default_instrument_track_gain>
  <default_drum_track_main_gain>-20.5</default_drum_track_main_gain>
  <default_drum_track_sub_gain>2.5</default_drum_track_sub_gain>
  <default_group_track_main_gain>-9.5</default_group_track_main_gain>
  <default_send_track_gain>-1.5</default_send_track_gain>
  <default_main_track_gain>5.5</default_main_track_gain>
  <drum_sound_audition_level>0.25</drum_sound_audition_level>
  <audio_sound_audition_level>0.625</audio_sound_audition_level>
  <mixer_height>${MIXER_HEIGHT}</mixer_height>
  <show_pitch_mod>0</show_pitch_mod>
  <dual_screen>1</dual_screen>
  <use_delay_compensation>0</use_delay_compensation>
  <follow_play_cursor>1</follow_play_cursor>
  <play_notes_in_midi_editor>1</play_notes_in_midi_editor>
  <play_notes_in_step_sequencer>1</play_notes_in_step_sequencer>
  <te_server_name>${TEST_SERVER}</te_server_name>
  <use_alienware_fx>1</use_alienware_fx>
  <show_midi_track_features>0</show_midi_track_features>
  <wave_scroller_samples_per_peak>256</wave_scroller_samples_per_peak>
  <clip_pattern_draw_mode>1</clip_pattern_draw_mode>
  <use_open_gl>0</use_open_gl>
  <fast_debug_startup>0</fast_debug_startup>
  <plugin_editor_scale_factor>0.75</plugin_editor_scale_factor>
  <download_content_method>2</download_content_method>
  <internal_import_directory>internal in</internal_import_directory>
  <internal_export_directory>internal out</internal_export_directory>
  <store_import_directory>store in</store_import_directory>
  <store_export_directory>store out</store_export_directory>
  <uid>1234</uid>
  <u_ver>1</u_ver>
  <d_ver>1</d_ver>
  <device_name>Studio &amp; Stage</device_name>
  <max_transfer_threads>2</max_transfer_threads>
  <splash_screen_duration>8000</splash_screen_duration>
  <TEL314_tree_downloaded>1</TEL314_tree_downloaded>
  <displayed_qv3_firmware_dialog>1</displayed_qv3_firmware_dialog>
  <displayed_user_account_dialog>1</displayed_user_account_dialog>
  <lesson_editor_mode>1</lesson_editor_mode>
  <show_midi_mode_info_dialog>0</show_midi_mode_info_dialog>
  <show_note_shortcuts>0</show_note_shortcuts>
  <show_tablet_main_menu>1</show_tablet_main_menu>
  <joystick_width>2.5</joystick_width>
  <joystick_dead_space>0.5</joystick_dead_space>
  <corner_size>8</corner_size>
  <recording_buffer_length_ms>2000</recording_buffer_length_ms>
  <input_mode>DF_TOUCH_MODE</input_mode>
  <animation_fade_in_out_time>300</animation_fade_in_out_time>
  <fade_in_start_alpha>0.25</fade_in_start_alpha>
  <control_gradient_amount>0.5</control_gradient_amount>
  <audition_ducking_db>-12.5</audition_ducking_db>
  <audition_auto_play>0</audition_auto_play>
  <privacy_policy_accepted>1</privacy_policy_accepted>
  <show_ui_scheme_editor>1</show_ui_scheme_editor>
  <debug_output>1</debug_output>
  <debug_startup_output>1</debug_startup_output>
  <microsoft_access_token>${TOKEN_0}</microsoft_access_token>
  <microsoft_refresh_token>${TOKEN_1}</microsoft_refresh_token>
  <google_access_token>${TOKEN_2}</google_access_token>
  <google_refresh_token>${TOKEN_3}</google_refresh_token>
  <qv3_integration_mode>0</qv3_integration_mode>
  <audition_audio_from_import_dialog>0</audition_audio_from_import_dialog>
  <import_export_midi_directory>${MIDI_IO}</import_export_midi_directory>
  <export_sfz_dir>${USER_SFZ}</export_sfz_dir>
  <import_export_song_directory>${SONG_IO}</import_export_song_directory>
  <import_sfz_dir>${SFZ_IN}</import_sfz_dir>
  <import_kpl_dir>${KPL_IN}</import_kpl_dir>
  <continue_plugin_scan_if_crash>1</continue_plugin_scan_if_crash>
  <last_build_number>9439</last_build_number>
  <home_screen_color_top red="18" green="52" blue="86" hex="80123456"/>
  <home_screen_alpha_top>0.5</home_screen_alpha_top>
  <home_screen_color_bottom red="101" green="67" blue="33" hex="ff654321"/>
  <home_screen_alpha_bottom>0.75</home_screen_alpha_bottom>
  <home_screen_gradient_angle>90</home_screen_gradient_angle>
  <browser_favorites_audio_files>1</browser_favorites_audio_files>
  <browser_favorites_drum_sounds>1</browser_favorites_drum_sounds>
  <browser_favorites_instruments>1</browser_favorites_instruments>
  <browser_favorites_audio_effects>1</browser_favorites_audio_effects>
  <browser_favorites_midi_effects>1</browser_favorites_midi_effects>
  <browser_favorites_drum_kits>1</browser_favorites_drum_kits>
  <browser_favorites_drum_patterns>1</browser_favorites_drum_patterns>
  <browser_favorites_patterns>1</browser_favorites_patterns>
  <browser_favorites_track_templates>1</browser_favorites_track_templates>
  <browser_favorites_arps>1</browser_favorites_arps>
  <browser_favorites_lfos>1</browser_favorites_lfos>
  <browser_favorites_oscs>1</browser_favorites_oscs>
  <browser_favorites_sample_banks>1</browser_favorites_sample_banks>
  <browser_favorites_visualizers>1</browser_favorites_visualizers>
  <browser_favorites_presets>1</browser_favorites_presets>
  <show_browser_offers>0</show_browser_offers>
  <show_browser_offers_prompt>1</show_browser_offers_prompt>
  <show_homescreen_deals>0</show_homescreen_deals>
  <show_mini_timeline>1</show_mini_timeline>
  <show_mini_timeline_in_mixer_view>0</show_mini_timeline_in_mixer_view>
  <hide_empty_drum_pads>1</hide_empty_drum_pads>
  <use_animal_names>1</use_animal_names>
  <pattern_editor_automation_height>333</pattern_editor_automation_height>
  <store_home_include_owned>0</store_home_include_owned>
  <store_loops_include_owned>0</store_loops_include_owned>
  <store_presets_include_owned>0</store_presets_include_owned>
  <home_screen_qd5_order>8</home_screen_qd5_order>
  <home_screen_qx7_order>7</home_screen_qx7_order>
  <home_screen_qv3_order>6</home_screen_qv3_order>
  <home_screen_instrument_order>5</home_screen_instrument_order>
  <home_screen_audio_order>4</home_screen_audio_order>
  <home_screen_sonavale_order>3</home_screen_sonavale_order>
  <home_screen_timeline_order>2</home_screen_timeline_order>
  <home_screen_loopbuilder_order>1</home_screen_loopbuilder_order>
 </general>
 <window full_screen="0" full_window="0" x="100" y="50" width="1280" height="720" show_minimize="0"
         show_maximize="1" show_window_resize="0" allow_window_move="1" ui_scale="1.50"
         color_scheme_name="day" aurimar="1"/>
 <audio>
  <song_sample_rate>48000</song_sample_rate>
  <ios_force_44k>1</ios_force_44k>
  <real_time_render>1</real_time_render>
  <render_tail>0</render_tail>
  <render_wet_sub_tracks>1</render_wet_sub_tracks>
  <render_clip_patterns>0</render_clip_patterns>
  <render_loop>1</render_loop>
  <audio_device set_android_device="1" name="Studio Interface" audio_recording_latency_samples="256"
                audio_device_buffer_size="512">
   <input_channel ch="0"/>
   <input_channel ch="3"/>
   <output_channel ch="1"/>
  </audio_device>
 </audio>
 <midi_input_devices>
  <device name="Keys A" index="0" invert_sustain="1" invert_expression="1" listen_to_midi_beat_clock="1"
          listen_to_midi_song_position="0" play_on_midi_transport="0" record_on_midi_transport="1"
          block_expression="0"/>
  <device name="Pads B" index="1" invert_sustain="0" invert_expression="1" listen_to_midi_beat_clock="0"
          listen_to_midi_song_position="1" play_on_midi_transport="1" record_on_midi_transport="0"
          block_expression="1"/>
 </midi_input_devices>
 <midi_output_devices>
  <device name="Synth Out" index="0" send_midi_clock_out="1" send_midi_start_stop="0"/>
 </midi_output_devices>
 <plugins>
  <plugin_scan_directory>${PLUGINS_A}</plugin_scan_directory>
  <plugin_scan_directory>${PLUGINS_B}</plugin_scan_directory>
 </plugins>
 <keyboard>
  <low_range range="24"/>
  <high_range range="108"/>
 </keyboard>
 <blocks>
  <take_over_blocks>0</take_over_blocks>
  <load_repeater_on_blocks_use>0</load_repeater_on_blocks_use>
  <blocks_velocity_exp>0.25</blocks_velocity_exp>
  <blocks_pressure_exp>0.75</blocks_pressure_exp>
  <blocks_timbre_exp>1.5</blocks_timbre_exp>
 </blocks>
 <KeldorB46 take_over_hardware="0" select_instrument_track_on_program_change="0"
            show_plugin_editor_on_track_select="0" auto_map_knobs="0" soft_takeover="0"
            auto_map_prog_mode="0" auto_map_cc_mode="0" auto_map_note_mode="0"/>
 <sequencer use_song_loop_points_as_record_points="1" pre_roll="0" metronome_active_on_play="1"
            metronome_active_on_record="0" metronome_volume="0.8" quantize_on_record="0"
            metronome_last_record_state="0" metronome_last_play_state="1"
            quantize_on_record_grid_size="0.125" pattern_quantize_strength="0.5"
            note_quantize_grid_size="0.5" overdub_midi="0"/>
 <onscreen_midi_keyboard show_onscreen_midi_keyboard="0" note_grid_x_axis_function="3"
                         note_grid_y_axis_function="4" osi_mpe_pitch_speed_ms="1500"
                         osi_show_all_note_names="1" osi_keyboard_octave_count="3" osi_key_count="25">
  <size height="${KEYBOARD_HEIGHT}" width="123.5"/>
 </onscreen_midi_keyboard>
 <song_management>
  <device_view view_grid="0" sort_time="0" sort_ascending="1" favorites="1"/>
  <google_view view_grid="0" sort_time="1" sort_ascending="1" favorites="0"/>
  <microsoft_view view_grid="1" sort_time="0" sort_ascending="0" favorites="1"/>
  <new_song_view view_grid="0" sort_time="1" sort_ascending="0" favorites="1"/>
  <templates_view view_grid="1" sort_time="1" sort_ascending="1" favorites="0"/>
  <my_mixes_view view_grid="0" sort_time="0" sort_ascending="0" favorites="0"/>
  <my_stems_view view_grid="1" sort_time="0" sort_ascending="1" favorites="1"/>
  <lessons_view view_grid="0" sort_time="0" sort_ascending="0" favorites="1"/>
 </song_management>
 <song_export_management>
  <create_mix_view audio_format=".flac" ogg_quality="320 kbps" mix_mode="1"/>
  <create_stems_view audio_format=".ogg" ogg_quality="500 kbps" mix_mode="1"/>
 </song_export_management>
 <qv3_settings>${QV3}</qv3_settings>
</g_options>
)XML";

const char* const tokenKeys[] = { "microsoft_access_token", "microsoft_refresh_token", "google_access_token",
                                  "google_refresh_token" };

// Replaces the stored (encrypted) text of every token key by its plain value.
juce::String WithOpenedTokens(const juce::String& fileText)
{
    auto xml = juce::parseXML(fileText);
    if (xml == nullptr)
        return {};
    auto* general = xml->getChildByName("general");
    for (const auto* key : tokenKeys)
    {
        auto* element = general != nullptr ? general->getChildByName(key) : nullptr;
        if (element == nullptr)
            return {};
        juce::String secret;
        if (SecretProtection::Unprotect(GetXmlElementText(element), key, secret)
            != SecretProtection::UnprotectResult::opened)
            return {};
        element->deleteAllChildElements();
        element->addTextElement(secret);
    }
    return xml->toString();
}
} // namespace OptionsFileTestGolden

TEST_F(OptionsFileTest, GoldenFileLoadsAndSavesBackUnchanged)
{
    using namespace OptionsFileTestGolden;
    const auto& metrics = MetricsAtScaleOne();
    juce::StringPairArray values;
    values.set("${CPUS}", juce::String(juce::SystemStats::getNumCpus()));
    values.set("${IMPORT_AUDIO}", MakeFolder("in/audio").getFullPathName());
    values.set("${PATTERN_EDITOR_HEIGHT}", juce::String(8 * metrics.rowHeight + 7));
    values.set("${MIXER_HEIGHT}", juce::String(4 * metrics.rowHeight + 3));
    values.set("${KEYBOARD_HEIGHT}", juce::String(metrics.onscreenKeyboardHeight + 17));
    values.set("${TEST_SERVER}", options->test_server_address);
    values.set("${MIDI_IO}", MakeFolder("in/midi").getFullPathName());
    values.set("${USER_SFZ}", options->user_sfz_directory.getFullPathName());
    values.set("${SONG_IO}", MakeFolder("in/songs").getFullPathName());
    values.set("${SFZ_IN}", MakeFolder("in/sfz").getFullPathName());
    values.set("${KPL_IN}", MakeFolder("in/kpl").getFullPathName());
    values.set("${PLUGINS_A}", MakeFolder("plugins/a").getFullPathName());
    values.set("${PLUGINS_B}", MakeFolder("plugins/b").getFullPathName());
    for (int i = 0; i < 4; ++i)
        values.set("${TOKEN_" + juce::String(i) + "}",
                   SecretProtection::Protect("token " + juce::String(i) + " of the cloud drive", tokenKeys[i]));
    juce::String qv3;
    for (int i = 0; i < Options::qv3ColorCount; ++i)
    {
        const juce::Colour colour((juce::uint8) (10 * i), (juce::uint8) (255 - 7 * i), (juce::uint8) (3 * i));
        qv3 << "<" << Options::GetQv3ColorName(i) << " red=\"" << (int) colour.getRed() << "\" green=\""
            << (int) colour.getGreen() << "\" blue=\"" << (int) colour.getBlue() << "\" hex=\"" << colour.toString()
            << "\"/>";
    }
    values.set("${QV3}", qv3);

    juce::String text(goldenTemplate);
    for (const auto& key : values.getAllKeys())
        text = text.replace(key, values[key]);
    const auto golden = juce::parseXML(text);
    ASSERT_NE(golden, nullptr);
    ASSERT_TRUE(WriteXmlFileWithBackup(*golden, OptionsFile(), false));
    const auto goldenText = OptionsFile().loadFileAsString();

    const Options::AudioDeviceTypeList devices { { "ALSA", [] { return juce::StringArray("Studio Interface"); } } };
    auto loaded = LoadFresh(devices);
    loaded->languageAdminSource = [] { return true; };
    EXPECT_EQ(loaded->google_refresh_token, "token 3 of the cloud drive");
    EXPECT_EQ(loaded->audio_device_name, "Studio Interface");
    EXPECT_TRUE(loaded->ios_force_44k);
    ASSERT_TRUE(loaded->SaveOptions());

    const auto savedText = OptionsFile().loadFileAsString();
    EXPECT_FALSE(savedText.contains("of the cloud drive")); // tokens never in clear
    const auto expected = WithOpenedTokens(goldenText);
    ASSERT_TRUE(expected.isNotEmpty());
    EXPECT_EQ(WithOpenedTokens(savedText), expected);

    // Apart from the tokens' fresh nonces, byte for byte.
    auto savedWithGoldenTokens = savedText;
    const auto savedXml = juce::parseXML(savedText);
    ASSERT_NE(savedXml, nullptr);
    for (int i = 0; i < 4; ++i)
        savedWithGoldenTokens = savedWithGoldenTokens.replace(
            GetXmlChildText(savedXml->getChildByName("general"), tokenKeys[i]),
            values["${TOKEN_" + juce::String(i) + "}"]);
    EXPECT_EQ(savedWithGoldenTokens, goldenText);
}

TEST_F(OptionsFileTest, DefaultsWriteEveryUnconditionalKeyInOrder)
{
    // The golden file names every general key; with the defaults, those written only on a
    // condition are left out and the rest keep their order.
    const juce::StringArray conditional { "phrase_arp", "kiosk_mode", "kiosk_reset_time", "kiosk_mode_toggle",
                                          "te_server_name", "internal_import_directory", "internal_export_directory",
                                          "store_import_directory", "store_export_directory", "debug_output",
                                          "debug_startup_output", "import_export_midi_directory",
                                          "continue_plugin_scan_if_crash", "use_animal_names" };
    const auto golden = juce::parseXML(OptionsFileTestGolden::goldenTemplate);
    ASSERT_NE(golden, nullptr);
    juce::StringArray expected;
    for (const auto* key : golden->getChildByName("general")->getChildIterator())
        if (!conditional.contains(key->getTagName()))
            expected.add(key->getTagName());

    options->LoadOptions({});
    ASSERT_TRUE(options->SaveOptions());
    const auto saved = juce::parseXML(OptionsFile());
    ASSERT_NE(saved, nullptr);
    juce::StringArray written;
    for (const auto* key : saved->getChildByName("general")->getChildIterator())
        written.add(key->getTagName());
    EXPECT_EQ(written, expected);

    juce::StringArray elements;
    for (const auto* element : saved->getChildIterator())
        elements.add(element->getTagName());
    EXPECT_EQ(elements.joinIntoString(","), "general,window,audio,midi_input_devices,midi_output_devices,plugins,"
                                            "keyboard,blocks,KeldorB46,sequencer,onscreen_midi_keyboard,"
                                            "song_management,song_export_management,qv3_settings");
}

//==============================================================================
// Inputs that are wrong in every way: the load keeps the defaults or clamps to the allowed values, never
// fails, and leaves the file on disk as it was.
struct OptionsBadInputCase
{
    const char* what;
    const char* fileText;
    std::function<void(const Options&)> check;
};

TEST_F(OptionsFileTest, BadInputsLoadAsDefaultsAndClampsAndLeaveTheFile)
{
    const Options defaults;

    const OptionsBadInputCase cases[] = {
        { "not XML", "this is not an options file \x01\x02",
          [&](const Options& o) { EXPECT_EQ(o.splash_screen_duration, defaults.splash_screen_duration); } },
        { "unfinished XML", "<g_options><general><splash_screen_duration>9000",
          [&](const Options& o) { EXPECT_EQ(o.splash_screen_duration, 5000); } },
        { "empty file", "", [&](const Options& o) { EXPECT_EQ(o.max_transfer_threads, 4); } },
        { "another root", "<options><general><splash_screen_duration>9000</splash_screen_duration></general></options>",
          [&](const Options& o) { EXPECT_EQ(o.splash_screen_duration, 5000); } },
        { "splash below, above, inside, text",
          "<g_options><general><splash_screen_duration>4000</splash_screen_duration></general>"
          "<general><max_transfer_threads>0</max_transfer_threads><autosave_interval_time>0</autosave_interval_time>"
          "<home_screen_qv3_order>0</home_screen_qv3_order><home_screen_qx7_order>12</home_screen_qx7_order>"
          "</general></g_options>",
          [&](const Options& o)
          {
              EXPECT_EQ(o.splash_screen_duration, 5000);
              EXPECT_EQ(o.max_transfer_threads, 4);
              EXPECT_EQ(o.autosave_interval_time, 1);
              EXPECT_EQ(o.home_screen_qv3_order, 1);
              EXPECT_EQ(o.home_screen_qx7_order, 8);
          } },
        { "numbers out of range",
          "<g_options><general><splash_screen_duration>25000</splash_screen_duration>"
          "<max_transfer_threads>-3</max_transfer_threads><animation_time_ms>99999999999999999999</animation_time_ms>"
          "<default_audio_track_gain>-80</default_audio_track_gain><joystick_width>9</joystick_width>"
          "<kiosk_reset_time>-5</kiosk_reset_time><corner_size>-1</corner_size>"
          "<min_audio_enveolpe_fade_length>1</min_audio_enveolpe_fade_length></general></g_options>",
          [&](const Options& o)
          {
              EXPECT_EQ(o.splash_screen_duration, 5000);
              EXPECT_EQ(o.max_transfer_threads, 1);
              EXPECT_EQ(o.animation_time_ms, 1000);
              EXPECT_DOUBLE_EQ(o.default_audio_track_gain, -50.0);
              EXPECT_DOUBLE_EQ(o.joystick_width, 3.0);
              EXPECT_EQ(o.kiosk_reset_time, 0);
              EXPECT_EQ(o.corner_size, 0);
              EXPECT_DOUBLE_EQ(o.min_audio_enveolpe_fade_length, 0.125);
          } },
        { "wrong types",
          "<g_options><general><splash_screen_duration>abc</splash_screen_duration>"
          "<default_send_track_gain>nan</default_send_track_gain><fade_in_start_alpha>inf</fade_in_start_alpha>"
          "<input_mode>DF_PLAY</input_mode><first_time_use>yes</first_time_use><uid>12abc</uid>"
          "<autosave_interval_time/></general>"
          "<window x=\"abc\" ui_scale=\"wide\"/></g_options>",
          [&](const Options& o)
          {
              EXPECT_EQ(o.splash_screen_duration, 5000);
              EXPECT_DOUBLE_EQ(o.default_send_track_gain, 0.0);
              EXPECT_DOUBLE_EQ(o.fade_in_start_alpha, 0.0);
              EXPECT_EQ(o.input_mode, "DF_MOUSE_MODE");
              EXPECT_FALSE(o.first_time_use);
              EXPECT_EQ(o.uid, 12);
              EXPECT_EQ(o.autosave_interval_time, 2); // a key without text keeps its value
              EXPECT_EQ(o.window_x, 0);
              EXPECT_EQ(o.ui_scale, 0.0);
          } },
        { "unknown keys and elements",
          "<g_options><general><no_such_key>1</no_such_key></general><surprise a=\"1\"><x/></surprise>"
          "<window unknown=\"7\"/></g_options>",
          [&](const Options& o)
          {
              EXPECT_EQ(o.window_width, 1024);
              EXPECT_TRUE(o.first_time_use);
          } },
        { "device lists: negative index, repeated index, huge channel",
          "<g_options><midi_input_devices><device name=\"Lost\" index=\"-1\"/><device name=\"First\" index=\"2\"/>"
          "<device name=\"Second\" index=\"2\"/></midi_input_devices>"
          "<audio><audio_device name=\"\"><input_channel ch=\"-1\"/><input_channel ch=\"2147483647\"/>"
          "<output_channel ch=\"4\"/></audio_device></audio></g_options>",
          [&](const Options& o)
          {
              ASSERT_EQ(o.midi_input_devices.size(), 8);
              EXPECT_EQ(o.midi_input_devices[2]->name, "Second");
              for (const auto* record : o.midi_input_devices)
                  EXPECT_NE(record->name, "Lost");
              EXPECT_TRUE(o.audio_input_channels.isZero());
              EXPECT_EQ(o.audio_output_channels.findNextSetBit(0), 4);
          } },
        { "export and keyboard values",
          "<g_options><song_export_management><create_mix_view audio_format=\".mp3\" ogg_quality=\"128 kbps\""
          " mix_mode=\"2\"/></song_export_management><onscreen_midi_keyboard osi_keyboard_octave_count=\"9\""
          " osi_key_count=\"5\"><size height=\"1\" width=\"2\"/></onscreen_midi_keyboard>"
          "<qv3_settings><qv3_color_RED red=\"300\" green=\"0\" blue=\"0\" hex=\"\"/></qv3_settings></g_options>",
          [&](const Options& o)
          {
              EXPECT_EQ(o.create_mix_view.audio_format, ".wav");
              EXPECT_EQ(o.create_mix_view.ogg_quality, "256 kbps");
              EXPECT_EQ(o.create_mix_view.mix_mode, 0);
              EXPECT_EQ(o.osi_keyboard_octave_count, 0);
              EXPECT_FLOAT_EQ(o.osi_key_count, 13.0f);
              EXPECT_EQ(o.onscreen_keyboard_height, MetricsAtScaleOne().onscreenKeyboardHeight);
              EXPECT_FLOAT_EQ(o.onscreen_keyboard_width, 10.0f);
              EXPECT_EQ(o.qv3_colors[0], juce::Colours::red.getARGB());
          } },
        { "service address",
          "<g_options><general><te_server_name>https://elsewhere.example</te_server_name></general></g_options>",
          [&](const Options& o) { EXPECT_EQ(o.te_server_name, o.production_server_address); } },
        { "damaged token",
          "<g_options><general><google_access_token>enc1:AAAA</google_access_token>"
          "<google_refresh_token>plain-older-token</google_refresh_token></general></g_options>",
          [&](const Options& o)
          {
              EXPECT_TRUE(o.google_access_token.isEmpty());
              EXPECT_EQ(o.google_refresh_token, "plain-older-token");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteOptionsText(c.fileText);
        const auto before = OptionsFile().loadFileAsString();
        const auto loaded = LoadFresh();
        c.check(*loaded);
        EXPECT_EQ(OptionsFile().loadFileAsString(), before);
    }
}

TEST_F(OptionsFileTest, UnreadableFileIsKeptAsideOnceAndReplacedByTheNextSave)
{
    WriteOptionsText("<g_options><general>");
    const auto aside = OptionsFile().getSiblingFile("options.xml.bad");

    auto first = LoadFresh();
    ASSERT_TRUE(aside.existsAsFile());
    EXPECT_EQ(aside.loadFileAsString(), OptionsFile().loadFileAsString());
    EXPECT_TRUE(GetLogsFolder().getChildFile("sessionlog_current.txt").loadFileAsString().contains("options.xml.bad"));

    LoadFresh(); // the same damaged file is not copied again
    EXPECT_FALSE(OptionsFile().getSiblingFile("options.xml.bad.2").exists());

    ASSERT_TRUE(first->SaveOptions());
    EXPECT_NE(juce::parseXML(OptionsFile()), nullptr);
    EXPECT_EQ(aside.loadFileAsString(), "<g_options><general>");
}

TEST_F(OptionsFileTest, FailedSaveLeavesThePreviousFile)
{
    options->LoadOptions({});
    options->device_name = "before";
    ASSERT_TRUE(options->SaveOptions());
    const auto before = OptionsFile().loadFileAsString();

    options->device_name = "after";
    SetXmlWriteFaultForTesting(100);
    const bool saved = options->SaveOptions();
    SetXmlWriteFaultForTesting(-1);
    EXPECT_FALSE(saved);
    EXPECT_EQ(OptionsFile().loadFileAsString(), before);
    EXPECT_EQ(OptionsFile().getParentDirectory().findChildFiles(juce::File::findFiles, false, "*options*").size(), 1);
}

TEST_F(OptionsFileTest, SavesFromSeveralThreadsKeepACompleteFile)
{
    options->LoadOptions({});
    std::vector<std::thread> threads;
    std::atomic<int> failures { 0 };
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t]
        {
            for (int i = 0; i < 10; ++i)
            {
                {
                    const juce::ScopedLock sl(options->GetLock());
                    options->device_name = "writer " + juce::String(t) + " step " + juce::String(i);
                }
                if (!options->SaveOptions())
                    ++failures;
            }
        });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(failures.load(), 0);
    const auto loaded = LoadFresh();
    EXPECT_TRUE(loaded->device_name.startsWith("writer "));
    EXPECT_TRUE(loaded->device_name.endsWith(" step 9"));
}

//==============================================================================
TEST_F(OptionsFileTest, WindowBoundsFollowTheDisplay)
{
    const auto savedTotal = g_display_total_area;
    const auto savedView = g_display_view_area;
    g_display_total_area = { 0, 0, 1920, 1080 };
    g_display_view_area = { 0, 0, 1920, 1040 };

    struct WindowCase
    {
        const char* attributes;
        bool fullScreen, fullWindow;
        int width, height;
    };
    const WindowCase cases[] = {
        // all window buttons off: full screen on the whole display, whatever the file says
        { R"(show_minimize="0" show_maximize="0" show_window_resize="0" allow_window_move="0" full_screen="0")", true,
          false, 1920, 1080 },
        // bounds equal to the work area: maximised, and the bounds stay the ones to return to
        { R"(x="0" y="0" width="1920" height="1040" full_window="0")", false, true, 1920, 1040 },
        // full window without a maximise button: the work area becomes the bounds
        { R"(x="10" y="10" width="800" height="600" full_window="1" show_maximize="0")", false, true, 1920, 1040 },
        { R"(x="10" y="10" width="800" height="600" full_screen="1")", true, false, 800, 600 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        WriteOptionsText(juce::String("<g_options><window ") + c.attributes + "/></g_options>");
        const auto loaded = LoadFresh();
        EXPECT_EQ(loaded->full_screen, c.fullScreen);
        EXPECT_EQ(loaded->full_window, c.fullWindow);
        EXPECT_EQ(loaded->window_width, c.width);
        EXPECT_EQ(loaded->window_height, c.height);
    }

    g_display_total_area = savedTotal;
    g_display_view_area = savedView;
}

TEST_F(OptionsFileTest, LoopBuilderModeKeepsItsScaleAndTransportPlace)
{
    WriteOptionsText("<g_options><general><loop_builder_app>1</loop_builder_app>"
                     "<show_transport_on_top>0</show_transport_on_top>"
                     "<TEL314_tree_downloaded>1</TEL314_tree_downloaded></general>"
                     "<window ui_scale=\"1.5\"/></g_options>");
    const auto loopBuilder = LoadFresh();
    EXPECT_TRUE(loopBuilder->loop_builder_mode);
    EXPECT_FALSE(loopBuilder->show_transport_on_top);
    EXPECT_FALSE(loopBuilder->TEL314_tree_downloaded); // only in full host mode
    EXPECT_EQ(loopBuilder->ui_scale, 0.0);

    // A scale that start-up chose before the load stays when the file has none.
    WriteOptionsText("<g_options><window ui_scale=\"0.00\"/></g_options>");
    auto chosen = MakePlacedOptions();
    chosen->ui_scale = 1.3;
    chosen->LoadOptions({});
    EXPECT_DOUBLE_EQ(chosen->ui_scale, 1.3);

    WriteOptionsText("<g_options><general><show_transport_on_top>0</show_transport_on_top>"
                     "<TEL314_tree_downloaded>1</TEL314_tree_downloaded></general></g_options>");
    const auto fullHost = LoadFresh();
    EXPECT_TRUE(fullHost->show_transport_on_top);
    EXPECT_TRUE(fullHost->TEL314_tree_downloaded);
    ASSERT_TRUE(fullHost->SaveOptions());
    EXPECT_TRUE(OptionsFile().loadFileAsString().contains("<TEL314_tree_downloaded>1</TEL314_tree_downloaded>"));
}

TEST_F(OptionsFileTest, FoldersThatAreGoneFallBack)
{
    const auto gone = home.GetFolder().getChildFile("gone/inner");
    WriteOptionsText("<g_options><general>"
                     "<user_import_audio_directory>" + gone.getFullPathName() + "</user_import_audio_directory>"
                     "<import_export_midi_directory>" + gone.getFullPathName() + "</import_export_midi_directory>"
                     "<import_kpl_dir>relative/kpl</import_kpl_dir>"
                     "<import_sfz_dir>" + gone.getFullPathName() + "</import_sfz_dir>"
                     "</general><plugins><plugin_scan_directory>" + gone.getFullPathName() + "</plugin_scan_directory>"
                     "<plugin_scan_directory>/</plugin_scan_directory></plugins></g_options>");
    const auto loaded = LoadFresh();
    EXPECT_EQ(loaded->user_import_audio_directory, gone.getParentDirectory());
    EXPECT_EQ(loaded->import_export_midi_directory, loaded->user_midi_patterns_directory);
    EXPECT_EQ(loaded->import_kpl_dir, loaded->user_library_directory);
    EXPECT_EQ(loaded->import_sfz_dir, Desktop());
    EXPECT_TRUE(loaded->plugin_directories.isEmpty()); // neither a missing folder nor the root
}

TEST_F(OptionsFileTest, ServiceAddressLosesItsSlashAndIsWrittenOnlyWhenNotProduction)
{
    WriteOptionsText("<g_options><general><te_server_name>" + options->test_server_address
                     + "/</te_server_name></general></g_options>");
    auto loaded = LoadFresh();
    EXPECT_EQ(loaded->te_server_name, loaded->test_server_address);
    EXPECT_EQ(loaded->GetServerName(true), loaded->test_server_address + "/");
    EXPECT_EQ(loaded->GetServerName(false), loaded->test_server_address);

    loaded->te_server_name = loaded->production_server_address;
    ASSERT_TRUE(loaded->SaveOptions());
    EXPECT_FALSE(OptionsFile().loadFileAsString().contains("te_server_name"));

    loaded->te_server_name.clear();
    EXPECT_EQ(loaded->GetServerName(true), "/");
}

TEST_F(OptionsFileTest, OlderMidiElementPlacesDevicesByNumber)
{
    WriteOptionsText("<g_options><midi play_on_midi_transport=\"1\"><midi_input_device_name_2>Keys</midi_input_device_name_2>"
                     "<midi_output_device_name_8>Synth</midi_output_device_name_8><invert_sustain/>"
                     "<send_midi_clock_out/></midi></g_options>");
    const auto loaded = LoadFresh();
    EXPECT_EQ(loaded->midi_input_devices[1]->name, "Keys");
    EXPECT_TRUE(loaded->midi_input_devices[1]->invert_sustain);
    EXPECT_TRUE(loaded->midi_input_devices[1]->play_on_midi_transport);
    EXPECT_FALSE(loaded->midi_input_devices[1]->record_on_midi_transport);
    EXPECT_EQ(loaded->midi_output_devices[7]->name, "Synth");
    EXPECT_TRUE(loaded->midi_output_devices[7]->send_midi_clock_out);
    EXPECT_TRUE(loaded->midi_output_devices[7]->send_midi_start_stop);
}

//==============================================================================
// Rules that stand alone.

TEST(OptionsRules, SavedDeviceIsCheckedAgainstTheListedTypes)
{
    const auto type = [](const char* name, juce::StringArray outputs)
    { return Options::AudioDeviceTypeListing { name, [outputs] { return outputs; } }; };
    const Options::AudioDeviceTypeList grooveboxOffered { type("Windows Audio", { "QV-3 Audio", "QV-3 PC MIX" }),
                                                          type("ASIO", { "QV-3 ASIO Driver" }) };
    const Options::AudioDeviceTypeList grooveboxNotOffered { type("Windows Audio", { "Speakers" }),
                                                             type("ASIO", { "QV-3 ASIO Driver" }) };

    EXPECT_TRUE(Options::IsSavedAudioDeviceListed("Speakers", grooveboxNotOffered));
    EXPECT_FALSE(Options::IsSavedAudioDeviceListed("speakers", grooveboxNotOffered)); // exact case
    EXPECT_FALSE(Options::IsSavedAudioDeviceListed("Gone", grooveboxNotOffered));
    EXPECT_TRUE(Options::IsSavedAudioDeviceListed("QV-3 ASIO Driver", grooveboxNotOffered));
    EXPECT_FALSE(Options::IsSavedAudioDeviceListed("QV-3 ASIO Driver", grooveboxOffered));
    EXPECT_TRUE(Options::IsSavedAudioDeviceListed("QV-3 Audio", grooveboxOffered));

    // A later type that is not "ASIO" lets a groovebox name listed by "ASIO" count.
    auto withLaterType = grooveboxOffered;
    withLaterType.push_back(type("JACK", {}));
    EXPECT_TRUE(Options::IsSavedAudioDeviceListed("QV-3 ASIO Driver", withLaterType));
}

TEST(OptionsRules, DefaultDeviceComesFromAudioGraphOrTheSystemTypesInOrder)
{
    int scans = 0;
    const Options::AudioDeviceTypeList types {
        { "ASIO", [&scans] { ++scans; return juce::StringArray("Interface A"); } },
        { "ALSA", [] { return juce::StringArray("Built-in"); } },
        { "Windows 10 Audio", [] { return juce::StringArray("Windows Audio"); } },
        { "JACK", [] { return juce::StringArray("system", "other"); } },
        { "JACK", [] { return juce::StringArray("Never asked"); } },
    };
    bool inputs = false;
    EXPECT_EQ(Options::ChooseDefaultAudioDevice(true, types, inputs), "Windows Audio");
    EXPECT_TRUE(inputs);
    EXPECT_EQ(Options::ChooseDefaultAudioDevice(false, types, inputs), "system"); // JACK before ALSA
    EXPECT_FALSE(inputs);
    EXPECT_EQ(scans, 0); // types the system does not open are not scanned

    const Options::AudioDeviceTypeList emptyJack { { "JACK", [] { return juce::StringArray(); } },
                                                   { "JACK", [] { return juce::StringArray("Second"); } },
                                                   { "ALSA", [] { return juce::StringArray("Built-in"); } } };
    EXPECT_EQ(Options::ChooseDefaultAudioDevice(false, emptyJack, inputs), "Built-in");
    EXPECT_EQ(Options::ChooseDefaultAudioDevice(false, { types[0] }, inputs), "");
}

TEST(OptionsRules, LoadedScaleIsSteppedByTheLargestScale)
{
    struct ScaleCase
    {
        double stored, largest, loaded;
    };
    const ScaleCase cases[] = {
        { 1.27, 3.0, 1.2 }, { 1.27, 0.9, 1.25 }, { 1.2, 3.0, 1.2 },  { 1.3, 1.0, 1.3 },  { 0.7, 3.0, 0.7 },
        { 0.83, 0.9, 0.85 }, { 0.0, 3.0, 0.0 },  { -1.0, 3.0, 0.0 }, { 2.999, 3.0, 3.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Options::RoundLoadedScale(c.stored, c.largest), c.loaded) << c.stored << " / " << c.largest;
}

TEST(OptionsRules, PluginFoldersAndDevicePlacement)
{
    TestHome home;
    Options options;
    const auto folder = home.GetFolder().getChildFile("vst");
    ASSERT_TRUE(folder.createDirectory().wasOk());
    options.AddPluginScanDirectory(folder.getFullPathName());
    options.AddPluginScanDirectory(folder.getFullPathName()); // duplicates are kept
    options.AddPluginScanDirectory("");
    options.AddPluginScanDirectory("relative/vst");
    options.AddPluginScanDirectory("/");
    EXPECT_EQ(options.plugin_directories.size(), 2);

    auto far = std::make_unique<MidiOutputDeviceSettings>();
    far->name = "Far";
    far->index = 20;
    options.PlaceMidiOutputDevice(std::move(far));
    ASSERT_EQ(options.midi_output_devices.size(), 9);
    EXPECT_EQ(options.midi_output_devices[8]->name, "Far");
}
