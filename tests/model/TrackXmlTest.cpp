#include <gtest/gtest.h>

#include "audio/PlayerTestFiles.h"
#include "common/TestAudioFiles.h"
#include "common/TestHome.h"
#include "common/TestTracks.h"
#include "model/ClipPatternData.h"
#include "model/PatternData.h"
#include "model/TrackData.h"

namespace TrackXmlTestDetail
{
juce::String WriteText(const TrackData& track, const juce::File& songFolder, bool withPatterns = true,
                       bool forTemplate = false)
{
    juce::Array<juce::File> files;
    return track.WriteElement(songFolder, files, withPatterns, forTemplate)
        ->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// A new track of type 0 that has read the text.
TrackData::Ptr ReadText(const juce::String& text, const juce::File& songFolder, double tempo = 120.0)
{
    TrackData::Ptr track = new TrackData(0);
    auto element = juce::parseXML(text);
    EXPECT_NE(element, nullptr) << text;
    EXPECT_TRUE(track->ReadElement(element.get(), songFolder, tempo));
    return track;
}

// A track of the type with values away from the defaults, two timeline patterns and two clips.
TrackData::Ptr MakeTrack(int type)
{
    TrackData::Ptr track = new TrackData(type);
    track->SetName("Lead", true);
    track->SetColorIndex(5);
    track->SetIconIndex(3);
    track->SetTranspose(-2);
    track->SetMute(true);
    track->SetMonitor(true);
    track->SetMonitorByArm(true);
    track->SetOutputChannelValue(4);
    track->SetOutputDeviceSlot(2);
    track->SetOnscreenNotePadCount(20);
    track->SetOnscreenStartSemitone(40.5);
    track->SetOnscreenGridInverted(true);
    track->SetPatternMidiEffectsFirst(false);
    track->SetTunerActive(false);

    const int kind = track->IsAudioTrack() ? PatternData::audioPattern
                   : track->IsDrumTrack()  ? PatternData::drumPattern
                                           : PatternData::midiPattern;
    for (int i = 0; i < 2; ++i)
    {
        PatternData::Ptr pattern = new PatternData(kind);
        pattern->SetName("Part " + juce::String(i + 1), true);
        pattern->SetBeatRange(8.0 * i, 8.0 * i + 4.0);
        if (kind != PatternData::audioPattern)
            pattern->AddNewNote(60 + i, 0.5, 1.5);
        track->AddPattern(pattern.get());
    }
    for (int slot : { 0, 2 })
    {
        ClipPatternData::Ptr clip = new ClipPatternData(kind);
        clip->SetName("Clip " + juce::String(slot), true);
        if (kind != PatternData::audioPattern)
            clip->AddNewNote(64, 0.0, 1.0);
        track->SetClipPattern(slot, clip.get(), false);
    }
    // A track read from a file has nothing selected.
    track->DeselectAll();
    track->DeselectAllClips();
    return track;
}
} // namespace TrackXmlTestDetail

//==============================================================================
class TrackXmlRoundTrip : public ::testing::TestWithParam<int>
{
};

TEST_P(TrackXmlRoundTrip, WriteReadWriteIsByteIdentical)
{
    using namespace TrackXmlTestDetail;
    TestHome home;
    const auto songFolder = home.GetFolder().getChildFile("Song");
    auto track = MakeTrack(GetParam());

    // The patterns' own reader settles a fresh pattern's view and envelopes on its first read, so
    // the track's attributes compare from the first write and the whole text from the second.
    const auto first = WriteText(*track, songFolder);
    const auto written = WriteText(*ReadText(first, songFolder), songFolder);
    auto read = ReadText(written, songFolder);
    const auto rewritten = WriteText(*read, songFolder);
    EXPECT_EQ(rewritten, written);
    EXPECT_EQ(rewritten.upToFirstOccurrenceOf(">", true, false), first.upToFirstOccurrenceOf(">", true, false));

    EXPECT_EQ(read->GetType(), GetParam());
    EXPECT_EQ(read->GetUid(), track->GetUid());
    EXPECT_EQ(read->GetNumChildren(), 2);
    EXPECT_EQ(read->CountClips(), 2);
    ASSERT_NE(read->GetClip(2), nullptr);
    EXPECT_EQ(read->GetClip(2)->GetName(), "Clip 2");
    EXPECT_EQ(read->GetColorIndex(), 5);
    EXPECT_TRUE(read->IsMuted());
    EXPECT_EQ(read->GetOnscreenStartSemitone(), 40.5);
    EXPECT_FALSE(read->IsTunerActive());
    EXPECT_EQ(TrackData::CountPatternElements(juce::parseXML(written).get()), 4);

    // Without patterns: attributes only.
    EXPECT_FALSE(WriteText(*track, songFolder, false).contains("<pattern"));
}

INSTANTIATE_TEST_SUITE_P(Types, TrackXmlRoundTrip,
                         ::testing::Values(TrackData::instrumentTrackType, TrackData::drumTrackType,
                                           TrackData::audioTrackType, TrackData::sendTrackType,
                                           TrackData::groupTrackType));

TEST(TrackXml, AttributesInOrderAndConditionalOnesLeftOut)
{
    using namespace TrackXmlTestDetail;
    TrackData::Ptr track = new TrackData(TrackData::instrumentTrackType);
    track->SetName("Keys", true);
    const auto written = WriteText(*track, {});

    // Colour index -1, no master, no rack, no output track: none of their attributes.
    for (auto* absent : { "color_index", "is_sub_track_master", "sub_track_master_track_uid", "output_rack_uid",
                          "output_track_uid", "frozen" })
        EXPECT_FALSE(written.contains(juce::String(" ") + absent + "=")) << absent;

    const char* order[] = { "version", "uid", "selected_child", "type", "show_sub_tracks", "track_icon_index",
                            "arm_record", "mute", "solo", "mute_by_solo", "monitor", "monitor_by_arm",
                            "transpose", "input_channel_flags", "output_channel", "input_device_slot",
                            "output_device_slot", "audio_input_channel_left", "audio_input_channel_right",
                            "onscreen_midi_input_type", "onscreen_midi_start_semitone",
                            "onscreen_keys_pitch_bend_on_drag", "onscreen_midi_end_semitone",
                            "onscreen_note_pad_count", "onscreen_drum_pad_count", "onscreen_note_pad_columns",
                            "onscreen_drum_pad_columns", "onscreen_midi_scale_lock", "onscreen_midi_grid_invert",
                            "pattern_pre_midi_effects", "track_tuner_active", "visualizer_array_file" };
    int last = -1;
    for (auto* name : order)
    {
        const int at = written.indexOf(juce::String(" ") + name + "=\"");
        EXPECT_GT(at, last) << name;
        last = at;
    }

    auto read = ReadText(written, {});
    EXPECT_EQ(read->GetColorIndex(), -1);
    EXPECT_TRUE(read->GetPendingRackUid().isEmpty());
    EXPECT_TRUE(read->GetPendingMasterUid().isEmpty());
}

TEST(TrackXml, IntegratedDeviceTrackIsNamedOnly)
{
    TrackData::Ptr track = new TrackData(TrackData::instrumentTrackType);
    track->SetIntegratedDeviceName("QV-3");
    track->AddPattern(new PatternData(PatternData::midiPattern));
    EXPECT_EQ(TrackXmlTestDetail::WriteText(*track, {}), "<track integrated_device=\"QV-3\"/>");
}

// Pending references, unknown attributes and unknown children survive a read and a write.
TEST(TrackXml, PendingUidsAndUnknownContentAreWrittenBack)
{
    using namespace TrackXmlTestDetail;
    const juce::String text =
        "<track name=\"T\" type=\"1\" is_sub_track_master=\"1\" sub_track_master_track_uid=\"m1\" "
        "output_rack_uid=\"r1\" output_track_uid=\"o1\" future_key=\"7\">"
        "<pattern name=\"P\" pattern_type=\"1\" start_beat=\"0\" end_beat=\"4\"/>"
        "<sends><send to=\"s\"/></sends></track>";
    auto read = ReadText(text, {});
    EXPECT_EQ(read->GetPendingMasterUid(), "m1");
    EXPECT_EQ(read->GetPendingRackUid(), "r1");
    EXPECT_EQ(read->GetPendingOutputTrackUid(), "o1");
    EXPECT_TRUE(read->IsSubTrackMaster());

    const auto written = WriteText(*read, {});
    EXPECT_TRUE(written.contains("sub_track_master_track_uid=\"m1\""));
    EXPECT_TRUE(written.contains("output_rack_uid=\"r1\" output_track_uid=\"o1\""));
    EXPECT_TRUE(written.contains("track_tuner_active=\"1\" visualizer_array_file=\"\" future_key=\"7\">"));
    EXPECT_TRUE(written.endsWith("<sends><send to=\"s\"/></sends></track>")) << written;
    EXPECT_EQ(WriteText(*ReadText(written, {}), {}), written);

    // Resolved references write the uids of the objects they hold.
    auto send = TestTracks::MakeSendTrack();
    TrackData::Ptr source = new TrackData(TrackData::instrumentTrackType);
    source->SetOutputTrack(send.get());
    send->SetOutputTrack(nullptr);
    EXPECT_TRUE(WriteText(*source, {}).contains("output_track_uid=\"" + send->GetUidText() + "\""));
    EXPECT_TRUE(WriteText(*send, {}).contains("output_rack_uid=\"" + send->GetRack()->GetUidText() + "\""));
}

//==============================================================================
// Older and odd forms: the attributes read into a new track of type 0.
struct LegacyCase
{
    const char* attributes;
    std::function<juce::String(const TrackData&)> probe;
    const char* expected;
};

TEST(TrackXml, LegacyAndMalformedAttributes)
{
    using namespace TrackXmlTestDetail;
    auto inputChannel = [](const TrackData& t) { return juce::String(t.GetInputChannel()); };
    auto inputType = [](const TrackData& t) { return juce::String(t.GetOnscreenInputType()); };
    const LegacyCase cases[] = {
        { "input_channel=\"3\"", inputChannel, "4" },
        { "input_channel=\"3\" input_channel_flags=\"2\"", inputChannel, "2" },
        { "input_channel=\"1\"", inputChannel, "1" },
        { "input_channel=\"0\"", inputChannel, "0" },
        { "input_channel=\"40\"", inputChannel, "0" },     // would overflow the flags
        { "type=\"97\" onscreen_midi_input_type=\"300\"", inputType, "100" },
        { "type=\"1\" onscreen_midi_input_type=\"300\"", inputType, "300" },
        { "name=\"a/b:c\"", [](const TrackData& t) { return t.GetName(); }, "abc" },
        { "name=\"x&quot;#@,;:&lt;&gt;*^|?\\/y\"", [](const TrackData& t) { return t.GetName(); }, "xy" },
        { "output_rack_name=\"Rack 2\"", [](const TrackData& t) { return t.GetPendingRackName(); }, "Rack 2" },
        { "mute=\"2\"", [](const TrackData& t) { return juce::String((int) t.IsMuted()); }, "1" },
        { "mute=\"-1\"", [](const TrackData& t) { return juce::String((int) t.IsMuted()); }, "0" },
        { "mute=\"1\" solo=\"1\"", [](const TrackData& t) { return juce::String((int) t.IsMuted()); }, "0" },
        { "transpose=\"abc\"", [](const TrackData& t) { return juce::String(t.GetTranspose()); }, "0" },
        { "transpose=\"5x\"", [](const TrackData& t) { return juce::String(t.GetTranspose()); }, "0" },
        { "transpose=\"99999999999\"", [](const TrackData& t) { return juce::String(t.GetTranspose()); }, "0" },
        { "transpose=\" -3 \"", [](const TrackData& t) { return juce::String(t.GetTranspose()); }, "-3" },
        { "output_device_slot=\"\"", [](const TrackData& t) { return juce::String(t.GetOutputDeviceSlot()); }, "-2" },
        { "onscreen_midi_end_semitone=\"nan\"",
          [](const TrackData& t) { return juce::String(t.GetOnscreenEndSemitone()); }, "72" },
        { "selected_child=\"1\"", [](const TrackData& t) { return juce::String(t.GetStoredSelectedIndex()); }, "-1" },
    };

    for (const auto& c : cases)
    {
        auto track = ReadText(juce::String("<track ") + c.attributes + "/>", {});
        EXPECT_EQ(c.probe(*track), c.expected) << c.attributes;
    }
}

TEST(TrackXml, NullElementSetsOnlyTheTempo)
{
    TrackData::Ptr track = new TrackData(TrackData::instrumentTrackType);
    const auto uid = track->GetUid();
    EXPECT_FALSE(track->ReadElement(nullptr, {}, 96.0));
    EXPECT_EQ(track->GetTempo(), 96.0);
    EXPECT_EQ(track->GetUid(), uid);
    EXPECT_EQ(track->GetType(), TrackData::instrumentTrackType);
    EXPECT_EQ(TrackData::CountPatternElements(nullptr), 0);
}

TEST(TrackXml, ClipBeyondTheSlotsGrowsTheRow)
{
    auto read = TrackXmlTestDetail::ReadText(
        "<track type=\"1\"><clip_pattern name=\"C\" pattern_type=\"1\" scene_index=\"40\"/></track>", {});
    EXPECT_GE(read->GetNumClipSlots(), 41);
    ASSERT_NE(read->GetClip(40), nullptr);
    EXPECT_EQ(read->GetClip(40)->GetName(), "C");
}

//==============================================================================
TEST(TrackXml, FrozenPatternsComeFromTheSongsAudioFolderOnly)
{
    using namespace TrackXmlTestDetail;
    TestHome home;
    PlayerTestFiles::PlayerEnvironment environment;
    const auto songFolder = home.GetFolder().getChildFile("Song");
    const auto audioFile = songFolder.getChildFile("Audio Files").getChildFile("Freeze 1.wav");
    ASSERT_TRUE(audioFile.getParentDirectory().createDirectory().wasOk());
    juce::WavAudioFormat wav;
    ASSERT_TRUE(TestAudioFiles::WriteAudioFile(audioFile, wav, 44100.0, 2, 4410,
                                               [](int, int i) { return (float) (i % 100) / 200.0f; }, 32));

    TrackData::Ptr track = new TrackData(TrackData::instrumentTrackType);
    PatternData::Ptr frozenPattern = new PatternData(PatternData::audioPattern);
    ASSERT_TRUE(frozenPattern->LoadAudioFile(audioFile.getFullPathName(), false, 1.0, 0.0, 120.0, false, false, 110.0,
                                             1.0, 0.0, false, false));
    frozenPattern->SetBeatRange(8.0, 8.0 + frozenPattern->GetEndBeat() - frozenPattern->GetStartBeat());
    track->AddFrozenPattern(frozenPattern.get());
    track->SetFrozenFlag(true);

    const auto written = WriteText(*track, songFolder);
    EXPECT_TRUE(written.contains("frozen=\"1\""));
    EXPECT_TRUE(written.contains("<frozen_timeline_pattern file=\"Freeze 1.wav\" start_beat=\"8\" bpm=\"110\"/>"))
        << written;

    // A template leaves the frozen state out.
    const auto forTemplate = WriteText(*track, songFolder, true, true);
    EXPECT_FALSE(forTemplate.contains("frozen"));

    auto read = ReadText(written, songFolder);
    EXPECT_TRUE(read->IsFrozen());
    ASSERT_EQ(read->GetNumFrozenPatterns(), 1);
    EXPECT_EQ(read->GetFrozenPattern(0)->GetStartBeat(), 8.0);
    EXPECT_EQ(read->GetFrozenPattern(0)->GetAudioFile(), audioFile);
    EXPECT_EQ(WriteText(*read, songFolder), written);

    // A missing file is dropped and the flag stays; a stored path is reduced to its name, so it
    // never reaches outside the song's audio folder.
    const auto outside = home.GetFolder().getChildFile("Outside.wav");
    ASSERT_TRUE(audioFile.copyFileTo(outside));
    auto dropped = ReadText("<track type=\"1\" frozen=\"1\">"
                            "<frozen_timeline_pattern file=\"Gone.wav\" start_beat=\"0\" bpm=\"120\"/>"
                            "<frozen_timeline_pattern file=\"../../Outside.wav\"/>"
                            "<frozen_timeline_pattern file=\"" + outside.getFullPathName() + "\"/>"
                            "<frozen_timeline_pattern file=\"..\\Freeze 1.wav\" start_beat=\"2\"/></track>",
                            songFolder);
    EXPECT_TRUE(dropped->IsFrozen());
    ASSERT_EQ(dropped->GetNumFrozenPatterns(), 1);
    EXPECT_EQ(dropped->GetFrozenPattern(0)->GetAudioFile(), audioFile);
    EXPECT_EQ(dropped->GetFrozenPattern(0)->GetStartBeat(), 2.0);
}

TEST(TrackXml, VisualizerFileIsLookedUpByNameInItsFolders)
{
    using namespace TrackXmlTestDetail;
    TestHome home;
    const auto first = home.GetFolder().getChildFile("Visualizers");
    const auto second = home.GetFolder().getChildFile("User Visualizers");
    ASSERT_TRUE(first.getChildFile("Bars.visualizer").create().wasOk());
    TrackData::SetVisualizerFolders(first, second);

    auto inFirst = ReadText("<track visualizer_array_file=\"Bars.visualizer\"/>", {});
    EXPECT_EQ(inFirst->GetVisualizerFile(), first.getChildFile("Bars.visualizer"));
    auto inSecond = ReadText("<track visualizer_array_file=\"../../etc/Rings.visualizer\"/>", {});
    EXPECT_EQ(inSecond->GetVisualizerFile(), second.getChildFile("Rings.visualizer"));
    EXPECT_TRUE(WriteText(*inSecond, {}).contains("visualizer_array_file=\"Rings.visualizer\""));

    // Without folders the name is kept as read and written back.
    TrackData::SetVisualizerFolders({}, {});
    auto unplaced = ReadText("<track visualizer_array_file=\"Bars.visualizer\"/>", {});
    EXPECT_EQ(unplaced->GetVisualizerFile(), juce::File());
    EXPECT_TRUE(WriteText(*unplaced, {}).contains("visualizer_array_file=\"Bars.visualizer\""));
}
