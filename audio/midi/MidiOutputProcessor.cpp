#include "audio/midi/MidiOutputProcessor.h"

#include "audio/midi/MidiDeviceSystem.h"
#include "audio/midi/MidiProcessorTexts.h"
#include "core/Options.h"
#include <algorithm>

namespace
{
bool IsNoteOff(const juce::MidiMessage& message)
{
    return message.isNoteOff(true);
}
} // namespace

MidiOutputProcessor::MidiOutputProcessor() : juce::Thread("MidiOutput") {}

MidiOutputProcessor::~MidiOutputProcessor()
{
    signalThreadShouldExit();
    wakeUp.signal();
    stopThread(1000);
    output.reset();
}

bool MidiOutputProcessor::Open(const juce::String& name, int index)
{
    deviceName = name;
    deviceIndex = index;

    auto& system = MidiDeviceSystem::GetCurrent();
    juce::uint32 took = 0;
    output = MidiDeviceSystem::OpenByName(system.GetOutputNames(), name, took,
                                          [&](const juce::String& found) { return system.OpenOutput(found); });

    if (output == nullptr)
    {
        MidiProcessorTexts::QueueAlert(MidiProcessorTexts::OutputFailure(name),
                                       MidiProcessorTexts::outputFailureTitle);
        return false;
    }
    if (took > MidiProcessorTexts::slowOpenMs)
        MidiProcessorTexts::QueueAlert(MidiProcessorTexts::SlowOpen("output", name), MidiProcessorTexts::slowOpenTitle);

    startThread();
    return true;
}

void MidiOutputProcessor::Send(const MidiEventRecord& record)
{
    const auto* message = record.GetMessage();
    if (output == nullptr || message == nullptr)
        return;
    const auto* settings = g_options.midi_output_devices[deviceIndex];
    if (settings == nullptr)
        return;

    if (! settings->send_midi_start_stop && (message->isMidiStart() || message->isMidiStop()))
        return;

    if (message->isNoteOnOrOff())
    {
        const juce::ScopedLock sl(heldLock);
        auto held = std::find_if(heldNotes.begin(), heldNotes.end(), [&](const MidiEventRecord& note) {
            return note.GetMessage()->getNoteNumber() == message->getNoteNumber()
                && note.GetSourceIndex() == record.GetSourceIndex();
        });
        if (held != heldNotes.end())
        {
            if (IsNoteOff(*message))
                heldNotes.erase(held);
            else
            {
                auto copy = *held->GetMessage();
                copy.setVelocity(message->getFloatVelocity());
                held->SetMessage(copy);
            }
        }
        else if (message->isNoteOn())
        {
            heldNotes.push_back(record);
        }
    }

    Queue(record);
}

void MidiOutputProcessor::Panic()
{
    if (output == nullptr)
        return;

    std::vector<MidiEventRecord> messages;
    {
        const juce::ScopedLock sl(heldLock);
        messages = heldNotes;
    }
    for (auto& note : messages)
    {
        auto message = *note.GetMessage();
        message.setVelocity(0.0f);
        note.SetMessage(message);
    }
    for (int channel = 1; channel <= 16; ++channel)
        for (int noteNumber = 0; noteNumber < 128; ++noteNumber)
            messages.emplace_back(juce::MidiMessage::noteOff(channel, noteNumber), deviceIndex);
    for (int channel = 1; channel <= 16; ++channel)
        messages.emplace_back(juce::MidiMessage::controllerEvent(channel, 64, 0), deviceIndex);

    {
        // The flag and the messages together, so that the sending thread cannot clear the flag
        // between them.
        const juce::ScopedLock sl(queueLock);
        panicking = true;
        queue.insert(queue.end(), messages.begin(), messages.end());
    }
    wakeUp.signal();
}

std::vector<MidiEventRecord> MidiOutputProcessor::GetHeldNotes() const
{
    const juce::ScopedLock sl(heldLock);
    return heldNotes;
}

void MidiOutputProcessor::Queue(const MidiEventRecord& record)
{
    {
        const juce::ScopedLock sl(queueLock);
        queue.push_back(record);
    }
    wakeUp.signal();
}

void MidiOutputProcessor::run()
{
    while (! threadShouldExit())
    {
        SendQueued();
        wakeUp.wait(-1);
    }
}

void MidiOutputProcessor::SendQueued()
{
    while (! threadShouldExit())
    {
        MidiEventRecord record;
        {
            const juce::ScopedLock sl(queueLock);
            if (queue.empty())
            {
                panicking = false;
                return;
            }
            record = queue.front();
            queue.pop_front();
        }

        const auto* message = record.GetMessage();
        if (message == nullptr)
            continue;
        if (IsNoteOff(*message))
            output->SendNow(juce::MidiMessage::noteOff(message->getChannel(), message->getNoteNumber(), (juce::uint8) 64));
        else
            output->SendNow(*message);

        if (panicking)
            juce::Thread::sleep(1);
    }
}
