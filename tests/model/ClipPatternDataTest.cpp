#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "model/ClipPatternData.h"
#include "model/ClipSceneListData.h"

namespace ClipPatternDataTestDetail
{
juce::String Write(const ClipPatternData& clip, const juce::File& songFolder, bool copyFlag)
{
    juce::Array<juce::File> files;
    auto element = clip.WritePatternXml(songFolder, files, copyFlag);
    return element->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// A looping MIDI clip with a four-beat loop and view.
ClipPatternData::Ptr MakeLoopingClip()
{
    ClipPatternData::Ptr clip = new ClipPatternData(PatternData::midiPattern);
    clip->SetViewportUpperBound(4.0);
    clip->SetLoopRegion(0.0, 4.0, 0.0);
    clip->SetLooping(true);
    return clip;
}
}

TEST(ClipPatternLaunch, LaunchQuantumOfTheSong)
{
    EXPECT_EQ(ClipPatternData::GetLaunchQuantum(0, 4, 4), 1.0) << "a quarter note";
    EXPECT_EQ(ClipPatternData::GetLaunchQuantum(-2, 4, 4), 1.0);
    EXPECT_EQ(ClipPatternData::GetLaunchQuantum(1, 4, 4), 4.0);
    EXPECT_EQ(ClipPatternData::GetLaunchQuantum(2, 3, 4), 6.0);
    EXPECT_EQ(ClipPatternData::GetLaunchQuantum(1, 6, 8), 3.0);
}

TEST(ClipPatternLaunch, LaunchPointsOfLoopingAndOneShotClips)
{
    struct Case { bool looping; double launch, quantum, start, end; };
    const Case cases[] = {
        { true,  5.3,     4.0, 8.0,     PatternData::openEndedBeat },
        { true,  8.0,     4.0, 8.0,     PatternData::openEndedBeat },   // already on a launch point
        { true,  7.99995, 4.0, 8.0,     PatternData::openEndedBeat },
        { true,  5.3,     0.0, 5.3,     PatternData::openEndedBeat },
        { false, 5.3,     0.0, 5.3,     9.3 },                          // exactly at the launch beat
        { false, 5.3,     4.0, 8.0,     12.0 },
        { false, 0.0,     4.0, 0.0,     4.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.looping ? "looping" : "one-shot") + " at " + juce::String(c.launch)
                     + " q " + juce::String(c.quantum));
        auto clip = ClipPatternDataTestDetail::MakeLoopingClip();
        clip->SetLooping(c.looping);

        EXPECT_NEAR(clip->StartPlayback(c.launch, c.quantum), c.start, 1e-9);
        EXPECT_NEAR(clip->GetStartBeat(), c.start, 1e-9);
        EXPECT_NEAR(clip->GetEndBeat(), c.end, 1e-9);
        EXPECT_TRUE(clip->IsStartQueued());
        EXPECT_FALSE(clip->IsStopQueued());
        EXPECT_TRUE(clip->IsLaunched());
    }
}

TEST(ClipPatternLaunch, StopAtNineEndsInTheBlockThatReachesTwelve)
{
    auto clip = ClipPatternDataTestDetail::MakeLoopingClip();

    // A stop for a clip that is neither playing nor queued changes nothing.
    clip->QueueStop(9.0, 4.0);
    EXPECT_FALSE(clip->IsStopQueued());
    EXPECT_EQ(clip->GetEndBeat(), 0.0);

    ASSERT_EQ(clip->StartPlayback(5.3, 4.0), 8.0);
    // A block before the start leaves the clip waiting; the block at the start plays it.
    clip->RenderBlock(nullptr, 7.0, 1.0, 0.0);
    EXPECT_TRUE(clip->IsStartQueued());
    EXPECT_FALSE(clip->IsPlaying());
    clip->RenderBlock(nullptr, 8.0, 1.0, 0.0);
    EXPECT_TRUE(clip->IsPlaying());
    EXPECT_FALSE(clip->IsStartQueued());

    clip->QueueStop(9.0, 4.0);
    EXPECT_EQ(clip->GetEndBeat(), 12.0);
    EXPECT_TRUE(clip->IsStopQueued());

    clip->RenderBlock(nullptr, 9.0, 1.0, 0.0);
    clip->RenderBlock(nullptr, 10.0, 1.0, 0.0);
    EXPECT_TRUE(clip->IsPlaying());
    EXPECT_TRUE(clip->IsLaunched());
    EXPECT_NEAR(clip->GetPlayPosition(), 2.0, 1e-9) << "song beat 10 is beat 2 of the four-beat loop";

    // The block across the end stops the clip.
    clip->RenderBlock(nullptr, 11.5, 1.0, 0.0);
    EXPECT_FALSE(clip->IsPlayingOrQueued());
    EXPECT_FALSE(clip->IsLaunched());
}

