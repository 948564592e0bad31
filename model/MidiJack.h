#pragma once
#include "model/VUJack.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

class MidiParticle;

//==============================================================================
// A jack that holds the MIDI events pushed into it during the current block (a chain of pooled
// MIDI particles, in push order) until the consumer takes them, and remembers the notes switched
// on through it and not yet off, so that its box can end them (IOBox::ReleaseHeldNotes).
//
// Threads: Push and Take hold the jack's own lock, so the audio thread and other threads may push
// into and take from one jack. Nothing here allocates: the held-note list has a fixed room of
// maxHeldNotes entries; a note on beyond it is passed on but not remembered.
class MidiJack : public VUJack
{
public:
    static constexpr int maxHeldNotes = 256;

    struct HeldNote
    {
        int noteNumber = 0;
        int offset = 0;
        int channel = 0;
        juce::uint8 velocity = 0;
        int sourceIndex = -1;
        int eventPosition = 0;
    };

    MidiJack();
    // Releases what the jack holds.
    ~MidiJack() override;

    // The velocity of the head of the held chain / 127 as both values; two zeros when empty.
    Level GetLevel() const override;

    // Takes ownership of the chain. Updates the held notes from each event (a note on above
    // velocity 0 adds its note and channel once, a note off or a note on at 0 removes it), then
    // the chain becomes the held chain or is appended to its end. Null does nothing.
    void Push(MidiParticle* events);
    // The held chain (the caller owns it now); the jack is empty afterwards.
    MidiParticle* Take();
    // The held chain without taking it, or null.
    MidiParticle* Peek() const;

    int GetNumHeldNotes() const                 { return heldNoteCount; }
    // Note number plus offset of the entry, or the lowest int when there is no such entry.
    int GetHeldNoteNumber(int index) const;
    // The entry's channel, 0 when there is no such entry.
    int GetHeldNoteChannel(int index) const;
    // The entry, or null.
    const HeldNote* GetHeldNote(int index) const;
    void ClearHeldNotes();
    // The entry with the message's note number and channel; -1 when none or when the message is
    // no note on or off.
    int FindHeldNote(const juce::MidiMessage& message) const;

    bool IsMarked() const                       { return marked; }
    void SetMarked(bool value)                  { marked = value; }

private:
    void UpdateHeldNotes(MidiParticle* events);
    void RemoveHeldNote(int index);

    juce::CriticalSection lock;
    MidiParticle* heldEvents = nullptr;
    bool marked = false;
    std::array<HeldNote, maxHeldNotes> heldNotes {};
    int heldNoteCount = 0;
};
