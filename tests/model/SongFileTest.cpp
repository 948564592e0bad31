#include <gtest/gtest.h>

#include "audio/PlayerTestFiles.h"
#include "common/TestAudioFiles.h"
#include "common/TestHome.h"
#include "hosting/InternalPluginFactory.h"
#include "hosting/StreamProcessorData.h"
#include "core/XmlHelpers.h"
#include "model/AutoTestData.h"
#include "model/ClipSceneData.h"
#include "model/ClipSceneListData.h"
#include "model/GlobalFileFlag.h"
#include "model/KeyChangeList.h"
#include "model/NoteData.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/ScaleLockData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/SwingPreset.h"
#include "model/TrackData.h"
#include "common/TestSongs.h"
#include "core/Options.h"

#include <cmath>
#include <functional>
#include <set>

namespace SongFileTestDetail
{
juce::String ToText(const juce::XmlElement& element)
{
    return element.toString(juce::XmlElement::TextFormat().withoutHeader());
}

PatternData* AddPattern(TrackData& track, int kind, double start, int pitch)
{
    PatternData::Ptr pattern = new PatternData(kind);
    pattern->SetBeatRange(start, start + 4.0);
    pattern->AddNewNote(pitch, 0.5, 1.5);
    pattern->AddNewNote(pitch + 7, 2.0, 3.0);
    return track.AddPattern(pattern.get());
}

// A song with instrument, drum, audio, group and send tracks, built-in processors, sends,
// patterns with notes, an audio pattern on a generated WAV, clips, named clip scenes, key
// changes, swing and scale lock, in <home>/Songs/My Song/My Song.song.
struct RichSong
{
    SongData::Ptr song;
    juce::File file;
    juce::File audioFile;
};

RichSong MakeRichSong(const juce::File& home)
{
    RichSong rich;
    rich.file = home.getChildFile("Songs").getChildFile("My Song").getChildFile("My Song.song");
    rich.audioFile = rich.file.getParentDirectory().getChildFile("Audio Files").getChildFile("Loop.wav");
    EXPECT_TRUE(rich.audioFile.getParentDirectory().createDirectory().wasOk());
    juce::WavAudioFormat wav;
    EXPECT_TRUE(TestAudioFiles::WriteAudioFile(rich.audioFile, wav, 44100.0, 2, 22050,
                                               [](int, int i) { return (float) (i % 64) / 128.0f; }, 16));

    rich.song = SongData::CreateNewSong();
    auto& song = *rich.song;
    song.SetTempoValue(97.5);
    song.SetGridSize(4.0);
    song.SetTimeSignatureNumerator(3);
    song.SetPlayStartMarker(2.25);

    auto* lead = TestSongs::AddTrack(song, TrackData::instrumentTrackType, "Lead", RackData::typeNote, 0);
    auto* drums = TestSongs::AddTrack(song, TrackData::drumTrackType, "Drums", RackData::typeNote, 0);
    auto* loop = TestSongs::AddTrack(song, TrackData::audioTrackType, "Loop", RackData::typeAudio, 49);
    auto* bus = TestSongs::AddTrack(song, TrackData::groupTrackType, "Bus", RackData::typeAudio, 50);
    auto* echo = TestSongs::AddTrack(song, TrackData::sendTrackType, "Echo", RackData::typeAudio, 49);

    AddPattern(*lead, PatternData::midiPattern, 0.0, 60);
    AddPattern(*lead, PatternData::midiPattern, 8.0, 62);
    AddPattern(*drums, PatternData::drumPattern, 0.0, 36);

    PatternData::Ptr audioPattern = new PatternData(PatternData::audioPattern);
    EXPECT_TRUE(audioPattern->LoadAudioFile(rich.audioFile.getFullPathName(), false, 1.0, 0.0, 97.5, false, false,
                                            97.5, 1.0, 0.0, false, false));
    audioPattern->SetBeatRange(4.0, 4.0 + audioPattern->GetEndBeat() - audioPattern->GetStartBeat());
    loop->AddPattern(audioPattern.get());

    ClipPatternData::Ptr clip = new ClipPatternData(PatternData::midiPattern);
    clip->SetName("Riff", true);
    clip->AddNewNote(67, 0.0, 1.0);
    lead->SetClipPattern(1, clip.get(), false);

    lead->GetRack()->SetSend(echo, 0.5);
    loop->GetRack()->SetSend(echo, 0.25);
    juce::ignoreUnused(bus);

    song.GetClipScenes()->GetChild(1)->SetName("Chorus", true);
    song.GetKeyChanges()->Insert(2, 1, 0.0);
    song.GetKeyChanges()->Insert(9, 0, 16.0);
    song.GetSwingPreset()->SetLength(4.0);
    song.GetSwingPreset()->AddBeat(1.0, 0.125);
    song.GetScaleLock()->SetActive(true);
    song.GetScaleLock()->SetRootKey(2);
    song.GetScaleLock()->SetMode(3);

    for (int i = 0; i < song.GetNumTracks(); ++i)
    {
        song.GetTrack(i)->DeselectAll();
        song.GetTrack(i)->DeselectAllClips();
    }
    return rich;
}

// A fresh song that has read the element.
SongData::Ptr LoadSong(const juce::XmlElement* element, const juce::File& file, bool expectedResult = true)
{
    SongData::Ptr song = new SongData();
    EXPECT_EQ(song->Load(element, file), expectedResult);
    return song;
}

// Every attribute that differs between the two trees, as "path@attribute", where the path names
// each element by tag and position. Differences in structure are reported as "path#children".
void CollectDifferences(const juce::XmlElement& a, const juce::XmlElement& b, const juce::String& path,
                        std::set<std::string>& out)
{
    const auto here = path + "/" + a.getTagName();
    if (a.getTagName() != b.getTagName())
    {
        out.insert((here + "#tag").toStdString());
        return;
    }

    juce::StringArray names;
    for (int i = 0; i < a.getNumAttributes(); ++i)
        names.addIfNotAlreadyThere(a.getAttributeName(i));
    for (int i = 0; i < b.getNumAttributes(); ++i)
        names.addIfNotAlreadyThere(b.getAttributeName(i));

    for (auto& name : names)
        if (a.hasAttribute(name) != b.hasAttribute(name) || a.getStringAttribute(name) != b.getStringAttribute(name))
            out.insert((here + "@" + name).toStdString());

    if (a.getNumChildElements() != b.getNumChildElements())
    {
        out.insert((here + "#children").toStdString());
        return;
    }

    for (int i = 0; i < a.getNumChildElements(); ++i)
        CollectDifferences(*a.getChildElement(i), *b.getChildElement(i), here + "[" + juce::String(i) + "]", out);
}

// A song element around the attributes and children.
std::unique_ptr<juce::XmlElement> SongElement(const juce::String& attributes, const juce::String& children = {})
{
    auto element = juce::parseXML("<song version=\"6\" uid=\"0123456789abcdef0123456789abcdef\" " + attributes + ">"
                                  + children + "</song>");
    EXPECT_NE(element, nullptr) << attributes;
    return element;
}
} // namespace SongFileTestDetail

