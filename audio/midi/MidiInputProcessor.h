#pragma once
#include <juce_audio_devices/juce_audio_devices.h>

#include "audio/midi/BMMidiCallback.h"
#include "audio/midi/MidiDeviceInput.h"
#include "model/MidiEventRecord.h"

#include <array>
#include <memory>

//==============================================================================
// One MIDI input device of the engine. Each incoming message is filtered and adapted by the
// device's settings (Options::midi_input_devices at the device index): active sensing is dropped,
// MIDI clock unless the device listens to it, expression when blocked; sustain and expression
// may be inverted. Each note-on is reported to the graph server (a recording that waits for
// input starts at it), and each message moves the MIDI input meter (DT_GLOBAL, DF_MIDI_INPUT_VU):
// a note-on by its velocity, anything else to full scale. Notes of an MPE controller are moved to
// channels the graph server assigns (DT_MPE_CHANNEL, DF_MIDI_CHANNEL), from the note-on until the
// note-off. The event then goes to the sink, or without one to the graph server (DT_GLOBAL,
// DF_MIDI_INPUT_MESSAGE).
//
// Threads: Open, SetSink and destruction on the owner's thread; messages arrive on the device's
// thread and are delivered synchronously on it.
class MidiInputProcessor : public juce::MidiInputCallback, public BMMidiCallback
{
public:
    // Receives the events of a processor in place of the graph server.
    class Sink
    {
    public:
        virtual ~Sink() = default;
        virtual void ReceiveMidiEvent(MidiEventRecord& record) = 0;
    };

    MidiInputProcessor() = default;
    ~MidiInputProcessor() override;

    // Opens and starts the device named `name` (ignoring case) of the current MIDI device system.
    // An unknown or unopenable device queues the error alert and leaves the processor without a
    // device; an open of over 10 seconds queues a warning.
    bool Open(const juce::String& name, int index);

    // Not owned; null delivers to the graph server.
    void SetSink(Sink* newSink) { sink.store(newSink); }
    juce::String GetDeviceName() const { return deviceName; }
    bool IsMpeDevice() const { return mpeDevice; }

    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage(juce::MidiInput*, const juce::uint8*, int, double) override {}

    // Driver events bypass the device settings and the MPE mapping.
    void OnDriverEvent(int a, int b, int status, int data1, int data2, int f, int g) override;

private:
    // False when the event ends in the mapping.
    bool Rechannel(MidiEventRecord& record, juce::MidiMessage& message);
    void Deliver(MidiEventRecord& record);

    juce::String deviceName;
    int deviceIndex = -1;
    std::unique_ptr<MidiDeviceInput> input;
    bool mpeDevice = false;
    std::array<int, 16> mpeChannels {};   // by incoming channel - 1; 0 = none; the device's thread
    std::atomic<Sink*> sink { nullptr };

    JUCE_DECLARE_NON_COPYABLE(MidiInputProcessor)
};
