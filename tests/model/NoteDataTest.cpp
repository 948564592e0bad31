#include <gtest/gtest.h>

#include "model/AutomationCurve.h"
#include "model/AutomationPoint.h"
#include "model/NoteData.h"
#include "server/RequestVocabulary.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include "core/NumericCompare.h"

#include <limits>

namespace NoteDataTestDetail
{
// The note read from one "note" element given as text.
NoteData::Ptr ReadNote(const juce::String& text, bool* ok = nullptr)
{
    NoteData::Ptr note = new NoteData();
    const auto element = juce::parseXML(text);
    const bool result = note->ReadXml(element.get());
    if (ok != nullptr)
        *ok = result;
    return note;
}

NoteData::Ptr RoundTrip(const NoteData& note)
{
    NoteData::Ptr copy = new NoteData();
    const auto element = note.CreateXml();
    EXPECT_TRUE(copy->ReadXml(element.get()));
    return copy;
}

// The attribute names a note writes beyond the base object's.
juce::StringArray NoteKeys(const NoteData& note)
{
    static const juce::StringArray baseKeys { "version", "build_number", "name", "name_set_by_user",
                                              "description", "color", "uid" };
    juce::StringArray keys;
    const auto element = note.CreateXml();
    for (int i = 0; i < element->getNumAttributes(); ++i)
        if (! baseKeys.contains(element->getAttributeName(i)))
            keys.add(element->getAttributeName(i));
    return keys;
}
}

TEST(NoteData, DefaultNoteWritesOnlyTheFixedKeysAndReadsBackItsDefaults)
{
    using namespace NoteDataTestDetail;
    NoteData note;
    EXPECT_EQ(NoteKeys(note).joinIntoString(","), "start,end,velocity,semitone,active");

    // Reading into a note whose values differ shows that the absent keys take the defaults only
    // because the reader starts from a new note, not by accident of the element.
    const auto back = RoundTrip(note);
    EXPECT_EQ(back->GetVelocity(), 127);
    EXPECT_TRUE(back->IsActive());
    EXPECT_FALSE(back->IsMuted());
    EXPECT_DOUBLE_EQ(back->GetProbability(), 1.0);
    EXPECT_DOUBLE_EQ(back->GetFilterHighCut(), 1.0);
    EXPECT_DOUBLE_EQ(back->GetFilterLowCut(), 0.0);
    EXPECT_DOUBLE_EQ(back->GetPan(), 0.0);
}

TEST(NoteData, EveryOptionalKeyRoundTripsAndIsWrittenOnlyWhenNotDefault)
{
    using namespace NoteDataTestDetail;
    NoteData note;
    note.Move(1.1, true);
    note.SetLength(0.3333333333333333);
    note.SetVelocity(64);
    note.SetSemitone(61);
    note.SetActive(false);
    note.SetMute(true);
    note.SetPan(-0.25);
    note.SetPitchOffset(-3);
    note.SetSubDivision(2);
    note.SetReverse(true);
    note.SetVelocityJitter(0.5);
    note.SetPanJitter(0.125);
    note.SetProbability(0.0);
    note.SetFilterLowCut(0.2);
    note.SetFilterHighCut(0.8);
    EXPECT_EQ(NoteKeys(note).joinIntoString(","),
              "start,end,velocity,semitone,active,mute,pan_linear,pitch_offset,sub_division,reverse,"
              "velocity_jitter,pan_jitter,probability,filter_low_cut,filter_high_cut");

    const auto back = RoundTrip(note);
    EXPECT_EQ(back->GetStart(), note.GetStart());   // exact: the text reads back bit for bit
    EXPECT_EQ(back->GetEnd(), note.GetEnd());
    EXPECT_EQ(back->GetVelocity(), 64);
    EXPECT_EQ(back->GetSemitone(), 61);
    EXPECT_FALSE(back->IsActive());
    EXPECT_TRUE(back->IsMuted());
    EXPECT_DOUBLE_EQ(back->GetPan(), -0.25);
    EXPECT_EQ(back->GetPitchOffset(), -3);
    EXPECT_EQ(back->GetSubDivision(), 2);
    EXPECT_TRUE(back->GetReverse());
    EXPECT_DOUBLE_EQ(back->GetVelocityJitter(), 0.5);
    EXPECT_DOUBLE_EQ(back->GetPanJitter(), 0.125);
    EXPECT_DOUBLE_EQ(back->GetProbability(), 0.0);
    EXPECT_DOUBLE_EQ(back->GetFilterLowCut(), 0.2);
    EXPECT_DOUBLE_EQ(back->GetFilterHighCut(), 0.8);
    EXPECT_EQ(back->GetUidText(), note.GetUidText());

    // Values within the tolerance of their default are not written and read back as the default.
    NoteData nearDefault;
    nearDefault.SetPan(0.00005);
    nearDefault.SetProbability(0.99995);
    nearDefault.SetFilterHighCut(0.99995);
    EXPECT_EQ(NoteKeys(nearDefault).joinIntoString(","), "start,end,velocity,semitone,active");
    EXPECT_DOUBLE_EQ(RoundTrip(nearDefault)->GetPan(), 0.0);
}

