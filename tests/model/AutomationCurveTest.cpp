#include <gtest/gtest.h>

#include "model/AutomationCurve.h"
#include "server/RequestVocabulary.h"

namespace AutomationCurveTestDetail
{
AutomationCurve::Ptr MakeCurve(std::initializer_list<std::tuple<double, double, int>> points)
{
    AutomationCurve::Ptr curve = new AutomationCurve(DT_PATTERN_AUTOMATION_CURVE);
    for (const auto& [position, value, type] : points)
        curve->InsertPoint(new AutomationPoint(position, value, type));
    curve->BuildAllSplines();
    return curve;
}

std::unique_ptr<juce::XmlElement> Parse(const juce::String& text)
{
    return juce::parseXML(text);
}

AutomationCurve::Ptr ReadCurve(const juce::String& text)
{
    AutomationCurve::Ptr curve = new AutomationCurve(DT_RACK_AUTOMATION_CURVE);
    const auto element = Parse(text);
    EXPECT_TRUE(curve->ReadXml(element.get()));
    return curve;
}

// The framework's own memory-block text of the doubles, as older files stored point blocks.
juce::String PackDoubles(const std::vector<double>& values)
{
    juce::MemoryBlock block;
    for (double v : values)
    {
        juce::uint64 bits;
        std::memcpy(&bits, &v, sizeof(bits));
        const juce::uint64 le = juce::ByteOrder::swapIfBigEndian(bits);
        block.append(&le, sizeof(le));
    }
    return block.toBase64Encoding();
}

juce::String Describe(const AutomationCurve& curve)
{
    juce::StringArray parts;
    for (int i = 0; i < curve.GetNumPoints(); ++i)
    {
        const auto* p = curve.GetPoint(i);
        parts.add(juce::String(p->GetPosition(), 5) + "=" + juce::String(p->GetValue(), 5) + "/"
                  + juce::String(p->GetType()));
    }
    return parts.joinIntoString(" ");
}

// A target with a name, standing in for a track or a slot.
class NamedTarget : public GraphTEObject
{
public:
    explicit NamedTarget(const juce::String& name) { SetName(name, true); }
};
} // namespace AutomationCurveTestDetail

using namespace AutomationCurveTestDetail;

TEST(AutomationCurveTest, ValuesBetweenStepAndLinePoints)
{
    struct Case { int secondType; double x; double expected; };
    const Case cases[] = {
        { AutomationPoint::lineType, 0.5, 0.2 }, { AutomationPoint::lineType, 1.0, 0.2 },
        { AutomationPoint::lineType, 2.0, 0.5 }, { AutomationPoint::lineType, 3.0, 0.8 },
        { AutomationPoint::lineType, 10.0, 0.8 },
        { AutomationPoint::stepType, 0.5, 0.2 }, { AutomationPoint::stepType, 2.9, 0.2 },
        { AutomationPoint::stepType, 3.0, 0.8 }, { AutomationPoint::stepType, 7.0, 0.8 },
    };
    for (const auto& c : cases)
    {
        const auto curve = MakeCurve({ { 1.0, 0.2, AutomationPoint::stepType }, { 3.0, 0.8, c.secondType } });
        EXPECT_NEAR(curve->GetValueAt(c.x), c.expected, 1e-9) << "type " << c.secondType << " at " << c.x;
    }
    EXPECT_EQ(AutomationCurve().GetValueAt(5.0), 0.0);
}

