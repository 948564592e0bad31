#include <gtest/gtest.h>

#include "model/AudioEnvelopeData.h"
#include "model/ClipPatternData.h"
#include "model/KeyChangeList.h"
#include "model/PatternData.h"

#include "common/TestHome.h"

namespace PatternDataTestDetail
{
std::unique_ptr<juce::XmlElement> Parse(const juce::String& text)
{
    auto element = juce::parseXML(text);
    EXPECT_NE(element, nullptr) << text;
    return element;
}

juce::String ToText(const juce::XmlElement& element)
{
    return element.toString(juce::XmlElement::TextFormat().withoutHeader().singleLine());
}

PatternData::Ptr ReadPattern(int type, const juce::String& text, const juce::File& songFolder = {})
{
    PatternData::Ptr pattern = new PatternData(type);
    const auto element = Parse(text);
    EXPECT_TRUE(pattern->ReadPatternXml(element.get(), songFolder, 0.0));
    return pattern;
}

juce::String Write(const PatternData& pattern, const juce::File& songFolder = {})
{
    juce::Array<juce::File> files;
    return ToText(*pattern.WritePatternXml(songFolder, files, false));
}

// One element per kind with settings away from the defaults, notes, a curve, both envelopes,
// a key change, attributes and a child the pattern does not know.
juce::String RichPatternText(int type)
{
    juce::String text;
    text << "<pattern version=\"6\" name=\"Riff\" uid=\"00112233445566778899aabbccddeeff\" pattern_type=\"" << type << "\""
         << " color_index=\"3\" low_note=\"40\" high_note=\"70\" time_signature_numerator=\"4\""
         << " time_signature_denominator=\"4\" default_note_size=\"0.5\" start_beat=\"8\" end_beat=\"24\" loop=\"1\""
         << " start_playing_on_transport=\"1\" loop_start_beat=\"2\" loop_end_beat=\"10\" loop_play_start=\"3.5\""
         << " active=\"0\" play_mutual_exclusive=\"0\" play_back_ratio=\"1.5\" original_file_bpm=\"98\""
         << " viewport_start=\"1\" viewport_end=\"9\" viewport_lower_bound=\"0\" viewport_upper_bound=\"32\""
         << " grid_size=\"0.125\" snap_to_grid=\"0\" show_step_sequencer=\"0\""
         << " last_note_automation_function=\"DF_PAN\" loop_xfade_length=\"0.0625\" use_adaptive_grid=\"1\""
         << " use_triplets=\"1\" locked=\"1\" accent=\"0.75\" future_flag=\"kept\""
         << " audio_file=\"loop 120bpm.wav\" default_file_bpm=\"120\" audio_file_original_bpm=\"120\""
         << " timestretching=\"1\" preserve_pitch=\"1\" audio_pitch=\"1.25\" fine_audio_pitch_offset=\"0.1\""
         << " audio_gain=\"0.8\" audio_pan=\"-0.2\" reverse_audio=\"1\" icon_name=\"drums\" key_string=\"Am\""
         << " audio_file_length_beats=\"16\">"
         << "<scale_lock active=\"0\" key=\"9\" mode=\"1\"/>"
         << "<pattern_envelope><point name=\"attack\" x=\"0.5\" y=\"1\"/><point name=\"sustain\" x=\"30\" y=\"1\"/>"
         << "<point name=\"release\" x=\"32\" y=\"0\"/></pattern_envelope>"
         << "<timeline_envelope><point name=\"attack\" x=\"1\" y=\"1\"/><point name=\"sustain\" x=\"-2\" y=\"1\"/>"
         << "</timeline_envelope>"
         << "<key_change_list><key_change key=\"2\" mode=\"0\" beat=\"0\"/><key_change key=\"7\" mode=\"1\" beat=\"8\"/>"
         << "</key_change_list>"
         << "<note start=\"0\" end=\"0.5\" velocity=\"100\" semitone=\"60\" active=\"1\"/>"
         << "<note start=\"1\" end=\"1.25\" velocity=\"90\" semitone=\"64\" active=\"0\" mute=\"1\" probability=\"0.5\"/>"
         << "<automation_set><automation_curve target=\"DT_TRACK\" function=\"DF_PAN\">"
         << "<point position=\"1\" value=\"0.3\"/><point position=\"3\" value=\"0.7\"/></automation_curve></automation_set>"
         << "<vendor_data level=\"2\"><inner/></vendor_data>"
         << "</pattern>";
    return text;
}

// Builds the packed-notes text of older files: 24-byte little-endian records.
juce::String PackNotes(const std::vector<std::tuple<double, double, int, bool, int>>& notes, int extraBytes = 0)
{
    juce::MemoryBlock block;
    for (const auto& [start, end, velocity, active, pitch] : notes)
    {
        juce::uint8 record[24] = {};
        std::memcpy(record, &start, 8);
        std::memcpy(record + 8, &end, 8);
        const juce::uint32 word = (juce::uint32) velocity | (active ? 0x80u : 0u) | ((juce::uint32) pitch << 8) | 0xffff0000u;
        std::memcpy(record + 16, &word, 4);
        block.append(record, sizeof(record));
    }
    block.setSize(block.getSize() + (size_t) extraBytes, true);
    return block.toBase64Encoding();
}
} // namespace PatternDataTestDetail

