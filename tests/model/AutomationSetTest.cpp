#include <gtest/gtest.h>

#include "model/AutomationSet.h"
#include "server/RequestVocabulary.h"

namespace AutomationSetTestDetail
{
// An owner of a given data type (pattern, rack, drum sound, track).
class TypedOwner : public GraphTEObject
{
public:
    explicit TypedOwner(int type) : dataType(type) {}
    int GetDataType() const override { return dataType; }

private:
    int dataType;
};

AutomationCurve::Ptr MakeCurve(GraphTEObject* target, int targetType, int function, int parameter)
{
    AutomationCurve::Ptr curve = new AutomationCurve(DT_RACK_AUTOMATION_CURVE);
    curve->SetTarget(target, targetType, function, parameter);
    curve->InsertPoint(new AutomationPoint(1.0, 0.5, AutomationPoint::lineType));
    return curve;
}

juce::StringArray Functions(const AutomationSet& set)
{
    juce::StringArray result;
    for (int i = 0; i < set.GetNumCurves(); ++i)
        result.add(DataFunctionText(set.GetCurve(i)->GetTargetFunction()));
    return result;
}

const char* const setText =
    "<automation_set selected_child=\"1\" target_uid=\"0123456789abcdef0123456789abcdef\">"
    "<automation_curve target=\"DT_TRACK\" function=\"DF_PAN\"><point position=\"1\" value=\"0.3\"/></automation_curve>"
    "<automation_curve target=\"DT_RACK\" function=\"DF_FILTER_LOW_HIGH_CUT\"/>"
    "<unknown_child/>"
    "<automation_curve target=\"DT_NO_SUCH_TYPE\" function=\"777777\"/>"
    "</automation_set>";
} // namespace AutomationSetTestDetail

using namespace AutomationSetTestDetail;

