#include "hosting/InternalPlugin.h"

#include "audio/AudioInterfaceProcessor.h"
#include "hosting/InternalPluginTypes.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

namespace InternalPluginDetail
{
// Characters kept in the tag of the state element.
constexpr const char* kStateTagCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
// Characters kept when a sub-processor's state is looked up in its owner's tree.
constexpr const char* kLookupTagCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-:#@$%";

// A processor without a display name still needs a tag that XML can hold.
juce::String TagOrFallback(const juce::String& tag, int typeId)
{
    return tag.isNotEmpty() ? tag : "InternalPlugin" + juce::String(typeId);
}

// A legacy "Parameter<i>" property as a number, or fallback when it does not read as one.
double ReadLegacyParameterValue(const juce::var& property, double fallback)
{
    if (property.isInt() || property.isInt64() || property.isDouble() || property.isBool())
        return (double) property;
    const auto text = property.toString().trim();
    if (text.isEmpty() || !text.containsOnly("0123456789+-.eE"))
        return fallback;
    return text.getDoubleValue();
}
} // namespace InternalPluginDetail

//==============================================================================
// Delivers the program changes that blocks queued, on the message thread.
class InternalPlugin::ProgramChangeDelivery : public juce::AsyncUpdater
{
public:
    explicit ProgramChangeDelivery(InternalPlugin& ownerToUse) : owner(ownerToUse) {}
    ~ProgramChangeDelivery() override { cancelPendingUpdate(); }
    void handleAsyncUpdate() override { owner.ApplyQueuedProgramChanges(); }

private:
    InternalPlugin& owner;
};

// Hears the parameters on the thread that changes them and hands each change to the processor
// inside its processing lock.
class InternalPlugin::ParameterLockListener : public ParameterValueObject::SynchronousListener
{
public:
    explicit ParameterLockListener(InternalPlugin& ownerToUse) : owner(ownerToUse) {}
    void ParameterValueChanged(ParameterValueObject* parameter) override
    {
        const juce::ScopedLock lock(owner.processingLock);
        owner.ParameterValueChanged(parameter);
    }

private:
    InternalPlugin& owner;
};

//==============================================================================
InternalPlugin::InternalPlugin()
    : programChangeDelivery(std::make_unique<ProgramChangeDelivery>(*this)),
      parameterLockListener(std::make_unique<ParameterLockListener>(*this))
{
    mixParameter = new ParameterValueObject("Mix");
    mixParameter->SetNormalisedValue(1.0, 1);
    mixParameter->AddSynchronousListener(parameterLockListener.get());

    setRateAndBufferSizeDetails(AudioInterfaceProcessor::GetSampleRate(), AudioInterfaceProcessor::GetBlockSize());
}

InternalPlugin::~InternalPlugin()
{
    programChangeDelivery.reset();

    if (auto* editor = getActiveEditor())
    {
        editorBeingDeleted(editor);
        delete editor;
    }

    mixParameter->RemoveSynchronousListener(parameterLockListener.get());
    // The list is taken out under its lock and the listener removed after that lock is let go. A
    // parameter set on another thread holds its listener lock while it takes the processing lock,
    // and a processor may look at its list from there: waiting for a listener lock while holding
    // the list lock would close that circle.
    juce::ReferenceCountedArray<ParameterValueObject> detached;
    {
        const juce::ScopedLock listLock(parameterListLock);
        detached.swapWith(parameters);
    }
    for (auto* parameter : detached)
        if (parameter != nullptr)
            parameter->RemoveSynchronousListener(parameterLockListener.get());
    detached.clear();
    mixParameter = nullptr;
}

//==============================================================================
const juce::String InternalPlugin::getName() const
{
    return InternalPluginTypeName(GetInternalPluginType());
}

void InternalPlugin::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const juce::ScopedLock lock(processingLock);
    setRateAndBufferSizeDetails(sampleRate, maximumExpectedSamplesPerBlock);
    PrepareInternal(sampleRate, maximumExpectedSamplesPerBlock);
}

void InternalPlugin::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    ProcessBlock(buffer, midiMessages, buffer.getNumSamples());
}