//==============================================================================
class SongFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedMarker = g_options.bad_song_file;
        savedMode = g_options.new_song_template_mode;
        savedTemplate = g_options.new_song_template_file;
        g_options.bad_song_file = home.GetFolder().getChildFile("User").getChildFile("BAD_FILE_SONG.xml");
    }

    void TearDown() override
    {
        g_options.bad_song_file = savedMarker;
        g_options.new_song_template_mode = savedMode;
        g_options.new_song_template_file = savedTemplate;
        SetGlobalFileFlag(false);
    }

    TestHome home;
    PlayerTestFiles::PlayerEnvironment environment;
    juce::File savedMarker, savedTemplate;
    int savedMode = 0;
};

// Save (1) -> Load -> save (2) -> Load -> save (3): 2 and 3 are byte-identical; 1 and 2 differ
// only in the documented normalisations of a first read; the first backup is file 1.
TEST_F(SongFileTest, RoundTripIsStableAndKeepsEverything)
{
    using namespace SongFileTestDetail;
    auto rich = MakeRichSong(home.GetFolder());

    // Save (1), with content of subsystems that are not built yet added to the file as another
    // version of the program would have written it: it must stay where it was.
    ASSERT_TRUE(rich.song->Save(rich.file));
    {
        auto saved = juce::parseXML(rich.file);
        ASSERT_NE(saved, nullptr);
        saved->setAttribute("future_setting", "keep me");
        saved->createNewChildElement("live_control_surface")->setAttribute("pads", 16);
        auto* device = new juce::XmlElement("track");
        device->setAttribute("integrated_device", "Groovebox");
        saved->insertChildElement(device, 2);
        ASSERT_TRUE(WriteXmlFileWithBackup(*saved, rich.file, false));
    }
    const auto file1 = rich.file.loadFileAsString();
    KeepFuzzSeed(rich.file);

    // Load -> save (2) -> load -> save (3).
    auto first = juce::parseXML(file1);
    auto loaded = LoadSong(first.get(), rich.file);
    EXPECT_TRUE(loaded->DidLastLoadResolveAllReferences());
    ASSERT_TRUE(loaded->Save(rich.file));
    const auto file2 = rich.file.loadFileAsString();
    KeepFuzzSeed(rich.file);
    auto second = juce::parseXML(file2);
    auto reloaded = LoadSong(second.get(), rich.file);
    ASSERT_TRUE(reloaded->Save(rich.file));
    const auto file3 = rich.file.loadFileAsString();
    auto third = juce::parseXML(file3);
    ASSERT_NE(third, nullptr);

    EXPECT_EQ(file2, file3);
    // Each save kept the file it replaced, numbered from 0.
    const auto backups = rich.file.getParentDirectory().getChildFile("Backup");
    EXPECT_EQ(backups.getChildFile("My Song.song.0.backup").loadFileAsString(), file1);
    EXPECT_EQ(backups.getChildFile("My Song.song.1.backup").loadFileAsString(), file2);
    EXPECT_TRUE(rich.audioFile.existsAsFile());

    // Between files 1 and 2 only the documented normalisations of a first read, attribute by
    // attribute: the first track is selected, and the selection of the bank, its racks and
    // chains follows it; a pattern made in code gets its view and its envelope's sustain and
    // release points fitted to its length; a track without a colour (the main track) gets one
    // when it joins the song.
    std::set<std::string> differences;
    CollectDifferences(*first, *second, {}, differences);
    const juce::StringArray normalisations = { "/song@selected_child", "/bank@selected_child",
                                               "/rack@selected_child", "/signal_chain@selected_child",
                                               "/pattern@viewport_end", "/pattern@viewport_upper_bound",
                                               "/pattern_envelope#children", "/clip_pattern@viewport_end",
                                               "/clip_pattern@viewport_upper_bound", "/track@color_index" };
    for (auto& difference : differences)
    {
        const juce::String text(difference);
        bool documented = false;
        for (auto& normalisation : normalisations)
            documented = documented || text.endsWith(normalisation);
        EXPECT_TRUE(documented) << difference;
    }
    EXPECT_TRUE(differences.count("/song@selected_child") > 0);
    // A colour is only ever given, never changed.
    for (int i = 0; i < first->getNumChildElements(); ++i)
        if (first->getChildElement(i)->hasAttribute("color_index"))
            EXPECT_EQ(first->getChildElement(i)->getStringAttribute("color_index"),
                      second->getChildElement(i)->getStringAttribute("color_index")) << i;

    // What came back, object by object.
    ASSERT_EQ(loaded->GetNumTracks(), rich.song->GetNumTracks());
    for (int i = 0; i < loaded->GetNumTracks(); ++i)
    {
        auto* was = rich.song->GetTrack(i);
        auto* is = loaded->GetTrack(i);
        EXPECT_EQ(is->GetUidText(), was->GetUidText());
        EXPECT_EQ(is->GetType(), was->GetType());
        ASSERT_NE(is->GetRack(), nullptr) << i;
        EXPECT_EQ(is->GetRack()->GetUidText(), was->GetRack()->GetUidText()) << i;
        EXPECT_EQ(loaded->GetRackBank()->FindChildIndex(is->GetRack()), rich.song->GetRackBank()->FindChildIndex(was->GetRack()));
    }
    auto* main = loaded->GetTrack(loaded->GetNumTracks() - 1);
    EXPECT_TRUE(main->IsMainTrack());
    EXPECT_EQ(main->GetRack(), loaded->GetRackBank()->GetMasterRack());

    auto* lead = loaded->GetTrack(0);
    auto* echo = loaded->GetTrack(loaded->GetNumTracks() - 2);
    ASSERT_TRUE(echo->IsSendTrack());
    ASSERT_EQ(lead->GetRack()->GetSendCount(), 1);
    EXPECT_EQ(lead->GetRack()->GetSendTarget(0), echo);
    EXPECT_EQ(lead->GetRack()->GetSendAmount(0), 0.5);
    EXPECT_EQ(lead->GetNumChildren(), 2);
    ASSERT_NE(lead->GetClip(1), nullptr);
    EXPECT_EQ(lead->GetClip(1)->GetName(), "Riff");

    auto* loop = loaded->GetTrack(2);
    ASSERT_TRUE(loop->IsAudioTrack());
    ASSERT_EQ(loop->GetNumChildren(), 1);
    EXPECT_EQ(loop->GetPattern(0)->GetAudioFile(), rich.audioFile);
    ASSERT_NE(loop->GetRack()->GetFirstChain(), nullptr);
    EXPECT_EQ(loop->GetRack()->GetFirstChain()->GetNumChildren(), 1);

    // The key changes are written where they are read (they used to be lost on every save).
    ASSERT_EQ(loaded->GetKeyChanges()->GetNumEntries(), 2);
    EXPECT_EQ(reloaded->GetKeyChanges()->GetNumEntries(), 2);
    EXPECT_EQ(loaded->GetKeyChanges()->GetEntry(1)->key, 9);
    EXPECT_NE(second->getChildByName("key_change_list"), nullptr);

    EXPECT_EQ(loaded->GetBpm(), 97.5);
    EXPECT_EQ(loaded->GetTimeSignatureNumerator(), 3);
    EXPECT_EQ(loaded->GetPlayStartMarker(), 2.25);
    EXPECT_TRUE(loaded->GetScaleLock()->IsActive());
    EXPECT_EQ(loaded->GetScaleLock()->GetMode(), 3);
    EXPECT_EQ(loaded->GetClipScenes()->GetChild(1)->GetName(), "Chorus");
    EXPECT_EQ(loaded->GetName(), "My Song");
    EXPECT_EQ(loaded->GetFilePath(), rich.file);
    EXPECT_TRUE(loaded->HasBeenSaved());

    // The kept content, in its place.
    EXPECT_EQ(third->getStringAttribute("future_setting"), "keep me");
    ASSERT_NE(third->getChildByName("live_control_surface"), nullptr);
    EXPECT_EQ(third->getChildElement(2)->getStringAttribute("integrated_device"), "Groovebox");
}

