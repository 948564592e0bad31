#pragma once
#include "model/ChildListData.h"
#include "model/IOBox.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace juce
{
class PluginDescription;
}
class AudioParticle;
class MidiParticle;
class RackData;
class SongData;
class StreamProcessorData;
class TrackData;

//==============================================================================
// One chain of processor slots: MIDI effects first, then at most one instrument, then audio
// effects. The instrument index counts the MIDI-effect positions in front of the instrument; in an
// instrument chain the instrument sits there, the MIDI effects below it and the audio effects
// above it.
//
// Type word "signal_chain_type": bit 0 (1) instrument chain, bit 1 (2) audio chain, bit 4 (16)
// solo-safe (from a file only).
//
// The chain's element "signal_chain" holds its settings and one "stream_processor" child per slot;
// children of other names are kept as read and written back after the slots.
//
// Locks: none of its own; every operation runs under the graph server's lock (requests) or while
// the document is not rendered (reading).
class SignalChainData : public ChildListData,
                        public IOBox
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SignalChainData>;

    enum TypeFlags : juce::uint32
    {
        instrumentChainFlag = 1,
        audioChainFlag = 2,
        soloSafeFlag = 16,
    };

    // No audio effect is placed at this position or beyond by a move.
    static constexpr int maxMovePosition = 8;

    explicit SignalChainData(juce::uint32 typeFlags);
    ~SignalChainData() override;

    //==========================================================================
    // Replaced operations of ChildListData.

    int GetDataType() const override;
    // The region move rules: a MIDI effect within 0..instrument index, an audio effect above the
    // instrument (instrument chain) or anywhere (audio chain) below position 8; an instrument is
    // moved but the answer is false.
    bool MoveChildIfAllowed(int from, int to) override;
    // Plain settings by data function (gain, pan, mute, transpose, key range, MIDI channels,
    // MIDI compression).
    void SetValue(int dataFunction, int index, const DataVar& value, bool recordAutomation) override;
    DataVar GetValue(int dataFunction, int index) override;
    // Copies another chain (must be a SignalChainData; this chain is expected to be empty).
    void CopyFrom(const GraphTEObject* other) override;

    //==========================================================================
    // The chain's element.

    // The "signal_chain" element with "index" := position and one "stream_processor" per slot.
    // The instrument slot's plug-in state is left out when ownerTrack (the chain's owner track,
    // when the caller knows it) plays its sub-track master's instrument.
    std::unique_ptr<juce::XmlElement> WriteXml(int position, const juce::File& songFolder,
                                               const TrackData* ownerTrack = nullptr) const;
    // Answers "index" (-1 when absent), -1 for null. songFolder and loadedSlots go to each slot's
    // reader.
    int ReadXml(const juce::XmlElement* element, const juce::File& songFolder,
                juce::ReferenceCountedArray<StreamProcessorData>* loadedSlots);

    //==========================================================================
    // Slots.

    // Places the slot by its processor type (see the .cpp); null in, null out. The slot is
    // returned also when its type is not placed.
    virtual StreamProcessorData* AddSlot(StreamProcessorData* slot, int index);
    // A negative index names the selected slot. Nothing without a slot there.
    void RemoveSlot(int index);
    StreamProcessorData* GetSlot(int index) const;
    // The slot at the selected index; null when no slot is selected.
    StreamProcessorData* GetSelectedSlot() const    { return GetSlot(-1); }
    // For each position present in both lists, the slot copies the other's slot. True.
    bool RestoreSlotsFrom(const SignalChainData* other, bool reload);

    // Kind: DT_INSTRUMENT_PLUGIN (19), DT_AUDIO_EFFECT_PLUGIN (20), 21 (audio effect taking the
    // pending sidechain source), DT_MIDI_EFFECT_PLUGIN (22). Null for a description without a
    // name (and for kind 0). The new slot is answered also when its type is not placed (then the
    // answer holds its only reference).
    juce::ReferenceCountedObjectPtr<StreamProcessorData> AddPlugin(int pluginKind, const juce::PluginDescription* pluginDescription,
                                                                   int loadOptions, int index);
    // Adds at -1; the replacement index becomes the new slot's position and replace is pending.
    juce::ReferenceCountedObjectPtr<StreamProcessorData> AppendPlugin(int pluginKind, const juce::PluginDescription* pluginDescription);
    juce::ReferenceCountedObjectPtr<StreamProcessorData> AddPluginFromFile(int pluginKind, const juce::PluginDescription* fileDescription,
                                                                           int index);
    // For an instrument (kind 19), records the instrument in place as the replaced instrument,
    // then AppendPlugin.
    void ReplaceInstrument(int pluginKind, const juce::PluginDescription* pluginDescription);
    void ClearReplacedInstrument();
    bool IsReplacePending() const                   { return replacePending; }
    StreamProcessorData* GetReplacedInstrument() const;
    int GetReplacementIndex() const                 { return replacementIndex; }

    // The slot at the instrument index of an instrument chain when its type is instrument.
    StreamProcessorData* GetInstrument() const;
    bool HasInstrument() const                      { return GetInstrument() != nullptr; }
    int GetInstrumentIndex() const                  { return instrumentIndex; }
    int GetNumAudioEffects() const;
    void SetInstrumentIndexToOne()                  { instrumentIndex = 1; }
    // The plain field; undo sets 0 on an emptied chain before it adds the kept slots again.
    void SetInstrumentIndex(int index)              { instrumentIndex = index; }

    //==========================================================================
    // Type word.
    juce::uint32 GetSignalChainType() const         { return signalChainType; }
    // Stores the word; bit 0 makes one MIDI input and output jack, bit 0 or 1 two audio input and
    // output jacks; otherwise the jacks stay.
    void SetSignalChainType(juce::uint32 flags);
    bool IsInstrumentChain() const                  { return (signalChainType & instrumentChainFlag) != 0; }
    bool IsAudioChain() const                       { return (signalChainType & audioChainFlag) != 0; }
    bool IsSoloSafe() const                         { return (signalChainType & soloSafeFlag) != 0; }

    //==========================================================================
    // Settings.
    double GetGain() const                          { return gain; }
    void SetGain(double newGain)                    { gain = newGain; }
    double GetPan() const                           { return pan; }
    void SetPan(double newPan)                      { pan = newPan; }
    bool GetSolo() const                            { return solo; }
    // Turning solo on clears mute and mute by solo.
    void SetSolo(bool shouldSolo);
    bool GetMute() const                            { return mute; }
    // A change to true (or any change while muted by solo) releases the held notes.
    void SetMute(bool shouldMute);
    bool GetMuteBySolo() const                      { return muteBySolo; }
    // Nothing on a solo-safe chain.
    void SetMuteBySolo(bool shouldMute);
    int GetTranspose() const                        { return transpose; }
    void SetTranspose(int semitones)                { transpose = semitones; }
    int GetLowKey() const                           { return lowKey; }
    // Only when key <= high key + 1: low key := key when key > limit, else 0.
    void SetLowKey(int key, int limit);
    int GetHighKey() const                          { return highKey; }
    // Only when key >= low key - 1: high key := key when key < limit, else 127.
    void SetHighKey(int key, int limit);
    // low := key, high := key - 1.
    void SetSplitKey(int key);
    // Opens or closes the keyboard split against the keyboard's range (lowRange..highRange).
    void ToggleSplit(int lowRange, int highRange);
    int GetInputMidiChannel() const                 { return inputMidiChannel; }
    // Clamped to 0..15.
    void SetInputMidiChannel(int channel);
    int GetTargetMidiChannel() const                { return targetMidiChannel; }
    // A change releases the held notes.
    void SetTargetMidiChannel(int channel);

    SignalChainData* GetTargetChain() const         { return targetChain.get(); }
    // Nothing for a null rack or a chain that is not an instrument chain (other than null, which
    // clears the target); refused when the rack finds a target loop.
    void SetTargetChain(RackData* rack, SignalChainData* chain);
    const juce::String& GetLegacyTargetText() const { return legacyTargetText; }
    const juce::String& GetPendingTargetUid() const { return pendingTargetUid; }
    // The rack empties them once it resolved the target.
    void ClearPendingTargets()                      { legacyTargetText.clear(); pendingTargetUid.clear(); }

    int GetMidiCompressionLow() const               { return midiCompressionLow; }
    void SetMidiCompressionLow(int value)           { midiCompressionLow = value; }
    int GetMidiCompressionHigh() const              { return midiCompressionHigh; }
    void SetMidiCompressionHigh(int value)          { midiCompressionHigh = value; }
    double GetMidiCompressionRatio() const          { return midiCompressionRatio; }
    void SetMidiCompressionRatio(double value)      { midiCompressionRatio = value; }
    bool GetMidiCompressionFullOn() const           { return midiCompressionFullOn; }
    void SetMidiCompressionFullOn(bool value)       { midiCompressionFullOn = value; }

    //==========================================================================
    // Meters, owner and drum sounds.
    void SetMetersEnabled(bool enabled);
    bool GetMetersEnabled() const                   { return metersOn; }
    int GetMeterDataType() const                    { return meterDataType; }
    void SetRackMetersEnabled(bool enabled)         { rackMetersOn = enabled; }
    bool GetRackMetersEnabled() const               { return rackMetersOn; }
    void MarkAsDrumSoundChain()                     { drumSoundChain = true; }
    bool IsDrumSoundChain() const                   { return drumSoundChain; }
    int GetOwnerTrackIndex() const                  { return ownerTrackIndex; }
    // Also every slot's owner id.
    void SetOwnerTrackIndex(int index);

    //==========================================================================
    // Sub tracks.
    // Replaces the link and empties the pending master uid.
    void SetSubTrackMasterInstrument(StreamProcessorData* slot);
    StreamProcessorData* GetSubTrackMasterInstrument() const;
    // The linked slot's uid text, or the pending master uid without a link.
    juce::String GetSubTrackMasterUid() const;
    int GetSubTrackAudioChannel1() const            { return subTrackAudioChannel1; }
    void SetSubTrackAudioChannel1(int channel)      { subTrackAudioChannel1 = channel; }
    int GetSubTrackAudioChannel2() const            { return subTrackAudioChannel2; }
    void SetSubTrackAudioChannel2(int channel)      { subTrackAudioChannel2 = channel; }
    void RouteMidiToMaster(int channel);
    void StartAfterInstrument();
    bool GetRouteMidiToMaster() const               { return routeMidiToMaster; }
    int GetRouteChannel() const                     { return routeChannel; }
    bool GetStartAfterInstrument() const            { return startAfterInstrument; }

    //==========================================================================
    // Capture and sidechains.
    void SetCapturePreChain(bool capture)           { capturePreChain = capture; }
    bool GetCapturePreChain() const                 { return capturePreChain; }
    // The capture buffer when capturing and it holds samples, else null.
    juce::AudioBuffer<float>* GetCaptureBuffer();
    void SetPendingSidechainSource(TrackData* track);
    TrackData* GetPendingSidechainSource() const;
    // Some slot takes a sidechain (three or more audio inputs) and, with requireSource, has a
    // source track index of 0 or more.
    bool HasSidechainSlot(bool requireSource) const;
    // Clears the sidechain source of every slot that listens to the track.
    void ClearSidechainSource(TrackData* track);

    //==========================================================================
    // Block processing. Audio thread or a "SignalChain Pool" thread, under the song's render (the
    // graph server's lock held); nothing here allocates on the common path (particles come from
    // the pools and move from jack to jack; the capture buffer is resized only when the block's
    // sample count changes).

    // One block: the MIDI (MIDI input jack 0) and the left and right audio (audio input jacks 0
    // and 1) through the slots in order, into MIDI output jack 0 and audio output jacks 0 and 1.
    // ownerTrack is the track the chain renders for (null for a drum sound or a rack of no
    // track); dry skips the audio effects. Answers 0.
    int Render(TrackData* ownerTrack, bool dry);
    // Around the instrument of a sub-track master (ownerTrack): before, each sub track of this
    // instrument renders its rack with its MIDI routed (channel rewritten) into the instrument;
    // after, each sub track's rack processes the instrument's output pair it takes and puts the
    // result back.
    void RouteSubTracks(bool before, TrackData* ownerTrack);
    // The slot's input meters (MIDI velocity, left and right peak) while a meter sink is
    // installed, the owner track index is 0 or more and a meter switch is on.
    void FeedInputMeters(StreamProcessorData* slot, MidiParticle* midi, AudioParticle* left, AudioParticle* right);
    // Before the tracks render: each slot that takes a sidechain gets its source's audio in audio
    // inputs 2 and 3 (the source rack's first chain's capture with the slot's pre flag, else the
    // source rack's outputs: copied with keepSource, else taken, and the rest released).
    void FeedSidechainInputs(bool keepSource);
    // For each slot taking a sidechain ahead of the source's effects, the source rack's first
    // chain captures its audio ahead of the effects. Flags are only set here.
    void UpdatePreChainCaptureFlags();

    // The rack's flag word (RackData::SetChainFlag).
    void SetChainFlag(int value)                    { chainFlag = value; }
    int GetChainFlag() const                        { return chainFlag; }
    // Gain, pan, solo, mute, transpose, key range, MIDI channels, target chain and the MIDI
    // compression values of other; the slots stay.
    void CopySettingsFrom(const SignalChainData& other);
    // Every slot prepares its processor for that rate and block size. Not on the audio thread.
    void PrepareToPlay(double sampleRate, int blockSize);

    //==========================================================================
    // Plug-ins.
    // The sum of the latencies of the slots that are not bypassed and compensate their latency,
    // while the option "use_delay_compensation" is on; 0 otherwise.
    int GetLatency() const;
    // Unknown children of the element, kept in their order.
    const juce::OwnedArray<juce::XmlElement>& GetUnknownChildren() const { return unknownChildren; }