TEST(AutomationCurveTest, ControlPointBendsBothSegmentsIntoOneCubic)
{
    const auto curve = MakeCurve({ { 0.0, 0.0, AutomationPoint::lineType },
                                   { 1.0, 1.0, AutomationPoint::controlType },
                                   { 2.0, 0.0, AutomationPoint::stepType } });
    // The point after a control point becomes a line point.
    EXPECT_EQ(curve->GetPoint(2)->GetType(), AutomationPoint::lineType);
    EXPECT_TRUE(curve->GetPoint(1)->IsSplineBuilt());

    EXPECT_NEAR(curve->GetValueAt(0.0), 0.0, 1e-9);
    EXPECT_NEAR(curve->GetValueAt(1.0), 1.0, 1e-9);
    EXPECT_NEAR(curve->GetValueAt(2.0), 0.0, 1e-9);
    // Curved, not straight: above the chord, and symmetric around the control point.
    EXPECT_GT(curve->GetValueAt(0.5), 0.5 + 1e-3);
    EXPECT_NEAR(curve->GetValueAt(0.5), curve->GetValueAt(1.5), 1e-9);
    // Hermite with end slopes 1, middle slope 0: 0.5 + 0.125 = 0.625 at the middle of each half.
    EXPECT_NEAR(curve->GetValueAt(0.5), 0.625, 1e-9);

    // A lone control point has no spline: 0 everywhere.
    const auto lone = MakeCurve({ { 1.0, 0.7, AutomationPoint::controlType } });
    for (double x : { 0.0, 1.0, 4.0 })
        EXPECT_EQ(lone->GetValueAt(x), 0.0) << x;
}

TEST(AutomationCurveTest, PlaybackCursorGivesTheSameValuesAsALookup)
{
    const auto curve = MakeCurve({ { 0.0, 0.1, AutomationPoint::stepType },
                                   { 1.0, 0.9, AutomationPoint::lineType },
                                   { 2.0, 0.3, AutomationPoint::controlType },
                                   { 3.0, 0.6, AutomationPoint::lineType },
                                   { 4.0, 0.2, AutomationPoint::stepType } });
    int cursor = -1;
    for (double x = -0.5; x < 6.0; x += 0.0625)
        ASSERT_NEAR(curve->GetValueAt(x, &cursor), curve->GetValueAt(x), 1e-12) << x;
    // Reaching a step point exactly, or just inside the tolerance, gives its value at once.
    for (double x : { 3.5, 3.99995, 4.0 })
    {
        cursor = -1;
        curve->GetValueAt(3.25, &cursor);
        EXPECT_NEAR(curve->GetValueAt(x, &cursor), curve->GetValueAt(x), 1e-12) << x;
    }
    EXPECT_NEAR(curve->GetValueAt(4.0), 0.2, 1e-12);
    // A jump backwards (loop) is found again.
    EXPECT_NEAR(curve->GetValueAt(0.5, &cursor), 0.5, 1e-12);
    EXPECT_EQ(curve->FindIndexAt(-1.0), -1);
    EXPECT_EQ(curve->FindIndexAt(2.99999), 3);
    EXPECT_EQ(curve->FindIndexAt(2.5), 2);
}

TEST(AutomationCurveTest, RoundTripWritesOptionalKeysOnlyWhenSet)
{
    NamedTarget::Ptr track = new NamedTarget("Bass");
    auto curve = MakeCurve({ { 0.0, 0.25, AutomationPoint::stepType },
                             { 2.0, 0.5, AutomationPoint::lineType },
                             { 3.0, 1.5, AutomationPoint::controlType },
                             { 4.0, 0.75, AutomationPoint::lineType } });
    curve->SetRange(0.0, 2.0);
    curve->SetTarget(track.get(), DT_TRACK, DF_PAN, 3);

    auto element = curve->CreateXml("automation_curve");
    EXPECT_EQ(element->getStringAttribute("target_object"), track->GetUidText());
    EXPECT_EQ(element->getStringAttribute("target"), "DT_TRACK");
    EXPECT_EQ(element->getStringAttribute("function"), "DF_PAN");
    EXPECT_EQ(element->getStringAttribute("name"), "Pan");
    EXPECT_FALSE(element->hasAttribute("restore_value"));

    AutomationCurve::Ptr read = new AutomationCurve(DT_RACK_AUTOMATION_CURVE);
    ASSERT_TRUE(read->ReadXml(element.get()));
    EXPECT_EQ(Describe(*read), Describe(*curve));
    EXPECT_EQ(read->GetStoredTargetUid(), track->GetUidText());
    EXPECT_EQ(read->GetTargetType(), DT_TRACK);
    EXPECT_EQ(read->GetTargetFunction(), DF_PAN);
    EXPECT_EQ(read->GetParameter(), 3);
    EXPECT_EQ(read->GetHighRange(), 2.0);
    EXPECT_NEAR(read->GetValueAt(3.5), curve->GetValueAt(3.5), 1e-12);

    // Without a target and without a restore value neither key is written; with one, it is.
    read->SetRestoreValue(0.3);
    const auto second = read->CreateXml("automation_curve");
    EXPECT_FALSE(second->hasAttribute("target_object"));
    EXPECT_EQ(second->getDoubleAttribute("restore_value"), 0.3);

    // A point of no known type is written without "type".
    AutomationPoint odd(1.0, 0.5, 7);
    EXPECT_FALSE(odd.CreateXml()->hasAttribute("type"));
}

