#pragma once
#include <juce_core/juce_core.h>

#include "server/DataVar.h"

#include <memory>

namespace juce
{
class MidiMessage;
}

//==============================================================================
// One change notice: what changed (a data type and a data function of the request vocabulary),
// three values with its details (as a rule empty) and, rarely, a MIDI message that travels with
// it. A notice whose data type and data function are both 0 is empty and is never delivered.
//
// The values are copied the way request values are (DataVar::Assign): a kind-13 value arrives
// as kind 13 without its object, so a queued notice never keeps a model object alive.
//
// A plain value: any thread, one thread at a time.
class GraphNotice
{
public:
    GraphNotice();
    GraphNotice(int dataType, int dataFunction, const DataVar& value1, const DataVar& value2,
                const DataVar& value3);
    ~GraphNotice();

    // Copies carry a copy of the MIDI message when there is one.
    GraphNotice(const GraphNotice& other);
    GraphNotice& operator=(const GraphNotice& other);
    GraphNotice(GraphNotice&& other) noexcept;
    GraphNotice& operator=(GraphNotice&& other) noexcept;

    bool IsEmpty() const { return dataType == 0 && dataFunction == 0; }

    // The MIDI message, or null when the notice carries none.
    const juce::MidiMessage* GetMidiMessage() const { return midiMessage.get(); }
    void SetMidiMessage(const juce::MidiMessage& message);

    int dataType = 0;
    int dataFunction = 0;
    DataVar value1, value2, value3;

private:
    std::unique_ptr<juce::MidiMessage> midiMessage;
};