TEST(AutomationSetTest, CurvesTakeTheOwnersCurveType)
{
    struct Case { int ownerType; bool drumSoundMark; int expected; };
    const Case cases[] = {
        { DT_PATTERN, false, DT_PATTERN_AUTOMATION_CURVE },
        { DT_RACK, false, DT_RACK_AUTOMATION_CURVE },
        { DT_DRUM_SOUND, false, DT_DRUM_SOUND_AUTOMATION_CURVE },
        { 0, true, DT_DRUM_SOUND_AUTOMATION_CURVE },
    };
    for (const auto& c : cases)
    {
        TypedOwner::Ptr owner = new TypedOwner(c.ownerType);
        AutomationSet::Ptr set = new AutomationSet();
        if (c.drumSoundMark)
            set->MarkAsDrumSoundSet();
        else
            set->SetParent(owner.get());

        // Curves of other types, from a file and added at run time, are retyped.
        const auto element = juce::parseXML("<automation_set><automation_curve target=\"DT_TRACK\"/>"
                                            "<automation_curve target=\"DT_RACK\"/></automation_set>");
        ASSERT_TRUE(set->ReadXml(element.get()));
        AutomationCurve::Ptr added = new AutomationCurve(DT_MPE_NOTE_AUTOMATION_CURVE);
        set->AddCurve(added.get());

        ASSERT_EQ(set->GetNumCurves(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(set->GetCurve(i)->GetDataType(), c.expected) << "owner " << c.ownerType << " curve " << i;
    }

    // Any other parent leaves the curve type.
    TypedOwner::Ptr pattern = new TypedOwner(DT_PATTERN);
    TypedOwner::Ptr track = new TypedOwner(DT_TRACK);
    AutomationSet::Ptr set = new AutomationSet();
    set->SetParent(pattern.get());
    set->SetParent(track.get());
    EXPECT_EQ(set->GetCurveType(), DT_PATTERN_AUTOMATION_CURVE);
    EXPECT_EQ(set->GetDataType(), DT_AUTOMATION_SET);
}

TEST(AutomationSetTest, ReadsSafelyAndRoundTrips)
{
    AutomationSet::Ptr set = new AutomationSet();
    set->MarkAsDrumSoundSet();
    set->SetTempo(120.0);
    ASSERT_TRUE(set->ReadXml(juce::parseXML(setText).get()));

    // The retired filter function is dropped, unknown children ignored, unknown ids read as 0.
    EXPECT_EQ(Functions(*set).joinIntoString(","), "DF_PAN," + DataFunctionText(0));
    EXPECT_EQ(set->GetCurve(1)->GetTargetType(), 0);
    EXPECT_EQ(set->GetSelectedIndex(), -1);
    EXPECT_FALSE(set->GetCurve(0)->IsSelected());
    EXPECT_NEAR(set->GetCurve(0)->GetTempoFactor(), 120.0 / 360.0, 1e-12);
    const juce::Uuid uid = GraphTEObject::ParseUidText("0123456789abcdef0123456789abcdef");
    EXPECT_TRUE(set->HasTargetUid(uid));

    juce::XmlElement written("drum_sound_automation_set");
    set->WriteXml(&written);
    EXPECT_EQ(written.getNumChildElements(), 2);
    AutomationSet::Ptr back = new AutomationSet();
    ASSERT_TRUE(back->ReadXml(&written));
    juce::XmlElement again("drum_sound_automation_set");
    back->WriteXml(&again);
    EXPECT_TRUE(written.isEquivalentTo(&again, false)) << written.toString() << again.toString();

    // No "target_uid": null, and no uid matches (the null uid neither).
    AutomationSet::Ptr plain = new AutomationSet();
    ASSERT_TRUE(plain->ReadXml(juce::parseXML("<automation_set/>").get()));
    EXPECT_EQ(plain->GetNumCurves(), 0);
    EXPECT_FALSE(plain->HasTargetUid(uid));
    EXPECT_FALSE(plain->HasTargetUid(juce::Uuid::null()));
    // A null uid is written and reads back as null.
    juce::XmlElement empty("automation_set");
    plain->WriteXml(&empty);
    EXPECT_TRUE(empty.hasAttribute("target_uid"));
    ASSERT_TRUE(back->ReadXml(&empty));
    EXPECT_TRUE(back->GetTargetUid().isNull());
    EXPECT_FALSE(back->ReadXml(nullptr));
}

TEST(AutomationSetTest, FindsRemovesAndRetargetsByTarget)
{
    TypedOwner::Ptr trackA = new TypedOwner(DT_TRACK);
    TypedOwner::Ptr trackB = new TypedOwner(DT_TRACK);
    AutomationSet::Ptr set = new AutomationSet();
    set->AddCurve(MakeCurve(trackA.get(), DT_TRACK, DF_PAN, -1).get());
    set->AddCurve(MakeCurve(trackB.get(), DT_TRACK, DF_MOD_WHEEL, -1).get());
    set->AddCurve(MakeCurve(trackA.get(), DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, 7).get());
    set->AddCurve(MakeCurve(trackA.get(), DT_TRACK, DF_MUTE, -1).get());

    EXPECT_EQ(set->FindCurve(trackA.get(), DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, -1), 2);
    EXPECT_EQ(set->FindCurve(trackA.get(), DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, 7), 2);
    EXPECT_EQ(set->FindCurve(trackA.get(), DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, 6), -1);
    EXPECT_EQ(set->FindCurve(trackB.get(), DT_TRACK, DF_PAN, -1), -1);
    EXPECT_EQ(set->FindTrackCurve(DF_MOD_WHEEL), 1);
    EXPECT_EQ(set->FindTrackCurve(DF_SOLO), -1);

    // Retargeting follows the uid, and leaves other curves alone.
    TypedOwner::Ptr rebuilt = new TypedOwner(DT_TRACK);
    rebuilt->SetUid(trackA->GetUid());
    TypedOwner::Ptr replacement = new TypedOwner(DT_TRACK);
    set->RetargetCurves(rebuilt.get(), replacement.get());
    EXPECT_EQ(set->GetCurve(0)->GetTarget(), replacement.get());
    EXPECT_EQ(set->GetCurve(2)->GetParameter(), 7);
    EXPECT_EQ(set->GetCurve(1)->GetTarget(), trackB.get());

    // Removing the target's curves: the selected one is deselected, the others stay in order.
    set->SelectChild(3, true);
    EXPECT_EQ(set->RemoveCurvesOfTarget(replacement.get()), 3);
    EXPECT_EQ(Functions(*set).joinIntoString(","), "DF_MOD_WHEEL");
    EXPECT_EQ(set->GetSelectedIndex(), -1);
    EXPECT_EQ(set->RemoveCurvesOfTarget(nullptr), 0);
    EXPECT_EQ(set->GetCurve(5), nullptr);
    set->RemoveChild(5, false);
    EXPECT_EQ(set->GetNumCurves(), 1);
}

TEST(AutomationSetTest, CopyMakesIndependentCurves)
{
    TypedOwner::Ptr track = new TypedOwner(DT_TRACK);
    TypedOwner::Ptr pattern = new TypedOwner(DT_PATTERN);
    AutomationSet::Ptr source = new AutomationSet();
    source->SetParent(pattern.get());
    source->SetTargetUid(juce::Uuid());
    source->AddCurve(MakeCurve(track.get(), DT_TRACK, DF_PAN, -1).get());
    source->AddCurve(MakeCurve(track.get(), DT_TRACK, DF_MUTE, -1).get());
    source->SelectChild(1, true);

    AutomationSet::Ptr copy = new AutomationSet();
    copy->CopyFrom(source.get());
    ASSERT_EQ(copy->GetNumCurves(), 2);
    EXPECT_NE(copy->GetCurve(0).get(), source->GetCurve(0).get());
    EXPECT_EQ(copy->GetCurve(0)->GetTarget(), track.get());
    EXPECT_EQ(copy->GetSelectedIndex(), 1);
    EXPECT_EQ(copy->GetCurveType(), DT_PATTERN_AUTOMATION_CURVE);
    EXPECT_TRUE(copy->HasTargetUid(source->GetTargetUid()));
    copy->GetCurve(0)->GetPoint(0)->SetValue(0.9);
    EXPECT_EQ(source->GetCurve(0)->GetPoint(0)->GetValue(), 0.5);
    copy->CopyFrom(copy.get());
    EXPECT_EQ(copy->GetNumCurves(), 2);
}

TEST(AutomationSetTest, ResolvesTargetsAfterLoadingAndDropsLostOnes)
{
    TypedOwner::Ptr byUid = new TypedOwner(DT_TRACK);
    TypedOwner::Ptr byIndex = new TypedOwner(DT_TRACK);
    const juce::String text = "<automation_set>"
                              "<automation_curve target_object=\"" + byUid->GetUidText() + "\" target=\"DT_TRACK\" function=\"DF_PAN\"/>"
                              "<automation_curve target_object=\"ffffffffffffffffffffffffffffffff\" target=\"DT_TRACK\" function=\"DF_MUTE\" parameter=\"2\"/>"
                              "<automation_curve target_object=\"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee\" target=\"DT_RACK\" function=\"DF_SOLO\"/>"
                              "<automation_curve target=\"DT_TRACK\" function=\"DF_ARM_RECORD\"/>"
                              "</automation_set>";
    AutomationSet::Ptr set = new AutomationSet();
    ASSERT_TRUE(set->ReadXml(juce::parseXML(text).get()));

    juce::Array<GraphTEObject*> song { byUid.get(), byIndex.get() };
    const AutomationCurve::FindByUid findByUid = [&song](const juce::String& uidText) -> GraphTEObject* {
        for (auto* object : song)
            if (object->GetUidText() == uidText)
                return object;
        return nullptr;
    };
    const AutomationCurve::FindByTypeAndIndex findByIndex = [&](int type, int index) -> GraphTEObject* {
        return type == DT_TRACK && index == 2 ? byIndex.get() : nullptr;
    };
    set->ResolveTargets(findByUid, findByIndex);

    EXPECT_EQ(set->GetCurve(0)->GetTarget(), byUid.get());
    EXPECT_EQ(set->GetCurve(1)->GetTarget(), byIndex.get());
    EXPECT_EQ(set->GetCurve(2)->GetTarget(), nullptr);
    EXPECT_EQ(set->GetCurve(2)->GetTargetType(), 0);
    EXPECT_EQ(set->GetCurve(3)->GetTargetType(), DT_TRACK);   // nothing stored: left as read
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(set->GetCurve(i)->GetStoredTargetUid().isEmpty());

    // The track found by index leaves the song: only its curve goes.
    song.removeFirstMatchingValue(byIndex.get());
    EXPECT_EQ(set->RemoveCurvesWithLostTargets(findByUid), 1);
    EXPECT_EQ(Functions(*set).joinIntoString(","), "DF_PAN," + DataFunctionText(0) + ",DF_ARM_RECORD");
}
