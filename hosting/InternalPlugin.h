#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

#include "model/ParameterValueObject.h"

#include <array>
#include <atomic>
#include <memory>

class LiveControlSurfaceData;

//==============================================================================
// The common base of every processor the program brings with it (effects, instruments, MIDI
// effects). It is a framework plug-in instance, so a processor slot hosts it like a plug-in from
// disk, and it adds what the program's own model needs: a list of shared parameter objects in
// place of the framework's parameters, a processing lock that keeps parameter changes and
// audio processing apart, and a state format in XML (one element tagged with the filtered
// display name, holding one entry per parameter and whatever the processor adds).
//
// Concrete processors fill the parameter list in their constructors and implement
// GetInternalPluginType, ProcessInternal, PrepareInternal, createEditor and hasEditor.
//
// Threads and locks: processBlock runs on the audio thread under the processing lock;
// prepareToPlay and every parameter change (ParameterValueChanged) take the same lock, so a
// change never runs while a block is processed. The parameter-list lock is held only for one
// lookup or change of the list. Everything else runs on the message thread unless noted.
//
// Program changes in a block's MIDI are not applied on the audio thread (applying a preset reads
// and parses a file): the block queues them without allocating, and the message thread applies
// them in order, each followed by the notice DT_PLUGIN_PROGRAM / DF_SELECT.
//
// Presets: the per-type preset list is not attached yet; until it is, the processor answers the
// program interface as a processor without presets (no programs, nothing to apply).
class InternalPlugin : public juce::AudioPluginInstance,
                       public ParameterValueObject::SynchronousListener,
                       public juce::ChangeBroadcaster
{
public:
    // Sample rate and block size are set to the engine's current values, so the processor can be
    // queried before it is prepared. Creates the "Mix" parameter (normalised value 1).
    InternalPlugin();
    // Closes an open editor, detaches from every parameter (holding no lock of its own while it
    // waits for a parameter's listener lock), releases the lists.
    ~InternalPlugin() override;

    //==========================================================================
    // Framework operations.

    // The display name of GetInternalPluginType (see InternalPluginTypes.h).
    const juce::String getName() const override;
    // Under the processing lock: the framework's rate and block size, then PrepareInternal.
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    // Audio thread: ProcessBlock with the buffer's sample count.
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioPluginInstance::processBlock;
    // Sets reset requested.
    void reset() override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    // The SaveStateToXml element in the framework's binary form, and back through LoadStateFromXml.
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // Parameters by list index; an index outside the list gives "", 0, false or nothing.
    int getNumParameters() override;
    const juce::String getParameterName(int index) override;
    float getParameter(int index) override;
    // The real value with 2 decimals, then " " and the units when there are units.
    const juce::String getParameterText(int index) override;
    // Any thread: SetNormalisedValue(value, mode 1).
    void setParameter(int index, float newValue) override;
    bool isParameterAutomatable(int index) const override;

    // Name and descriptive name = getName, format "Lumenhall", category "Native", manufacturer
    // "Tessaro", version "1", identifier = getName, unique id = the type id, the current channel
    // counts, instrument when there are no inputs.
    void fillInPluginDescription(juce::PluginDescription& description) const override;

    //==========================================================================
    // The program's own operations.

    // Nothing for null; else the other's SaveStateToXml applied with LoadStateFromXml.
    virtual void CopyStateFrom(InternalPlugin* other);
    virtual LiveControlSurfaceData* GetLiveControlSurface() { return nullptr; }
    // An element tagged GetFilteredName: WriteExtraState, then each parameter's own entry in order.
    virtual std::unique_ptr<juce::XmlElement> SaveStateToXml();
    // Null: nothing. BeforeLoadState, the legacy "Parameter<i>" properties, each parameter's own
    // entry (which wins over the legacy value), ReadExtraState, then a change message.
    virtual void LoadStateFromXml(juce::XmlElement* element);
    // Without presets: nothing.
    virtual void SelectPresetByName(const juce::String& name);
    // Without a preset list only the notice DT_PLUGIN_PROGRAM / DF_ADD is posted.
    virtual void AddPreset(const juce::String& name, const juce::File& file, double preGain, double postGain,
                           double wetDryMix);
    virtual int GetInternalPluginType() const = 0;
    virtual void ImportSfz(const juce::File&) {}
    virtual void ExportSfz(const juce::File&) {}
    // A change of a listed parameter or of "Mix", on the thread that made it, with the processing
    // lock held (the base registers its own listener, which takes the lock and calls this).
    void ParameterValueChanged(ParameterValueObject* parameter) override;
    // Audio thread, under the processing lock.
    virtual void ProcessInternal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages, int numSamples) = 0;
    // Under the processing lock.
    virtual void PrepareInternal(double sampleRate, int blockSize) = 0;
    virtual void SaveSamplesToFolder(const juce::File&) {}
    virtual void SetOwnerId(int newOwnerId) { ownerId = newOwnerId; }
    virtual void BeforeLoadState(juce::ValueTree&) {}
    virtual void ReadExtraState(juce::ValueTree&) {}
    virtual void WriteExtraState(juce::ValueTree&) {}

    //==========================================================================
    // Block processing with a sample count (at most the buffer's size). Audio thread: under the
    // processing lock, queues the block's program changes (the MIDI stays as it is), then
    // ProcessInternal. Allocates nothing.
    void ProcessBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages, int numSamples);
    // processBlock with the engine's current buffer size as the sample count (clamped to the
    // buffer). Audio thread.
    void ProcessWithEngineBlockSize(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages);

    // Message thread (called by the queue's own update, and by tests): applies the program changes
    // queued by blocks, in order, each followed by DT_PLUGIN_PROGRAM / DF_SELECT.
    void ApplyQueuedProgramChanges();
    // Program changes dropped because the queue was full (more than kProgramQueueSize unapplied).
    int GetDroppedProgramChanges() const { return droppedProgramChanges.load(); }

    // The listed parameter, null outside the list.
    ParameterValueObject* GetParameterObject(int index);
    ParameterValueObject* GetMixParameter() const { return mixParameter.get(); }

    // Appends SaveStateToXml, as a value tree, to tree.
    void SaveStateToValueTree(juce::ValueTree& tree);
    // Applies the child of tree whose type is getName filtered to the state-tree characters;
    // a missing child changes nothing.
    void LoadStateFromValueTree(juce::ValueTree& tree);
    // getName keeping only letters, digits and '_' (the tag of the state element).
    juce::String GetFilteredName() const;

    int GetOwnerId() const { return ownerId; }
    void SetSurfaceShown(bool shown) { surfaceShown = shown ? 1 : 0; }
    bool IsSurfaceShown() const { return surfaceShown != 0; }
    void SetPresetFolder(const juce::File& folder) { presetFolder = folder; }
    const juce::File& GetPresetFolderName() const { return presetFolder; }
    // Sets the preset folder, then LoadStateFromXml.
    void LoadStateWithFolder(juce::XmlElement* element, const juce::File& folder);
    bool IsPresetLoading() const { return presetLoading; }
    bool IsResetRequested() const { return resetRequested.load(); }
    void ClearResetRequested() { resetRequested.store(false); }

    // The play head's tempo (120 when it leaves it unset), 0 without a play head. Any thread.
    double GetHostBpm();

    // The processing lock: held while a block is processed, the processor is prepared, or a
    // parameter change is applied.
    juce::CriticalSection& GetProcessingLock() { return processingLock; }

    static constexpr int kProgramQueueSize = 64;

    // Under the processing lock: sets every listed parameter's index to its position (the
    // factory calls it once the processor is built).
    void IndexParameters();

protected:
    // Constructors of concrete processors: appends a parameter to the list and listens to it.
    // Returns its index (-1 for null).
    int AddParameter(ParameterValueObject::Ptr parameter);

private:
    class ProgramChangeDelivery;
    class ParameterLockListener;

    ParameterValueObject::Ptr mixParameter;
    juce::ReferenceCountedArray<ParameterValueObject> parameters;   // guarded by parameterListLock
    juce::CriticalSection parameterListLock;
    int currentPresetIndex = -1;
    juce::String currentPresetName;
    juce::CriticalSection processingLock;
    std::atomic<bool> resetRequested { false };
    int surfaceShown = 0;
    juce::File presetFolder;
    int ownerId = -1;
    bool presetLoading = false;

    // Program changes from the audio thread to the message thread (single producer, single consumer).
    juce::AbstractFifo programQueue { kProgramQueueSize };
    std::array<int, kProgramQueueSize> programQueueData {};
    std::atomic<int> droppedProgramChanges { 0 };
    std::unique_ptr<ProgramChangeDelivery> programChangeDelivery;
    std::unique_ptr<ParameterLockListener> parameterLockListener;

    JUCE_DECLARE_NON_COPYABLE(InternalPlugin)
};
