#include "model/MidiEventRecord.h"

namespace MidiEventRecordDetail
{
constexpr int modulationWheel = 1;
constexpr int expression = 11;
constexpr int sustainPedal = 64;
constexpr int sostenutoPedal = 66;
constexpr int softPedal = 67;
} // namespace MidiEventRecordDetail

MidiEventRecord::MidiEventRecord()
    : message(juce::MidiMessage::pitchWheel(1, 8192))
{
}

MidiEventRecord::MidiEventRecord(const juce::MidiMessage& m)
    : message(m)
{
}

MidiEventRecord::MidiEventRecord(const juce::MidiMessage& m, int index)
    : message(m), sourceIndex(index)
{
}

MidiEventRecord::MidiEventRecord(const juce::MidiMessage& m, int index, int value, int a, int b, juce::uint8 flag)
    : message(m), sourceIndex(index), sourceValue(value), originA(a), originB(b), originFlag(flag)
{
}

void MidiEventRecord::CopyFrom(const MidiEventRecord& other)
{
    if (&other != this)
        *this = other;
}

juce::uint8 MidiEventRecord::GetFlag(int index) const
{
    return juce::isPositiveAndBelow(index, flagCount) ? flags[(size_t) index] : juce::uint8 { 0 };
}

void MidiEventRecord::SetFlag(int index, juce::uint8 value)
{
    if (juce::isPositiveAndBelow(index, flagCount))
        flags[(size_t) index] = value;
}

float MidiEventRecord::GetNormalisedValue() const
{
    if (! message || message->getRawDataSize() < 3)
        return 0.0f;
    return (float) message->getRawData()[2] * (1.0f / 127.0f);
}

int MidiEventRecord::GetControllerKey() const
{
    if (! message || ! message->isController())
        return 0;
    return (message->getChannel() - 1) * 128 + message->getControllerNumber();
}

int MidiEventRecord::GetChannel() const
{
    return message ? message->getChannel() : 0;
}

bool MidiEventRecord::IsControllerNumber(int number) const
{
    return message && message->isController() && message->getControllerNumber() == number;
}

bool MidiEventRecord::OriginKeepsPedals() const
{
    return originA <= 0 || originB != originBWithoutPedals;
}

bool MidiEventRecord::IsModulationWheel() const
{
    return IsControllerNumber(MidiEventRecordDetail::modulationWheel) && OriginKeepsPedals();
}

bool MidiEventRecord::IsSustainPedal() const
{
    return IsControllerNumber(MidiEventRecordDetail::sustainPedal) && OriginKeepsPedals();
}

bool MidiEventRecord::IsExpression() const
{
    return IsControllerNumber(MidiEventRecordDetail::expression) && OriginKeepsPedals();
}

bool MidiEventRecord::IsSostenutoPedal() const
{
    return IsControllerNumber(MidiEventRecordDetail::sostenutoPedal);
}

bool MidiEventRecord::IsSoftPedal() const
{
    return IsControllerNumber(MidiEventRecordDetail::softPedal);
}

bool MidiEventRecord::IsOtherController() const
{
    return message && message->isController() && ! IsModulationWheel() && ! IsExpression() && ! IsSustainPedal();
}

juce::String MidiEventRecord::ToText() const
{
    int bytes[3] = {};
    if (message)
    {
        const int size = juce::jmin(3, message->getRawDataSize());
        for (int i = 0; i < size; ++i)
            bytes[i] = (int) message->getRawData()[i];
    }

    juce::String text;
    text << bytes[0] << ' ' << bytes[1] << ' ' << bytes[2] << ' ' << sourceIndex << ' ' << sourceValue << ' '
         << originA << ' ' << originB << ' ' << (int) originFlag;
    return text;
}