TEST_F(SongFileTest, UnresolvedReferencesAreReportedAndKept)
{
    using namespace SongFileTestDetail;
    auto rich = MakeRichSong(home.GetFolder());
    auto element = rich.song->CreateXml(rich.file);

    struct Case
    {
        const char* what;
        std::function<void(juce::XmlElement& lead)> breakIt;
        bool keptInFile;
    };
    // A lost rack is replaced by the bank's selected rack (and the track writes that one); the
    // other references stay in the file as read.
    const Case cases[] = {
        { "rack", [](juce::XmlElement& lead) { lead.setAttribute("output_rack_uid", "feedfacefeedfacefeedfacefeedface"); }, false },
        { "master", [](juce::XmlElement& lead) { lead.setAttribute("sub_track_master_track_uid", "feedfacefeedfacefeedfacefeedface"); }, true },
        { "output", [](juce::XmlElement& lead) { lead.setAttribute("output_track_uid", "feedfacefeedfacefeedfacefeedface"); }, true },
    };

    for (auto& c : cases)
    {
        auto broken = std::make_unique<juce::XmlElement>(*element);
        c.breakIt(*broken->getChildByName("track"));
        auto song = LoadSong(broken.get(), rich.file);
        EXPECT_FALSE(song->DidLastLoadResolveAllReferences()) << c.what;
        auto written = song->CreateXml(rich.file);
        EXPECT_EQ(ToText(*written).contains("\"feedfacefeedfacefeedfacefeedface\""), c.keptInFile) << c.what;
        if (! c.keptInFile)
            EXPECT_EQ(song->GetTrack(0)->GetRack(), song->GetRackBank()->GetRack(0)) << c.what;
    }

    // A send whose target is gone stays in the file as read.
    auto broken = std::make_unique<juce::XmlElement>(*element);
    auto text = ToText(*broken).replace("send_track_uid=\"" + rich.song->GetTrack(4)->GetUidText(),
                                        "send_track_uid=\"feedfacefeedfacefeedfacefeedface");
    auto sendBroken = juce::parseXML(text);
    ASSERT_TRUE(rich.song->GetTrack(4)->IsSendTrack());
    auto song = LoadSong(sendBroken.get(), rich.file);
    EXPECT_FALSE(song->DidLastLoadResolveAllReferences());
    EXPECT_TRUE(ToText(*song->CreateXml(rich.file)).contains("send_track_uid=\"feedfacefeedfacefeedfacefeedface\""));

    // A failed base read resolves nothing.
    auto failed = LoadSong(nullptr, rich.file, false);
    EXPECT_FALSE(failed->DidLastLoadResolveAllReferences());
}

