#include "server/GraphNotice.h"

#include <juce_audio_basics/juce_audio_basics.h>

GraphNotice::GraphNotice() = default;

GraphNotice::GraphNotice(int type, int function, const DataVar& v1, const DataVar& v2, const DataVar& v3)
    : dataType(type), dataFunction(function)
{
    value1.Assign(v1);
    value2.Assign(v2);
    value3.Assign(v3);
}

GraphNotice::~GraphNotice() = default;

GraphNotice::GraphNotice(const GraphNotice& other)
    : dataType(other.dataType), dataFunction(other.dataFunction),
      value1(other.value1), value2(other.value2), value3(other.value3)
{
    if (other.midiMessage != nullptr)
        midiMessage = std::make_unique<juce::MidiMessage>(*other.midiMessage);
}

GraphNotice& GraphNotice::operator=(const GraphNotice& other)
{
    if (this != &other)
    {
        dataType = other.dataType;
        dataFunction = other.dataFunction;
        value1 = other.value1;
        value2 = other.value2;
        value3 = other.value3;
        midiMessage.reset(other.midiMessage != nullptr ? new juce::MidiMessage(*other.midiMessage) : nullptr);
    }
    return *this;
}

GraphNotice::GraphNotice(GraphNotice&& other) noexcept = default;
GraphNotice& GraphNotice::operator=(GraphNotice&& other) noexcept = default;

void GraphNotice::SetMidiMessage(const juce::MidiMessage& message)
{
    midiMessage = std::make_unique<juce::MidiMessage>(message);
}
