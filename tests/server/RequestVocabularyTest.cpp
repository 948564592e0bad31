#include <gtest/gtest.h>

#include "server/RequestVocabulary.h"

#include <limits>
#include <set>

// Ids and names typed in from the published list, independent of the table they check, across
// the whole range of both tables and including the names stored with their misspellings.
TEST(RequestVocabulary, PublishedIdsAndNames)
{
    struct Entry
    {
        int id;
        int constant;
        const char* name;
    };
    const Entry dataTypes[] = {
        { 1, DT_AUDITION_SOUND, "DT_AUDITION_SOUND" },
        { 2, DT_SONG, "DT_SONG" },
        { 3, DT_TRACK, "DT_TRACK" },
        { 4, DT_PATTERN, "DT_PATTERN" },
        { 6, DT_LOOP_PATTERN_OBSOLETE, "DT_LOOP_PATTERN_OBSOLETE" },
        { 22, DT_MIDI_EFFECT_PLUGIN, "DT_MIDI_EFFECT_PLUGIN" },
        { 27, DT_INTERFACE_DESCRIPTIONS, "DT_INTERFACE_DESCRIPTIONS" },
        { 32, DT_INPUT_MIXER, "DT_INPUT_MIXER" },
        { 35, DT_LIVE_CONTROL_SURFACE, "DT_LIVE_CONTROL_SURFACE" },
        { 42, DT_SCENE, "DT_SCENE" },
        { 44, DT_GLOBAL, "DT_GLOBAL" },
        { 65, DT_AUTOMATION_SET, "DT_AUTOMATION_SET" },
        { 86, DT_CLIP_SCENE, "DT_CLIP_SCENE" },
        { 90, DT_DRUM_SOUND_AUTOMATION_POINT, "DT_DRUM_SOUND_AUTOMATION_POINT" },
        { 93, DT_AUTOSAVE_SONG, "DT_AUTOSAVE_SONG" },
        { 117, DT_PRESET_COLLETION, "DT_PRESET_COLLETION" },
        { 118, DT_DRUM_PATTERN, "DT_DRUM_PATTERN" },
        { 120, DT_TRACK_TEMPLATE, "DT_TRACK_TEMPLATE" },
        { 132, DT_COLOR_SCHEME, "DT_COLOR_SCHEME" },
        { 134, DT_NOTE_GRID, "DT_NOTE_GRID" },
        { 135, DT_DRUM_GRID, "DT_DRUM_GRID" },
        { 139, DT_INTERNAL_PRESET, "DT_INTERNAL_PRESET" },
    };
    for (const auto& e : dataTypes)
    {
        EXPECT_EQ(e.constant, e.id) << e.name;
        EXPECT_EQ(DataTypeName(e.id), juce::String(e.name)) << e.id;
        EXPECT_EQ(DataTypeIdFromName(e.name), e.id) << e.name;
    }

    const Entry dataFunctions[] = {
        { 1, DF_UNDO, "DF_UNDO" },
        { 2, DF_REDO, "DF_REDO" },
        { 4, DF_CAN_PASTE, "DF_CAN_PASTE" },
        { 16, DF_PASTE, "DF_PASTE" },
        { 21, DF_NAME, "DF_NAME" },
        { 42, DF_MUTE, "DF_MUTE" },
        { 46, DF_BPM, "DF_BPM" },
        { 48, DF_MUTE_BY_SOLO, "DF_MUTE_BY_SOLO" },
        { 88, DF_SHOW_PLUGIN_EDITOR, "DF_SHOW_PLUGIN_EDITOR" },
        { 90, DF_SHOW_SOUND_BROWSER, "DF_SHOW_SOUND_BROWSER" },
        { 99, DF_AUDIO_DEVICE_NAME, "DF_AUDIO_DEVICE_NAME" },
        { 100, DF_MIDI_INPUT_DEVICE_NAME, "DF_MIDI_INPUT_DEVICE_NAME" },
        { 126, DF_SELCTED_CHILD_START, "DF_SELCTED_CHILD_START" },
        { 127, DF_SELCTED_CHILD_END, "DF_SELCTED_CHILD_END" },
        { 199, DF_CAN_CLEAR_CLIPBOARD, "DF_CAN_CLEAR_CLIPBOARD" },
        { 200, DF_LIBRARY_DIRECTORY, "DF_LIBRARY_DIRECTORY" },
        { 241, DF_PUT_A_BIRD_ON_IT, "DF_PUT_A_BIRD_ON_IT" },
        { 275, DF_MY_CALVES_ARE_MOOING, "DF_MY_CALVES_ARE_MOOING" },
        { 299, DF_POSITION_NUDGE, "DF_POSITION_NUDGE" },
        { 300, DF_START_POSITION_NUDGE, "DF_START_POSITION_NUDGE" },
        { 382, DF_SWING_ACTIVE, "DF_SWING_ACTIVE" },
        { 399, DF_SHOW_SENDS_INSPECTOR, "DF_SHOW_SENDS_INSPECTOR" },
        { 400, DF_REFRESH, "DF_REFRESH" },
        { 419, DF_TOUCH_MODE, "DF_TOUCH_MODE" },
        { 420, DF_MOUSE_MODE, "DF_MOUSE_MODE" },
        { 478, DF_PACK, "DF_PACK" },
        { 499, DF_PLAY_NOTES, "DF_PLAY_NOTES" },
        { 500, DF_RECORD_AUTOMATION_EXCLUSIVELY, "DF_RECORD_AUTOMATION_EXCLUSIVELY" },
        { 516, DF_PITCH_BEND_ON_DRAG, "DF_PITCH_BEND_ON_DRAG" },
        { 530, DF_FULL_PATH, "DF_FULL_PATH" },
        { 537, DF_HOLD, "DF_HOLD" },
    };
    for (const auto& e : dataFunctions)
    {
        EXPECT_EQ(e.constant, e.id) << e.name;
        EXPECT_EQ(DataFunctionName(e.id), juce::String(e.name)) << e.id;
        EXPECT_EQ(DataFunctionIdFromName(e.name), e.id) << e.name;
    }

    // The corrected spellings are not names.
    EXPECT_EQ(DataTypeIdFromName("DT_PRESET_COLLECTION"), 0);
    EXPECT_EQ(DataFunctionIdFromName("DF_SELECTED_CHILD_START"), 0);
}

