#pragma once
#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class AudioJack;
class AudioParticle;
class MidiJack;
class MidiParticle;

//==============================================================================
// An object of the processing stream with four ordered lists of jacks: audio inputs, audio
// outputs, MIDI inputs and MIDI outputs (a jack's position is its index). The set, songs, tracks,
// racks, signal chains, processor slots, the audio interface, the metronome and the control-input
// manager are boxes. Events are pushed into jacks, taken out of them, or passed from box to box
// jack by jack; an event pushed to an index without a jack is released to its pool at once.
//
// Threads: pushes, takes, passes, clears and the level reads run on the audio thread (and on
// other threads: each jack locks itself) and allocate nothing. The jack lists are not locked:
// Create*Jacks and CopyJackLayout run under the graph server's lock while the engine does not
// render, never on the audio thread.
class IOBox
{
public:
    IOBox();
    // Clears every held event, then deletes the MIDI output, MIDI input, audio output and audio
    // input jacks.
    virtual ~IOBox();

    IOBox(const IOBox&) = delete;
    IOBox& operator=(const IOBox&) = delete;

    //==========================================================================
    // Layout (not on the audio thread). Each replaces the list's jacks by n new ones.
    void CreateAudioInputJacks(int count);
    void CreateAudioOutputJacks(int count);
    void CreateMidiInputJacks(int count);
    void CreateMidiOutputJacks(int count);
    // Every jack is deleted; each list gets as many new jacks as other has in it (none for null).
    void CopyJackLayout(const IOBox* other);

    int GetNumAudioInputs() const       { return (int) audioInputs.size(); }
    int GetNumAudioOutputs() const      { return (int) audioOutputs.size(); }
    int GetNumMidiInputs() const        { return (int) midiInputs.size(); }
    int GetNumMidiOutputs() const       { return (int) midiOutputs.size(); }

    // The jack at the index, or null.
    AudioJack* GetAudioInputJack(int index) const;
    AudioJack* GetAudioOutputJack(int index) const;
    MidiJack* GetMidiInputJack(int index) const;
    MidiJack* GetMidiOutputJack(int index) const;
    MidiJack* GetFirstMidiInputJack() const     { return GetMidiInputJack(0); }
    MidiJack* GetFirstMidiOutputJack() const    { return GetMidiOutputJack(0); }

    //==========================================================================
    // Pushing (the box takes ownership; without a jack at the index the event is released).

    // MidiJack::Push into the MIDI input jack at index (the set replaces this).
    virtual void PushMidiInput(MidiParticle* events, int index);
    void PushMidiOutput(MidiParticle* events, int index);
    // AudioJack::Push with the jack's gain.
    void PushAudioInput(AudioParticle* audio, int index);
    void PushAudioOutput(AudioParticle* audio, int index, bool applyGain);

    // The held event without taking it, or null.
    MidiParticle* PeekFirstMidiInput() const;
    AudioParticle* PeekAudioInput(int index) const;
    AudioParticle* PeekAudioOutput(int index) const;

    // The jack's Take (the caller owns the event), or null without a jack.
    MidiParticle* TakeMidiInput(int index);
    MidiParticle* TakeMidiOutput(int index);
    AudioParticle* TakeAudioInput(int index);
    AudioParticle* TakeAudioOutput(int index);

    // The first level value of the jack, 0 without a jack.
    double GetAudioInputLevel(int index) const;
    double GetAudioOutputLevel(int index) const;
    double GetFirstMidiInputLevel() const;

    // AudioJack::ReadHeldAudio of the output jack; null and 0 without a jack.
    void ReadAudioOutput(int index, int channel, const float*& data, int& numSamples) const;

    //==========================================================================
    // Passing between boxes: the event taken from jack i of the source list is pushed into jack i
    // of the target list (released without one); the source lists are then cleared. A null other
    // only clears the source lists.

    // Audio inputs to other's audio inputs, MIDI inputs to its MIDI inputs (virtual push).
    void PassInputsTo(IOBox* other);
    // Audio outputs to other's audio outputs (with gain), MIDI outputs to its MIDI outputs.
    void PassOutputsTo(IOBox* other);
    // Audio inputs to other's audio outputs (with gain), MIDI inputs to its MIDI outputs.
    void PassInputsToOutputsOf(IOBox* other);
    // Audio outputs to other's audio inputs, MIDI outputs to its MIDI inputs (virtual push).
    void PassOutputsToInputsOf(IOBox* other);

    // Every input (output, both) jack's held event is taken and released.
    void ClearInputs();
    void ClearOutputs();
    void ClearAll();

    // For each note held by the first MIDI input jack, a note off (velocity 0) on its channel is
    // pushed to MIDI output 0 (toOutput) or through PushMidiInput to MIDI input 0; then the jack's
    // held notes are cleared. Nothing without a MIDI input jack. A note off that gets no particle
    // from the pool is dropped.
    void ReleaseHeldNotes(bool toOutput);
    // The first MIDI input jack's marked flag := true.
    void MarkFirstMidiInput();

    //==========================================================================
    // Gains.
    void SetAudioInputGains(double gain);
    void SetAudioOutputGains(double gain);
    // The level of every jack: the gain of each audio input and output jack.
    void SetJackLevels(double level);
    // With at least two audio outputs: b > 0 gives output 0 the balance factor 1 - b and output 1
    // the factor 1; b < 0 gives 1 and 1 + b; 0 gives 1 and 1.
    void SetStereoBalance(double balance);
    // AudioJack::SetRampEnd (end, blockSize) or AudioJack::ResetRamp on every output jack.
    void SetOutputRampEnds(int end, int blockSize);
    void ResetOutputRamps();
    // AudioJack::StartCrossfade on that output jack.
    void StartOutputCrossfade(double position, int index);

private:

    void PassAudio(std::vector<std::unique_ptr<AudioJack>>& source, IOBox* other, bool toOutputs);
    void PassMidi(std::vector<std::unique_ptr<MidiJack>>& source, IOBox* other, bool toOutputs);

    std::vector<std::unique_ptr<AudioJack>> audioInputs;
    std::vector<std::unique_ptr<AudioJack>> audioOutputs;
    std::vector<std::unique_ptr<MidiJack>> midiInputs;
    std::vector<std::unique_ptr<MidiJack>> midiOutputs;
};