void InternalPlugin::ProcessBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages, int numSamples)
{
    numSamples = juce::jlimit(0, buffer.getNumSamples(), numSamples);
    const juce::ScopedLock lock(processingLock);

    bool queued = false;
    for (const auto metadata : midiMessages)
    {
        if (metadata.numBytes < 2 || (metadata.data[0] & 0xf0) != 0xc0)
            continue;
        const auto write = programQueue.write(1);
        if (write.blockSize1 == 1)
        {
            programQueueData[(size_t) write.startIndex1] = metadata.data[1];
            queued = true;
        }
        else
        {
            droppedProgramChanges.fetch_add(1);
        }
    }
    if (queued)
        programChangeDelivery->triggerAsyncUpdate();

    ProcessInternal(buffer, midiMessages, numSamples);
}

void InternalPlugin::ProcessWithEngineBlockSize(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    ProcessBlock(buffer, midiMessages, juce::jmin(AudioInterfaceProcessor::GetBufferSize(), buffer.getNumSamples()));
}

void InternalPlugin::ApplyQueuedProgramChanges()
{
    for (;;)
    {
        int program = -1;
        {
            const auto read = programQueue.read(1);
            if (read.blockSize1 != 1)
                return;
            program = programQueueData[(size_t) read.startIndex1];
        }
        setCurrentProgram(program);
        PostGuiNotice(DT_PLUGIN_PROGRAM, DF_SELECT);
    }
}

void InternalPlugin::reset()
{
    resetRequested.store(true);
}

//==============================================================================
// Programs. The per-type preset list is not attached yet: the processor has no programs.

int InternalPlugin::getNumPrograms()
{
    return 0;
}

int InternalPlugin::getCurrentProgram()
{
    return currentPresetIndex;
}

void InternalPlugin::setCurrentProgram(int)
{
}

const juce::String InternalPlugin::getProgramName(int index)
{
    if (index < 0 && currentPresetName.isNotEmpty())
        return currentPresetName;
    return {};
}

void InternalPlugin::changeProgramName(int, const juce::String&)
{
}

void InternalPlugin::SelectPresetByName(const juce::String&)
{
}

void InternalPlugin::AddPreset(const juce::String&, const juce::File&, double, double, double)
{
    PostGuiNotice(DT_PLUGIN_PROGRAM, DF_ADD);
}

//==============================================================================
void InternalPlugin::getStateInformation(juce::MemoryBlock& destData)
{
    if (auto xml = SaveStateToXml())
        copyXmlToBinary(*xml, destData);
}

void InternalPlugin::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    if (auto xml = getXmlFromBinary(data, sizeInBytes))
        LoadStateFromXml(xml.get());
}

std::unique_ptr<juce::XmlElement> InternalPlugin::SaveStateToXml()
{
    juce::ValueTree tree { juce::Identifier(GetFilteredName()) };
    WriteExtraState(tree);

    juce::ReferenceCountedArray<ParameterValueObject> listed;
    {
        const juce::ScopedLock listLock(parameterListLock);
        listed = parameters;
    }
    for (auto* parameter : listed)
        if (parameter != nullptr)
            parameter->WriteXml(tree);

    return tree.createXml();
}