// Every id of both tables: table sizes, the ids without a name, and name -> id -> name.
TEST(RequestVocabulary, EveryIdRoundTrips)
{
    struct Table
    {
        const char* prefix;
        int count;
        int namedCount;
        std::set<int> unnamed;
        juce::String (*nameOf)(int);
        int (*idOf)(const juce::String&);
        juce::String (*textOf)(int);
        int (*idOfText)(const juce::String&);
    };
    const Table tables[] = {
        { "DT_", 147, 120,
          { 0, 5, 21, 28, 29, 30, 31, 36, 37, 38, 39, 40, 41, 91, 92, 119, 133, 136, 137, 138,
            140, 141, 142, 143, 144, 145, 146 },
          DataTypeName, DataTypeIdFromName, DataTypeText, DataTypeIdFromText },
        { "DF_", 538, 484,
          { 0, 3, 15, 47, 53, 89, 93, 97, 102, 107, 112, 113, 116, 117, 118, 150, 221, 288, 304, 323,
            370, 371, 381, 388, 394, 395, 405, 406, 407, 414, 429, 430, 438, 439, 440, 442, 454, 461,
            469, 501, 515, 517, 518, 519, 520, 521, 522, 523, 524, 525, 526, 527, 528, 529 },
          DataFunctionName, DataFunctionIdFromName, DataFunctionText, DataFunctionIdFromText },
    };
    EXPECT_EQ(g_data_type_count, 147);
    EXPECT_EQ(g_data_function_count, 538);

    for (const auto& t : tables)
    {
        std::set<juce::String> seen;
        int named = 0;
        for (int id = 0; id < t.count; ++id)
        {
            const auto name = t.nameOf(id);
            EXPECT_EQ(name.isEmpty(), t.unnamed.count(id) == 1) << t.prefix << id;

            // Whatever the name, the stored form reads back as the id.
            EXPECT_EQ(t.idOfText(t.textOf(id)), id) << t.prefix << id;
            if (name.isEmpty())
            {
                EXPECT_EQ(t.textOf(id), juce::String(id));
                continue;
            }
            ++named;
            EXPECT_TRUE(name.startsWith(t.prefix)) << name;
            EXPECT_TRUE(name.containsOnly("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")) << name;
            EXPECT_TRUE(seen.insert(name).second) << "duplicate " << name;
            EXPECT_EQ(t.idOf(name), id) << name;
            EXPECT_EQ(t.textOf(id), name);
        }
        EXPECT_EQ(named, t.namedCount) << t.prefix;
        EXPECT_EQ((int) t.unnamed.size(), t.count - t.namedCount) << t.prefix;
    }
}

