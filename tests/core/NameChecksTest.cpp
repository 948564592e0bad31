#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/NameChecks.h"

// Loads a small German word list as the interface strings for one test.
class NameChecksTranslated : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(
            "language: German\n"
            "\"Remove\" = \"Entferne\"\n"
            "\"from\" = \"aus\"\n"
            "\"name\" = \"Name\"\n"
            "\"Cannot end name with space\" = \"Name darf nicht mit Leerzeichen enden\"\n",
            false));
    }
    void TearDown() override { juce::LocalisedStrings::setCurrentMappings(nullptr); }
};

TEST(NameChecks, ValidateItemNameMessages)
{
    struct Case
    {
        const char* name;
        bool valid;
        const char* message;
    };
    const Case cases[] = {
        { "My Song", true, "" },
        { "", true, "" },                              // callers test for an empty name themselves
        { ".hidden", true, "" },                       // a single leading full stop passes
        { "a.b", true, "" },
        { "a?b:c", false, "Remove : from name" },      // ":" precedes "?" in the character set
        { "a:b?c", false, "Remove : from name" },
        { "x/y\\z", false, "Remove \\ from name" },    // backslash precedes "/"
        { "Say \"hi\"", false, "Remove \" from name" },
        { "Lead #2, @home", false, "Remove # from name" },
        { "a<b>", false, "Remove < from name" },
        { "pipe|", false, "Remove | from name" },
        { "..name", false, "Cannot start name with .." },
        { "..", false, "Cannot start name with .." },
        { " name", false, "Cannot start name with space" },
        { "name.", false, "Cannot end name with ." },
        { ".", false, "Cannot end name with ." },
        { "name ", false, "Cannot end name with space" },
        { " ..name", false, "Cannot start name with space" },
        { "..name*", false, "Remove * from name" },    // characters are checked before the rest
    };
    for (const auto& c : cases)
    {
        juce::String message = "untouched";
        EXPECT_EQ(ValidateItemName(juce::String::fromUTF8(c.name), message), c.valid) << c.name;
        EXPECT_EQ(message, c.valid ? juce::String("untouched") : juce::String(c.message)) << c.name;
    }
}

TEST_F(NameChecksTranslated, MessagesUseTheLoadedLanguage)
{
    juce::String message;
    EXPECT_FALSE(ValidateItemName("a;b", message));
    EXPECT_EQ(message, "Entferne ; aus Name");
    EXPECT_FALSE(ValidateItemName("b ", message));
    EXPECT_EQ(message, "Name darf nicht mit Leerzeichen enden");
    EXPECT_FALSE(ValidateItemName("b.", message));
    EXPECT_EQ(message, "Cannot end name with ."); // no translation loaded for this one
}