private:
    // Slot type used for a new plug-in of this kind in this chain (0: the slot's default).
    int ProcessorTypeForKind(int pluginKind) const;
    // The capture buffer holds numSamples samples of the two sides (resized only on a change).
    void CaptureInto(AudioParticle* left, AudioParticle* right, bool clearSilentSource);
    // The slot's MIDI and audio output meters after its turn.
    void FeedOutputMeters(int position, MidiParticle* midi, AudioParticle* left, AudioParticle* right);
    juce::ReferenceCountedObjectPtr<StreamProcessorData> MakePluginSlot(int pluginKind, const juce::PluginDescription* pluginDescription);
    void ReplaceSlotAt(int position, StreamProcessorData* slot);

    juce::String legacyTargetText;
    juce::String pendingTargetUid;
    double gain = 1.0;
    double pan = 0.0;
    bool solo = false;
    bool mute = false;
    bool muteBySolo = false;
    int transpose = 0;
    int lowKey = 0;
    int highKey = 127;
    int inputMidiChannel = 0;
    int midiCompressionLow = 0;
    int midiCompressionHigh = 127;
    double midiCompressionRatio = 1.0;
    bool midiCompressionFullOn = false;
    int instrumentIndex = 0;
    Ptr targetChain;
    int targetMidiChannel = 0;
    juce::uint32 signalChainType = instrumentChainFlag;
    bool replacePending = false;
    juce::ReferenceCountedObjectPtr<StreamProcessorData> replacedInstrument;
    int replacementIndex = -1;
    bool metersOn = false;
    int meterDataType = 0;
    bool drumSoundChain = false;
    int ownerTrackIndex = -1;
    bool rackMetersOn = false;
    juce::ReferenceCountedObjectPtr<StreamProcessorData> subTrackMasterInstrument;
    juce::String pendingMasterUid;
    int subTrackAudioChannel1 = 0;
    int subTrackAudioChannel2 = 1;
    bool routeMidiToMaster = false;
    int routeChannel = 0;
    bool startAfterInstrument = false;
    bool capturePreChain = false;
    juce::AudioBuffer<float> captureBuffer;
    int chainFlag = 0;
    juce::ReferenceCountedObjectPtr<TrackData> pendingSidechainSource;

    juce::OwnedArray<juce::XmlElement> unknownChildren;

    JUCE_DECLARE_NON_COPYABLE(SignalChainData)
};