using namespace PatternDataTestDetail;

//==============================================================================
// Reading and writing.

TEST(PatternDataXml, WriteReadWriteIsByteIdenticalForEveryKind)
{
    for (int variant = 0; variant < 8; ++variant)
    {
        const int type = 1 + variant % 4;
        const bool looping = variant < 4;
        SCOPED_TRACE("pattern_type " + juce::String(type) + (looping ? " looping" : ""));
        auto text = RichPatternText(type);
        if (! looping)
            text = text.replace(" loop=\"1\"", " loop=\"0\"").replace("viewport_end=\"9\"", "viewport_end=\"30\"");
        const auto first = ReadPattern(type, text);
        const auto written = Write(*first);

        const auto second = ReadPattern(type, written);
        EXPECT_EQ(Write(*second), written);

        // Nothing was dropped on the way.
        EXPECT_TRUE(written.contains("<vendor_data level=\"2\"><inner/></vendor_data>"));
        EXPECT_TRUE(written.contains("future_flag=\"kept\""));
        EXPECT_TRUE(written.contains("last_note_automation_function=\"DF_PAN\""));
        EXPECT_EQ(second->GetAutomationSet()->GetNumCurves(), 1);
        EXPECT_EQ(second->GetKeyChangeList()->GetNumEntries(), 2);
        EXPECT_NEAR(second->GetFadeInLength(), 1.0, 1e-9);
        EXPECT_NEAR(second->GetFadeOutLength(), 2.0, 1e-9);
        EXPECT_NEAR(second->GetPatternEnvelope()->GetAttackPoint().position, 0.5, 1e-9);
        EXPECT_EQ(second->GetLowNote(), 40);
        EXPECT_EQ(second->GetHighNote(), 70);
        EXPECT_NEAR(second->GetGridSize(), 0.125, 1e-12);
        EXPECT_TRUE(second->IsLocked());
        EXPECT_FALSE(second->IsActive());
        EXPECT_NEAR(second->GetLoopPlayStart(), 3.5, 1e-12);

        const int expectedNotes = (type == 1 || type == 4) ? 2 : 0;
        EXPECT_EQ(second->GetSemitoneArray()->GetNoteCount(), expectedNotes);
        EXPECT_EQ(written.contains("<note "), expectedNotes > 0);
        EXPECT_EQ(written.contains("accent=\"0.75\""), type == 4);

        // An audio pattern keeps its file and player settings while it has no player.
        for (const char* audio : { "audio_file=\"loop 120bpm.wav\"", "audio_gain=\"0.8\"", "audio_pan=\"-0.2\"",
                                   "timestretching=\"1\"", "key_string=\"Am\"", "audio_file_length_beats=\"16\"" })
            EXPECT_EQ(written.contains(audio), type == 2) << audio;
    }
}

TEST(PatternDataXml, PatternBuiltByEditsRoundTrips)
{
    for (int type : { 1, 2, 3, 4 })
    {
        SCOPED_TRACE("pattern_type " + juce::String(type));
        PatternData::Ptr pattern = new PatternData(type);
        pattern->SetName("Built", true);
        pattern->SetBeatRange(4.0, 12.0);
        pattern->SetViewportUpperBound(16.0);
        pattern->SetEnd(8.0);
        pattern->SetLoopRegion(0.0, 8.0, 1.0);
        pattern->SetLooping(true);
        pattern->SetGridSize(0.5);
        pattern->SetColorIndex(5);
        pattern->SetLocked(true);
        pattern->GetTimelineEnvelope()->SetAttackPoint(0.75, 1.0);
        pattern->GetPatternEnvelope()->SetAttackControlPoint(0.2, 0.8);
        pattern->GetSemitoneArray()->AddNewNote(62, 0.5, 1.0, 77);
        pattern->GetSemitoneArray()->AddNewNote(36, 2.0, 0.25, 127);

        const auto written = Write(*pattern);
        const auto reread = ReadPattern(type, written);
        EXPECT_EQ(Write(*reread), written);
    }
}