// A damaged file is refused or read as far as it goes; no audio file is deleted, and the song
// still ends with its main track.
TEST_F(SongFileTest, TruncatedFileDeletesNothing)
{
    using namespace SongFileTestDetail;
    auto rich = MakeRichSong(home.GetFolder());
    auto element = rich.song->CreateXml(rich.file);
    const auto text = ToText(*element);

    for (int length : { 0, 40, text.length() / 3, text.length() / 2, text.length() - 10 })
    {
        auto parsed = juce::parseXML(text.substring(0, length));
        SongData::Ptr song = new SongData();
        const bool ok = song->Load(parsed.get(), rich.file);
        EXPECT_EQ(ok, parsed != nullptr && parsed->hasTagName("song")) << length;
        ASSERT_GT(song->GetNumTracks(), 0) << length;
        EXPECT_TRUE(song->GetTrack(song->GetNumTracks() - 1)->IsMainTrack()) << length;
        EXPECT_TRUE(rich.audioFile.existsAsFile()) << length;
    }

    // Another root element is not a song.
    juce::XmlElement other("set");
    SongData::Ptr song = new SongData();
    EXPECT_FALSE(song->Load(&other, rich.file));
    EXPECT_TRUE(rich.audioFile.existsAsFile());
}

//==============================================================================
// Readings of older and odd files.
TEST_F(SongFileTest, LegacyAndEdgeReadings)
{
    using namespace SongFileTestDetail;
    const auto file = home.GetFolder().getChildFile("Songs").getChildFile("Old").getChildFile("Old.song");
    ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());

    struct Case
    {
        const char* what;
        juce::String attributes;
        juce::String children;
        std::function<void(SongData&)> check;
    };

    const juce::String scenes = "<clip_scene_list><clip_scene/><clip_scene/><clip_scene/><clip_scene/></clip_scene_list>";
    const juce::String selectedScenes = scenes.replace("<clip_scene_list>", "<clip_scene_list selected_child=\"2\">");
    auto follows = [](SongData& song)
    {
        juce::String flags;
        for (int i = 0; i < song.GetClipScenes()->GetNumScenes(); ++i)
            flags << (dynamic_cast<ClipSceneData*>(song.GetClipScenes()->GetChild(i))->GetFollowActive() ? "1" : "0");
        return flags;
    };

    const Case cases[] = {
        { "old view key wins", "show_clip_view=\"1\" track_view_state=\"TIMELINE_VIEW\"", {},
          [](SongData& s) { EXPECT_EQ(s.GetTrackViewState(), 2); } },
        { "old view key off", "show_clip_view=\"0\" track_view_state=\"CLIP_GRID_VIEW\"", {},
          [](SongData& s) { EXPECT_EQ(s.GetTrackViewState(), 1); } },
        { "view state text", "track_view_state=\"CLIP_GRID_VIEW\"", {},
          [](SongData& s) { EXPECT_EQ(s.GetTrackViewState(), 2); } },
        { "unknown view state", "track_view_state=\"MIXER\"", {},
          [](SongData& s) { EXPECT_EQ(s.GetTrackViewState(), 0); } },
        { "clamped load values", "load_count=\"5000000\" load_delay=\"-3\"", {},
          [](SongData& s) { EXPECT_EQ(s.GetLoadCount(), 1000000); EXPECT_EQ(s.GetLoadDelay(), 0); } },
        { "integer and boolean flags", "show_curve_editor=\"true\" loop=\"true\" show_mixer_view=\"true\"", {},
          [](SongData& s) { EXPECT_FALSE(s.IsCurveEditorShown()); EXPECT_FALSE(s.IsLooping()); EXPECT_TRUE(s.IsMixerViewShown()); } },
        { "integer flags", "show_curve_editor=\"2\" loop=\"1\"", {},
          [](SongData& s) { EXPECT_TRUE(s.IsCurveEditorShown()); EXPECT_TRUE(s.IsLooping()); } },
        { "track height default", "track_height_index=\"3\"", {},
          [](SongData& s) { EXPECT_EQ(s.GetTrackHeightIndex(), 3); } },
        { "missing track height", "", {},
          [](SongData& s) { EXPECT_EQ(s.GetTrackHeightIndex(), 1); EXPECT_EQ(s.GetBpm(), 120.0); } },
        { "bad tempo and numbers", "bpm=\"-5\" gain=\"nan\" x=\"abc\" input_program_change_channel=\"7\"", {},
          [](SongData& s) { EXPECT_EQ(s.GetBpm(), 120.0); EXPECT_EQ(s.GetGain(), 1.0f); EXPECT_EQ(s.GetGridColumn(), 0);
                            EXPECT_EQ(s.GetProgramChangeInChannel(), 7); } },
        { "name comes from the folder", "name=\"../../Elsewhere\"", {},
          [](SongData& s) { EXPECT_EQ(s.GetName(), "Old"); } },
        { "missing main track", "", "<track type=\"1\" name=\"A\"/><track type=\"1\" name=\"B\"/>",
          [](SongData& s) { ASSERT_EQ(s.GetNumTracks(), 3);
                            EXPECT_TRUE(s.GetTrack(2)->IsMainTrack());
                            EXPECT_EQ(s.GetTrack(2)->GetName(), "Main Track");
                            EXPECT_EQ(s.GetTrack(2)->GetRack(), s.GetRackBank()->GetMasterRack()); } },
        { "scene follow backwards", "clip_scene_follow=\"1\" clip_scene_follow_start_index=\"2\" clip_scene_follow_end_index=\"1\"", scenes,
          [follows](SongData& s) { EXPECT_EQ(follows(s), "0000"); } },
        { "scene follow range", "clip_scene_follow=\"1\" clip_scene_follow_start_index=\"0\" clip_scene_follow_end_index=\"1\"", scenes,
          [follows](SongData& s) { EXPECT_EQ(follows(s), "1100"); } },
        { "scene follow past the list", "clip_scene_follow=\"1\" clip_scene_follow_start_index=\"3\" clip_scene_follow_end_index=\"9\"", scenes,
          [follows](SongData& s) { EXPECT_EQ(follows(s), "0001"); } },
        // Only the scenes that exist are walked: a range up to the int limit ends.
        { "scene follow to the int limit", "clip_scene_follow=\"1\" clip_scene_follow_start_index=\"2\" clip_scene_follow_end_index=\"2147483647\"", scenes,
          [follows](SongData& s) { EXPECT_EQ(follows(s), "0011"); } },
        { "scene follow over every int", "clip_scene_follow=\"1\" clip_scene_follow_start_index=\"-2147483647\" clip_scene_follow_end_index=\"2147483647\"", scenes,
          [follows](SongData& s) { EXPECT_EQ(follows(s), "1111"); } },
        // Indices below 0 stand for the selected scene.
        { "scene follow below the list", "clip_scene_follow=\"1\" clip_scene_follow_start_index=\"-2147483647\" clip_scene_follow_end_index=\"-3\"",
          selectedScenes, [follows](SongData& s) { EXPECT_EQ(follows(s), "0010"); } },
        { "read only kept", "read_only=\"1\"", {},
          [](SongData& s) { EXPECT_TRUE(s.IsReadOnly()); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto element = SongElement(c.attributes, c.children);
        SongData::Ptr song = new SongData();
        EXPECT_TRUE(song->Load(element.get(), file));
        c.check(*song);
    }
}

// A tempo outside 20 to 240 is folded on read as any set tempo is (halved or doubled until it
// fits); a value that is no tempo leaves the default. The file then holds the folded tempo, and
// the tracks play at it.
TEST_F(SongFileTest, TempoIsFoldedIntoItsRangeOnRead)
{
    using namespace SongFileTestDetail;
    const auto file = home.GetFolder().getChildFile("Songs").getChildFile("Tempo").getChildFile("Tempo.song");
    ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());

    const struct
    {
        const char* text;
        double expected;
    } cases[] = {
        { "480", 240.0 }, { "10", 20.0 }, { "1e308", std::ldexp(1.0e308, -1016) }, { "128", 128.0 },
        { "240", 240.0 }, { "20", 20.0 }, { "240.5", 120.25 }, { "19.9", 39.8 },
        { "nan", 120.0 }, { "inf", 120.0 }, { "-inf", 120.0 }, { "0", 120.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto element = SongElement(juce::String("bpm=\"") + c.text + "\"", "<track type=\"1\" name=\"A\"/>");
        auto song = LoadSong(element.get(), file);
        EXPECT_DOUBLE_EQ(song->GetBpm(), c.expected);
        EXPECT_FLOAT_EQ((float) song->GetTrack(0)->GetTempo(), (float) c.expected);
        EXPECT_DOUBLE_EQ(song->CreateXml(file)->getDoubleAttribute("bpm"), c.expected);
    }
}

// A track whose stored rack is not found takes the bank's selected rack (rack 0 after a read),
// also though inserting the tracks changed the bank's selection before the racks were linked.
TEST_F(SongFileTest, TrackWithUnknownRackTakesTheBanksSelectedRack)
{
    using namespace SongFileTestDetail;
    const auto file = home.GetFolder().getChildFile("Songs").getChildFile("Racks").getChildFile("Racks.song");
    ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());

    const juce::String first = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    const juce::String second = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
    auto element = SongElement({}, "<bank><rack uid=\"" + first + "\" name=\"First\"/><rack uid=\"" + second
                                       + "\" name=\"Second\"/></bank>"
                                       "<track type=\"1\" name=\"Known\" output_rack_uid=\"" + second + "\"/>"
                                       "<track type=\"1\" name=\"Lost\" output_rack_uid=\"feedfacefeedfacefeedfacefeedface\"/>");
    auto song = LoadSong(element.get(), file);

    ASSERT_EQ(song->GetNumTracks(), 3);
    auto* bank = song->GetRackBank();
    ASSERT_EQ(bank->GetRack(0)->GetUidText(), first);
    EXPECT_EQ(song->GetTrack(0)->GetRack(), bank->GetRack(1));
    EXPECT_EQ(song->GetTrack(1)->GetName(), "Lost");
    EXPECT_EQ(song->GetTrack(1)->GetRack(), bank->GetRack(0));
    EXPECT_FALSE(song->DidLastLoadResolveAllReferences());
}