TEST(NameChecks, SanitiseFileName)
{
    struct Case
    {
        const char* text;
        const char* cleaned;
    };
    const Case cases[] = {
        { "Kick #1, take; 2", "Kick _1_ take_ 2" },
        { "a\"b\\c/d?e^f|g*h@i", "a_b_c_d_e_f_g_h_i" },
        { "Time: <left>", "Time: <left>" },   // colons and angle brackets stay
        { "Bass.wav", "Bass.wav" },
        { "..", "__" },                       // would name the parent folder
        { ".", "_" },
        { "...x", "...x" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SanitiseFileName(c.text), juce::String(c.cleaned)) << c.text;
}

TEST(NameChecks, IsMidiFile)
{
    TestHome home;
    const auto folder = home.GetFolder();
    for (const auto* name : { "a.mid", "b.MID", "c.midi", "d.Midi", "e.midx", "f.mid.txt", "g" })
        ASSERT_TRUE(folder.getChildFile(name).create().wasOk()) << name;
    ASSERT_TRUE(folder.getChildFile("folder.mid").createDirectory().wasOk());

    EXPECT_TRUE(IsMidiFile(folder.getChildFile("a.mid")));
    EXPECT_TRUE(IsMidiFile(folder.getChildFile("b.MID")));
    EXPECT_TRUE(IsMidiFile(folder.getChildFile("c.midi")));
    EXPECT_TRUE(IsMidiFile(folder.getChildFile("d.Midi")));
    EXPECT_FALSE(IsMidiFile(folder.getChildFile("e.midx")));
    EXPECT_FALSE(IsMidiFile(folder.getChildFile("f.mid.txt")));
    EXPECT_FALSE(IsMidiFile(folder.getChildFile("g")));
    EXPECT_FALSE(IsMidiFile(folder.getChildFile("missing.mid")));
    EXPECT_FALSE(IsMidiFile(folder.getChildFile("folder.mid")));
}

TEST(NameChecks, CloudDrivePaths)
{
    struct Case
    {
        const char* path;
        bool oneDrive, googleDrive;
    };
    const Case cases[] = {
        { "C:\\Users\\x\\CloudLoadGD\\song.song", false, true },
        { "/lib/cloudsavegd/a.song", false, true },
        { "/lib/CloudSaveMS/a.song", true, false },
        { "C:\\lib\\CLOUDLOADMS\\sub\\a.song", true, false },
        { "/lib/CloudLoadGD2/a.song", false, false }, // only starts with the folder name
        { "/lib/CloudLoadGD", false, false },         // no slash after the folder
        { "CloudSaveMS/a.song", false, false },       // no slash before it
        { "", false, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsOneDrivePath(c.path), c.oneDrive) << c.path;
        EXPECT_EQ(IsGoogleDrivePath(c.path), c.googleDrive) << c.path;
        EXPECT_EQ(IsCloudDrivePath(c.path), c.oneDrive || c.googleDrive) << c.path;
    }
}

TEST(NameChecks, DragDescriptions)
{
    struct IdCase
    {
        const char* description;
        const char* key;
        int id;
    };
    const IdCase idCases[] = {
        { "audio_plugin_index;12", "audio_plugin_index", 12 },
        { "AUDIO_PLUGIN_INDEX;12", "audio_plugin_index", -1 }, // the key is matched with its case
        { "audio_plugin_index;12", "instrument_plugin_index", -1 },
        { "audio_plugin_index", "audio_plugin_index", 0 },     // no separator, whole text is the key
        { "audio_plugin_indexx", "audio_plugin_index", -1 },
        { "audio_plugin_index;", "audio_plugin_index", 0 },
        { "audio_plugin_index;abc", "audio_plugin_index", 0 },
        { "track_template_index;-1", "track_template_index", -1 },
        { "track_template_index;7;8", "track_template_index", 7 },
        { "track_template_index;2147483647", "track_template_index", 2147483647 },
        { "track_template_index;4294967296", "track_template_index", -1 }, // beyond 32 bits: no row
        { "track_template_index;99999999999999999999", "track_template_index", -1 },
        { "", "audio_plugin_index", -1 },
    };
    for (const auto& c : idCases)
        EXPECT_EQ(ParseIdAfterPrefix(c.description, c.key), c.id) << c.description << " / " << c.key;

    struct TextCase
    {
        const char* description;
        const char* text;
    };
    const TextCase textCases[] = {
        { "audio_filename;/samples/kick.wav", "/samples/kick.wav" },
        { "audio_filename;/odd;name.wav", "/odd;name.wav" }, // only the first separator splits
        { "audio_filename;", "" },
        { "audio_filename", "" },
        { "Audio_filename;/a.wav", "" },
        { "audio_plugin_index;3", "" },
    };
    for (const auto& c : textCases)
        EXPECT_EQ(GetTextAfterPrefix(c.description), juce::String(c.text)) << c.description;
}

TEST(NameChecks, IsValidDate)
{
    const int thisYear = juce::Time::getCurrentTime().getYear();
    struct Case
    {
        int year, month, day;
        bool valid;
    };
    const Case cases[] = {
        { 2000, 1, 29, true },   { 1900, 1, 29, false }, { 2001, 1, 29, false }, { 2001, 1, 28, true },
        { 1996, 1, 30, false },  { 2001, 3, 31, false }, { 2001, 3, 30, true },  { 2001, 0, 31, true },
        { 2001, 11, 31, true },  { 2001, 10, 31, false }, { 2001, 12, 1, false }, { 2001, -1, 10, false },
        { 2001, 5, 0, false },   { 1899, 0, 1, false },  { 1900, 0, 1, true },   { thisYear, 0, 1, true },
        { thisYear + 1, 0, 1, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidDate(c.year, c.month, c.day), c.valid) << c.year << "-" << c.month << "-" << c.day;
}
