#include "model/IOBox.h"

#include "model/AudioJack.h"
#include "model/AudioParticle.h"
#include "model/MidiJack.h"
#include "model/MidiParticle.h"
#include "model/ParticlePools.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace IOBoxDetail
{
template <typename Jack>
void ReplaceJacks(std::vector<std::unique_ptr<Jack>>& jacks, int count)
{
    jacks.clear();
    for (int i = 0; i < count; ++i)
        jacks.push_back(std::make_unique<Jack>());
}

template <typename Jack>
Jack* JackAt(const std::vector<std::unique_ptr<Jack>>& jacks, int index)
{
    return (index >= 0 && index < (int) jacks.size()) ? jacks[(size_t) index].get() : nullptr;
}

template <typename Jack>
void ReleaseAllHeld(std::vector<std::unique_ptr<Jack>>& jacks)
{
    for (auto& jack : jacks)
        ReleaseParticle(jack->Take());
}
} // namespace IOBoxDetail

IOBox::IOBox() = default;

IOBox::~IOBox()
{
    ClearAll();
    midiOutputs.clear();
    midiInputs.clear();
    audioOutputs.clear();
    audioInputs.clear();
}

//==============================================================================
void IOBox::CreateAudioInputJacks(int count)   { IOBoxDetail::ReplaceJacks(audioInputs, count); }
void IOBox::CreateAudioOutputJacks(int count)  { IOBoxDetail::ReplaceJacks(audioOutputs, count); }
void IOBox::CreateMidiInputJacks(int count)    { IOBoxDetail::ReplaceJacks(midiInputs, count); }
void IOBox::CreateMidiOutputJacks(int count)   { IOBoxDetail::ReplaceJacks(midiOutputs, count); }

void IOBox::CopyJackLayout(const IOBox* other)
{
    const int audioInputCount = other != nullptr ? other->GetNumAudioInputs() : 0;
    const int audioOutputCount = other != nullptr ? other->GetNumAudioOutputs() : 0;
    const int midiInputCount = other != nullptr ? other->GetNumMidiInputs() : 0;
    const int midiOutputCount = other != nullptr ? other->GetNumMidiOutputs() : 0;
    CreateAudioInputJacks(audioInputCount);
    CreateAudioOutputJacks(audioOutputCount);
    CreateMidiInputJacks(midiInputCount);
    CreateMidiOutputJacks(midiOutputCount);
}

AudioJack* IOBox::GetAudioInputJack(int index) const  { return IOBoxDetail::JackAt(audioInputs, index); }
AudioJack* IOBox::GetAudioOutputJack(int index) const { return IOBoxDetail::JackAt(audioOutputs, index); }
MidiJack* IOBox::GetMidiInputJack(int index) const    { return IOBoxDetail::JackAt(midiInputs, index); }
MidiJack* IOBox::GetMidiOutputJack(int index) const   { return IOBoxDetail::JackAt(midiOutputs, index); }

//==============================================================================
void IOBox::PushMidiInput(MidiParticle* events, int index)
{
    if (auto* jack = GetMidiInputJack(index))
        jack->Push(events);
    else
        ReleaseParticle(events);
}

void IOBox::PushMidiOutput(MidiParticle* events, int index)
{
    if (auto* jack = GetMidiOutputJack(index))
        jack->Push(events);
    else
        ReleaseParticle(events);
}

void IOBox::PushAudioInput(AudioParticle* audio, int index)
{
    if (auto* jack = GetAudioInputJack(index))
        jack->Push(audio, true);
    else
        ReleaseParticle(audio);
}

void IOBox::PushAudioOutput(AudioParticle* audio, int index, bool applyGain)
{
    if (auto* jack = GetAudioOutputJack(index))
        jack->Push(audio, applyGain);
    else
        ReleaseParticle(audio);
}

MidiParticle* IOBox::PeekFirstMidiInput() const
{
    auto* jack = GetFirstMidiInputJack();
    return jack != nullptr ? jack->Peek() : nullptr;
}

AudioParticle* IOBox::PeekAudioInput(int index) const
{
    auto* jack = GetAudioInputJack(index);
    return jack != nullptr ? jack->Peek() : nullptr;
}

AudioParticle* IOBox::PeekAudioOutput(int index) const
{
    auto* jack = GetAudioOutputJack(index);
    return jack != nullptr ? jack->Peek() : nullptr;
}

MidiParticle* IOBox::TakeMidiInput(int index)
{
    auto* jack = GetMidiInputJack(index);
    return jack != nullptr ? jack->Take() : nullptr;
}

MidiParticle* IOBox::TakeMidiOutput(int index)
{
    auto* jack = GetMidiOutputJack(index);
    return jack != nullptr ? jack->Take() : nullptr;
}

AudioParticle* IOBox::TakeAudioInput(int index)
{
    auto* jack = GetAudioInputJack(index);
    return jack != nullptr ? jack->Take() : nullptr;
}

AudioParticle* IOBox::TakeAudioOutput(int index)
{
    auto* jack = GetAudioOutputJack(index);
    return jack != nullptr ? jack->Take() : nullptr;
}

double IOBox::GetAudioInputLevel(int index) const
{
    auto* jack = GetAudioInputJack(index);
    return jack != nullptr ? jack->GetLevel().first : 0.0;
}