TEST(PatternDataXml, OldDrumVelocitiesAreConvertedOnceAndOnlyBeforeVersionSix)
{
    const juce::String notes = "<note start=\"0\" end=\"0.25\" velocity=\"40\" semitone=\"36\" active=\"1\"/>"
                               "<note start=\"1\" end=\"1.25\" velocity=\"127\" semitone=\"38\" active=\"1\"/>";

    // The expected values: the pattern velocity curve applied once to the stored velocities.
    SemitoneArray expected;
    expected.AddNewNote(36, 0.0, 0.25, 40);
    expected.AddNewNote(38, 1.0, 0.25, 127);
    expected.ApplyVelocityCurve();
    const int converted36 = expected.GetNoteAt(36, 0)->GetVelocity();
    const int converted38 = expected.GetNoteAt(38, 0)->GetVelocity();
    ASSERT_NE(converted36, 40);

    struct Case { const char* version; int type; int velocity36; int velocity38; };
    const Case cases[] = {
        { "version=\"5\"", 4, converted36, converted38 },
        { "", 4, converted36, converted38 },   // no version: an old file
        { "version=\"6\"", 4, 40, 127 },
        { "version=\"7\"", 4, 40, 127 },
        { "version=\"5\"", 1, 40, 127 },       // MIDI patterns were never converted
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.version) + " type " + juce::String(c.type));
        const auto pattern = ReadPattern(c.type, "<pattern " + juce::String(c.version) + ">" + notes + "</pattern>");
        EXPECT_EQ(pattern->GetSemitoneArray()->GetNoteAt(36, 0)->GetVelocity(), c.velocity36);
        EXPECT_EQ(pattern->GetSemitoneArray()->GetNoteAt(38, 0)->GetVelocity(), c.velocity38);

        // Saved as the current version: reading it back does not convert a second time.
        const auto reread = ReadPattern(c.type, Write(*pattern));
        EXPECT_EQ(reread->GetSemitoneArray()->GetNoteAt(36, 0)->GetVelocity(), c.velocity36);
    }
}

TEST(PatternDataXml, MissingAndMalformedAttributesKeepTheDefaults)
{
    for (int type : { 1, 2, 4 })
    {
        SCOPED_TRACE("pattern_type " + juce::String(type));
        for (const juce::String text : { juce::String("<pattern/>"),
                                         juce::String("<pattern start_beat=\"x\" end_beat=\"\" grid_size=\"abc\" low_note=\"1.5\""
                                                      " high_note=\"9999999999999\" time_signature_numerator=\"0\""
                                                      " time_signature_denominator=\"q\" loop=\"yes\" active=\"-\"/>") })
        {
            const auto pattern = ReadPattern(type, text);
            EXPECT_EQ(pattern->GetStartBeat(), -1.0);
            EXPECT_EQ(pattern->GetEndBeat(), 0.0);
            EXPECT_EQ(pattern->GetGridSize(), 0.25);
            EXPECT_EQ(pattern->GetLowNote(), 48);
            EXPECT_EQ(pattern->GetHighNote(), 61);
            EXPECT_EQ(pattern->GetTimeSignatureNumerator(), 4);
            EXPECT_EQ(pattern->GetTimeSignatureDenominator(), 4);
            EXPECT_EQ(pattern->IsLooping(), type == 4);
            EXPECT_TRUE(pattern->IsActive());
        }
    }

    // A grid step of 0 or below would stall the editors: refused.
    EXPECT_EQ(ReadPattern(1, "<pattern grid_size=\"0\"/>")->GetGridSize(), 0.25);
    EXPECT_EQ(ReadPattern(1, "<pattern grid_size=\"-1\"/>")->GetGridSize(), 0.25);

    // Pitches beyond MIDI's range are limited to it.
    const auto pitches = ReadPattern(1, "<pattern low_note=\"-20\" high_note=\"300\"/>");
    EXPECT_EQ(pitches->GetLowNote(), 0);
    EXPECT_EQ(pitches->GetHighNote(), 127);

    // Infinite placement values.
    const auto infinite = ReadPattern(1, "<pattern start_beat=\"1e999\" end_beat=\"-1e999\"/>");
    EXPECT_EQ(infinite->GetStartBeat(), 0.0);
    EXPECT_EQ(infinite->GetEndBeat(), 1.0);

    PatternData::Ptr unread = new PatternData(1);
    EXPECT_FALSE(unread->ReadPatternXml(nullptr, {}, 120.0));
    EXPECT_EQ(unread->GetBpm(), 120.0);
}

