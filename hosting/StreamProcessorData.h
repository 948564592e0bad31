#pragma once
#include "hosting/CountedProcessor.h"
#include "model/ChildListData.h"
#include "model/IOBox.h"

#include <atomic>
#include <memory>

namespace juce
{
class AudioPluginInstance;
class AudioPlayHead;
class MidiBuffer;
class PluginDescription;
template <typename Type>
class AudioBuffer;
}
class DrumSampler;
class InternalPlugin;
class PluginPlayHead;
class TrackData;

//==============================================================================
// One processor slot of a signal chain: the place where one MIDI effect, instrument or audio
// effect sits, with the slot's mix settings (pre gain, post gain, wet/dry mix, bypass), its
// sidechain source, its editor preference and window place, and what it holds or is to load
// (kind and plug-in description).
//
// Kinds: 0 none, 1 VST2, 2 VST3, 3 AudioUnit, 4 built-in. Stream processor types (the role in the
// chain): 2 MIDI effect, 3 audio effect, 4 instrument; the chain assigns and reads them.
//
// The slot's element "stream_processor" is kept as read (a deep copy) and written back as it was,
// with only the attributes changed whose value the slot now holds differently, so that a song
// saves byte for byte as it was loaded.
//
// Processing: once per engine block the owning chain calls ProcessBlock on the audio thread. The
// slot gathers the audio waiting at its input jacks into the slot buffer and the MIDI at its MIDI
// input into the slot MIDI buffer, runs its processor, and pushes one audio particle per output
// jack (with the post gain of the jack), the MIDI the processor produced, the dry input for the
// wet/dry mix (delayed by the slot's latency) and the crossfades of a bypass switch. An
// instrument slot may run its processor at a forced sample rate and/or block size through a pair
// of resampling FIFOs; the slot then reports the FIFOs' delay in its latency.
//
// Locks: the plug-in lock (re-entrant) is held by ProcessBlock for the whole block and by every
// operation that sets, prepares or releases the instance; PrepareToPlay and the loaders build
// new buffers outside it and swap them in under it, so the audio thread never waits for an
// allocation. Every other change runs under the graph server's lock.
class StreamProcessorData : public ChildListData,
                            public IOBox
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<StreamProcessorData>;

    // Kinds of processor.
    enum Kind : int
    {
        kindNone = 0,
        kindVst2 = 1,
        kindVst3 = 2,
        kindAudioUnit = 3,
        kindInternal = 4,
    };

    // Roles in a chain.
    enum StreamProcessorType : int
    {
        typeMidiEffect = 2,
        typeAudioEffect = 3,
        typeInstrument = 4,
    };

    // The format name of the built-in processors.
    static constexpr const char* internalFormatName = "Lumenhall";

    StreamProcessorData();
    ~StreamProcessorData() override;

    //==========================================================================
    // Replaced operations of the model base.

    int GetDataType() const override;
    // Frozen: the frozen name. Usable processor: the slot's own name, else the holder's display
    // name, else the instance's name with " (VST2)", " (VST3)" or " (AU)" by kind. Otherwise the
    // description's name with " is loading" while loading or " is missing", or empty when the
    // description has no name.
    juce::String GetName() const override;
    // DF_POST_GAIN, DF_PRE_GAIN (fader positions), DF_WET_DRY_MIX, DF_BYPASS, DF_ACTIVE, and
    // DF_PLUGIN_PARAMETER (parameter `index` of the instance; empty without one). Recording
    // automation arrives with the graph server's automation handlers.
    void SetValue(int dataFunction, int index, const DataVar& value, bool recordAutomation) override;
    DataVar GetValue(int dataFunction, int index) override;
    // Model fields, jacks and the slot settings of other (a StreamProcessorData); the instance is
    // shared, and bypass comes with its transition state (no new transition starts). Nothing for
    // null, this slot or an object of another class. Not on the audio thread.
    void CopyFrom(const GraphTEObject* other) override;

    //==========================================================================
    // The slot's element.

    // The kept element, or a new "stream_processor" with the base attributes and the slot's own,
    // "index" := position; the forced format while active, the frozen keys of a frozen slot, and
    // "cached_parameters" with one entry per parameter of the instance. withPluginData adds
    // "PLUGIN" and the state: "plugin_xml_data" for a built-in processor (its state element;
    // a kept element keeps the one read while the state says the same), the stored state block
    // ("plugin_block_data") otherwise. The caller owns the result.
    std::unique_ptr<juce::XmlElement> WriteXml(int position, const juce::File& songFolder, bool withPluginData) const;
    // Keeps a deep copy of the element, reads the base and the slot's attributes, the description
    // ("PLUGIN", loaded at once through LoadPlugin: a built-in processor is built and given its
    // state) or, for a frozen slot, the frozen keys and state without loading; appends the slot to
    // loadedSlots (when given and not there yet). Answers "index" (-1 when absent), or -1 for null.
    // A built-in type that cannot be built or a state the processor cannot take leaves the slot
    // without a processor, logged; its element is written back as read. The thread that reads
    // the song, never the audio thread.
    int ReadXml(const juce::XmlElement* element, const juce::File& songFolder,
                juce::ReferenceCountedArray<StreamProcessorData>* loadedSlots);
    // The element kept by the last ReadXml (null for a slot that was never read).
    const juce::XmlElement* GetKeptElement() const  { return keptElement.get(); }

    //==========================================================================
    // What the slot holds.

    // Records the description, its kind (by format name: "VST" 1, "VST3" 2, "AudioUnit" 3,
    // "Lumenhall" 4), the notice data type and the stream processor type, drops the current
    // processor and builds a built-in one (LoadInternalPlugin); hosted plug-ins are created by
    // plug-in hosting, which is not there yet. Ends usable, not loading, not bypassed; answers
    // whether the slot holds a processor afterwards. Not on the audio thread.
    bool LoadPlugin(const juce::PluginDescription& pluginDescription, int noticeDataType,
                    int processorType, bool showEditor, bool loadDefaultPreset);
    const juce::PluginDescription& GetDescription() const;
    int GetKind() const                             { return kind; }
    bool IsInternalPlugin() const                   { return kind == kindInternal; }
    bool IsLoading() const                          { return loading; }
    void SetLoading(bool isLoading)                 { loading = isLoading; }
    int GetNoticeDataType() const                   { return noticeDataType; }

    // The instance (shared between slots that copied each other), or null.
    juce::AudioPluginInstance* GetPluginInstance() const;
    CountedProcessor* GetCountedProcessor() const   { return instance.get(); }
    // The plug-in loader's entry: the instance, its kind, and whether it is usable (and ready);
    // the jacks stay as they are. Under the plug-in lock.
    void SetPluginInstance(CountedProcessor* newInstance, int newKind, bool isUsable);
    // Drops the slot's reference to the instance.
    void ReleasePluginInstance();
    // An instance is there and usable.
    bool IsPluginUsable() const;
    bool SharesPluginWith(const StreamProcessorData* other) const;
    // True when the instance is the slot's (not null).
    bool OwnsPlugin(const juce::AudioPluginInstance* pluginInstance) const;
    // 0 without an instance, else its latency plus the forced format's added latency.
    int GetLatency() const;
    // Under the plug-in lock: the instance replaces the current one (kind newKind); with an
    // instance, the jacks are rebuilt from it (one MIDI input when it accepts MIDI, one MIDI output
    // when it produces MIDI, an audio input and output jack per total input and output channel),
    // it gets the slot's play head, its forced format is prepared when `prepare` is set, the slot
    // buffers are sized, and the slot becomes ready and usable. Null releases the instance.
    // Not on the audio thread.
    void SetPluginInstanceAndPrepare(CountedProcessor* newInstance, int newKind, bool prepare);
    // A built-in processor from the description: its display name (or, for processors built only by
    // id, the type id in the description's unique id when that id's name is the description's).
    // An unknown processor leaves the slot without an instance, logged. Not on the audio thread.
    bool LoadInternalPlugin(const juce::PluginDescription& pluginDescription, bool loadDefaultPreset);
    // The slot processes its instance only while ready (cleared during a load).
    bool IsReady() const;

    //==========================================================================
    // Built-in processors.
    InternalPlugin* GetInternalPlugin() const;
    // InternalPlugin::GetInternalPluginType, -1 without a built-in processor.
    int GetInternalPluginType() const;
    bool IsInternalPluginType(int type) const;
    // The drum machine the slot holds as its built-in processor, else null.
    DrumSampler* GetDrumSampler() const;
    // A built-in slot only (nothing otherwise, or for a holder that is not a drum machine): the
    // kept drum machine becomes the slot's processor again, prepared at the slot's format. Not on
    // the audio thread.
    void RestoreDrumSampler(CountedProcessor* keptDrumMachine);
    // withPlugin false: only the slot buffer is re-sized (true). Otherwise other (a slot) is loaded
    // again into this slot from its instance's description, with its name, uid, colour, bypass,
    // type, editor preference and mix; a built-in processor then copies the other's state. Answers
    // whether the load succeeded. Not on the audio thread.
    bool DuplicateFrom(const GraphTEObject* other, bool withPlugin);

    //==========================================================================
    // Parameters of the instance (nothing / 0 / "" without one or for a negative index). Set and
    // get take the instance's callback lock.
    int GetNumParameters() const;
    juce::String GetParameterName(int index) const;
    float GetParameterValue(int index) const;
    void SetParameterValue(int index, float value);

    //==========================================================================
    // Processing (see the class comment).

    // Not on the audio thread: the engine format (rate, block size) the slot runs at. Prepares the
    // instance (through its forced format) and sizes the slot buffer, the bypass side buffer, the
    // MIDI buffers and the dry delay, so that ProcessBlock allocates nothing.
    void PrepareToPlay(double sampleRate, int blockSize);
    // Audio thread, once per engine block, under the graph server's lock.
    void ProcessBlock();
    // Audio thread: runs the instance for the block (bypass side buffer, forced format or plain).
    void RunPlugin(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    // Not on the audio thread: the slot buffer of max(instance inputs, outputs) channels and the
    // engine block size, when both are at least 1.
    void ResizeSlotBuffer();
    // The next block's first input sample of each held input becomes 1 (all others 0).
    void TriggerImpulse();
    // The next block starts with a centred pitch wheel and channel pressure 0 on every channel.
    void RequestMidiReset();
    // Bypass transition: 1 switched on, 2 tail, 3 switched off, 4 steady; the tail in samples.
    int GetBypassTransitionState() const;
    int GetBypassTailSamples() const;

    //==========================================================================
    // Forced format (instrument slots only; the setters ignore other slots and unchanged values,
    // and re-prepare the processor for the new format: at once on the message thread, else handed
    // to it, the processor being skipped until then). Not on the audio thread.
    void SetForcedSampleRate(double rate);
    double GetForcedSampleRate() const;
    void SetForcedBlockSize(int size);
    int GetForcedBlockSize() const;
    bool IsForcedFormatActive() const;
    // The block size the processor runs at: with a forced rate, round(rate x engine block / engine
    // rate + 1); a forced block size wins; the engine block size otherwise.
    int GetForcedProcessBlockSize() const;
    // The samples of delay the FIFOs add (0 without a forced format).
    int GetAddedLatency() const;
    // Prepares the instance at (forced) rate and block size; the FIFOs and work buffer are rebuilt
    // when a forced format is active. On the message thread at once; on another thread the
    // preparation is handed to the message thread and the processor is skipped until it ran.
    void PrepareForcedFormat(juce::AudioPluginInstance* plugin, double sampleRate, int blockSize);
    // Message thread: PrepareForcedFormat with the last prepared rate and block size.
    void RePrepareForcedFormat();

    //==========================================================================
    // Transport given to the processor (any thread but the audio thread's own block, where the
    // rack calls them before the slot's ProcessBlock).
    PluginPlayHead* GetPlayHead() const;
    void SetTempo(double bpm);
    double GetTempo() const                         { return tempo; }
    // isPlaying; false also puts the position and last bar start at 0.
    void SetTransportPlaying(bool playing);
    void SetTransportStarted(bool started);
    // ppq position, last bar start, the time in samples and seconds at the slot tempo, and the
    // loop (only at ppq 0, loop 0 to 1048579).
    void SetPlayHeadPosition(double ppqPosition, double lastBarStart);

    //==========================================================================
    // Frozen state: the processor is released and its description, state and mix are kept.
    bool IsFrozen() const                           { return frozen; }
    // Nothing when frozen. Keeps the description, the state, the current program and the mix,
    // then releases the processor. Not on the audio thread.
    void Freeze();
    // Nothing unless frozen. Loads the kept processor again with its state and mix.
    void Unfreeze();

    //==========================================================================
    // Role and owner.
    int GetStreamProcessorType() const              { return streamProcessorType; }
    void SetStreamProcessorType(int type)           { streamProcessorType = type; }
    bool IsInstrumentSlot() const                   { return streamProcessorType == typeInstrument; }
    int GetOwnerId() const                          { return ownerId; }
    // Also the drum machine's owner id when the slot holds one.
    void SetOwnerId(int id);
    // The slot itself when its uid text equals uidText, else null.
    GraphTEObject* FindByUid(const juce::String& uidText);

    //==========================================================================
    // Mix.
    double GetPreGain() const                       { return preGain; }
    double GetPostGain() const                      { return postGain; }
    double GetWetDryMix() const                     { return wetDryMix; }
    // Each stores a value that differs by more than 1e-4; the gains go to the audio input
    // (pre) or output (post) jacks.
    void SetPreGain(double gain);
    void SetPostGain(double gain);
    void SetWetDryMix(double mix);
    bool GetBypass() const                          { return bypass; }
    // Nothing for the current value. On: the jacks' waiting events are flushed, transition 1 and a
    // tail of one second; off: transition 3.
    void SetBypass(bool shouldBypass);
    bool GetBlockCcs() const                        { return blockCcs; }
    void SetBlockCcs(bool shouldBlock)              { blockCcs = shouldBlock; }
    bool GetMpeEnabled() const                      { return mpeEnabled; }
    void SetMpeEnabled(bool enabled)                { mpeEnabled = enabled; }
    bool GetCompensateLatency() const               { return compensateLatency; }
    void SetCompensateLatency(bool compensate)      { compensateLatency = compensate; }

    //==========================================================================
    // Editor.
    int GetEditorPreference() const                 { return editorPreference; }
    // Also a built-in processor's surface-shown flag (preference 3 or 4).
    void SetEditorPreference(int preference);
    void GetWindowPosition(int& x, int& y) const    { x = windowX; y = windowY; }
    void SetWindowPosition(int x, int y)            { windowX = x; windowY = y; }
    int GetProgramIndex() const                     { return programIndex; }
    void SetProgramIndex(int index)                 { programIndex = index; }

    //==========================================================================
    // Sidechain.

    // Three or more audio input jacks.
    bool AcceptsSidechain() const                   { return GetNumAudioInputs() >= 3; }
    TrackData* GetSidechainTrack() const;
    // The source track's index in its song, -1 without one.
    int GetSidechainInputTrackIndex() const;
    // The index read from a song, -1 once resolved or without one.
    int GetPendingSidechainTrackIndex() const       { return pendingSidechainTrackIndex; }
    void SetPendingSidechainTrackIndex(int index)   { pendingSidechainTrackIndex = index; }
    // Replaces the source (null clears it); the pending index becomes -1.
    void SetSidechainTrack(TrackData* track);
    bool GetSidechainPreSignalChainInput() const    { return sidechainPreSignalChainInput; }
    void SetSidechainPreSignalChainInput(bool pre)  { sidechainPreSignalChainInput = pre; }

    //==========================================================================
    // State blocks.
    const juce::MemoryBlock& GetPluginStateBlock() const { return pluginState; }
    void SetPluginStateBlock(const juce::MemoryBlock& block) { pluginState = block; }
    const juce::File& GetPluginDataFolder() const   { return pluginDataFolder; }
    const juce::MemoryBlock& GetFrozenStateBlock() const { return frozenState; }

    //==========================================================================
    // Plug-in state and program (StreamProcessorDataState.cpp). Under the graph server's lock, so
    // that no block is processed meanwhile.

    // With an instance: its current program when it has programs, else -1. Without one: the
    // stored program index.
    int GetCurrentProgram() const;
    // With an instance, the block receives the instance's state (getStateInformation); without
    // one the block is left as it is.
    void GetPluginState(juce::MemoryBlock& block) const;
    // With an instance and a block that is not empty, the instance takes the state
    // (setStateInformation). pauseMs is for plug-ins that take their state on the message thread
    // (a wait before the hand-over); the processors the slot holds take it at once.
    void SetPluginState(const juce::MemoryBlock& block, int pauseMs);

private:
    struct Processing;
    class FormatPreparer;
    // A new element as the slot would write it now (without a kept element).
    std::unique_ptr<juce::XmlElement> MakeFreshElement(int position, bool withPluginData) const;
    // The attribute texts the slot owns, as it would write them now ("version" and
    // "build_number" are the file's and not the slot's).
    juce::StringPairArray MakeOwnedAttributes(int position) const;
    // "plugin_xml_data" holding the built-in processor's state element (empty without one); the
    // processor gets the data folder and saves its samples there first.
    std::unique_ptr<juce::XmlElement> MakeBuiltInStateElement() const;
    // ReadXml's built-in state: the first child of "plugin_xml_data" (or the decoded
    // "plugin_block_data") applied to the processor. A state the processor cannot take (no element,
    // another processor's element, undecodable data) releases the processor, logged; false then.
    bool ApplyBuiltInState(const juce::XmlElement& element);
    void ProcessBlockMidiOutput(int numSamples);
    void ProcessBlockAudioOutput(int numSamples, int numInputs, bool hadInput);
    void CollectMidiInput(int numSamples);
    void RunForcedPath(juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void SizeDryDelay();
    juce::String DescribeDescription() const;

    CountedProcessor::Ptr instance;
    int kind = kindNone;
    std::unique_ptr<juce::PluginDescription> description;
    int streamProcessorType = 0;
    int noticeDataType = 11;
    // The song folder of the last write or read (a write records it too).
    mutable juce::File pluginDataFolder;
    juce::MemoryBlock pluginState;
    int programIndex = -1;
    int editorPreference = 0;
    int windowX = -1;
    int windowY = -1;
    int ownerId = -1;

    double preGain = 1.0;
    double postGain = 1.0;
    double wetDryMix = 1.0;
    bool bypass = false;
    bool blockCcs = false;
    bool mpeEnabled = false;
    bool compensateLatency = true;

    juce::ReferenceCountedObjectPtr<TrackData> sidechainTrack;
    int pendingSidechainTrackIndex = -1;
    bool sidechainPreSignalChainInput = true;

    bool usable = false;
    bool loading = false;
    std::atomic<bool> ready { false };

    // Transport and processing.
    std::unique_ptr<PluginPlayHead> playHead;
    std::unique_ptr<Processing> processing;
    std::unique_ptr<FormatPreparer> formatPreparer;
    double tempo = 0.0;

    // Frozen state.
    bool frozen = false;
    juce::String frozenName;
    int frozenPresetIndex = -1;
    double frozenPreGain = 1.0;
    double frozenPostGain = 1.0;
    double frozenWetDryMix = 1.0;
    juce::String frozenPresetName;
    juce::MemoryBlock frozenState;

    // The element as read, and the owned attributes as they stood right after reading it.
    std::unique_ptr<juce::XmlElement> keptElement;
    juce::StringPairArray attributesAsRead;
    juce::String descriptionAsRead;

    JUCE_DECLARE_NON_COPYABLE(StreamProcessorData)
};