// The bank's selected rack is no stand-in for a track it sends to: that would route the track into
// itself (a feedback loop, and a rack and track that keep each other alive).
TEST_F(SongFileTest, TrackWithUnknownRackNeverTakesARackThatSendsToIt)
{
    using namespace SongFileTestDetail;
    const auto file = home.GetFolder().getChildFile("Songs").getChildFile("Loop").getChildFile("Loop.song");
    ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());

    const juce::String selected = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    const juce::String echo = "cccccccccccccccccccccccccccccccc";
    auto element = SongElement({}, "<bank><rack uid=\"" + selected + "\" name=\"Lead Rack\">"
                                       "<send_track send_track_uid=\"" + echo + "\" send_amount=\"0.5\"/></rack></bank>"
                                       "<track type=\"1\" name=\"Lead\" output_rack_uid=\"" + selected + "\"/>"
                                       "<track type=\"1\" uid=\"" + echo + "\" name=\"Echo\""
                                       " output_rack_uid=\"feedfacefeedfacefeedfacefeedface\"/>");
    auto song = LoadSong(element.get(), file);

    ASSERT_GE(song->GetNumTracks(), 2);
    auto* rack = song->GetRackBank()->GetRack(0);
    auto* lost = song->GetTrack(1);
    ASSERT_EQ(lost->GetName(), "Echo");
    ASSERT_EQ(rack->IndexOfSendTarget(lost), 0);
    EXPECT_EQ(song->GetTrack(0)->GetRack(), rack);
    EXPECT_EQ(lost->GetRack(), nullptr);
    EXPECT_FALSE(song->DidLastLoadResolveAllReferences());
}