double IOBox::GetAudioOutputLevel(int index) const
{
    auto* jack = GetAudioOutputJack(index);
    return jack != nullptr ? jack->GetLevel().first : 0.0;
}

double IOBox::GetFirstMidiInputLevel() const
{
    auto* jack = GetFirstMidiInputJack();
    return jack != nullptr ? jack->GetLevel().first : 0.0;
}

void IOBox::ReadAudioOutput(int index, int channel, const float*& data, int& numSamples) const
{
    data = nullptr;
    numSamples = 0;
    if (auto* jack = GetAudioOutputJack(index))
        jack->ReadHeldAudio(channel, data, numSamples);
}

//==============================================================================
void IOBox::PassAudio(std::vector<std::unique_ptr<AudioJack>>& source, IOBox* other, bool toOutputs)
{
    if (other != nullptr)
    {
        // Indexes beyond the source list give nothing to push; beyond the target list the push
        // releases the event.
        for (int i = 0; i < (int) source.size(); ++i)
        {
            auto* audio = source[(size_t) i]->Take();
            if (audio == nullptr)
                continue;
            if (toOutputs)
                other->PushAudioOutput(audio, i, true);
            else
                other->PushAudioInput(audio, i);
        }
    }
    IOBoxDetail::ReleaseAllHeld(source);
}

void IOBox::PassMidi(std::vector<std::unique_ptr<MidiJack>>& source, IOBox* other, bool toOutputs)
{
    if (other != nullptr)
    {
        for (int i = 0; i < (int) source.size(); ++i)
        {
            auto* events = source[(size_t) i]->Take();
            if (events == nullptr)
                continue;
            if (toOutputs)
                other->PushMidiOutput(events, i);
            else
                other->PushMidiInput(events, i);
        }
    }
    IOBoxDetail::ReleaseAllHeld(source);
}

void IOBox::PassInputsTo(IOBox* other)
{
    PassAudio(audioInputs, other, false);
    PassMidi(midiInputs, other, false);
}

void IOBox::PassOutputsTo(IOBox* other)
{
    PassAudio(audioOutputs, other, true);
    PassMidi(midiOutputs, other, true);
}

void IOBox::PassInputsToOutputsOf(IOBox* other)
{
    PassAudio(audioInputs, other, true);
    PassMidi(midiInputs, other, true);
}

void IOBox::PassOutputsToInputsOf(IOBox* other)
{
    PassAudio(audioOutputs, other, false);
    PassMidi(midiOutputs, other, false);
}

void IOBox::ClearInputs()
{
    IOBoxDetail::ReleaseAllHeld(audioInputs);
    IOBoxDetail::ReleaseAllHeld(midiInputs);
}

void IOBox::ClearOutputs()
{
    IOBoxDetail::ReleaseAllHeld(audioOutputs);
    IOBoxDetail::ReleaseAllHeld(midiOutputs);
}

void IOBox::ClearAll()
{
    ClearInputs();
    ClearOutputs();
}

//==============================================================================
void IOBox::ReleaseHeldNotes(bool toOutput)
{
    auto* jack = GetFirstMidiInputJack();
    if (jack == nullptr)
        return;

    // Pushing into MIDI input 0 changes the list being walked: walk a copy (held in place).
    std::array<MidiJack::HeldNote, MidiJack::maxHeldNotes> notes;
    const int count = jack->GetNumHeldNotes();
    for (int i = 0; i < count; ++i)
        notes[(size_t) i] = *jack->GetHeldNote(i);
    jack->ClearHeldNotes();

    for (int i = 0; i < count; ++i)
    {
        const auto& note = notes[(size_t) i];
        const int channel = juce::jlimit(1, 16, note.channel);
        const int number = juce::jlimit(0, 127, note.noteNumber);
        auto* event = ObtainMidiParticleCopy(juce::MidiMessage::noteOff(channel, number, (juce::uint8) 0));
        if (event == nullptr)
            continue;
        if (toOutput)
            PushMidiOutput(event, 0);
        else
            PushMidiInput(event, 0);
    }
}

void IOBox::MarkFirstMidiInput()
{
    if (auto* jack = GetFirstMidiInputJack())
        jack->SetMarked(true);
}

//==============================================================================
void IOBox::SetAudioInputGains(double gain)
{
    for (auto& jack : audioInputs)
        jack->SetGain(gain);
}

void IOBox::SetAudioOutputGains(double gain)
{
    for (auto& jack : audioOutputs)
        jack->SetGain(gain);
}

void IOBox::SetJackLevels(double level)
{
    SetAudioInputGains(level);
    SetAudioOutputGains(level);
}

void IOBox::SetStereoBalance(double balance)
{
    if (audioOutputs.size() < 2)
        return;
    audioOutputs[0]->SetBalanceFactor(balance > 0.0 ? 1.0 - balance : 1.0);
    audioOutputs[1]->SetBalanceFactor(balance < 0.0 ? 1.0 + balance : 1.0);
}

void IOBox::SetOutputRampEnds(int end, int blockSize)
{
    for (auto& jack : audioOutputs)
        jack->SetRampEnd(end, blockSize);
}

void IOBox::ResetOutputRamps()
{
    for (auto& jack : audioOutputs)
        jack->ResetRamp();
}

void IOBox::StartOutputCrossfade(double position, int index)
{
    if (auto* jack = GetAudioOutputJack(index))
        jack->StartCrossfade(position);
}