TEST(ClipPatternXml, ClipRoundTripsByteIdenticallyWithItsFrozenAudio)
{
    TestHome home;
    const auto songFolder = home.GetFolder().getChildFile("Song");
    const auto frozenFile = songFolder.getChildFile("Audio Files").getChildFile("Clip Freeze.wav");
    ASSERT_TRUE(frozenFile.create().wasOk());

    auto clip = ClipPatternDataTestDetail::MakeLoopingClip();
    clip->SetName("Riff", true);
    clip->SetSceneIndex(3);
    clip->SetLoopRegion(1.0, 5.0, 2.0);
    ASSERT_TRUE(clip->Freeze(frozenFile));
    EXPECT_EQ(clip->GetLoopStartBeat(), 4.0) << "one loop length before the frozen loop";
    EXPECT_EQ(clip->GetLoopEndBeat(), 8.0);
    EXPECT_EQ(clip->GetLoopPlayStart(), 0.0);

    const auto written = ClipPatternDataTestDetail::Write(*clip, songFolder, false);
    EXPECT_TRUE(written.startsWith("<clip_pattern "));
    EXPECT_TRUE(written.contains("scene_index=\"3\" frozen_audio_file=\"Clip Freeze.wav\" "
                                 "unfrozen_play_start_beat=\"2\" unfrozen_region_start_beat=\"1\" "
                                 "unfrozen_region_end_beat=\"5\""));

    // Written, read, written again: the same text.
    auto readClip = [&songFolder](const juce::String& text)
    {
        ClipPatternData::Ptr read = new ClipPatternData(PatternData::midiPattern);
        auto element = juce::parseXML(text);
        EXPECT_NE(element, nullptr);
        EXPECT_TRUE(read->ReadPatternXml(element.get(), songFolder, 0.0));
        return read;
    };
    const auto rewritten = ClipPatternDataTestDetail::Write(*readClip(written), songFolder, false);
    auto read = readClip(rewritten);
    EXPECT_EQ(ClipPatternDataTestDetail::Write(*read, songFolder, false), rewritten);
    EXPECT_TRUE(rewritten.contains("scene_index=\"3\" frozen_audio_file=\"Clip Freeze.wav\""));

    EXPECT_EQ(read->GetSceneIndex(), 3);
    EXPECT_TRUE(read->IsFrozen());
    EXPECT_EQ(read->GetFrozenAudioFile(), frozenFile);
    EXPECT_EQ(read->GetLoopStartBeat(), 4.0);
    EXPECT_EQ(read->GetStartBeat(), -1.0) << "a clip has no place on the timeline until launched";
    EXPECT_EQ(read->GetEndBeat(), 0.0);

    // A copy for the clipboard leaves the frozen keys out; unfreezing restores the loop.
    EXPECT_FALSE(ClipPatternDataTestDetail::Write(*read, songFolder, true).contains("frozen_audio_file"));
    read->Unfreeze();
    EXPECT_FALSE(read->IsFrozen());
    EXPECT_EQ(read->GetLoopStartBeat(), 1.0);
    EXPECT_EQ(read->GetLoopEndBeat(), 5.0);
    EXPECT_EQ(read->GetLoopPlayStart(), 2.0);

    // A copy of a frozen clip keeps playing the frozen loop and can be unfrozen.
    ClipPatternData::Ptr copy = new ClipPatternData(clip.get());
    EXPECT_TRUE(copy->IsFrozen());
    EXPECT_EQ(copy->GetLoopStartBeat(), 4.0);
    copy->Unfreeze();
    EXPECT_EQ(copy->GetLoopStartBeat(), 1.0);
}