TEST_F(SongFileTest, CloudDriveSongsOpenWritable)
{
    using namespace SongFileTestDetail;
    auto element = SongElement("read_only=\"1\"");
    const auto cloud = home.GetFolder().getChildFile("CloudSaveGD").getChildFile("Shared").getChildFile("Shared.song");
    EXPECT_FALSE(LoadSong(element.get(), cloud)->IsReadOnly());
    const auto local = home.GetFolder().getChildFile("Songs").getChildFile("Shared").getChildFile("Shared.song");
    EXPECT_TRUE(LoadSong(element.get(), local)->IsReadOnly());
}

TEST_F(SongFileTest, UntitledAndTemplateSongsLoseTheirFile)
{
    using namespace SongFileTestDetail;
    const auto songs = home.GetFolder().getChildFile("Songs");
    const auto untitled = songs.getChildFile("New Song").getChildFile("New Song.song");
    const auto templateFile = songs.getChildFile("Template").getChildFile("Template.song");
    auto element = SongElement({});

    auto song = LoadSong(element.get(), untitled);
    EXPECT_FALSE(song->HasBeenSaved());
    EXPECT_EQ(song->GetFilePath(), juce::File());

    // The template song is named in the marker while it is read; the next read removes it.
    g_options.new_song_template_mode = 2;
    g_options.new_song_template_file = templateFile;
    song = LoadSong(element.get(), templateFile);
    EXPECT_FALSE(song->HasBeenSaved());
    EXPECT_EQ(song->GetFilePath(), juce::File());
    auto marker = juce::parseXML(g_options.bad_song_file);
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->hasTagName("bad_song"));
    EXPECT_EQ(marker->getStringAttribute("file"), templateFile.getFullPathName());

    const auto plain = songs.getChildFile("Plain").getChildFile("Plain.song");
    song = LoadSong(element.get(), plain);
    EXPECT_FALSE(g_options.bad_song_file.exists());
    EXPECT_TRUE(song->HasBeenSaved());
    EXPECT_EQ(song->GetFilePath(), plain);
}

