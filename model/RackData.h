#pragma once
#include "model/AutomationSet.h"
#include "model/ChildListData.h"
#include "model/IOBox.h"
#include "model/SendTrackBroadcaster.h"

#include <array>
#include <atomic>
#include <memory>

class DataVar;
class DrumSound;
class PluginPlayHead;
class RenderCompletionCounter;
class SignalChainData;
class StereoSampleDelayQueue;
class StreamProcessorData;
class TrackData;
namespace juce { class PluginDescription; }

//==============================================================================
// The mixer strip of one track, or of the song's master: owns the track's signal chains as its
// children and around them the strip settings (gain, pan, low and high cut, mute, solo,
// transpose, force mono, phase inversion, output routing, sends), its own automation set, the
// delay queue for delay compensation and the values that undo a freeze.
//
// The first chain (child 0) is the one the rack processes; further chains are layers fed through
// their input chain. A track finds its rack in the song's rack bank by the rack's uid.
//
// Rack type bits (the owning track's type word): 0 note rack (two audio inputs, one MIDI input
// and output), 1 audio rack (two audio inputs), 2 takes no sends from its input and its latency
// counts after the others', 4 master rack (output channels 0 and 1, never muted by solo, last in
// the bank), 5 sub-track master. Every rack has two audio outputs.
//
// Locks: none of its own. Settings change under the graph server's lock; the audio thread renders
// the rack under the same lock (a rack renders on the audio thread, or as the "Rack Thread" job
// on a "SignalChain Pool" thread while the song waits).
class RackData : public ChildListData,
                 public IOBox,
                 public juce::ThreadPoolJob,
                 public SendTrackBroadcaster
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RackData>;

    static constexpr int typeNote = 1;
    static constexpr int typeAudio = 2;
    static constexpr int typeNoSendInput = 4;
    static constexpr int typeMaster = 16;
    static constexpr int typeSubTrackMaster = 32;

    // Smallest distance between the low and the high cut.
    static constexpr double cutGap = 0.01;

    // Fields at their defaults, SetRackType (type); a master rack gets output channels 0 and 1.
    // Named "Rack 1".
    explicit RackData(int rackType);
    ~RackData() override;

    //==========================================================================
    // Replaced operations of the bases.

    // DT_RACK.
    int GetDataType() const override;
    // See the table of requests in the .cpp. With recordAutomation the change is first recorded
    // through ServerRecordAutomationFor.
    void SetValue(int dataFunction, int index, const DataVar& value, bool recordAutomation) override;
    DataVar GetValue(int dataFunction, int index) override;
    // RemoveChain (index, false).
    void RemoveChild(int index, bool keepPlace) override;
    // MoveChain.
    bool MoveChild(int from, int to) override;
    // The base settings and selected index, rack type, gain, pan, transpose, mute, solo, low and
    // high cut, phase invert, the six output numbers, copies of the chains, the sends and the
    // automation set. Not force mono, muted by solo or the freeze values. Nothing for null, for
    // itself or for an object that is not a rack.
    void CopyFrom(const GraphTEObject* other) override;
    // ReadXml (element, {}).
    bool ReadXml(const juce::XmlElement* element) override;
    // WriteXml (element, {}).
    void WriteXml(juce::XmlElement* element) const override;

    // The rack's pool job ("Rack Thread"), on a "SignalChain Pool" thread: Process; when that
    // answers 0 and a completion counter is set, the counter is signalled once and forgotten.
    // Answers Process's result (0: finished).
    JobStatus runJob() override;

    //==========================================================================
    // Block rendering. Audio thread or a "SignalChain Pool" thread, under the song's render
    // (the graph server's lock held); nothing here allocates.

    // One block: pre-insert sends from the input jacks, then the input events through the first
    // chain (straight to the outputs when bypassed or frozen), then PostProcess. Answers the
    // chain's result, 0 without a chain (the inputs then stay where they are).
    int Process();
    // After the chain: its audio outputs (force mono, delay compensation while the option
    // "use_delay_compensation" is on) into the rack's output jacks, ProcessOutputStage,
    // post-insert sends, silencing by send solo or solo, and the chain's MIDI outputs.
    void PostProcess();
    // The strip on output jacks 0 (left) and 1 (right): metering (the level before any mute),
    // phase inversion, then mute.
    void ProcessOutputStage();
    // Measuring on with that interval in samples (at least 1): while the option
    // "measure_track_performance" is on, one block per interval is timed.
    void StartPerformanceMeasurement(int intervalSamples);
    bool IsMeasuringPerformance() const             { return measureInterval > 0; }
    // The duration of the last timed block in milliseconds (0 until one was timed).
    double GetLastProcessDuration() const           { return lastProcessDuration.load(std::memory_order_relaxed); }

    // The meter of the last block: the larger magnitude of each side's lowest and highest sample
    // (0 left, 1 right), and one peak magnitude per meter step of samples.
    static constexpr int meterStep = 128;
    static constexpr int maxMeterPeaks = 64;
    double GetMeterLevel(int side) const;
    int GetNumMeterPeaks(int side) const;
    float GetMeterPeak(int side, int index) const;

    //==========================================================================
    // XML of the element "rack". songFolder is handed to the chains for their file references.
    // Reading removes every chain first; a failure of the base attributes gives false. Unknown
    // child elements are kept and written back after the known ones.
    bool ReadXml(const juce::XmlElement* element, const juce::File& songFolder);
    void WriteXml(juce::XmlElement* element, const juce::File& songFolder) const;

    //==========================================================================
    // Type.
    void SetRackType(int type);
    int GetRackType() const                         { return rackType; }
    bool IsNoteRack() const                         { return (rackType & typeNote) != 0; }
    bool IsAudioRack() const                        { return (rackType & typeAudio) != 0; }
    bool IsNoSendInputRack() const                  { return (rackType & typeNoSendInput) != 0; }
    bool IsMain() const                             { return (rackType & typeMaster) != 0; }
    bool IsSubTrackMaster() const                   { return (rackType & typeSubTrackMaster) != 0; }

    //==========================================================================
    // Settings.

    // Stores the linear gain and sets it on every audio output jack.
    void SetGain(double gain);
    double GetGain() const                          { return gain; }
    // Stores p clamped to -1..1 and hands p unclamped to the output jacks' balance.
    void SetPan(double p);
    double GetPan() const                           { return pan; }
    // low = clamp (min (high - gap, x), 0, 1); high = clamp (max (low + gap, x), 0, 1).
    void SetLowCut(double x);
    void SetHighCut(double x);
    double GetLowCut() const                        { return lowCut; }
    double GetHighCut() const                       { return highCut; }
    // Unchanged: nothing. Else stores, posts (DT_TRACK, DF_MUTE) and, when now silent, releases
    // the held notes.
    void SetMute(bool on);
    bool GetMute() const                            { return mute; }
    // Unchanged: nothing. Else stores, posts (DT_TRACK, DF_SOLO); on clears mute and muted by
    // solo. Solo is switched through the bank, which keeps the others' flags right.
    void SetSolo(bool on);
    bool GetSolo() const                            { return solo; }
    // Ignored on the master rack. Stores and releases held notes when now silent.
    void SetMuteBySolo(bool on);
    bool GetMuteBySolo() const                      { return muteBySolo; }

    void SetTranspose(int semitones)                { transpose = semitones; }
    int GetTranspose() const                        { return transpose; }
    void SetForceMono(bool on)                      { forceMono = on; }
    bool GetForceMono() const                       { return forceMono; }
    void SetPhaseInvert(bool on)                    { phaseInvert = on; }
    bool GetPhaseInvert() const                     { return phaseInvert; }
    // A negative right takes left.
    void SetOutputChannels(int left, int right);
    int GetOutputChannelLeft() const                { return outputChannelLeft; }
    int GetOutputChannelRight() const               { return outputChannelRight; }
    bool HasStereoOutputChannels() const            { return outputChannelLeft != outputChannelRight; }
    void SetOutputLeft(int v)                       { outputLeft = v; }
    void SetOutputRight(int v)                      { outputRight = v; }
    int GetOutputLeft() const                       { return outputLeft; }
    int GetOutputRight() const                      { return outputRight; }
    void SetAuxOutputLeft(int v)                    { auxOutputLeft = v; }
    void SetAuxOutputRight(int v)                   { auxOutputRight = v; }
    int GetAuxOutputLeft() const                    { return auxOutputLeft; }
    int GetAuxOutputRight() const                   { return auxOutputRight; }
    void SetSendsEnabled(bool on)                   { sendsEnabled = on; }
    bool GetSendsEnabled() const                    { return sendsEnabled; }
    void SetBypassed(bool on)                       { bypassed = on; }
    bool IsBypassed() const                         { return bypassed; }
    void SetSilencedBySendSolo(bool on)             { silencedBySendSolo = on; }
    bool IsSilencedBySendSolo() const               { return silencedBySendSolo; }
    void SetChainRenderFlag(bool on)                { chainRenderFlag = on; }
    bool GetChainRenderFlag() const                 { return chainRenderFlag; }
    // The track the next Process renders the first chain for (handed over once: Process clears
    // it).
    void SetChainContext(TrackData* context)        { chainContext = context; }
    TrackData* GetChainContext() const              { return chainContext; }
    // The render's counter of outstanding racks: runJob signals it once.
    void SetCompletionCounter(RenderCompletionCounter* counter) { completionCounter = counter; }
    RenderCompletionCounter* GetCompletionCounter() const       { return completionCounter; }
    // Stores the flag word and hands it to every chain.
    void SetChainFlag(int value);
    int GetChainFlag() const                        { return chainFlag; }
    // Stores it and hands it to every chain.
    void SetOwnerId(int id);
    int GetOwnerId() const                          { return ownerId; }
    void SetPlayHead(PluginPlayHead* playHead)      { repeaterPlayHead = playHead; }
    PluginPlayHead* GetPlayHead() const             { return repeaterPlayHead; }
    // Stores the delay; resizes the delay queue when delay + block size differs from its
    // capacity.
    void SetDelayCompensation(int delay, int blockSize);
    int GetDelayCompensation() const                { return compensationDelay; }
    StereoSampleDelayQueue* GetDelayQueue() const   { return delayQueue.get(); }
    // The largest latency of the chains whose flag word lacks bit 4; 0 without chains.
    int GetLatency() const;

    //==========================================================================
    // Sub-track and drum-sound links.
    void SetSubTrackMasterRack(RackData* rack)      { subTrackMasterRack = rack; }
    RackData* GetSubTrackMasterRack() const         { return subTrackMasterRack; }
    void AttachDrumSound(DrumSound* sound)          { drumSound = sound; }
    DrumSound* GetAttachedDrumSound() const         { return drumSound; }
    // The first chain takes its audio from those output channels of the slot.
    void SetupSubTrackChannels(StreamProcessorData* slot, int firstChannel, int secondChannel);
    // The first chain's sub-track channels; -1 without a chain (setters: nothing).
    int GetSubTrackAudioChannel1() const;
    int GetSubTrackAudioChannel2() const;
    void SetSubTrackAudioChannel1(int channel);
    void SetSubTrackAudioChannel2(int channel);
    // A note rack whose first chain's selected slot has MPE on.
    bool IsFirstProcessorMarked() const;

    //==========================================================================
    // Automation.
    AutomationSet* GetAutomationSet() const         { return automationSet.get(); }
    // Clears the target of every curve, then the set.
    void ResetAutomation();

    //==========================================================================
    // Repeaters (they arrive with the built-in effects): 0 and "" until then.
    double GetRepeaterParameter(int index) const;
    juce::String GetRepeaterParameterName(int index) const;

    //==========================================================================
    // Freeze.
    // For each index present in both racks, the chain takes over the other chain's settings
    // (SignalChainData::CopySettingsFrom); then every chain's input chain is checked again.
    // Nothing for null or itself.
    void CopyChainSettingsFrom(const RackData* other, int flag);
    // Every slot of the first chain is prepared for that rate and block size.
    void PrepareFirstChain(double sampleRate, int blockSize);

    // Unfreeze gain, pan, low and high cut := the current values; has unfreeze values := true.
    void SaveUnfreezeValues();
    // frozen := true: the rack passes its input straight to its outputs.
    void BeginFreeze();
    // Only when frozen: frozen := false; with unfreeze values, gain (decibels added), pan (added,
    // clamped), low cut (the larger) and high cut (the smaller) are combined with the stored ones,
    // which are then used up. The stored values are written to the file while the rack is frozen
    // or holds them.
    void Unfreeze();
    bool IsFrozen() const                           { return frozen; }
    bool HasUnfreezeValues() const                  { return hasUnfreezeValues; }
    double GetUnfreezeGain() const                  { return unfreezeGain; }
    double GetUnfreezePan() const                   { return unfreezePan; }
    double GetUnfreezeLowCut() const                { return unfreezeLowCut; }
    double GetUnfreezeHighCut() const               { return unfreezeHighCut; }

    //==========================================================================
    // Chains.

    SignalChainData* GetChain(int index) const;
    SignalChainData* GetFirstChain() const          { return GetChain(0); }
    // Parent := this; chain solo kept consistent; inserted at index (appended when negative)
    // unless already a child; its input chain re-validated; selected exclusively.
    void InsertSignalChain(SignalChainData* chain, int index);
    // A note rack gets an instrument chain, an audio rack an audio chain, each named
    // "Signal Chain" with a first slot made from the description; other racks nothing. Returns
    // the chain or null.
    SignalChainData* AddSignalChainForPlugin(const juce::PluginDescription& description, int index);
    // See the .cpp: true when a chain file was read and appended; an empty path appends the
    // rack's default chain and gives false.
    bool LoadChainFile(const juce::String& path);
    // -1: the selected chain. Refuses chains whose flag word has bit 4; otherwise unlinks the
    // chains fed from it, switches its solo off and removes it.
    virtual void RemoveChain(int index, bool release);
    // Only when both chains exist and neither has bit 4 of its flag word.
    virtual bool MoveChain(int from, int to);
    // Stores the chain's solo, then sets every chain's muted-by-chain-solo flag.
    void SetChainSolo(bool on, int index);
    // True when following other's input-chain links reaches chain.
    bool IsUpstreamOf(const SignalChainData* chain, const SignalChainData* other) const;
    // For a chain of this rack not named by the user: an instrument chain takes its selected
    // slot's name (or ">>" and its input chain's name), an audio chain its first slot's name.
    void NameChainFromContents(SignalChainData* chain);
    // True when some chain holds a slot. Any thread (the audio thread asks it for sends).
    bool HasAnySlot() const;
    // The first slot of any chain holding a built-in processor of that type (-1: null), or a
    // hosted plug-in loaded from that file; null when none.
    StreamProcessorData* FindSlotByInternalType(int type) const;
    StreamProcessorData* FindSlotByFile(const juce::String& file) const;
    // The selected slot of the first chain, or null.
    StreamProcessorData* GetFirstChainSelectedSlot() const;
    // Every audio output jack of the rack and of the first chain's slots ramps its level changes
    // over that many samples (limited to the engine's block size).
    void SetJackRampLength(int samples);
    // Every such jack takes its level at once on its next push (no ramp from the last level).
    void SnapJackGains();

    //==========================================================================
    // The object with that uid: the rack for its automation set's uid, a curve, the rack, a
    // chain, a slot (asked for its own match). select selects what is found (a match inside a slot
    // selects chain and slot always). Null when none.
    GraphTEObject* FindByUid(const juce::String& uidText, bool select);