TEST(AutomationCurveTest, ReadsRangesTargetsAndLegacyPointKeys)
{
    auto curve = ReadCurve("<automation_curve target=\"3\" function=\"DF_MUTE\" low_range=\"0.5\" high_range=\"0.2\">"
                           "<point position=\"1\" value=\"0.1\" control_point=\"0\"/>"
                           "<point position=\"2\" value=\"0.2\" step_function=\"0\"/>"
                           "<point position=\"3\" value=\"0.3\"/>"
                           "<point position=\"4\" value=\"0.4\" step_function=\"1\" type=\"line\"/>"
                           "<point position=\"-2\" value=\"0.5\" type=\"step\"/>"
                           "<point position=\"6\" value=\"0.6\"/><point position=\"6.00005\" value=\"0.7\"/>"
                           "<other position=\"9\"/>"
                           "</automation_curve>");
    EXPECT_EQ(curve->GetLowRange(), 0.2);
    EXPECT_EQ(curve->GetHighRange(), 0.2);
    EXPECT_EQ(curve->GetTargetType(), DT_TRACK);
    EXPECT_TRUE(curve->IsStepFunctionCurve());
    // A control point makes the next one a line point after loading; the later of two close
    // points wins; a negative position is 0.
    EXPECT_EQ(Describe(*curve), "0.00000=0.50000/1 1.00000=0.10000/3 2.00000=0.20000/2 3.00000=0.30000/2 "
                                "4.00000=0.40000/2 6.00005=0.70000/2");

    // Names and numbers give the same id; unknown texts read as 0, safely.
    struct Case { const char* target; const char* function; int type; int function_id; };
    const Case cases[] = {
        { "DT_TRACK", "DF_PAN", DT_TRACK, DF_PAN }, { "3", "45", DT_TRACK, DF_PAN },
        { "DT_NO_SUCH", "DF_NO_SUCH", 0, 0 }, { "12abc", "-5", 0, 0 }, { "", "99999999999", 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto read = ReadCurve(juce::String("<automation_curve target=\"") + c.target + "\" function=\""
                                    + c.function + "\" unlinked_parameter_name=\"Cutoff\"/>");
        EXPECT_EQ(read->GetTargetType(), c.type) << c.target;
        EXPECT_EQ(read->GetTargetFunction(), c.function_id) << c.function;
        EXPECT_EQ(read->GetName(), "Cutoff");
    }

    // An id without a name is written as its number and reads back as itself.
    AutomationCurve::Ptr unnamed = new AutomationCurve();
    unnamed->SetTarget(nullptr, 5, 15, -1);
    const auto element = unnamed->CreateXml("automation_curve");
    AutomationCurve::Ptr back = new AutomationCurve();
    ASSERT_TRUE(back->ReadXml(element.get()));
    EXPECT_EQ(back->GetTargetType(), 5);
    EXPECT_EQ(back->GetTargetFunction(), 15);
}

TEST(AutomationCurveTest, ReadsPackedPointBlocks)
{
    const juce::String pairs = PackDoubles({ 1.0, 0.25, 2.0, 0.5, 3.0, 0.75 });
    auto curve = ReadCurve("<automation_curve><automation_points count=\"3\">" + pairs
                           + "</automation_points></automation_curve>");
    EXPECT_EQ(Describe(*curve), "1.00000=0.25000/1 2.00000=0.50000/1 3.00000=0.75000/1");

    // Triples: the first point stays a step point and gets a copy at 0; shape <= 0 is a control
    // point, else a line point (step point for a step function).
    const juce::String triples = PackDoubles({ 1.0, 0.2, 1.0, 2.0, 0.4, 0.0, 3.0, 0.6, 1.0, 4.0, 0.1, 1.0 });
    curve = ReadCurve("<automation_curve function=\"DF_PAN\"><automation_curve_points count=\"4\">" + triples
                      + "</automation_curve_points></automation_curve>");
    EXPECT_EQ(Describe(*curve), "0.00000=0.20000/1 1.00000=0.20000/1 2.00000=0.40000/3 3.00000=0.60000/2 "
                                "4.00000=0.10000/2");
    curve = ReadCurve("<automation_curve function=\"DF_MUTE\"><automation_curve_points count=\"4\">" + triples
                      + "</automation_curve_points></automation_curve>");
    EXPECT_EQ(curve->GetPoint(4)->GetType(), AutomationPoint::stepType);
}

TEST(AutomationCurveTest, PackedBlocksNeverReadPastTheirData)
{
    const juce::String pairs = PackDoubles({ 1.0, 0.25, 2.0, 0.5, 3.0, 0.75 });   // "48.<64 chars>"
    const juce::String body = pairs.fromFirstOccurrenceOf(".", false, false);
    struct Case { juce::String text; int count; int expectedRecords; };
    const Case cases[] = {
        { pairs, 3, 3 },
        { pairs, 2, 2 },                                              // count below the data: count wins
        { pairs, 9, 3 },                                              // count above the data
        { "48." + body.substring(0, 40), 3, 1 },                      // truncated text: 30 bytes, one pair
        { "480000000." + body, 30000000, 3 },                         // lying size prefix
        { "99999999999999999999." + body, 3, 0 },                     // absurd prefix
        { "47." + body, 3, 0 },                                       // not a whole number of records
        { "48." + body.substring(0, 10) + "*" + body.substring(10), 3, 0 },   // not the block alphabet
        { body, 3, 0 },                                               // no size prefix
        { "-16." + body, 3, 0 },
        { "", 3, 0 },
    };
    for (const auto& c : cases)
    {
        const auto values = AutomationCurve::DecodePackedPoints(c.text, c.count, 2);
        EXPECT_EQ(values.size(), c.expectedRecords * 2) << c.text;
        for (int i = 0; i < values.size(); ++i)
            EXPECT_EQ(values[i], (i % 2 == 0 ? 1.0 + i / 2 : 0.25 * (1 + i / 2))) << c.text;
    }

    // In a file: a truncated block gives the points that are there.
    const auto curve = ReadCurve("<automation_curve><automation_points count=\"3\">48." + body.substring(0, 40)
                                 + "</automation_points></automation_curve>");
    EXPECT_EQ(Describe(*curve), "1.00000=0.25000/1");
}

TEST(AutomationCurveTest, TargetsNamesAndValueTexts)
{
    NamedTarget::Ptr track = new NamedTarget("Lead");
    AutomationCurve::Ptr curve = new AutomationCurve(DT_PATTERN_AUTOMATION_CURVE);
    curve->SetTarget(track.get(), DT_TRACK, DF_MOD_WHEEL, -1);
    EXPECT_EQ(curve->GetName(), "Mod Wheel");
    EXPECT_EQ(curve->GetRawName(), "Mod Wheel");
    EXPECT_FALSE(curve->IsStepFunctionCurve());

    curve->SetTarget(track.get(), DT_STREAM_PROCESSOR, DF_POST_GAIN, -1);
    EXPECT_EQ(curve->GetName(), "Lead : Post Gain");
    curve->SetTarget(track.get(), DT_TRACK, DF_POST_GAIN, -1);
    EXPECT_EQ(curve->GetName(), "Volume");
    curve->SetTarget(track.get(), DT_TRACK, DF_SUSTAIN_PEDAL, -1);
    EXPECT_TRUE(curve->IsStepFunctionCurve());

    NamedTarget::Ptr other = new NamedTarget("Other");
    EXPECT_FALSE(curve->ReleaseTargetIfSame(other.get()));
    EXPECT_TRUE(curve->ReleaseTargetIfSame(track.get()));
    EXPECT_EQ(curve->GetTarget(), nullptr);
    EXPECT_EQ(curve->GetParameter(), -1);
    EXPECT_EQ(curve->GetName(), "");

    AutomationCurve::Ptr mpe = new AutomationCurve(DT_MPE_NOTE_AUTOMATION_CURVE);
    EXPECT_TRUE(mpe->IsMpeCurve());
    mpe->SetMpeTarget(DF_MPE_PITCH);
    EXPECT_EQ(mpe->GetValueText(0.75), "Semitone Offset 24.00");
    mpe->SetMpeTarget(DF_MPE_PRESSURE);
    EXPECT_EQ(mpe->GetValueText(0.75), "Pressure 95");
    mpe->SetMpeTarget(DF_MPE_TIMBRE);
    EXPECT_EQ(mpe->GetValueText(0.25), "Timbre -16");
    EXPECT_EQ(mpe->GetTargetType(), DT_NOTE);
    EXPECT_EQ(curve->GetValueText(0.75), "");

    // Unknown data types are not taken.
    EXPECT_EQ(AutomationCurve(77).GetDataType(), 0);
    curve->SetRange(0.7, 0.2);
    EXPECT_EQ(curve->GetRange(), juce::Range<double>(0.7, 0.7));
    EXPECT_EQ(AutomationCurve::RemapEngineParameterIndex(121), 4);
    EXPECT_EQ(AutomationCurve::RemapEngineParameterIndex(120), 120);
}

TEST(AutomationCurveTest, CopyTakesPointsAndTargetButNotRestoreState)
{
    NamedTarget::Ptr track = new NamedTarget("Keys");
    auto source = MakeCurve({ { 0.0, 0.0, AutomationPoint::lineType }, { 1.0, 1.0, AutomationPoint::controlType },
                              { 2.0, 0.0, AutomationPoint::lineType } });
    source->SetRange(0.0, 4.0);
    source->SetTarget(track.get(), DT_TRACK, DF_PAN, 2);
    source->SetUnlinkedDescription("Gone", 3, {});
    source->SetRestoreValue(0.4);
    source->SetActive(false);

    AutomationCurve::Ptr copy = new AutomationCurve(DT_RACK_AUTOMATION_CURVE);
    copy->CopyFrom(source.get());
    EXPECT_EQ(Describe(*copy), Describe(*source));
    EXPECT_EQ(copy->GetPoint(0)->GetHighRange(), 4.0);
    EXPECT_NEAR(copy->GetValueAt(0.5), source->GetValueAt(0.5), 1e-12);
    EXPECT_EQ(copy->GetTarget(), track.get());
    EXPECT_EQ(copy->GetParameter(), 2);
    EXPECT_EQ(copy->GetUnlinkedParameterName(), "");
    EXPECT_FALSE(copy->HasRestoreValue());
    EXPECT_TRUE(copy->IsActive());
    // The copy's points are its own.
    copy->GetPoint(0)->SetValue(0.9);
    EXPECT_EQ(source->GetPoint(0)->GetValue(), 0.0);
}