// "auto_save_song_file" is followed only to an existing <Folder>/<Folder>.song; nothing is made
// or deleted through it.
TEST_F(SongFileTest, AutoSavePointerIsCheckedBeforeUse)
{
    using namespace SongFileTestDetail;
    const auto songs = home.GetFolder().getChildFile("Songs");
    const auto autoSaveFile = home.GetFolder().getChildFile("Auto Save").getChildFile("Auto Save.song");
    const auto real = songs.getChildFile("Real").getChildFile("Real.song");
    const auto misnamed = songs.getChildFile("Real").getChildFile("Other.song");
    const auto notSong = songs.getChildFile("Real").getChildFile("Real.txt");
    ASSERT_TRUE(real.getParentDirectory().createDirectory().wasOk());
    for (auto& f : { real, misnamed, notSong })
        ASSERT_TRUE(f.replaceWithText("<song/>"));

    struct Case
    {
        juce::String pointer;
        juce::File expected;
    };
    const Case cases[] = {
        { real.getFullPathName(), real },
        { misnamed.getFullPathName(), autoSaveFile },
        { notSong.getFullPathName(), autoSaveFile },
        { songs.getChildFile("Gone").getChildFile("Gone.song").getFullPathName(), autoSaveFile },
        { "Real/Real.song", autoSaveFile },
        { {}, autoSaveFile },
    };

    for (auto& c : cases)
    {
        auto element = SongElement("auto_save_song_file=\"" + c.pointer + "\"");
        auto song = LoadSong(element.get(), autoSaveFile);
        EXPECT_EQ(song->GetFilePath(), c.expected) << c.pointer;
    }

    EXPECT_FALSE(songs.getChildFile("Gone").exists());
    for (auto& f : { real, misnamed, notSong })
        EXPECT_EQ(f.loadFileAsString(), "<song/>");
}