void InternalPlugin::LoadStateFromXml(juce::XmlElement* element)
{
    if (element == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml(*element);
    BeforeLoadState(tree);

    juce::ReferenceCountedArray<ParameterValueObject> listed;
    {
        const juce::ScopedLock listLock(parameterListLock);
        listed = parameters;
    }

    // Legacy "Parameter<i>" values first, so that a parameter's own entry wins over them.
    for (int i = 0; i < listed.size(); ++i)
    {
        auto* parameter = listed.getObjectPointerUnchecked(i);
        const juce::Identifier key("Parameter" + juce::String(i));
        if (parameter == nullptr || !tree.hasProperty(key))
            continue;
        const double value =
            InternalPluginDetail::ReadLegacyParameterValue(tree.getProperty(key), parameter->GetValueAsDouble());
        parameter->SetValue(value, 1);
    }

    for (auto* parameter : listed)
        if (parameter != nullptr)
            parameter->ReadXml(tree);

    ReadExtraState(tree);
    sendChangeMessage();
}

void InternalPlugin::LoadStateWithFolder(juce::XmlElement* element, const juce::File& folder)
{
    SetPresetFolder(folder);
    LoadStateFromXml(element);
}

void InternalPlugin::CopyStateFrom(InternalPlugin* other)
{
    if (other == nullptr)
        return;
    if (auto xml = other->SaveStateToXml())
        LoadStateFromXml(xml.get());
}

void InternalPlugin::SaveStateToValueTree(juce::ValueTree& tree)
{
    if (auto xml = SaveStateToXml())
        tree.appendChild(juce::ValueTree::fromXml(*xml), nullptr);
}

void InternalPlugin::LoadStateFromValueTree(juce::ValueTree& tree)
{
    const auto name = getName();
    const auto lookupTag = InternalPluginDetail::TagOrFallback(
        name.retainCharacters(InternalPluginDetail::kLookupTagCharacters), GetInternalPluginType());
    auto child = tree.getChildWithName(juce::Identifier(lookupTag));
    // The element is written under the narrower tag: a name with one of "-:#@$%" is found there.
    if (!child.isValid())
        child = tree.getChildWithName(juce::Identifier(GetFilteredName()));
    if (!child.isValid())
        return;

    if (auto xml = child.createXml())
        LoadStateFromXml(xml.get());
}

juce::String InternalPlugin::GetFilteredName() const
{
    return InternalPluginDetail::TagOrFallback(getName().retainCharacters(InternalPluginDetail::kStateTagCharacters),
                                               GetInternalPluginType());
}

//==============================================================================
// Parameters.

int InternalPlugin::AddParameter(ParameterValueObject::Ptr parameter)
{
    if (parameter == nullptr)
        return -1;
    parameter->AddSynchronousListener(parameterLockListener.get());
    const juce::ScopedLock listLock(parameterListLock);
    parameters.add(parameter);
    return parameters.size() - 1;
}

void InternalPlugin::IndexParameters()
{
    const juce::ScopedLock lock(processingLock);
    const juce::ScopedLock listLock(parameterListLock);
    for (int i = 0; i < parameters.size(); ++i)
        if (auto* parameter = parameters.getObjectPointerUnchecked(i))
            parameter->SetIndex(i);
}

ParameterValueObject* InternalPlugin::GetParameterObject(int index)
{
    const juce::ScopedLock listLock(parameterListLock);
    return juce::isPositiveAndBelow(index, parameters.size()) ? parameters.getObjectPointerUnchecked(index) : nullptr;
}

int InternalPlugin::getNumParameters()
{
    const juce::ScopedLock listLock(parameterListLock);
    return parameters.size();
}

const juce::String InternalPlugin::getParameterName(int index)
{
    if (auto* parameter = GetParameterObject(index))
        return parameter->GetParameterName();
    return {};
}

float InternalPlugin::getParameter(int index)
{
    if (auto* parameter = GetParameterObject(index))
        return (float) parameter->GetNormalisedValue();
    return 0.0f;
}

const juce::String InternalPlugin::getParameterText(int index)
{
    auto* parameter = GetParameterObject(index);
    if (parameter == nullptr)
        return {};
    auto text = juce::String(parameter->DenormaliseValue(parameter->GetNormalisedValue()), 2);
    if (parameter->GetUnits().isNotEmpty())
        text << " " << parameter->GetUnits();
    return text;
}

void InternalPlugin::setParameter(int index, float newValue)
{
    if (auto* parameter = GetParameterObject(index))
        parameter->SetNormalisedValue((double) newValue, 1);
}

bool InternalPlugin::isParameterAutomatable(int index) const
{
    const juce::ScopedLock listLock(parameterListLock);
    return juce::isPositiveAndBelow(index, parameters.size());
}

void InternalPlugin::ParameterValueChanged(ParameterValueObject*)
{
}

//==============================================================================
void InternalPlugin::fillInPluginDescription(juce::PluginDescription& description) const
{
    const auto name = getName();
    description.name = name;
    description.descriptiveName = name;
    description.pluginFormatName = "Lumenhall";
    description.category = "Native";
    description.manufacturerName = "Tessaro";
    description.version = "1";
    description.fileOrIdentifier = name;
    description.uniqueId = GetInternalPluginType();
    description.numInputChannels = getTotalNumInputChannels();
    description.numOutputChannels = getTotalNumOutputChannels();
    description.isInstrument = getTotalNumInputChannels() == 0;
}

double InternalPlugin::GetHostBpm()
{
    auto* playHead = getPlayHead();
    if (playHead == nullptr)
        return 0.0;
    if (const auto position = playHead->getPosition())
        if (const auto bpm = position->getBpm())
            return *bpm;
    return 120.0;
}