private:
    // Every audio output event released, every MIDI output cleared.
    void SilenceOutputs();
    // The meter of output jack `side` (0, 1) for this block.
    void MeterSide(int side);
    void ReleaseNotesWhenSilent();
    void UpdateChainSoloMutes();

    int rackType = 0;
    int ownerId = -1;
    RackData* subTrackMasterRack = nullptr;
    double gain = 1.0;
    double pan = 0.0;
    int transpose = 0;
    double lowCut = 0.0;
    double highCut = 1.0;
    bool solo = false;
    bool mute = false;
    bool muteBySolo = false;
    int outputChannelLeft = -1;
    int outputChannelRight = -1;
    int outputLeft = 0;
    int outputRight = 1;
    int auxOutputLeft = -1;
    int auxOutputRight = -1;
    int compensationDelay = 0;
    bool bypassed = false;
    bool frozen = false;
    bool hasUnfreezeValues = false;
    double unfreezeGain = 1.0;
    double unfreezePan = 1.0;
    double unfreezeLowCut = 0.0;
    double unfreezeHighCut = 1.0;
    bool forceMono = false;
    AutomationSet::Ptr automationSet;
    bool silencedBySendSolo = false;
    std::unique_ptr<StereoSampleDelayQueue> delayQueue;
    int chainFlag = 0;
    PluginPlayHead* repeaterPlayHead = nullptr;
    bool sendsEnabled = true;
    TrackData* chainContext = nullptr;
    RenderCompletionCounter* completionCounter = nullptr;
    // Performance measurement.
    int measureInterval = 0;
    int measureCounter = 0;
    std::atomic<double> lastProcessDuration { 0.0 };
    // The meter of the last block, per side.
    struct SideMeter
    {
        float lowest = 0.0f;
        float highest = 0.0f;
        int numPeaks = 0;
        std::array<float, maxMeterPeaks> peaks {};
    };
    std::array<SideMeter, 2> meters;
    bool phaseInvert = false;
    DrumSound* drumSound = nullptr;
    bool chainRenderFlag = false;
    // Child elements this version does not know, written back after the known ones.
    juce::OwnedArray<juce::XmlElement> unknownChildren;

    JUCE_DECLARE_NON_COPYABLE(RackData)
};