TEST(RequestVocabulary, LookupEdgeCases)
{
    constexpr int intMax = std::numeric_limits<int>::max();
    constexpr int intMin = std::numeric_limits<int>::min();

    // Ids without a name and ids outside the tables read as the empty name.
    for (int id : { 0, 5, 119, 138, 146, 147, 500, -1, intMin, intMax })
        EXPECT_EQ(DataTypeName(id), juce::String()) << id;
    for (int id : { 0, 15, 47, 381, 528, 538, -1, intMin, intMax })
        EXPECT_EQ(DataFunctionName(id), juce::String()) << id;
    EXPECT_EQ(DataTypeText(147), juce::String());
    EXPECT_EQ(DataFunctionText(-1), juce::String());

    struct Case
    {
        const char* name;
        int dataType;
        int dataFunction;
    };
    const Case cases[] = {
        { "DT_CLIP_PATTERN", DT_PATTERN, 0 },      // the old name of the pattern type
        { "dt_song", 0, 0 },                       // the match is exact
        { "DT_Song", 0, 0 },
        { "df_mute", 0, 0 },
        { " DT_SONG", 0, 0 },
        { "DT_SONG ", 0, 0 },
        { "", 0, 0 },
        { "DT_", 0, 0 },
        { "DF_MUTE", 0, DF_MUTE },                 // each table knows only its own names
        { "DT_SONG", DT_SONG, 0 },
        { "DF_CLIP_PATTERN", 0, 0 },
        { "2", 0, 0 },                             // numbers are not names
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(DataTypeIdFromName(c.name), c.dataType) << c.name;
        EXPECT_EQ(DataFunctionIdFromName(c.name), c.dataFunction) << c.name;
    }
}

// Files may hold the number in place of the name: it is read when the name lookup gives 0.
TEST(RequestVocabulary, NumericFallbackOfStoredIds)
{
    struct Case
    {
        const char* text;
        int dataType;
        int dataFunction;
    };
    const Case cases[] = {
        { "DT_TRACK", DT_TRACK, 0 },
        { "DF_MUTE", 0, DF_MUTE },
        { "DT_CLIP_PATTERN", DT_PATTERN, 0 },
        { "3", 3, 3 },
        { "119", 119, 119 },          // an id without a name
        { " 42 ", 42, 42 },
        { "0", 0, 0 },
        { "146", 146, 146 },
        { "147", 0, 147 },            // beyond the data-type table
        { "537", 0, 537 },
        { "538", 0, 0 },
        { "-1", 0, 0 },
        { "+5", 0, 0 },
        { "12abc", 0, 0 },
        { "1.5", 0, 0 },
        { "99999999999999999999", 0, 0 },
        { "", 0, 0 },
        { "dt_track", 0, 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(DataTypeIdFromText(c.text), c.dataType) << c.text;
        EXPECT_EQ(DataFunctionIdFromText(c.text), c.dataFunction) << c.text;
    }
}

class RequestVocabularyTranslated : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(
            "language: German\n"
            "\"TRACK\" = \"SPUR\"\n"
            "\"MUTE\" = \"STUMM\"\n"
            "\"AUDIO EFFECT RACK\" = \"EFFEKT-RACK\"\n",
            false));
    }
    void TearDown() override { juce::LocalisedStrings::setCurrentMappings(nullptr); }
};

TEST(RequestVocabulary, DescribeDataRequest)
{
    EXPECT_EQ(DescribeDataRequest(DT_TRACK, DF_MUTE), juce::String("TRACK MUTE"));
    EXPECT_EQ(DescribeDataRequest(DT_SONG, DF_BPM), juce::String("SONG BPM"));
    EXPECT_EQ(DescribeDataRequest(DT_AUDIO_EFFECT_RACK, DF_POST_GAIN), juce::String("AUDIO EFFECT RACK POST GAIN"));
    EXPECT_EQ(DescribeDataRequest(DT_PRESET_COLLETION, DF_SELCTED_CHILD_END),
              juce::String("PRESET COLLETION SELCTED CHILD END"));
    // Ids without a name, or outside the tables, add nothing but keep the joining blank.
    EXPECT_EQ(DescribeDataRequest(DT_SUB_TRACK_COLUMN, DF_MUTE), juce::String(" MUTE"));
    EXPECT_EQ(DescribeDataRequest(DT_TRACK, 9999), juce::String("TRACK "));
    EXPECT_EQ(DescribeDataRequest(-1, -1), juce::String(" "));
}

TEST_F(RequestVocabularyTranslated, DescribeDataRequestTranslatesEachHalf)
{
    EXPECT_EQ(DescribeDataRequest(DT_TRACK, DF_MUTE), juce::String("SPUR STUMM"));
    EXPECT_EQ(DescribeDataRequest(DT_AUDIO_EFFECT_RACK, DF_SOLO), juce::String("EFFEKT-RACK SOLO"));
}

TEST(RequestVocabulary, OwnerDataTypes)
{
    struct Case
    {
        int type, owner;
    };
    const Case cases[] = {
        { 2, 45 },   // song -> set
        { 3, 2 },    // track -> song
        { 4, 3 },    // pattern -> track
        { 7, 4 },    // note -> pattern
        { 58, 4 },   // pattern automation curve -> pattern
        { 10, 8 },   // signal chain -> rack
        { 11, 10 },  // stream processor -> signal chain
        { 34, 35 },  // live control -> live control surface
        { 51, 11 },  // plug-in -> stream processor
        { 54, 11 },  // plug-in program -> stream processor
        { 8, 8 },    // rack: not in the table, itself
        { 45, 45 },  // set
        { 0, 0 },    { -1, -1 }, { 999, 999 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetOwnerDataType(c.type), c.owner) << c.type;
}