TEST(NoteData, OlderAndOddFormsReadAsTheFileMeant)
{
    using namespace NoteDataTestDetail;
    // The older bipolar pan wins over "pan_linear" and is converted back to the linear value.
    const double stored = ApplyBipolarDbCurve(0.5);
    const auto legacy = ReadNote("<note pan=\"" + juce::String(stored, 17) + "\" pan_linear=\"-0.9\"/>");
    EXPECT_NEAR(legacy->GetPan(), 0.5, 1e-9);

    // Boolean text: the first non-blank character decides.
    struct FlagCase { const char* text; bool expected; };
    for (const auto& c : { FlagCase { "1", true }, FlagCase { " yes", true }, FlagCase { "True", true },
                           FlagCase { "0", false }, FlagCase { "no", false }, FlagCase { "", false },
                           FlagCase { "2", false } })
    {
        const auto note = ReadNote(juce::String("<note mute=\"") + c.text + "\" reverse=\"" + c.text + "\"/>");
        EXPECT_EQ(note->IsMuted(), c.expected) << c.text;
        EXPECT_EQ(note->GetReverse(), c.expected) << c.text;
    }

    // Non-finite positions cannot be ordered: start reads as 0, end as 0.25.
    for (const char* bad : { "inf", "-inf", "nan" })
    {
        const auto note = ReadNote(juce::String("<note start=\"") + bad + "\" end=\"" + bad + "\"/>");
        EXPECT_EQ(note->GetStart(), 0.0) << bad;
        EXPECT_EQ(note->GetEnd(), 0.25) << bad;
    }
}

