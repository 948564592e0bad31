#include <gtest/gtest.h>

#include "model/MidiEventRecord.h"

TEST(MidiEventRecord, DefaultRecordIsACentredPitchWheel)
{
    MidiEventRecord record;
    ASSERT_TRUE(record.HasMessage());
    EXPECT_TRUE(record.GetMessage()->isPitchWheel());
    EXPECT_EQ(record.GetMessage()->getPitchWheelValue(), 8192);
    EXPECT_EQ(record.GetChannel(), 1);
    EXPECT_EQ(record.GetSourceIndex(), -1);
    EXPECT_EQ(record.GetSourceValue(), -1);
    EXPECT_FALSE(record.GetThroughFlag());
    for (int i = 0; i < MidiEventRecord::flagCount; ++i)
        EXPECT_EQ(record.GetFlag(i), i == 4 ? 1 : 0) << i;
    EXPECT_EQ(record.GetFlag(7), 0);
    EXPECT_EQ(record.GetFlag(-1), 0);
    EXPECT_EQ(record.ToText(), "224 0 64 -1 -1 0 0 0");
}

TEST(MidiEventRecord, ControllerTests)
{
    struct Case
    {
        juce::MidiMessage message;
        int originA, originB;
        int key;
        bool modWheel, sustain, expression, sostenuto, soft, other;
    };
    const Case cases[] = {
        { juce::MidiMessage::controllerEvent(3, 7, 100), 0, 0, 263, false, false, false, false, false, true },
        { juce::MidiMessage::controllerEvent(16, 127, 1), 0, 0, 2047, false, false, false, false, false, true },
        { juce::MidiMessage::noteOn(3, 60, (juce::uint8) 100), 0, 0, 0, false, false, false, false, false, false },
        { juce::MidiMessage::controllerEvent(1, 64, 127), 0, 11, 64, false, true, false, false, false, false },
        { juce::MidiMessage::controllerEvent(1, 64, 127), 2, 11, 64, false, false, false, false, false, true },
        { juce::MidiMessage::controllerEvent(1, 64, 127), 2, 10, 64, false, true, false, false, false, false },
        { juce::MidiMessage::controllerEvent(2, 1, 5), 1, 11, 129, false, false, false, false, false, true },
        { juce::MidiMessage::controllerEvent(2, 1, 5), 0, 0, 129, true, false, false, false, false, false },
        { juce::MidiMessage::controllerEvent(1, 11, 5), 0, 0, 11, false, false, true, false, false, false },
        { juce::MidiMessage::controllerEvent(1, 66, 5), 3, 11, 66, false, false, false, true, false, true },
        { juce::MidiMessage::controllerEvent(1, 67, 5), 3, 11, 67, false, false, false, false, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message.getDescription() + " origin " + juce::String(c.originA) + "/" + juce::String(c.originB));
        const MidiEventRecord record(c.message, 0, -1, c.originA, c.originB, 0);
        EXPECT_EQ(record.GetControllerKey(), c.key);
        EXPECT_EQ(record.IsModulationWheel(), c.modWheel);
        EXPECT_EQ(record.IsSustainPedal(), c.sustain);
        EXPECT_EQ(record.IsExpression(), c.expression);
        EXPECT_EQ(record.IsSostenutoPedal(), c.sostenuto);
        EXPECT_EQ(record.IsSoftPedal(), c.soft);
        EXPECT_EQ(record.IsOtherController(), c.other);
    }
}

TEST(MidiEventRecord, ValuesTextAndShortMessages)
{
    MidiEventRecord loud(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 127));
    MidiEventRecord half(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 64), 0);
    EXPECT_FLOAT_EQ(loud.GetNormalisedValue(), 1.0f);
    EXPECT_NEAR(half.GetNormalisedValue(), 0.503937f, 1.0e-6f);
    EXPECT_EQ(half.ToText(), "144 60 64 0 -1 0 0 0");

    const MidiEventRecord device(juce::MidiMessage::controllerEvent(2, 10, 20), 3, 4, 5, 6, 7);
    EXPECT_EQ(device.ToText(), "177 10 20 3 4 5 6 7");

    // One- and two-byte messages never read past their data.
    MidiEventRecord clock(juce::MidiMessage::midiClock(), 1);
    EXPECT_EQ(clock.ToText(), "248 0 0 1 -1 0 0 0");
    EXPECT_EQ(clock.GetNormalisedValue(), 0.0f);
    EXPECT_EQ(clock.GetChannel(), 0);
    MidiEventRecord program(juce::MidiMessage::programChange(5, 9));
    EXPECT_EQ(program.ToText(), "196 9 0 -1 -1 0 0 0");
    EXPECT_EQ(program.GetNormalisedValue(), 0.0f);

    // Without a message everything answers its neutral value.
    MidiEventRecord empty;
    empty.ClearMessage();
    EXPECT_EQ(empty.GetMessage(), nullptr);
    EXPECT_EQ(empty.GetChannel(), 0);
    EXPECT_EQ(empty.GetControllerKey(), 0);
    EXPECT_FALSE(empty.IsOtherController());
    EXPECT_EQ(empty.ToText(), "0 0 0 -1 -1 0 0 0");
}

TEST(MidiEventRecord, CopiesOwnTheirMessage)
{
    std::vector<juce::uint8> sysex(40, 0x11);
    MidiEventRecord original(juce::MidiMessage::createSysExMessage(sysex.data(), (int) sysex.size()), 2, 3, 4, 5, 6);
    original.SetThroughFlag(true);
    original.SetFlag(6, 9);

    MidiEventRecord copy;
    copy.CopyFrom(original);
    original.SetMessage(juce::MidiMessage::noteOff(1, 1));
    original.SetOriginB(0);

    ASSERT_TRUE(copy.HasMessage());
    EXPECT_TRUE(copy.GetMessage()->isSysEx());
    EXPECT_EQ(copy.GetMessage()->getSysExDataSize(), 40);
    EXPECT_EQ(copy.ToText(), "240 17 17 2 3 4 5 6");
    EXPECT_TRUE(copy.GetThroughFlag());
    EXPECT_EQ(copy.GetFlag(6), 9);

    copy.CopyFrom(copy);
    EXPECT_EQ(copy.GetMessage()->getSysExDataSize(), 40);
    const MidiEventRecord moved(std::move(copy));
    EXPECT_EQ(moved.GetSourceValue(), 3);
}
