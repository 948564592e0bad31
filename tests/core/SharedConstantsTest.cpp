#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/Options.h"
#include "core/SharedConstants.h"

#include <set>

TEST(SharedConstants, LibraryFolderListKeepsItsOrder)
{
    const char* const expected[] = { "Audio Samples", "Drum Kits", "Drum Patterns", "Drum Sounds",
                                     "Instrument Samples", "LFO", "MIDI Patterns", "Mixdowns",
                                     "Oscillators", "Patterns", "Plugin Presets", "SFZ",
                                     "Songs", "Stems", "KPL", "Templates", "Tracks" };
    const auto& names = GetLibraryFolderNames();
    ASSERT_EQ(names.size(), 17);
    for (int i = 0; i < 17; ++i)
    {
        EXPECT_EQ(names[i], juce::String(expected[i])) << i;
        EXPECT_STREQ(g_library_folder_names[i], expected[i]) << i;
    }

    // Every folder name is one path component.
    for (const auto* name : { g_library_default_folder_name, g_user_folder_name, g_tuneforge_folder_name,
                              g_autosave_song_folder_name, g_audio_files_folder_name, g_backup_folder_name,
                              g_drum_patterns_folder_name, g_temp_folder_name })
        EXPECT_FALSE(juce::String(name).containsAnyOf("/\\")) << name;
}

TEST(SharedConstants, ClassifyContentFolderTakesTheFirstListedNameFound)
{
    struct Case
    {
        const char* path;
        const char* folder;
    };
    const Case cases[] = {
        { "C:\\Lib\\Drum Patterns\\Rock\\beat.drumpattern", "Drum Patterns" },   // not "Patterns"
        { "/lib/MIDI Patterns/x.pattern", "MIDI Patterns" },
        { "/lib/Patterns/x.pattern", "Patterns" },
        { "/lib/My Stuff/beat.pattern", "" },
        { "/lib/drum kits/kit.drumkitzip", "" },                                 // case-sensitive
        { "/lib/MyLFOs/slow.lfo", "LFO" },                                        // inside a longer name
        { "/lib/Songs/Audio Samples/a.wav", "Audio Samples" },                    // list order, not path order
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyContentFolder(c.path), juce::String(c.folder)) << c.path;
}

TEST(SharedConstants, ExtensionsWildcardsAndLists)
{
    const char* const extensions[] = {
        g_song_extension, g_tracker_song_extension, g_set_extension, g_track_template_extension,
        g_pattern_extension, g_drum_pattern_extension, g_drum_kit_extension, g_drum_kit_zip_extension,
        g_drum_sound_zip_extension, g_peak_file_extension, g_quickload_extension, g_preset_list_extension,
        g_preset_zip_extension, g_fxb_extension, g_sampler_extension, g_sampler_zip_extension,
        g_instrument_samples_extension, g_sfz_extension, g_kpl_extension, g_arp_preset_extension,
        g_lfo_preset_extension, g_osc_preset_extension, g_surface_extension, g_live_control_extension,
        g_svg_extension, g_visualizer_extension, g_visualizer_set_extension, g_plugin_state_extension,
        g_swing_preset_extension, g_lesson_extension, g_locale_extension, g_color_scheme_extension,
    };
    std::set<juce::String> seen;
    for (const auto* e : extensions)
    {
        const juce::String ext(e);
        EXPECT_TRUE(ext.startsWithChar('.') && ext.length() > 1) << e;
        EXPECT_EQ(ext, ext.toLowerCase()) << e;
        EXPECT_TRUE(seen.insert(ext).second) << "duplicate " << e;
    }

    EXPECT_EQ(MakeExtensionWildcard(g_kpl_extension), juce::String(g_kpl_file_wildcard));
    EXPECT_EQ(MakeExtensionWildcard(" .drumkit "), "*.drumkit");
    EXPECT_EQ(MakeExtensionWildcard("drumkit"), "");
    EXPECT_EQ(MakeExtensionWildcard(""), "");

    // Every scanned audio extension is selected by the audio wildcard; ".aif" only by the wildcard.
    const auto audioPatterns = juce::StringArray::fromTokens(g_audio_file_wildcard, ";", "");
    EXPECT_EQ(audioPatterns.size(), 6);
    for (const auto* e : g_audio_extensions)
        EXPECT_TRUE(audioPatterns.contains(MakeExtensionWildcard(e))) << e;
    EXPECT_TRUE(audioPatterns.contains("*.aif"));
    EXPECT_EQ(juce::StringArray::fromTokens(g_midi_file_wildcard, ";", ""), juce::StringArray("*.midi", "*.mid"));

    EXPECT_EQ(GetSongExtensions(), juce::StringArray(".song", ".pgsong"));
    EXPECT_EQ(juce::StringArray(g_audio_extensions, 5), juce::StringArray(".ogg", ".wav", ".mp3", ".flac", ".aiff"));
}

TEST(SharedConstants, AudioSampleFilesOfTheLibraryScan)
{
    struct Case
    {
        const char* name;
        bool sample;
    };
    const Case cases[] = {
        { "a.wav", true },        { "a.WAV", true },   { "a.Flac", true },         { "a.aiff", true },
        { "a.aif", false },       { "a.mid", false },  { "a.drumsoundzip", true }, { "a.DrumSoundZip", false },
        { "wav", false },         { "a.wav.lhpeak", false },
    };
    const juce::File folder("/tmp/samples");
    for (const auto& c : cases)
        EXPECT_EQ(IsAudioSampleFile(folder.getChildFile(c.name)), c.sample) << c.name;
}

