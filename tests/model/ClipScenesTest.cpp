#include <gtest/gtest.h>

#include "model/ClipPaletteSource.h"
#include "model/ClipPatternData.h"
#include "model/ClipSceneData.h"
#include "model/ClipSceneListData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/DataVar.h"
#include "server/RequestVocabulary.h"

namespace ClipScenesTestDetail
{
// A palette of n entries, registered for the lifetime of the object.
class TestPalette : public ClipPaletteSource
{
public:
    explicit TestPalette(int entries) : size(entries)   { ClipSceneListData::SetPaletteSource(this); }
    ~TestPalette() override                             { ClipSceneListData::SetPaletteSource(nullptr); }

    int GetClipPaletteSize() const override             { return size; }
    juce::uint32 GetClipBackgroundColour(int index) const override { return 0xff000000u + (juce::uint32) index; }
    juce::uint32 GetClipFillColour(int index) const override       { return 0xff100000u + (juce::uint32) index; }
    juce::uint32 GetDefaultClipColour() const override  { return 0xff808080u; }

private:
    int size;
};

juce::String WriteList(const ClipSceneListData& list)
{
    juce::XmlElement element("clip_scene_list");
    list.WriteXml(&element);
    return element.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}
}

TEST(ClipScenes, NewScenesTakeLettersAndPaletteColoursInTurn)
{
    ClipScenesTestDetail::TestPalette palette(8);
    ClipSceneListData::Ptr list = new ClipSceneListData();

    juce::StringArray names;
    for (int i = 0; i < 27; ++i)
    {
        auto* scene = list->CreateScene("ignored", -1);
        names.add(scene->GetName());
        EXPECT_EQ(scene->GetColorIndex(), i % 8) << "scene " << i;
        EXPECT_EQ(scene->GetColour(), 0xff000000u + (juce::uint32) (i % 8));
    }
    EXPECT_EQ(names[0], "A");
    EXPECT_EQ(names[25], "Z");
    EXPECT_EQ(names[26], "A") << "the 27th scene starts the letters again";

    // Deleting scenes does not reset the letter counter; an index inserts.
    list->RemoveChild(0, false);
    list->RemoveChild(0, false);
    EXPECT_EQ(list->CreateScene({}, 0)->GetName(), "B");
    EXPECT_EQ(list->GetScene(0)->GetName(), "B");
    EXPECT_EQ(list->GetNumScenes(), 26);
}

TEST(ClipScenes, ColourIndexFollowCountAndPlayRequests)
{
    ClipSceneData::Ptr scene = new ClipSceneData();
    {
        ClipScenesTestDetail::TestPalette palette(8);
        const int cases[][2] = { { 11, 3 }, { -5, 0 }, { 7, 7 }, { 16, 0 } };
        for (const auto& c : cases)
        {
            scene->SetColorIndex(c[0]);
            EXPECT_EQ(scene->GetColorIndex(), c[1]) << "index " << c[0];
        }
    }
    // Without a palette the index is kept as given.
    scene->SetColorIndex(11);
    EXPECT_EQ(scene->GetColorIndex(), 11);

    scene->SetFollowLoopCount(-3);
    EXPECT_EQ(scene->GetFollowLoopCount(), 0);

    // A play request stops the scene that plays and launches any other, also while one plays.
    EXPECT_TRUE(ClipSceneData::ShouldStopOnPlayRequest(true, 2, 2));
    EXPECT_FALSE(ClipSceneData::ShouldStopOnPlayRequest(true, 2, 3));
    EXPECT_FALSE(ClipSceneData::ShouldStopOnPlayRequest(false, 2, 2));
    EXPECT_FALSE(ClipSceneData::ShouldStopOnPlayRequest(true, -1, -1));

    ClipSceneData::SetPlayingState(true, 2);
    EXPECT_TRUE(scene->GetValue(DF_PLAY, 2).GetBool());
    EXPECT_FALSE(scene->GetValue(DF_PLAY, 1).GetBool());
    ClipSceneData::SetPlayingState(false, -1);
    EXPECT_FALSE(scene->GetValue(DF_PLAY, 2).GetBool());
}

