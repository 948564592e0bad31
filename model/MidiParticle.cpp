#include "model/MidiParticle.h"

#include "model/MidiParticlePool.h"
#include "model/ParticlePools.h"

MidiParticle::MidiParticle() : holder(juce::MidiMessage::allNotesOff(1))
{
}

MidiParticle::~MidiParticle() = default;

int MidiParticle::GetKind() const
{
    return kindMidi;
}

int MidiParticle::NoteVelocity(const MidiEventRecord& record, bool withNoteOff)
{
    const auto* message = record.GetMessage();
    if (message == nullptr)
        return 0;

    if (message->isNoteOn(false) || (withNoteOff && message->isNoteOff(true)))
        return (int) message->getVelocity();

    return 0;
}

void MidiParticle::Append(StreamParticle* other)
{
    auto* pool = g_midi_particle_pool;
    if (pool == nullptr || other == nullptr || other->GetKind() != kindMidi)
        return;

    if (!pool->LinkChains(this, other))
        return;
    velocity = NoteVelocity(static_cast<MidiParticle*>(other)->holder, true);
}

void MidiParticle::CopyFrom(const StreamParticle* other)
{
    if (other == nullptr || other == this || other->GetKind() != kindMidi)
        return;

    holder = static_cast<const MidiParticle*>(other)->holder;
    velocity = NoteVelocity(holder, true);
}

void MidiParticle::Reset()
{
    holder = MidiEventRecord();
    velocity = 0;
    pitchOffset = 0;
    reverse = 0;
    filterHighCut = 1.0;
    filterLowCut = 0.0;
}

void MidiParticle::SetMessage(const MidiEventRecord& newHolder)
{
    holder = newHolder;
    velocity = NoteVelocity(holder, false);
}

void MidiParticle::SetMessageFrom(const juce::MidiMessage& message)
{
    holder.SetMessage(message);
    velocity = NoteVelocity(holder, false);
}

void MidiParticle::SetNoteParameters(int newPitchOffset, int newReverse, double newHighCut, double newLowCut)
{
    pitchOffset = newPitchOffset;
    reverse = newReverse;
    filterHighCut = newHighCut;
    filterLowCut = newLowCut;
}
