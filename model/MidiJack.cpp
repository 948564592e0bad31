#include "model/MidiJack.h"

#include "model/MidiParticle.h"
#include "model/ParticlePools.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

MidiJack::MidiJack() = default;

MidiJack::~MidiJack()
{
    const juce::ScopedLock sl(lock);
    ReleaseParticle(heldEvents);
    heldEvents = nullptr;
}

VUJack::Level MidiJack::GetLevel() const
{
    const juce::ScopedLock sl(lock);
    if (heldEvents == nullptr)
        return {};
    const double value = heldEvents->GetVelocity() / 127.0;
    return { value, value };
}

void MidiJack::Push(MidiParticle* events)
{
    if (events == nullptr)
        return;

    const juce::ScopedLock sl(lock);
    UpdateHeldNotes(events);
    if (heldEvents == nullptr)
        heldEvents = events;
    else if (heldEvents != events)
        heldEvents->Append(events);
}

void MidiJack::UpdateHeldNotes(MidiParticle* events)
{
    // A chain never holds more particles than its pool: the bound stops a corrupt loop of links.
    int guard = 0;
    for (auto* particle = events; particle != nullptr && guard < 65536; particle = GetNextMidiParticle(particle), ++guard)
    {
        const auto& record = particle->GetMessage();
        const auto* message = record.GetMessage();
        if (message == nullptr)
            continue;

        if (message->isNoteOn(false))
        {
            if (FindHeldNote(*message) < 0 && heldNoteCount < maxHeldNotes)
            {
                auto& entry = heldNotes[(size_t) heldNoteCount++];
                entry.noteNumber = message->getNoteNumber();
                entry.offset = 0;
                entry.channel = message->getChannel();
                entry.velocity = message->getVelocity();
                entry.sourceIndex = record.GetSourceIndex();
                entry.eventPosition = (int) message->getTimeStamp();
            }
        }
        else if (message->isNoteOff(true))
        {
            const int index = FindHeldNote(*message);
            if (index >= 0)
                RemoveHeldNote(index);
        }
    }
}

void MidiJack::RemoveHeldNote(int index)
{
    for (int i = index; i + 1 < heldNoteCount; ++i)
        heldNotes[(size_t) i] = heldNotes[(size_t) i + 1];
    --heldNoteCount;
}

MidiParticle* MidiJack::Take()
{
    const juce::ScopedLock sl(lock);
    auto* events = heldEvents;
    heldEvents = nullptr;
    return events;
}

MidiParticle* MidiJack::Peek() const
{
    const juce::ScopedLock sl(lock);
    return heldEvents;
}

const MidiJack::HeldNote* MidiJack::GetHeldNote(int index) const
{
    return (index >= 0 && index < heldNoteCount) ? &heldNotes[(size_t) index] : nullptr;
}

int MidiJack::GetHeldNoteNumber(int index) const
{
    const auto* entry = GetHeldNote(index);
    return entry != nullptr ? entry->noteNumber + entry->offset : std::numeric_limits<int>::min();
}

int MidiJack::GetHeldNoteChannel(int index) const
{
    const auto* entry = GetHeldNote(index);
    return entry != nullptr ? entry->channel : 0;
}

void MidiJack::ClearHeldNotes()
{
    heldNoteCount = 0;
}

int MidiJack::FindHeldNote(const juce::MidiMessage& message) const
{
    if (! message.isNoteOnOrOff())
        return -1;
    for (int i = 0; i < heldNoteCount; ++i)
        if (heldNotes[(size_t) i].noteNumber == message.getNoteNumber() && heldNotes[(size_t) i].channel == message.getChannel())
            return i;
    return -1;
}