TEST(PatternDataXml, EnvelopesLoopEndAndOlderFades)
{
    // The later of "pattern_envelope" and the older "envelope" wins.
    const auto both = ReadPattern(2, "<pattern><pattern_envelope><point name=\"attack\" x=\"1\"/></pattern_envelope>"
                                     "<envelope><point name=\"attack\" x=\"2\"/></envelope></pattern>");
    EXPECT_EQ(both->GetPatternEnvelope()->GetAttackPoint().position, 2.0);
    EXPECT_FALSE(Write(*both).contains("<envelope"));

    // A loop end beyond the viewport's upper bound widens it and moves the view's end there.
    const auto wide = ReadPattern(4, "<pattern loop_start_beat=\"0\" loop_end_beat=\"48\" viewport_start=\"0\""
                                     " viewport_end=\"16\" viewport_upper_bound=\"32\"/>");
    EXPECT_EQ(wide->GetUpperBound(), 48.0);
    EXPECT_EQ(wide->GetEnd(), 48.0);

    // Older files store the timeline fades as lengths.
    const auto fades = ReadPattern(2, "<pattern fade_in_beat=\"1.5\" fade_out_beat=\"0.5\"/>");
    EXPECT_EQ(fades->GetFadeInLength(), 1.5);
    EXPECT_EQ(fades->GetFadeOutLength(), 0.5);
    const auto written = Write(*fades);
    EXPECT_FALSE(written.contains("fade_in_beat"));
    const auto reread = ReadPattern(2, written);
    EXPECT_EQ(reread->GetFadeInLength(), 1.5);
    EXPECT_EQ(reread->GetFadeOutLength(), 0.5);
}

TEST(PatternDataXml, PackedNotesOfOlderFiles)
{
    const auto packed = PackNotes({ { 0.5, 1.0, 100, true, 60 }, { 2.0, 3.5, 0, false, 200 } });
    const auto pattern = ReadPattern(1, "<pattern><notes count=\"2\">" + packed + "</notes></pattern>");
    auto* store = pattern->GetSemitoneArray();
    ASSERT_EQ(store->GetNoteCount(), 2);
    const auto* first = store->GetNoteAt(60, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetStart(), 0.5);
    EXPECT_EQ(first->GetEnd(), 1.0);
    EXPECT_EQ(first->GetVelocity(), 100);
    EXPECT_TRUE(first->IsActive());
    // Pitch bits 8-14 only (200 & 0x7f = 72); velocity 0 is stored as 1.
    const auto* second = store->GetNoteAt(72, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetVelocity(), 1);
    EXPECT_FALSE(second->IsActive());
    EXPECT_EQ(second->GetLength(), 1.5);

    // The writer writes one "note" per note.
    EXPECT_FALSE(Write(*pattern).contains("<notes"));

    // A count beyond the data reads only the records that are there; a count of 0 reads nothing.
    const auto shortBlock = PackNotes({ { 0.0, 1.0, 64, true, 40 } }, 10);
    EXPECT_EQ(ReadPattern(1, "<pattern><notes count=\"5\">" + shortBlock + "</notes></pattern>")
                  ->GetSemitoneArray()->GetNoteCount(), 1);
    EXPECT_EQ(ReadPattern(1, "<pattern><notes count=\"0\">" + packed + "</notes></pattern>")
                  ->GetSemitoneArray()->GetNoteCount(), 0);
    EXPECT_EQ(ReadPattern(1, "<pattern><notes count=\"3\">not base 64</notes></pattern>")
                  ->GetSemitoneArray()->GetNoteCount(), 0);
}

TEST(PatternDataXml, AudioAttributesAndTheTestSongFolder)
{
    const juce::File testFolder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("TestSongs");
    const juce::File insideSong = testFolder.getChildFile("Song A");
    const juce::File otherSong = testFolder.getSiblingFile("Elsewhere");
    const juce::String text = "<pattern audio_file=\"a.wav\" audio_gain=\"0.5\" block_audio_quick_load=\"0\""
                              " force_streaming_audio=\"1\"/>";

    PatternData::SetTestSongFolder(testFolder);
    const auto outside = ReadPattern(2, text, otherSong);
    EXPECT_TRUE(outside->GetBlockAudioQuickLoad());
    EXPECT_FALSE(outside->GetForceStreamingAudio());
    EXPECT_FALSE(Write(*outside, otherSong).contains("force_streaming_audio"));
    EXPECT_TRUE(Write(*outside, otherSong).contains("audio_gain=\"0.5\""));

    const auto inside = ReadPattern(2, text, insideSong);
    EXPECT_FALSE(inside->GetBlockAudioQuickLoad());
    EXPECT_TRUE(inside->GetForceStreamingAudio());
    EXPECT_TRUE(Write(*inside, insideSong).contains("force_streaming_audio=\"1\""));
    PatternData::SetTestSongFolder({});

    // Without a file there is nothing to play: the audio settings are not written back.
    const auto empty = ReadPattern(2, "<pattern audio_file=\"\" audio_gain=\"0.5\"/>");
    EXPECT_FALSE(Write(*empty).contains("audio_gain"));
}