TEST(SharedConstants, NameRulesAndTexts)
{
    const juce::String invalid(g_invalid_name_characters);
    EXPECT_EQ(invalid, juce::String("\"#@,;:<>*^|?\\/"));
    EXPECT_LT(invalid.indexOfChar(':'), invalid.indexOfChar('?'));
    EXPECT_LT(invalid.indexOfChar('\\'), invalid.indexOfChar('/'));

    EXPECT_EQ(MakeVersionText(9439), "Version 3.1.12.9439");
    EXPECT_EQ(juce::String(g_product_name) + " Reporter", "Tessaro Reporter");
    EXPECT_EQ(juce::String(g_drag_audio_file_key) + g_drag_separator + "a.wav", "audio_filename;a.wav");

    const juce::File audio("/music/kick.wav");
    EXPECT_EQ(GetPeakFileFor(audio).getFullPathName(), "/music/kick.wav.lhpeak");
}

TEST(SharedConstants, FilesFoundByTheirNames)
{
    TestHome home;
    const auto folder = home.GetFolder().getChildFile("Songs");
    ASSERT_TRUE(folder.createDirectory().wasOk());

    // Song by name: ".song" wins over ".pgsong"; nothing found gives an empty file.
    EXPECT_EQ(FindSongFileByName(folder, "Tune"), juce::File());
    ASSERT_TRUE(folder.getChildFile("Tune.pgsong").create().wasOk());
    EXPECT_EQ(FindSongFileByName(folder, "Tune"), folder.getChildFile("Tune.pgsong"));
    ASSERT_TRUE(folder.getChildFile("Tune.song").create().wasOk());
    EXPECT_EQ(FindSongFileByName(folder, "Tune"), folder.getChildFile("Tune.song"));

    // Default drum kit, then its fallback.
    const auto kits = home.GetFolder().getChildFile("Drum Kits");
    ASSERT_TRUE(kits.createDirectory().wasOk());
    EXPECT_EQ(GetDefaultDrumKitFile(kits), juce::File());
    ASSERT_TRUE(kits.getChildFile("Default35.drumkitzip").create().wasOk());
    EXPECT_EQ(GetDefaultDrumKitFile(kits), kits.getChildFile("Default35.drumkitzip"));
    ASSERT_TRUE(kits.getChildFile("Default.drumkitzip").create().wasOk());
    EXPECT_EQ(GetDefaultDrumKitFile(kits), kits.getChildFile("Default.drumkitzip"));

    // Hidden song name: an empty marker file, the song folder made when missing.
    const auto song = home.GetFolder().getChildFile("New Song");
    EXPECT_FALSE(IsSongNameHidden(song));
    EXPECT_TRUE(SetSongNameHidden(song, true));
    EXPECT_TRUE(IsSongNameHidden(song));
    EXPECT_EQ(song.getChildFile("hide_song_name").getSize(), 0);
    EXPECT_TRUE(SetSongNameHidden(song, true));
    EXPECT_TRUE(SetSongNameHidden(song, false));
    EXPECT_FALSE(IsSongNameHidden(song));
    EXPECT_TRUE(SetSongNameHidden(song, false));
    EXPECT_FALSE(SetSongNameHidden(juce::File(), true));
}

TEST(SharedConstants, SignInAddresses)
{
    const auto oneDrive = MakeLoopbackRedirectUri(g_onedrive_loopback_prefix, 50123);
    const auto google = MakeLoopbackRedirectUri(g_google_loopback_prefix, 50123);
    EXPECT_EQ(oneDrive, "http%3A%2F%2Flocalhost%3A50123/");
    EXPECT_EQ(google, "http%3A//127.0.0.1%3A50123/");
    EXPECT_EQ(juce::URL::removeEscapeChars(oneDrive), "http://localhost:50123/");
    EXPECT_EQ(juce::URL::removeEscapeChars(google), "http://127.0.0.1:50123/");
    EXPECT_EQ(MakeOneDriveRefreshRedirectUri(), "http://localhost:21142");

    const Options defaults;
    EXPECT_EQ(MakeOneDriveNativeRedirectUrl(defaults.onedrive_sign_in_host),
              "https://login.microsoftonline.com/common/oauth2/nativeclient");
    EXPECT_EQ(MakeGoogleScope(defaults.google_scope_host), "email profile https://www.googleapis.com/auth/drive");
    EXPECT_EQ(MakeOAuthWebRedirectUrl("www.example.org"), "https://www.example.org/GoogleOath2Callback");
    EXPECT_EQ(MakeOAuthWebRedirectUrl(" "), "");   // no host set: no address
    EXPECT_EQ(MakeGoogleScope(""), "email profile");

    // The deployment values are settings whose defaults keep their documented form.
    EXPECT_EQ(defaults.onedrive_client_id.length(), 36);
    EXPECT_EQ(defaults.onedrive_client_id, defaults.onedrive_client_id.toLowerCase());
    EXPECT_EQ(defaults.google_client_secret.length(), 35);
    EXPECT_TRUE(defaults.google_client_id.endsWith(".apps.googleusercontent.com"));
    EXPECT_EQ(defaults.google_client_id.upToFirstOccurrenceOf(".", false, false).length(), 12 + 1 + 32);
}
