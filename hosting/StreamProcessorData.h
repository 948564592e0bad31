#pragma once
#include "hosting/CountedProcessor.h"
#include "model/ChildListData.h"
#include "model/IOBox.h"

#include <memory>

namespace juce
{
class AudioPluginInstance;
class PluginDescription;
}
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
// Locks: none of its own here. Every change runs under the graph server's lock.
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
    // Usable processor: the slot's own name, else the holder's display name, else the instance's
    // name with " (VST2)", " (VST3)" or " (AU)" by kind. Otherwise the description's name with " is loading" while loading or
    // " is missing", or empty when the description has no name.
    juce::String GetName() const override;
    // DF_POST_GAIN, DF_PRE_GAIN (fader positions), DF_WET_DRY_MIX, DF_BYPASS, DF_ACTIVE.
    void SetValue(int dataFunction, int index, const DataVar& value, bool recordAutomation) override;
    DataVar GetValue(int dataFunction, int index) override;
    // Model fields, jacks and the slot settings of other (a StreamProcessorData); the instance is
    // shared. Nothing for null, this slot or an object of another class.
    void CopyFrom(const GraphTEObject* other) override;

    //==========================================================================
    // The slot's element.

    // The kept element, or a new "stream_processor" with the base attributes and the slot's own,
    // "index" := position. withPluginData adds "PLUGIN" and the stored state block for a new
    // element. The caller owns the result.
    std::unique_ptr<juce::XmlElement> WriteXml(int position, const juce::File& songFolder, bool withPluginData) const;
    // Keeps a deep copy of the element, reads the base and the slot's attributes, the description
    // ("PLUGIN", which is then recorded through LoadPlugin) and appends the slot to loadedSlots
    // (when given and not there yet). Answers "index" (-1 when absent), or -1 for null.
    int ReadXml(const juce::XmlElement* element, const juce::File& songFolder,
                juce::ReferenceCountedArray<StreamProcessorData>* loadedSlots);
    // The element kept by the last ReadXml (null for a slot that was never read).
    const juce::XmlElement* GetKeptElement() const  { return keptElement.get(); }

    //==========================================================================
    // What the slot holds.

    // Records the description, its kind (by format name: "VST" 1, "VST3" 2, "AudioUnit" 3,
    // "Lumenhall" 4), the notice data type and the stream processor type. Loading the processor
    // itself arrives with plug-in hosting; answers whether the slot holds a processor afterwards.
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
    // The plug-in loader's entry: the instance, its kind, and whether it is usable.
    void SetPluginInstance(CountedProcessor* newInstance, int newKind, bool isUsable);
    // Drops the slot's reference to the instance.
    void ReleasePluginInstance();
    // An instance is there and usable.
    bool IsPluginUsable() const;
    bool SharesPluginWith(const StreamProcessorData* other) const;
    // True when the instance is the slot's (not null).
    bool OwnsPlugin(const juce::AudioPluginInstance* pluginInstance) const;
    // 0 without an instance, else its latency.
    int GetLatency() const;

    //==========================================================================
    // Role and owner.
    int GetStreamProcessorType() const              { return streamProcessorType; }
    void SetStreamProcessorType(int type)           { streamProcessorType = type; }
    bool IsInstrumentSlot() const                   { return streamProcessorType == typeInstrument; }
    int GetOwnerId() const                          { return ownerId; }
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
    void SetEditorPreference(int preference)        { editorPreference = preference; }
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

private:
    // A new element as the slot would write it now (without a kept element).
    std::unique_ptr<juce::XmlElement> MakeFreshElement(int position, bool withPluginData) const;
    // The attribute texts the slot owns, as it would write them now ("version" and
    // "build_number" are the file's and not the slot's).
    juce::StringPairArray MakeOwnedAttributes(int position) const;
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

    // The element as read, and the owned attributes as they stood right after reading it.
    std::unique_ptr<juce::XmlElement> keptElement;
    juce::StringPairArray attributesAsRead;
    juce::String descriptionAsRead;

    JUCE_DECLARE_NON_COPYABLE(StreamProcessorData)
};