TEST(ClipScenes, ListRoundTripsByteIdenticallyAndRefusesOtherElements)
{
    ClipScenesTestDetail::TestPalette palette(8);
    ClipSceneListData::Ptr list = new ClipSceneListData();
    for (int i = 0; i < 3; ++i)
        list->CreateScene({}, -1);
    list->GetScene(1)->SetFollowActive(true);
    list->GetScene(1)->SetFollowLoopCount(4);
    list->GetScene(2)->SetColorIndex(6);
    list->GetScene(2)->SetName("Chorus", true);
    list->SelectChild(1, true);

    const auto written = ClipScenesTestDetail::WriteList(*list);
    EXPECT_TRUE(written.contains("follow_active=\"1\" follow_loop_count=\"4\" color_index=\"1\""));

    auto element = juce::parseXML(written);
    ASSERT_NE(element, nullptr);
    // A child of another name is passed over.
    element->addChildElement(new juce::XmlElement("something_else"));

    ClipSceneListData::Ptr read = new ClipSceneListData();
    ASSERT_TRUE(read->ReadXml(element.get()));
    ASSERT_EQ(read->GetNumScenes(), 3);
    EXPECT_EQ(read->GetScene(2)->GetName(), "Chorus");
    EXPECT_EQ(read->GetScene(2)->GetColorIndex(), 6);
    EXPECT_EQ(read->GetSelectedIndex(), 1);
    EXPECT_EQ(ClipScenesTestDetail::WriteList(*read), written);

    // Another tag: false, the list untouched.
    juce::XmlElement other("clip_scenes");
    other.createNewChildElement("clip_scene");
    EXPECT_FALSE(read->ReadXml(&other));
    EXPECT_EQ(read->GetNumScenes(), 3);
}

TEST(ClipScenes, ViewportFollowsTheSceneCount)
{
    ClipSceneListData::Ptr list = new ClipSceneListData();
    for (int i = 0; i < 6; ++i)
        list->CreateScene({}, -1);

    list->SetViewportStart(-2.0);
    EXPECT_EQ(list->GetViewportStart(), 0.0);
    list->SetViewportEnd(9.0);
    EXPECT_EQ(list->GetViewportEnd(), 5.0) << "lowered to the last scene";
    list->SetViewportEnd(3.0);

    // Moving keeps the width of 3 and stays inside [0, 5].
    EXPECT_EQ(list->MoveViewport(4.0), 5.0);
    EXPECT_EQ(list->GetViewportStart(), 2.0);
    EXPECT_EQ(list->MoveViewport(-1.0), 3.0);

    list->SetViewportEnd(5.0);
    list->RemoveChild(5, false);
    list->RemoveChild(4, false);
    EXPECT_EQ(list->GetViewportEnd(), 4.0) << "an end past the new count is lowered to it";
}

TEST(ClipScenes, ColumnCopyHoldsEachTracksClipUntilCleared)
{
    SongData::Ptr song = new SongData();
    TrackData::Ptr first = new TrackData(TrackData::instrumentTrackType);
    TrackData::Ptr second = new TrackData(TrackData::instrumentTrackType);
    song->AddChild(first.get(), -1);
    song->AddChild(second.get(), -1);

    ClipPatternData::Ptr clip = new ClipPatternData(PatternData::midiPattern);
    first->SetClipPattern(2, clip.get(), false);

    ClipSceneData::Ptr source = new ClipSceneData();
    source->SetFollowActive(true);
    source->CollectClips(song.get(), 2);
    ASSERT_EQ(source->GetNumHeldClips(), 2);
    EXPECT_EQ(source->GetClip(0), clip.get());
    EXPECT_EQ(source->GetClip(1), nullptr) << "the second track has no clip there";
    EXPECT_EQ(source->GetClip(5), nullptr);

    ClipSceneData::Ptr copy = new ClipSceneData();
    copy->CopyFrom(source.get());
    EXPECT_TRUE(copy->GetFollowActive());
    EXPECT_EQ(copy->GetClip(0), clip.get());
    EXPECT_NE(copy->GetUid(), source->GetUid());

    const int referencesWhileHeld = clip->getReferenceCount();
    copy->ClearClips();
    source->ClearClips();
    EXPECT_EQ(clip->getReferenceCount(), referencesWhileHeld - 2);
    EXPECT_EQ(copy->GetClip(0), nullptr);
}