TEST(NoteData, OutOfRangeValuesAreStoredAsReadAndClampedWhereUsed)
{
    using namespace NoteDataTestDetail;
    bool ok = false;
    const auto note = ReadNote("<note start=\"4\" end=\"2\" velocity=\"500\" semitone=\"300\" "
                               "probability=\"7\" velocity_jitter=\"-3\" pan_jitter=\"9\" pan_linear=\"5\"/>", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(note->GetSemitone(), 300);          // rows clamp it when the note is added
    EXPECT_EQ(note->GetVelocity(), 127);
    EXPECT_EQ(note->GetRawVelocity(), 500);
    EXPECT_DOUBLE_EQ(note->GetVelocityJitter(), 0.0);
    EXPECT_DOUBLE_EQ(note->GetPanJitter(), 1.0);
    EXPECT_DOUBLE_EQ(note->GetPan(), 1.0);

    // A negative length is kept; playback bounds stay inside [end, start] and a new length below
    // or at 0 changes nothing.
    EXPECT_DOUBLE_EQ(note->GetLength(), -2.0);
    EXPECT_DOUBLE_EQ(note->GetPlayStart(), 2.0);
    EXPECT_DOUBLE_EQ(note->GetPlayEnd(), 4.0);
    note->SetLength(-1.0);
    note->SetLength(0.0);
    EXPECT_DOUBLE_EQ(note->GetEnd(), 2.0);

    // A missing element fails and changes nothing.
    NoteData untouched;
    EXPECT_FALSE(untouched.ReadXml(nullptr));
}

TEST(NoteData, SettersKeepTheirInvariants)
{
    NoteData note;
    note.SetFilterLowCut(0.5);
    note.SetFilterHighCut(0.2);
    EXPECT_DOUBLE_EQ(note.GetFilterHighCut(), 0.5);
    note.SetVelocity(0);
    EXPECT_EQ(note.GetVelocity(), 1);
    note.SetEndOffset(0.3);
    EXPECT_DOUBLE_EQ(note.GetEndOffset(), 0.0);

    note.SetSemitone(60);
    note.SetRecording(true);
    note.SetRecordCursor(4);
    note.SetSemitone(72);
    EXPECT_EQ(note.GetSemitone(), 60);
    note.SetRecording(false);
    EXPECT_EQ(note.GetRecordCursor(), -1);

    note.SetMidiChannel(40);
    EXPECT_EQ(note.GetMidiChannel(), 16);
    EXPECT_TRUE(note.IsMpeEnabled());
    note.SetMidiChannel(1);
    EXPECT_FALSE(note.IsMpeEnabled());
}

TEST(NoteData, QuantizeAndSplitMoveOnlyWhereTheyShould)
{
    struct QuantizeCase { double start, grid, strength, expected; };
    for (const auto& c : { QuantizeCase { 0.375, 0.25, 1.0, 0.5 },    // tie: to the even grid index
                           QuantizeCase { 0.125, 0.25, 1.0, 0.0 },
                           QuantizeCase { 0.3, 0.25, 0.5, 0.275 },
                           QuantizeCase { 0.3, 0.25, 0.0, 0.3 },
                           QuantizeCase { 0.3, 0.0, 1.0, 0.3 } })     // no grid: no move, no NaN
    {
        NoteData note;
        note.Move(c.start, true);
        note.SetLength(1.0);
        note.QuantizeStart(c.grid, c.strength);
        EXPECT_NEAR(note.GetStart(), c.expected, 1e-12) << c.start << " " << c.grid;
        EXPECT_NEAR(note.GetLength(), 1.0, 1e-12);
    }

    NoteData note;
    note.Move(1.0, true);
    note.SetLength(2.0);
    note.SetPitchOffset(5);
    EXPECT_EQ(note.SplitAt(1.0), nullptr);
    EXPECT_EQ(note.SplitAt(3.0), nullptr);
    EXPECT_DOUBLE_EQ(note.GetEnd(), 3.0);
    const auto tail = note.SplitAt(2.5);
    ASSERT_NE(tail, nullptr);
    EXPECT_DOUBLE_EQ(note.GetEnd(), 2.5);
    EXPECT_DOUBLE_EQ(tail->GetStart(), 2.5);
    EXPECT_DOUBLE_EQ(tail->GetEnd(), 3.0);
    EXPECT_EQ(tail->GetPitchOffset(), 5);
    EXPECT_NE(tail->GetUidText(), note.GetUidText());
}

TEST(NoteData, MpeCurvesAreMadeOnDemandSavedWhileOnAndKeptWhenOff)
{
    using namespace NoteDataTestDetail;
    NoteData note;
    EXPECT_EQ(note.GetMpeCurve(DF_MPE_PITCH), nullptr);
    note.SetMidiChannel(3);
    ASSERT_TRUE(note.IsMpeEnabled());
    auto* pitch = note.GetMpeCurve(DF_MPE_PITCH);
    ASSERT_NE(pitch, nullptr);
    EXPECT_EQ(pitch->GetDataType(), DT_MPE_NOTE_AUTOMATION_CURVE);
    EXPECT_EQ(pitch->GetTargetType(), DT_NOTE);
    EXPECT_EQ(pitch->GetTargetFunction(), DF_MPE_PITCH);
    EXPECT_EQ(pitch->GetMidiChannel(), 3);
    EXPECT_EQ(note.GetMpeCurve(12345), nullptr);
    note.SetMpeFunction(DF_MPE_TIMBRE);
    EXPECT_EQ(note.GetMpeCurve(0), note.GetMpeCurve(DF_MPE_TIMBRE));

    pitch->InsertPoint(new AutomationPoint(0.5, 0.9, 2));
    const auto element = note.CreateXml();
    EXPECT_NE(element->getChildByName("MPE_Pressure"), nullptr);
    EXPECT_NE(element->getChildByName("MPE_Timbre"), nullptr);
    const auto back = RoundTrip(note);
    EXPECT_TRUE(back->IsMpeEnabled());
    ASSERT_NE(back->GetMpeCurve(DF_MPE_PITCH), nullptr);
    ASSERT_EQ(back->GetMpeCurve(DF_MPE_PITCH)->GetNumPoints(), 1);
    EXPECT_NEAR(back->GetMpeCurve(DF_MPE_PITCH)->GetPoint(0)->GetValue(), 0.9, 1e-9);

    NoteData copy(note);
    ASSERT_NE(copy.GetMpeCurve(DF_MPE_PITCH), nullptr);
    EXPECT_EQ(copy.GetMpeCurve(DF_MPE_PITCH)->GetNumPoints(), 1);
    note.HalveMpePitchDeviation();
    EXPECT_NEAR(pitch->GetPoint(0)->GetValue(), 0.7, 1e-12);
    EXPECT_NEAR(copy.GetMpeCurve(DF_MPE_PITCH)->GetPoint(0)->GetValue(), 0.9, 1e-12);   // its own points

    note.SetMidiChannel(1);
    EXPECT_FALSE(note.IsMpeEnabled());
    EXPECT_EQ(note.GetMpeCurve(DF_MPE_PITCH), pitch);
    EXPECT_EQ(note.CreateXml()->getNumChildElements(), 0);
}

TEST(NoteData, RecordedMpeMessagesPlaceTheNoteAndFillItsCurves)
{
    NoteData note;
    note.RecordMpeMessage(juce::MidiMessage::noteOn(2, 64, (juce::uint8) 90), 4.0);
    EXPECT_TRUE(note.IsMpeEnabled());
    EXPECT_EQ(note.GetSemitone(), 64);
    EXPECT_EQ(note.GetVelocity(), 90);
    EXPECT_DOUBLE_EQ(note.GetStart(), 4.0);

    note.RecordMpeMessage(juce::MidiMessage::channelPressureChange(2, 127), 4.5);
    note.RecordMpeMessage(juce::MidiMessage::pitchWheel(2, 16383), 3.0);      // before the start: at 0
    note.RecordMpeMessage(juce::MidiMessage::controllerEvent(2, 74, 0), 5.0);
    note.RecordMpeMessage(juce::MidiMessage::controllerEvent(2, 7, 100), 5.0); // ignored
    note.RecordMpeMessage(juce::MidiMessage::noteOff(2, 64, (juce::uint8) 33), 6.0);

    const auto* pressure = note.GetMpeCurve(DF_MPE_PRESSURE);
    const auto* pitch = note.GetMpeCurve(DF_MPE_PITCH);
    const auto* timbre = note.GetMpeCurve(DF_MPE_TIMBRE);
    ASSERT_EQ(pressure->GetNumPoints(), 1);
    EXPECT_DOUBLE_EQ(pressure->GetPoint(0)->GetPosition(), 0.5);
    EXPECT_DOUBLE_EQ(pressure->GetPoint(0)->GetValue(), 1.0);
    ASSERT_EQ(pitch->GetNumPoints(), 1);
    EXPECT_DOUBLE_EQ(pitch->GetPoint(0)->GetPosition(), 0.0);
    EXPECT_DOUBLE_EQ(pitch->GetPoint(0)->GetValue(), 1.0);
    ASSERT_EQ(timbre->GetNumPoints(), 1);
    EXPECT_DOUBLE_EQ(timbre->GetPoint(0)->GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(note.GetEnd(), 6.0);
    EXPECT_EQ(note.GetReleaseVelocity(), 33);
}
