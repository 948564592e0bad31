#pragma once
#include <juce_core/juce_core.h>

#include "audio/midi/MidiDeviceOutput.h"
#include "model/MidiEventRecord.h"

#include <deque>
#include <memory>
#include <vector>

//==============================================================================
// One MIDI output device of the engine. Callers queue messages; the processor's own thread
// ("MidiOutput") sends them in order. It remembers the notes it has switched on, so that a later
// note-off, or a panic, clears them. A note-off (or a note-on of velocity 0) leaves the device as
// an explicit note-off of velocity 64.
//
// Threads: Send and Panic on any thread (they only queue, under the queue lock); Open and
// destruction on the owner's thread. Destruction asks the thread to end, waits up to one second
// and closes the device.
class MidiOutputProcessor : private juce::Thread
{
public:
    MidiOutputProcessor();
    ~MidiOutputProcessor() override;

    // Opens the device named `name` (ignoring case) of the current MIDI device system and starts
    // the sending thread. An unknown or unopenable device queues the error alert and leaves the
    // processor without a device; an open of over 10 seconds queues a warning.
    bool Open(const juce::String& name, int index);

    // With an open device and a settings entry for the device index: drops MIDI start and stop
    // unless the device sends them, keeps the held notes and queues the record.
    void Send(const MidiEventRecord& record);

    // With an open device: the held notes' note-offs, then a note-off for every channel and note,
    // then sustain off on every channel, one millisecond apart.
    void Panic();

    juce::String GetDeviceName() const { return deviceName; }
    int GetDeviceIndex() const { return deviceIndex; }
    bool IsOpen() const { return output != nullptr; }
    // Copies of the notes switched on and not yet off.
    std::vector<MidiEventRecord> GetHeldNotes() const;

private:
    void run() override;
    void SendQueued();
    void Queue(const MidiEventRecord& record);

    juce::String deviceName;
    int deviceIndex = -1;
    std::unique_ptr<MidiDeviceOutput> output;

    mutable juce::CriticalSection heldLock;
    std::vector<MidiEventRecord> heldNotes;   // guarded by heldLock

    juce::CriticalSection queueLock;
    std::deque<MidiEventRecord> queue;        // guarded by queueLock
    juce::WaitableEvent wakeUp;
    std::atomic<bool> panicking { false };

    JUCE_DECLARE_NON_COPYABLE(MidiOutputProcessor)
};