TEST_F(SongFileTest, TestRecordTravelsWithTheSong)
{
    using namespace SongFileTestDetail;
    const auto file = home.GetFolder().getChildFile("Songs").getChildFile("T").getChildFile("T.song");
    ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
    const juce::String record = "<auto_test><step kind=\"play\"/></auto_test>";
    ASSERT_TRUE(file.getSiblingFile(AutoTestData::fileName).replaceWithText(record));

    auto song = LoadSong(SongElement({}).get(), file);
    ASSERT_NE(song->GetAutoTest(), nullptr);

    const auto copy = home.GetFolder().getChildFile("Songs").getChildFile("U").getChildFile("U.song");
    ASSERT_TRUE(copy.getParentDirectory().createDirectory().wasOk());

    // An auto-save copy does not write the record.
    SetGlobalFileFlag(true);
    song->CreateXml(copy);
    EXPECT_FALSE(copy.getSiblingFile(AutoTestData::fileName).exists());
    SetGlobalFileFlag(false);

    song->CreateXml(copy);
    auto written = juce::parseXML(copy.getSiblingFile(AutoTestData::fileName));
    ASSERT_NE(written, nullptr);
    EXPECT_TRUE(written->isEquivalentTo(juce::parseXML(record).get(), false));

    // A damaged record is not taken.
    ASSERT_TRUE(file.getSiblingFile(AutoTestData::fileName).replaceWithText("not a document"));
    EXPECT_EQ(LoadSong(SongElement({}).get(), file)->GetAutoTest(), nullptr);
}

//==============================================================================
TEST_F(SongFileTest, FindObjectByUidSelectsOnlyWhenAsked)
{
    using namespace SongFileTestDetail;
    auto rich = MakeRichSong(home.GetFolder());
    auto& song = *rich.song;
    song.SelectChild(3, true);
    auto* lead = song.GetTrack(0);
    auto clip = lead->GetClip(1);
    ASSERT_NE(clip, nullptr);
    auto* note = clip->GetNoteAtSemitone(67, 0);
    ASSERT_NE(note, nullptr);

    EXPECT_EQ(song.FindObjectByUid(note->GetUidText(), false), note);
    EXPECT_EQ(song.GetSelectedIndex(), 3);
    EXPECT_EQ(lead->GetSelectedClipIndex(), -1);

    EXPECT_EQ(song.FindObjectByUid(note->GetUidText(), true), note);
    EXPECT_EQ(song.GetSelectedIndex(), 0);
    EXPECT_EQ(lead->GetSelectedClipIndex(), 1);

    // Song, track, rack, slot, clip scene; nothing for an unknown or empty uid.
    auto* loop = song.GetTrack(2);
    auto* slot = loop->GetRack()->GetFirstChain()->GetSlot(0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(song.FindObjectByUid(song.GetUidText(), false), &song);
    EXPECT_EQ(song.FindObjectByUid(loop->GetUidText(), false), loop);
    EXPECT_EQ(song.FindObjectByUid(loop->GetRack()->GetUidText(), false), loop->GetRack());
    EXPECT_EQ(song.FindObjectByUid(slot->GetUidText(), true), slot);
    EXPECT_EQ(song.GetSelectedIndex(), 2);
    auto* scene = song.GetClipScenes()->GetChild(1);
    EXPECT_EQ(song.FindObjectByUid(scene->GetUidText(), true), scene);
    EXPECT_EQ(song.GetClipScenes()->GetSelectedIndex(), 1);
    EXPECT_EQ(song.FindObjectByUid("feedfacefeedfacefeedfacefeedface", true), nullptr);
    EXPECT_EQ(song.FindObjectByUid({}, true), nullptr);

    EXPECT_EQ(SongData::TrackViewStateToText(1), "TIMELINE_VIEW");
    EXPECT_EQ(SongData::TrackViewStateToText(2), "CLIP_GRID_VIEW");
    EXPECT_EQ(SongData::TrackViewStateToText(0), "");
}

// The read hands the purge of unused media its answer: a file nothing refers to goes only after a
// read that resolved every reference; a failed or partly resolved read deletes nothing.
TEST_F(SongFileTest, UnusedMediaGoOnlyAfterAFullyResolvedRead)
{
    using namespace SongFileTestDetail;
    auto rich = MakeRichSong(home.GetFolder());
    auto element = rich.song->CreateXml(rich.file);
    const auto spare = rich.audioFile.getSiblingFile("Spare.wav");
    ASSERT_TRUE(rich.audioFile.copyFileTo(spare));

    auto text = ToText(*element).replace("send_track_uid=\"" + rich.song->GetTrack(4)->GetUidText(),
                                         "send_track_uid=\"feedfacefeedfacefeedfacefeedface");
    auto unresolved = juce::parseXML(text);
    EXPECT_FALSE(LoadSong(unresolved.get(), rich.file)->DidLastLoadResolveAllReferences());
    EXPECT_TRUE(spare.existsAsFile());

    LoadSong(nullptr, rich.file, false);
    EXPECT_TRUE(spare.existsAsFile());

    // A song of a set element has no folder of its own: nothing is purged.
    LoadSong(element.get(), juce::File());
    EXPECT_TRUE(spare.existsAsFile());

    EXPECT_TRUE(LoadSong(element.get(), rich.file)->DidLastLoadResolveAllReferences());
    EXPECT_FALSE(spare.exists());
    EXPECT_TRUE(rich.audioFile.existsAsFile());
}
