#pragma once
#include "model/MidiEventRecord.h"
#include "model/StreamParticle.h"

//==============================================================================
// A stream particle carrying one MIDI message (in a MidiEventRecord held in place) and the note
// parameters the drum sampler reads.
//
// The velocity is the message's velocity byte (0..127) when the message was stored as a note-on
// above 0 (SetMessage) or copied/appended from a note-on or note-off; otherwise 0. MIDI jack
// meters show it as velocity / 127.
//
// Audio thread: Reset, SetMessage, SetMessageFrom, CopyFrom and Append allocate nothing for
// messages of up to eight bytes (a system-exclusive message is copied to the heap).
class MidiParticle : public StreamParticle
{
public:
    // Holds an all-notes-off message on channel 1.
    MidiParticle();
    ~MidiParticle() override;

    int GetKind() const override;
    // When other is a MIDI particle and the MIDI pool exists: links the tail of this chain to the
    // head of other's chain, and the velocity becomes that of other's message (note-on or note-off
    // velocity byte, else 0). Nothing when both are already in one chain.
    void Append(StreamParticle* other) override;
    // Takes other's message; velocity = other's note-on or note-off velocity byte, else 0.
    void CopyFrom(const StreamParticle* other) override;
    // A default message holder (pitch wheel at the centre on channel 1), velocity 0, note
    // parameters 0, 0, 1.0, 0. Reset in place: nothing is allocated.
    void Reset() override;

    void SetMessage(const MidiEventRecord& holder);
    void SetMessageFrom(const juce::MidiMessage& message);
    const MidiEventRecord& GetMessage() const       { return holder; }

    // The parameters a note gives the drum sampler.
    void SetNoteParameters(int pitchOffset, int reverse, double filterHighCut, double filterLowCut);

    int GetPitchOffset() const                      { return pitchOffset; }
    int GetReverse() const                          { return reverse; }
    double GetFilterHighCut() const                 { return filterHighCut; }
    double GetFilterLowCut() const                  { return filterLowCut; }
    // The velocity byte as a double (0..127).
    double GetVelocity() const                      { return (double) velocity; }

private:
    static int NoteVelocity(const MidiEventRecord& record, bool withNoteOff);

    MidiEventRecord holder;
    int velocity = 0;
    int pitchOffset = 0;
    int reverse = 0;
    double filterHighCut = 1.0;
    double filterLowCut = 0.0;
};
