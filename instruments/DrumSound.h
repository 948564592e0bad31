#pragma once
#include "model/GraphTEObject.h"
#include "model/SendTrackBroadcaster.h"
#include "model/SignalChainData.h"
#include "model/ViewportData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

class DrumMidiMap;

//==============================================================================
// One pad of the drum machine: one sampled sound with its playback settings (gain, pan, pitch,
// fine pitch, filter cuts, reverse, time-stretch, playback mode), its own signal chain of effect
// slots, its mixer settings (post gain, post pan, mute, solo, monitor, sends), the MIDI note that
// plays it (36 + its position in the kit), the hardware message mapped to it, and its mute group
// ("choke_group": -1 none, 0..3 shown as "Mute Group A" to "Mute Group D").
//
// The sound is a synthesiser with at most one sound (the sample) and one voice; both lists are
// empty until a sample is loaded, and a sound without a sample renders nothing. The view range
// (ViewportData) is the sample's waveform, in samples. Its sends are its SendTrackBroadcaster base.
//
// The drum machine (DrumSampler) owns the sounds of its kit by counted reference; each sound is
// also shown as a drum-sound sub track of the drum track, whose mixer requests land here.
//
// Threads: setters run under the graph server's lock (requests) and so never overlap a render,
// which runs under the same lock. The mute, solo, monitor, keyboard-mode, learn, trigger and
// playing flags are single bytes that the renderer reads without a lock.
class DrumSound : public juce::Synthesiser,
                  public GraphTEObject,
                  public ViewportData,
                  public SendTrackBroadcaster
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DrumSound>;

    // Playback modes.
    static constexpr int playbackOneShot = 0;
    static constexpr int playbackHold = 1;
    // Mute groups 0..3; -1 (or any other value) is none.
    static constexpr int numChokeGroups = 4;
    // The name of every sound's chain.
    static constexpr const char* signalChainName = "Drum Sound Signal Chain";

    // An empty sound: the defaults of every setting (post gain from the options' level of new
    // drum-sound tracks), its signal chain (two audio inputs and outputs, no MIDI jacks, marked as
    // a drum sound's chain) and the engine's sample rate as the synthesiser's playback rate. No
    // sample and no voice.
    DrumSound();
    ~DrumSound() override;

    //==========================================================================
    // Replaced operations of the model base.

    // The sound's name as stored (no translation).
    juce::String GetName() const override;
    // Copies the view range, selected sample index, gain, post gain, pan, post pan, fine pitch,
    // pitch, cuts, mute, muted by solo, solo, mute group, time-stretch, name, reverse, playback
    // mode, MIDI note and show-whole-sample flag; the signal chain copies the other's chain and the
    // sends the other's sends. Not copied: the key string, the input mapping, keyboard mode,
    // monitoring, the preview and user-sample flags. Nothing for null, this sound or another class.
    void CopyFrom(const GraphTEObject* other) override;

    //==========================================================================
    // The sample.

    // The synthesiser holds the sample.
    bool HasSample() const                          { return getNumSounds() > 0; }
    // -1 without a sample, 0 once one is loaded.
    int GetSelectedSampleIndex() const              { return selectedSampleIndex; }
    // The loaded file lies outside the program's own data (true for a new sound).
    bool IsUserSample() const                       { return userSample; }

    //==========================================================================
    // Settings ("attribute" of the sound's element).

    // "gain", the sample's linear gain. Within 1e-4 of the current gain: ignored.
    void SetGain(double gain);
    double GetGain() const                          { return gain; }
    // "pan_linear", -1..1 inside the voice (stored unclamped).
    void SetPan(double pan);
    double GetPan() const                           { return pan; }
    // "post_gain": stored and given to every audio output jack of the signal chain.
    void SetPostGain(double gain);
    double GetPostGain() const                      { return postGain; }
    // "post_pan", -1..1 after the chain: stored and, when the chain has two or more audio outputs,
    // given to it as its stereo balance.
    void SetPostPan(double pan);
    double GetPostPan() const                       { return postPan; }
    // "pitch", 0..1 with 0.5 unchanged (stored unclamped). restart asks the sample to render again.
    void SetPitch(double pitch, bool restart);
    double GetPitch() const                         { return pitch; }
    // "fine_pitch_offset", clamped to -1..1.
    void SetFinePitchOffset(double offset, bool restart);
    double GetFinePitchOffset() const               { return finePitchOffset; }
    // "filter_low_cut" and "filter_high_cut", clamped to 0..1. Stored unless relative: a relative
    // value is a per-note offset applied to the samples against the stored cut, which stays.
    void SetFilterLowCut(double cut, bool relative);
    double GetFilterLowCut() const                  { return filterLowCut; }
    void SetFilterHighCut(double cut, bool relative);
    double GetFilterHighCut() const                 { return filterHighCut; }
    // "reverse" and "timestretch".
    void SetReverse(bool on, bool restart);
    bool GetReverse() const                         { return reverse; }
    void SetTimestretch(bool on, bool restart);
    bool GetTimestretch() const                     { return timestretch; }
    // "playback_mode": 0 one shot, 1 hold.
    void SetPlaybackMode(int mode)                  { playbackMode = mode; }
    int GetPlaybackMode() const                     { return playbackMode; }
    // "choke_group": -1 none, 0..3.
    void SetChokeGroup(int group)                   { chokeGroup = group; }
    int GetChokeGroup() const                       { return chokeGroup; }
    // The group when it is 0..3, else -1.
    int GetValidChokeGroup() const;
    // "key_string": a text the sound loader stores with the sound.
    void SetKeyString(const juce::String& text)     { keyString = text; }
    const juce::String& GetKeyString() const        { return keyString; }
    // Sets the name.
    void Rename(const juce::String& name);

    //==========================================================================
    // Mixer flags.
    void SetMute(bool on)                           { mute = on; }
    bool IsMuted() const                            { return mute; }
    void SetMutedBySolo(bool on)                    { mutedBySolo = on; }
    bool IsMutedBySolo() const                      { return mutedBySolo; }
    // Soloing clears muted by solo.
    void SetSolo(bool on);
    bool IsSoloed() const                           { return solo; }
    // The drum-sound track's monitor request: the track input is mixed into the sound.
    void SetMonitor(bool on)                        { monitoring = on; }
    bool IsMonitoring() const                       { return monitoring; }

    //==========================================================================
    // Marks set by the drum machine.

    // Keyboard mode: the selected sound plays every note chromatically.
    void SetKeyboardMode(bool on)                   { keyboardMode = on; }
    bool IsKeyboardMode() const                     { return keyboardMode; }
    // On: the view shows the whole sample (start at the lower bound, end at the upper bound).
    void SetShowWholeSample(bool on);
    bool IsShowingWholeSample() const               { return showWholeSample; }
    // The sound was loaded for an audition (the preview slot, or in place of the selected sound).
    void MarkAsPreview()                            { preview = true; }
    bool IsPreview() const                          { return preview; }
    // Pad index := padIndex; meter id := ownerId + padIndex + 1, also the chain's owner id.
    void SetOwnerId(int ownerId, int padIndex);
    int GetPadIndex() const                         { return padIndex; }
    int GetMeterId() const                          { return meterId; }

    //==========================================================================
    // Triggering and the playing flag.

    // One note-on of the sound's own note at the start of the next rendered block.
    void Trigger()                                  { triggerRequested = true; }
    bool IsTriggerRequested() const                 { return triggerRequested; }
    // Renderer: takes the trigger request (true once per request).
    bool TakeTriggerRequest()                       { return triggerRequested.exchange(false); }
    bool IsPlaying() const                          { return playing; }
    void MarkPlaying()                              { playing = true; }
    void StopPlaying()                              { playing = false; }

    //==========================================================================
    // MIDI.

    // The note the sample answers (36 + the pad's position in a kit).
    void SetMidiNote(int note)                      { midiNote = note; }
    int GetMidiNote() const                         { return midiNote; }
    // The message that triggers the sound; only a note-on with a velocity above 0 counts as a
    // mapping.
    void SetInputMapping(const juce::MidiMessage& message) { inputMapping = message; }
    const juce::MidiMessage& GetInputMapping() const { return inputMapping; }
    bool HasInputMapping() const;
    // The mapping becomes the empty message, and so does the drum MIDI map's entry of the pad.
    void ClearInputMapping();
    // The map that receives learned messages (held by the drum machine).
    void SetDrumMidiMap(DrumMidiMap* map)           { drumMidiMap = map; }
    DrumMidiMap* GetDrumMidiMap() const             { return drumMidiMap; }
    // On a change: stores it and posts (DT_DRUM_SOUND, DF_LEARN_HARDWARE).
    void SetLearnMidi(bool on);
    bool IsLearningMidi() const                     { return learnMidi; }

    //==========================================================================
    // The sound's own chain of effect slots.
    SignalChainData* GetSignalChain() const         { return signalChain.get(); }
    // The chain holds at least one slot.
    bool HasChainSlots() const;

private:
    juce::String keyString;
    int selectedSampleIndex = -1;
    int playbackMode = playbackOneShot;
    std::atomic<bool> monitoring { false };
    std::atomic<bool> mute { false };
    std::atomic<bool> mutedBySolo { false };
    std::atomic<bool> solo { false };
    double postGain = 1.0;
    double postPan = 0.0;
    double gain = 1.0;
    double pan = 0.0;
    double pitch = 0.5;
    double finePitchOffset = 0.0;
    double filterHighCut = 1.0;
    double filterLowCut = 0.0;
    bool reverse = false;
    std::atomic<bool> keyboardMode { false };
    int chokeGroup = -1;
    bool timestretch = false;
    int midiNote = 0;
    juce::MidiMessage inputMapping;
    SignalChainData::Ptr signalChain;
    bool preview = false;
    int meterId = -1;
    int padIndex = 0;
    bool showWholeSample = false;
    bool userSample = true;
    std::atomic<bool> learnMidi { false };
    std::atomic<bool> triggerRequested { false };
    std::atomic<bool> playing { false };
    DrumMidiMap* drumMidiMap = nullptr;

    JUCE_DECLARE_NON_COPYABLE(DrumSound)
};