TEST(PatternDataXml, StoredAudioFileNamesAreResolvedInsideTheSongFolder)
{
    TestHome home;
    const auto songFolder = home.GetFolder().getChildFile("Song");
    const auto beside = songFolder.getChildFile("Audio Files").getChildFile("kick.wav");
    const auto absolute = home.GetFolder().getChildFile("Elsewhere").getChildFile("snare.wav");
    const auto secret = home.GetFolder().getChildFile("secret.wav");
    const auto library = home.GetFolder().getChildFile("Library").getChildFile("hat.wav");
    for (const auto& file : { beside, absolute, secret })
        ASSERT_TRUE(file.create());

    const PatternData::SampleFinder finder = [library](const juce::String& fileName)
    {
        return fileName == "hat.wav" ? library : juce::File();
    };

    struct Case { juce::String stored; juce::File expected; };
    const Case cases[] = {
        { absolute.getFullPathName(), absolute },
        { "kick.wav", beside },
        { "C:\\Users\\me\\Songs\\Audio Files\\kick.wav", beside },   // saved on another system
        { "../../secret.wav", songFolder.getChildFile("Audio Files").getChildFile("secret.wav") },
        { "hat.wav", library },
        { "missing.wav", songFolder.getChildFile("Audio Files").getChildFile("missing.wav") },
        { "", juce::File() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PatternData::ResolveAudioFilePath(c.stored, songFolder, finder).getFullPathName(), c.expected.getFullPathName()) << c.stored;

    EXPECT_EQ(PatternData::ResolveAudioFilePath("hat.wav", {}, nullptr).getFullPathName(), juce::String());
}

TEST(PatternDataXml, CopiesAreDeepOrShared)
{
    const auto source = ReadPattern(1, RichPatternText(1));

    PatternData::Ptr deep = new PatternData(1);
    deep->CopyPatternFrom(source.get(), true);
    EXPECT_NE(deep->GetSemitoneArray(), source->GetSemitoneArray());
    EXPECT_NE(deep->GetAutomationSet(), source->GetAutomationSet());
    EXPECT_EQ(deep->GetSemitoneArray()->GetNoteCount(), 2);
    EXPECT_EQ(deep->GetAutomationSet()->GetNumCurves(), 1);
    EXPECT_EQ(deep->GetFadeInLength(), 1.0);
    // Not copied: the scale lock's key and the key changes.
    EXPECT_EQ(deep->GetScaleLockData()->GetRootKey(), 0);
    EXPECT_EQ(deep->GetKeyChangeList()->GetNumEntries(), 1);
    deep->GetSemitoneArray()->Clear();
    EXPECT_EQ(source->GetSemitoneArray()->GetNoteCount(), 2);

    PatternData::Ptr shallow = new PatternData(1);
    shallow->CopyPatternFrom(source.get(), false);
    EXPECT_EQ(shallow->GetSemitoneArray(), source->GetSemitoneArray());
    EXPECT_EQ(shallow->GetAutomationSet(), source->GetAutomationSet());

    // A clip writes its own tag.
    ClipPatternData::Ptr clip = new ClipPatternData(4);
    EXPECT_TRUE(Write(*clip).startsWith("<clip_pattern "));
}

//==============================================================================
// Placement, loop region, editor view.

TEST(PatternDataPlacement, TrimmingTheStartKeepsTheContentInPlace)
{
    struct Case
    {
        const char* what;
        bool loop;
        double start, playStart, newStart;
        double expectedStart, expectedPlayStart;
    };
    const Case cases[] = {
        { "looping, wraps past the loop end", true, 8.0, 3.5, 9.0, 9.0, 0.5 },
        { "looping, inside the loop", true, 8.0, 1.0, 9.5, 9.5, 2.5 },
        { "looping, earlier wraps backwards", true, 8.0, 0.5, 7.0, 7.0, 3.5 },
        { "not looping, later", false, 8.0, 1.0, 10.0, 10.0, 3.0 },
        { "not looping, earlier than the content", false, 8.0, 1.0, 5.0, 7.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PatternData::Ptr pattern = new PatternData(1);
        pattern->SetBeatRange(c.start, 20.0);
        pattern->SetLoopRegion(0.0, 4.0, c.playStart);
        pattern->SetLoopFlag(c.loop);
        pattern->SetStartBeat(c.newStart, false);
        EXPECT_DOUBLE_EQ(pattern->GetStartBeat(), c.expectedStart);
        EXPECT_NEAR(pattern->GetLoopPlayStart(), c.expectedPlayStart, 1e-9);
        EXPECT_EQ(pattern->GetEndBeat(), 20.0);
    }
}

TEST(PatternDataPlacement, TimelineFadesFollowTrims)
{
    struct Case
    {
        const char* what;
        bool trimStart;
        double to;
        double fadeIn, fadeOut;
    };
    // Pattern 0..16, fade-in 2 beats, fade-out 3 beats.
    const Case cases[] = {
        { "start into the fade-in", true, 0.5, 1.5, 3.0 },
        { "start beyond the fade-in", true, 4.0, 0.0, 3.0 },
        { "start into the fade-out", true, 14.0, 0.0, 2.0 },
        { "end into the fade-out", false, 14.5, 2.0, 1.5 },
        { "end before the fade-out", false, 10.0, 2.0, 0.0 },
        { "end into the fade-in", false, 1.0, 1.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PatternData::Ptr pattern = new PatternData(2);
        pattern->SetBeatRange(0.0, 16.0);
        pattern->SetLoopRegion(0.0, 16.0, 0.0);
        auto* fades = pattern->GetTimelineEnvelope();
        fades->SetAttackPoint(2.0, 1.0);
        fades->SetSustainPoint(-3.0, 1.0);
        fades->SetReleasePoint(0.0, 0.0);
        if (c.trimStart)
            pattern->SetStartBeat(c.to, false);
        else
            pattern->SetEndBeat(c.to, false);
        EXPECT_NEAR(pattern->GetFadeInLength(), c.fadeIn, 1e-9);
        EXPECT_NEAR(pattern->GetFadeOutLength(), c.fadeOut, 1e-9);
    }

    // keepEnvelope leaves the fades alone.
    PatternData::Ptr kept = new PatternData(2);
    kept->SetBeatRange(0.0, 16.0);
    kept->GetTimelineEnvelope()->SetAttackPoint(2.0, 1.0);
    kept->SetStartBeat(0.5, true);
    EXPECT_EQ(kept->GetFadeInLength(), 2.0);
}

TEST(PatternDataPlacement, MovingAndTheLoopRegion)
{
    PatternData::Ptr pattern = new PatternData(1);
    pattern->SetBeatRange(4.0, 12.0);
    EXPECT_EQ(pattern->MoveStartKeepingLength(-6.0, false), 0.0);
    EXPECT_EQ(pattern->GetEndBeat(), 8.0);
    EXPECT_EQ(pattern->MoveStartKeepingLength(10.0, true), 10.0);
    EXPECT_EQ(pattern->GetEndBeat(), 18.0);

    // A loop play start beyond the loop end is clamped to it; the paste marker follows.
    pattern->SetLoopRegion(0.0, 4.0, 0.0);
    pattern->SetLoopPlayStart(6.0);
    EXPECT_EQ(pattern->GetLoopPlayStart(), 4.0);
    EXPECT_EQ(pattern->GetPasteMarker(), 4.0);
    pattern->SetLoopPlayStart(-1.0);
    EXPECT_EQ(pattern->GetLoopPlayStart(), 0.0);

    // Left at loop start 0 does nothing; right moves one length and the viewport follows.
    pattern->SetViewportUpperBound(16.0);
    pattern->SetStart(0.0);
    pattern->SetEnd(4.0);
    const auto before = pattern->GetChangeCount();
    pattern->MoveLoopRegionLeft();
    EXPECT_EQ(pattern->GetLoopStartBeat(), 0.0);
    EXPECT_EQ(pattern->GetChangeCount(), before);
    pattern->MoveLoopRegionRight();
    EXPECT_EQ(pattern->GetLoopStartBeat(), 4.0);
    EXPECT_EQ(pattern->GetLoopEndBeat(), 8.0);
    EXPECT_EQ(pattern->GetStart(), 4.0);
    EXPECT_EQ(pattern->GetEnd(), 8.0);
    pattern->MoveLoopRegion(100.0);
    EXPECT_EQ(pattern->GetLoopStartBeat(), 12.0);
    EXPECT_EQ(pattern->GetLoopEndBeat(), 16.0);

    // A start moved onto the end keeps the length by moving the end.
    pattern->SetLoopRegion(0.0, 4.0, 0.0);
    pattern->SetLoopStartBeat(6.0, false);
    EXPECT_EQ(pattern->GetLoopStartBeat(), 6.0);
    EXPECT_EQ(pattern->GetLoopEndBeat(), 10.0);

    // Switching looping on with an empty region takes the pattern's length.
    PatternData::Ptr fresh = new PatternData(1);
    fresh->SetBeatRange(2.0, 7.0);
    fresh->SetLoopRegion(0.0, 0.0, 3.0);
    fresh->SetLooping(true);
    EXPECT_EQ(fresh->GetLoopEndBeat(), 5.0);
    EXPECT_EQ(fresh->GetLoopPlayStart(), 0.0);

    fresh->MakeOpenEnded();
    EXPECT_EQ(fresh->GetEndBeat(), 3000000.0);
}

TEST(PatternDataView, ZoomAndViewHeight)
{
    PatternData::Ptr pattern = new PatternData(1);
    pattern->SetViewHeight(50);
    EXPECT_EQ(pattern->GetViewHeight(), 100);

    // Notes on 60..62: at least twelve pitches around them plus two rows each side.
    pattern->GetSemitoneArray()->AddNewNote(60, 1.0, 1.0, 100);
    pattern->GetSemitoneArray()->AddNewNote(62, 2.0, 1.0, 100);
    pattern->ZoomToNotes(true);
    EXPECT_EQ(pattern->GetLowNote(), 53);
    EXPECT_EQ(pattern->GetHighNote(), 69);
    EXPECT_EQ(pattern->GetVisiblePitchCount(), 17);
    EXPECT_EQ(pattern->GetStart(), 0.75);
    EXPECT_EQ(pattern->GetEnd(), 3.25);

    // ZoomAll alternates between the loop region and the whole range on a looping pattern.
    pattern->SetViewportUpperBound(32.0);
    pattern->SetLoopRegion(4.0, 8.0, 4.0);
    pattern->SetLoopFlag(true);
    pattern->ZoomAll();
    EXPECT_EQ(pattern->GetStart(), 4.0);
    EXPECT_EQ(pattern->GetEnd(), 8.0);
    pattern->ZoomAll();
    EXPECT_EQ(pattern->GetStart(), 0.0);
    EXPECT_EQ(pattern->GetEnd(), 32.0);
    pattern->ZoomAll();
    EXPECT_EQ(pattern->GetStart(), 4.0);

    // Zooming the pitch range in and out keeps the range inside the allowed pitches.
    pattern->SetViewHeight(800);
    pattern->SetLowNote(40);
    pattern->SetHighNote(79);
    const int rows = pattern->GetVisiblePitchCount();
    ASSERT_EQ(rows, 40);
    pattern->ZoomInPianoRoll();
    const int zoomedIn = pattern->GetVisiblePitchCount();
    EXPECT_LT(zoomedIn, rows);
    pattern->ZoomOutPianoRoll();
    EXPECT_GT(pattern->GetVisiblePitchCount(), zoomedIn);
    for (int i = 0; i < 40; ++i)
        pattern->ZoomOutPianoRoll();
    EXPECT_GE(pattern->GetLowNote(), 0);
    EXPECT_LE(pattern->GetHighNote(), 127);
    EXPECT_LT(pattern->GetLowNote(), pattern->GetHighNote());
}

TEST(PatternDataView, SavedRegionCopiesNotes)
{
    PatternData::Ptr pattern = new PatternData(1);
    EXPECT_EQ(pattern->CopySavedRegionToSelection(), 0);
    pattern->GetSemitoneArray()->AddNewNote(60, 0.5, 1.0, 100);
    pattern->SetSelectionStartBeat(0.0);
    pattern->SetSelectionEndBeat(4.0);
    pattern->SaveRegion();
    EXPECT_TRUE(pattern->HasSavedRegion());
    EXPECT_EQ(pattern->CopySavedRegionToSelection(), 0);   // same place
    pattern->SetSelectionStartBeat(8.0);
    pattern->SetSelectionEndBeat(10.0);
    EXPECT_EQ(pattern->CopySavedRegionToSelection(), 0);   // other length
    pattern->SetSelectionEndBeat(12.0);
    EXPECT_EQ(pattern->CopySavedRegionToSelection(), 1);
    EXPECT_EQ(pattern->GetSemitoneArray()->GetNoteCountAt(60), 2);
    EXPECT_EQ(pattern->GetSemitoneArray()->GetNoteAt(60, 1)->GetStart(), 8.5);
}

//==============================================================================
// Pitch range, time signature, grid.

TEST(PatternDataRanges, BoundsPasteMarkerAndGrid)
{
    PatternData::Ptr midi = new PatternData(1);
    midi->SetLowNoteBound(36);
    EXPECT_EQ(midi->GetLowNoteBound(), 0);
    PatternData::Ptr drum = new PatternData(4);
    drum->SetLowNoteBound(-5);
    EXPECT_EQ(drum->GetLowNoteBound(), 0);
    drum->SetDrumPitchRange(true);
    EXPECT_EQ(drum->GetLowNoteBound(), 36);
    EXPECT_EQ(drum->GetHighNoteBound(), 43);
    EXPECT_EQ(drum->GetVisiblePitchCount(), 8);

    midi->SetViewportUpperBound(16.0);
    midi->SetPasteMarker(40.0);
    EXPECT_EQ(midi->GetPasteMarker(), 16.0);

    struct Case { int denominator; double grid; };
    for (const auto& c : { Case { 8, 0.125 }, Case { 16, 0.0625 }, Case { 2, 0.5 }, Case { 32, 0.5 }, Case { 4, 0.25 } })
    {
        PatternData::Ptr pattern = new PatternData(1);
        pattern->SetGridSize(0.5);
        pattern->SetTimeSignatureDenominator(c.denominator);
        EXPECT_EQ(pattern->GetGridSize(), c.denominator == 4 ? 0.5 : c.grid) << c.denominator;
    }

    EXPECT_FALSE(midi->ShowsStepSequencer());
    EXPECT_TRUE(drum->ShowsStepSequencer());
    EXPECT_TRUE(drum->IsStepSequencerMode());
}

TEST(PatternDataRanges, TimeSignatureRescalesOnlyDrumPatterns)
{
    for (int type : { 1, 4 })
    {
        PatternData::Ptr pattern = new PatternData(type);
        pattern->SetViewportUpperBound(64.0);
        pattern->SetLoopRegion(0.0, 16.0, 0.0);
        pattern->ChangeTimeSignature(3, 4);
        EXPECT_EQ(pattern->GetTimeSignatureNumerator(), 3);
        EXPECT_EQ(pattern->GetLoopLengthBeats(), type == 4 ? 12.0 : 16.0) << type;
        EXPECT_EQ(pattern->GetBeatsPerBar(), 3.0);
    }

    PatternData::Ptr refused = new PatternData(4);
    refused->ChangeTimeSignature(0, 4);
    EXPECT_EQ(refused->GetTimeSignatureNumerator(), 4);
}

TEST(PatternDataRanges, ScaleLockStepsLowNoteByKind)
{
    ScaleLockData cMajor;
    cMajor.SetRootKey(0);
    cMajor.SetMode(0);
    cMajor.SetActive(true);

    struct Case { int type; int target; int expected; };
    const Case cases[] = {
        { 1, 54, 53 },   // F#: a MIDI pattern steps down to F
        { 4, 54, 55 },   // a drum pattern steps up to G
        { 1, 55, 55 },   // in the scale: taken as it is
    };
    for (const auto& c : cases)
    {
        PatternData::Ptr pattern = new PatternData(c.type);
        pattern->SetScaleLock(cMajor);
        pattern->SetLowNote(48);
        pattern->SetHighNote(72);
        pattern->SetLowNote(c.target);
        EXPECT_EQ(pattern->GetLowNote(), c.expected) << c.type << " " << c.target;
        // The visible rows count only the scale's pitches.
        EXPECT_EQ(pattern->GetVisiblePitchCount(), pattern->CountAllowedSteps(pattern->GetLowNote() - 1, 72));
    }

    PatternData::Ptr pattern = new PatternData(1);
    pattern->SetScaleLock(cMajor);
    EXPECT_EQ(pattern->GetScaleStepsPerOctave(), 7);
    EXPECT_EQ(pattern->CountAllowedSteps(60, 72), 7);
    EXPECT_EQ(pattern->CountAllowedSteps(72, 60), -7);
    EXPECT_EQ(pattern->OffsetForAllowedSteps(60, 7), 12);
    EXPECT_EQ(pattern->OffsetForAllowedSteps(60, -2), -3);
}