TEST(ClipPatternXml, ReadingNeverPlacesTheClipAndStoredNamesStayInTheSongFolder)
{
    TestHome home;
    const auto songFolder = home.GetFolder().getChildFile("Song");
    ASSERT_TRUE(songFolder.getChildFile("Audio Files").createDirectory().wasOk());
    // A file outside the song's audio folder that a stored path points at.
    const auto outside = home.GetFolder().getChildFile("outside.wav");
    ASSERT_TRUE(outside.create().wasOk());

    ClipPatternData::Ptr clip = new ClipPatternData(PatternData::midiPattern);
    clip->SetBeatRange(4.0, 8.0);
    EXPECT_FALSE(clip->ReadPatternXml(nullptr, songFolder, 0.0));
    EXPECT_EQ(clip->GetStartBeat(), -1.0);
    EXPECT_EQ(clip->GetEndBeat(), 0.0);

    for (const char* stored : { "../../outside.wav", "..\\..\\outside.wav", "missing.wav" })
    {
        juce::XmlElement element("clip_pattern");
        element.setAttribute("scene_index", 5);
        element.setAttribute("frozen_audio_file", stored);
        ClipPatternData::Ptr read = new ClipPatternData(PatternData::midiPattern);
        ASSERT_TRUE(read->ReadPatternXml(&element, songFolder, 0.0)) << stored;
        EXPECT_EQ(read->GetSceneIndex(), 5);
        EXPECT_FALSE(read->IsFrozen()) << stored;
    }
}

TEST(ClipPatternData, SceneColourAndRecordingIntoANewClip)
{
    ClipSceneListData::Ptr scenes = new ClipSceneListData();
    for (int i = 0; i < 3; ++i)
        scenes->CreateScene({}, -1)->SetColorIndex(10 + i);
    scenes->SelectChild(2, true);

    ClipPatternData::Ptr clip = new ClipPatternData(PatternData::midiPattern);
    clip->SetSceneIndex(1, scenes.get());
    EXPECT_EQ(clip->GetColorIndex(), 11);
    clip->SetSceneIndex(-1, scenes.get());
    EXPECT_EQ(clip->GetColorIndex(), 12) << "the selected scene for a negative index";

    // Recording into a new clip launches it at the next launch point and selects it.
    ClipPatternData::Ptr fresh = new ClipPatternData(PatternData::midiPattern);
    fresh->SetRecordingIntoNewClip(true);
    fresh->StartRecording(5.0, 4.0);
    EXPECT_TRUE(fresh->IsSelected());
    EXPECT_EQ(fresh->GetStartBeat(), 8.0);
    // Not recording: a record stop is not queued.
    fresh->QueueRecordStop(13.0, 4.0);
    EXPECT_FALSE(fresh->IsRecordStopPending());
}

TEST(ClipPatternData, ALoopingDrumPatternCopiedIntoAClipStartsAtItsPlayStart)
{
    PatternData::Ptr drums = new PatternData(PatternData::drumPattern);
    drums->SetViewportUpperBound(4.0);
    drums->SetLoopRegion(0.0, 4.0, 1.0);
    drums->SetLooping(true);
    drums->GetSemitoneArray()->AddNewNote(36, 0.5, 0.25, 100);
    drums->GetSemitoneArray()->AddNewNote(38, 2.0, 0.25, 100);

    ClipPatternData::Ptr clip = new ClipPatternData(PatternData::drumPattern);
    clip->CopyPatternFrom(drums.get(), true);

    EXPECT_EQ(clip->GetLoopPlayStart(), 0.0);
    ASSERT_NE(clip->GetSemitoneArray()->GetNoteAt(36, 0), nullptr);
    EXPECT_NEAR(clip->GetSemitoneArray()->GetNoteAt(36, 0)->GetStart(), 3.5, 1e-9) << "wrapped by the loop length";
    EXPECT_NEAR(clip->GetSemitoneArray()->GetNoteAt(38, 0)->GetStart(), 1.0, 1e-9);
    EXPECT_NEAR(drums->GetSemitoneArray()->GetNoteAt(38, 0)->GetStart(), 2.0, 1e-9) << "the source is untouched";
}
