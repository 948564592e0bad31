#include "hosting/StreamProcessorData.h"

#include "audio/AudioInterfaceProcessor.h"
#include "audio/ResamplingFifo.h"
#include "core/NumericCompare.h"
#include "core/SessionLogger.h"
#include "core/XmlHelpers.h"
#include "hosting/InternalPlugin.h"
#include "hosting/InternalPluginFactory.h"
#include "hosting/InternalPluginTypes.h"
#include "hosting/PluginPlayHead.h"
#include "instruments/DrumSampler.h"
#include "hosting/ProcessorAdapters.h"
#include "model/AudioParticle.h"
#include "model/MidiParticle.h"
#include "model/ParticlePools.h"
#include "model/StereoSampleDelayQueue.h"
#include "model/TrackData.h"
#include "server/DataVar.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace StreamProcessorDataDetail
{
// The fader law of the slot's gain controls.
constexpr double unityPosition = 0.8;
constexpr double minimumDecibels = -50.0;
// Changes smaller than this are not stored.
constexpr double valueTolerance = 1.0e-4;

int KindForFormatName(const juce::String& formatName)
{
    if (formatName == "VST")
        return StreamProcessorData::kindVst2;
    if (formatName == "VST3")
        return StreamProcessorData::kindVst3;
    if (formatName == "AudioUnit")
        return StreamProcessorData::kindAudioUnit;
    if (formatName == StreamProcessorData::internalFormatName)
        return StreamProcessorData::kindInternal;
    return StreamProcessorData::kindNone;
}

const char* SuffixForKind(int kind)
{
    switch (kind)
    {
        case StreamProcessorData::kindVst2:      return " (VST2)";
        case StreamProcessorData::kindVst3:      return " (VST3)";
        case StreamProcessorData::kindAudioUnit: return " (AU)";
        default:                                 return "";
    }
}

bool IsPluginDataChild(const juce::XmlElement& child)
{
    return child.hasTagName("PLUGIN") || child.hasTagName("plugin_xml_data") || child.hasTagName("plugin_block_data");
}

// The most input channels a slot gathers.
constexpr int maxHeldInputs = 64;
// Room reserved in each MIDI buffer, in bytes, so that a block's events never grow it.
constexpr int midiBufferBytes = 8192;
// Loop end given to processors while the song does not loop.
constexpr double openLoopEnd = 1048579.0;
// Forced path: at most this many processor runs fill one engine block (a guard against a FIFO
// that can never produce the block).
constexpr int maxForcedRunsPerBlock = 64;
// Built-in types that are instruments (the drum machine and the built-in instruments).
constexpr int instrumentTypes[] = { 0, 10, 11, 12, 13, 14, 24, 26 };

// Over the particle's sample count, the output's channel 0 ramps from g0 to g1 and the input's
// channel 0 is added ramping from g1 to g0; (g0, g1) = (0, 1) when fading in, else (1, 0).
void CrossfadeParticles(AudioParticle* output, AudioParticle* input, bool fadeIn)
{
    if (output == nullptr)
        return;
    auto& out = output->GetBuffer();
    const int n = juce::jmin(output->GetNumSamples(), out.getNumSamples());
    if (n <= 0 || out.getNumChannels() < 1)
        return;
    const float g0 = fadeIn ? 0.0f : 1.0f;
    const float g1 = fadeIn ? 1.0f : 0.0f;
    out.applyGainRamp(0, 0, n, g0, g1);
    if (input == nullptr)
        return;
    const auto& in = input->GetBuffer();
    if (in.getNumChannels() < 1 || in.hasBeenCleared())
        return;
    out.addFromWithRamp(0, 0, in.getReadPointer(0), juce::jmin(n, in.getNumSamples()), g1, g0);
}

// output := mix x output + (1 - mix) x dry over the output's sample count.
void MixWetAndDry(AudioParticle& output, const AudioParticle* dry, double mix)
{
    auto& out = output.GetBuffer();
    const int n = juce::jmin(output.GetNumSamples(), out.getNumSamples());
    if (n <= 0 || out.getNumChannels() < 1)
        return;
    out.applyGain(0, 0, n, (float) mix);
    if (dry == nullptr || dry->GetBuffer().getNumChannels() < 1 || dry->GetBuffer().hasBeenCleared())
        return;
    out.addFrom(0, 0, dry->GetBuffer(), 0, 0, juce::jmin(n, dry->GetBuffer().getNumSamples()), (float) (1.0 - mix));
}

// A note on with velocity 0 or a note off (the plug-ins' note off carries velocity 64).
bool IsNoteOffMessage(const juce::MidiMessage& message)
{
    return message.isNoteOff(true);
}
} // namespace StreamProcessorDataDetail

//==============================================================================
// What the slot processes with; every buffer is sized outside the audio thread.
struct StreamProcessorData::Processing
{
    juce::CriticalSection pluginLock;

    std::unique_ptr<juce::AudioBuffer<float>> slotBuffer;
    // Same size as the slot buffer; active while a bypass switch feeds the processor.
    std::unique_ptr<juce::AudioBuffer<float>> sideBuffer;
    bool sideActive = false;
    juce::AudioBuffer<float> emptyBuffer;
    std::unique_ptr<StereoSampleDelayQueue> dryDelay;
    std::array<AudioParticle*, StreamProcessorDataDetail::maxHeldInputs> heldInputs {};
    juce::MidiBuffer slotMidi;
    juce::MidiBuffer forcedMidi;
    juce::MidiBuffer returnedMidi;

    bool impulse = false;
    std::atomic<bool> resetMidi { false };
    int transitionState = 4;
    int tailCounter = 0;

    double forcedSampleRate = 0.0;
    int forcedBlockSize = 0;
    std::unique_ptr<ResamplingFifo> inputFifo;
    std::unique_ptr<ResamplingFifo> outputFifo;
    juce::AudioBuffer<float> workBuffer;
    // The rate the processor runs at on the forced path.
    double forcedRunRate = 0.0;
    std::atomic<int> addedLatency { 0 };
    std::atomic<bool> preparePending { false };
    std::atomic<bool> formatChanged { false };
    double lastPreparedRate = 0.0;
    int lastPreparedBlockSize = 0;
    // The block size the buffers were sized for (at least the engine block size then).
    int preparedBlockSize = 0;

    Processing()
    {
        slotMidi.ensureSize(StreamProcessorDataDetail::midiBufferBytes);
        forcedMidi.ensureSize(StreamProcessorDataDetail::midiBufferBytes);
        returnedMidi.ensureSize(StreamProcessorDataDetail::midiBufferBytes);
    }
};

// Hands a forced-format preparation asked for off the message thread to the message thread.
class StreamProcessorData::FormatPreparer : public juce::AsyncUpdater
{
public:
    explicit FormatPreparer(StreamProcessorData& ownerToUse) : owner(ownerToUse) {}
    ~FormatPreparer() override { cancelPendingUpdate(); }
    void handleAsyncUpdate() override { owner.RePrepareForcedFormat(); }

private:
    StreamProcessorData& owner;
};

//==============================================================================
StreamProcessorData::StreamProcessorData()
    : description(std::make_unique<juce::PluginDescription>()),
      playHead(std::make_unique<PluginPlayHead>()),
      processing(std::make_unique<Processing>()),
      formatPreparer(std::make_unique<FormatPreparer>(*this))
{
}

StreamProcessorData::~StreamProcessorData()
{
    formatPreparer.reset();
    {
        const juce::ScopedLock sl(processing->pluginLock);
        for (auto*& held : processing->heldInputs)
        {
            ReleaseParticle(held);
            held = nullptr;
        }
    }
    // The instance may outlive the slot in another slot's hands: it must not keep our play head.
    if (auto* plugin = GetPluginInstance())
        if (plugin->getPlayHead() == playHead.get() && instance->getReferenceCount() > 1)
            plugin->setPlayHead(nullptr);
}

int StreamProcessorData::GetDataType() const
{
    return DT_STREAM_PROCESSOR;
}

juce::String StreamProcessorData::GetName() const
{
    if (frozen)
        return frozenName;

    if (IsPluginUsable())
    {
        auto ownName = ChildListData::GetName();
        if (ownName.isNotEmpty())
            return ownName;
        if (instance->GetDisplayName().isNotEmpty())
            return instance->GetDisplayName();

        return instance->Get()->getName() + StreamProcessorDataDetail::SuffixForKind(kind);
    }

    if (description->name.isEmpty())
        return {};

    return description->name + (loading ? " is loading" : " is missing");
}

void StreamProcessorData::SetValue(int dataFunction, int index, const DataVar& value, bool recordAutomation)
{
    using namespace StreamProcessorDataDetail;

    switch (dataFunction)
    {
        case DF_POST_GAIN:
            SetPostGain(FaderPositionToGain(value.GetDouble(), unityPosition, minimumDecibels));
            break;
        case DF_PRE_GAIN:
            SetPreGain(FaderPositionToGain(value.GetDouble(), unityPosition, minimumDecibels));
            break;
        case DF_WET_DRY_MIX:
            SetWetDryMix(value.GetDouble());
            break;
        case DF_BYPASS:
        case DF_ACTIVE:
            SetBypass(value.GetBool());
            break;
        case DF_PLUGIN_PARAMETER:
            SetParameterValue(index, (float) value.GetDouble());
            break;
        default:
            break;
    }
}

DataVar StreamProcessorData::GetValue(int dataFunction, int index)
{
    using namespace StreamProcessorDataDetail;

    switch (dataFunction)
    {
        case DF_POST_GAIN:   return DataVar::FromDouble(GainToFaderPosition(postGain, unityPosition, minimumDecibels));
        case DF_PRE_GAIN:    return DataVar::FromDouble(GainToFaderPosition(preGain, unityPosition, minimumDecibels));
        case DF_WET_DRY_MIX: return DataVar::FromDouble(wetDryMix);
        case DF_BYPASS:
        case DF_ACTIVE:      return DataVar::FromBool(bypass);
        case DF_PLUGIN_PARAMETER:
            if (GetPluginInstance() == nullptr || index < 0)
                return {};
            return DataVar::FromFloat(GetParameterValue(index));
        default:             return {};
    }
}

void StreamProcessorData::CopyFrom(const GraphTEObject* other)
{
    auto* slot = dynamic_cast<const StreamProcessorData*>(other);
    if (slot == nullptr || slot == this)
        return;

    ChildListData::CopyFrom(other);
    CopyJackLayout(slot);
    pluginDataFolder = slot->pluginDataFolder;
    {
        const juce::ScopedLock sl(processing->pluginLock);
        instance = slot->instance;
        kind = slot->kind;
        usable = slot->usable;
        ready = slot->ready.load();
        bypass = slot->bypass;
        // No new transition starts: the copy stands where the other stands.
        processing->transitionState = slot->processing->transitionState;
        processing->tailCounter = slot->processing->tailCounter;
    }
    *description = *slot->description;
    blockCcs = slot->blockCcs;
    compensateLatency = slot->compensateLatency;
    SetWetDryMix(slot->wetDryMix);
    SetPreGain(slot->preGain);
    SetPostGain(slot->postGain);
    streamProcessorType = slot->streamProcessorType;
    sidechainTrack = slot->sidechainTrack;
    pendingSidechainTrackIndex = slot->pendingSidechainTrackIndex;
    sidechainPreSignalChainInput = slot->sidechainPreSignalChainInput;
    if (slot->processing->forcedBlockSize != 0)
    {
        processing->forcedBlockSize = slot->processing->forcedBlockSize;
        processing->forcedSampleRate = slot->processing->forcedSampleRate;
    }
    editorPreference = slot->editorPreference;
    pluginState = slot->pluginState;
    mpeEnabled = slot->mpeEnabled;
    windowX = slot->windowX;
    windowY = slot->windowY;

    if (GetPluginInstance() != nullptr)
        programIndex = instance->Get()->getNumPrograms() > 0 ? instance->Get()->getCurrentProgram() : -1;
    else
        programIndex = slot->programIndex;

    if (GetPluginInstance() != nullptr)
        ResizeSlotBuffer();

    // What a later writer does not know yet travels with the copy.
    keptElement = slot->keptElement != nullptr ? std::make_unique<juce::XmlElement>(*slot->keptElement) : nullptr;
    attributesAsRead = slot->attributesAsRead;
    descriptionAsRead = slot->descriptionAsRead;
}

//==============================================================================
juce::String StreamProcessorData::DescribeDescription() const
{
    if (description->name.isEmpty() && description->fileOrIdentifier.isEmpty())
        return {};
    return description->createXml()->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

std::unique_ptr<juce::XmlElement> StreamProcessorData::MakeFreshElement(int position, bool withPluginData) const
{
    auto element = std::make_unique<juce::XmlElement>("stream_processor");
    ChildListData::WriteXml(element.get());
    element->setAttribute("name", GetRawName());
    element->setAttribute("index", position);
    element->setAttribute("block_ccs", blockCcs ? 1 : 0);
    element->setAttribute("bypass", bypass ? 1 : 0);
    element->setAttribute("wet_dry_mix", FormatXmlDouble(wetDryMix));
    element->setAttribute("pre_gain", FormatXmlDouble(preGain));
    element->setAttribute("post_gain", FormatXmlDouble(postGain));
    element->setAttribute("mpe_enabled", mpeEnabled ? 1 : 0);
    element->setAttribute("stream_processor_type", streamProcessorType);

    const int sidechainIndex = sidechainTrack != nullptr ? GetSidechainInputTrackIndex() : pendingSidechainTrackIndex;
    if (sidechainTrack != nullptr || pendingSidechainTrackIndex >= 0)
    {
        element->setAttribute("sidechain_input_track_index", sidechainIndex);
        element->setAttribute("sidechain_pre_signal_chain_input", sidechainPreSignalChainInput ? 1 : 0);
    }

    element->setAttribute("program_index", programIndex);
    element->setAttribute("show_editor_preference", editorPreference);
    element->setAttribute("plugin_window_x", windowX);
    element->setAttribute("plugin_window_y", windowY);

    if (IsForcedFormatActive())
    {
        element->setAttribute("force_sample_rate", FormatXmlDouble(processing->forcedSampleRate));
        element->setAttribute("force_block_size", processing->forcedBlockSize);
    }

    auto* cached = element->createNewChildElement("cached_parameters");
    if (! frozen)
    {
        for (int i = 0; i < GetNumParameters(); ++i)
        {
            auto* parameter = cached->createNewChildElement("parameter");
            parameter->setAttribute("index", i);
            parameter->setAttribute("name", GetParameterName(i));
            parameter->setAttribute("value", FormatXmlDouble((double) GetParameterValue(i)));
        }
    }

    if (frozen)
    {
        if (withPluginData && DescribeDescription().isNotEmpty())
        {
            element->addChildElement(description->createXml().release());
            if (kind == kindInternal)
            {
                auto* xmlData = element->createNewChildElement("plugin_xml_data");
                if (auto state = juce::AudioProcessor::getXmlFromBinary(frozenState.getData(), (int) frozenState.getSize()))
                    xmlData->addChildElement(state.release());
            }
            else if (frozenState.getSize() > 0)
            {
                element->createNewChildElement("plugin_block_data")->addTextElement(frozenState.toBase64Encoding());
            }
        }
        element->setAttribute("frozen", 1);
        element->setAttribute("frozen_name", frozenName);
        element->setAttribute("frozen_preset_index", frozenPresetIndex);
        element->setAttribute("frozen_preset_name", frozenPresetName);
        element->setAttribute("frozen_pre_gain", FormatXmlDouble(frozenPreGain));
        element->setAttribute("frozen_post_gain", FormatXmlDouble(frozenPostGain));
        element->setAttribute("frozen_wet_dry_mix", FormatXmlDouble(frozenWetDryMix));
        return element;
    }

    if (! withPluginData)
        return element;

    if (auto* builtIn = GetInternalPlugin())
    {
        juce::PluginDescription current;
        builtIn->fillInPluginDescription(current);
        element->addChildElement(current.createXml().release());
        element->addChildElement(MakeBuiltInStateElement().release());
    }
    else if (DescribeDescription().isNotEmpty())
    {
        element->addChildElement(description->createXml().release());
        if (pluginState.getSize() > 0)
            element->createNewChildElement("plugin_block_data")->addTextElement(pluginState.toBase64Encoding());
    }

    return element;
}

std::unique_ptr<juce::XmlElement> StreamProcessorData::MakeBuiltInStateElement() const
{
    auto xmlData = std::make_unique<juce::XmlElement>("plugin_xml_data");
    if (auto* builtIn = GetInternalPlugin())
    {
        builtIn->SetPresetFolder(pluginDataFolder);
        if (pluginDataFolder != juce::File())
            builtIn->SaveSamplesToFolder(pluginDataFolder);
        if (auto state = builtIn->SaveStateToXml())
            xmlData->addChildElement(state.release());
    }
    return xmlData;
}

juce::StringPairArray StreamProcessorData::MakeOwnedAttributes(int position) const
{
    juce::StringPairArray owned(false);
    auto fresh = MakeFreshElement(position, false);

    for (int i = 0; i < fresh->getNumAttributes(); ++i)
    {
        const auto& name = fresh->getAttributeName(i);
        if (name != "version" && name != "build_number")
            owned.set(name, fresh->getAttributeValue(i));
    }

    return owned;
}

std::unique_ptr<juce::XmlElement> StreamProcessorData::WriteXml(int position, const juce::File& songFolder, bool withPluginData) const
{
    pluginDataFolder = songFolder;

    if (keptElement == nullptr)
        return MakeFreshElement(position, withPluginData);

    auto element = std::make_unique<juce::XmlElement>(*keptElement);
    const auto now = MakeOwnedAttributes(position);
    const auto& keys = now.getAllKeys();

    for (int i = 0; i < keys.size(); ++i)
        if (! attributesAsRead.containsKey(keys[i]) || attributesAsRead[keys[i]] != now[keys[i]])
            element->setAttribute(keys[i], now[keys[i]]);

    const auto& readKeys = attributesAsRead.getAllKeys();
    for (int i = 0; i < readKeys.size(); ++i)
        if (! now.containsKey(readKeys[i]))
            element->removeAttribute(readKeys[i]);

    if (! withPluginData)
    {
        for (int i = element->getNumChildElements(); --i >= 0;)
            if (StreamProcessorDataDetail::IsPluginDataChild(*element->getChildElement(i)))
                element->removeChildElement(element->getChildElement(i), true);
    }
    else
    {
        const auto describedNow = DescribeDescription();
        if (describedNow != descriptionAsRead && describedNow.isNotEmpty())
        {
            // The slot was given another processor since it was read: its description replaces
            // the one read, in the same place.
            auto replacement = description->createXml();
            if (auto* old = element->getChildByName("PLUGIN"))
                element->replaceChildElement(old, replacement.release());
            else
                element->addChildElement(replacement.release());
        }

        // A built-in processor's state as it stands now; the state read stays in place, as read,
        // while it says the same.
        std::unique_ptr<juce::XmlElement> stateNow;
        if (frozen && kind == kindInternal)
        {
            stateNow = std::make_unique<juce::XmlElement>("plugin_xml_data");
            if (auto state = juce::AudioProcessor::getXmlFromBinary(frozenState.getData(), (int) frozenState.getSize()))
                stateNow->addChildElement(state.release());
        }
        else if (! frozen && GetInternalPlugin() != nullptr)
        {
            stateNow = MakeBuiltInStateElement();
        }

        if (stateNow != nullptr)
        {
            auto* old = element->getChildByName("plugin_xml_data");
            const bool same = old != nullptr && old->getFirstChildElement() != nullptr
                              && stateNow->getFirstChildElement() != nullptr
                              && old->getFirstChildElement()->isEquivalentTo(stateNow->getFirstChildElement(), false);
            if (! same)
            {
                if (old != nullptr)
                    element->replaceChildElement(old, stateNow.release());
                else
                {
                    int place = -1;
                    for (int i = 0; i < element->getNumChildElements(); ++i)
                        if (element->getChildElement(i)->hasTagName("PLUGIN"))
                            place = i + 1;
                    element->insertChildElement(stateNow.release(), place);
                }
            }
        }
    }

    return element;
}

int StreamProcessorData::ReadXml(const juce::XmlElement* element, const juce::File& songFolder,
                                 juce::ReferenceCountedArray<StreamProcessorData>* loadedSlots)
{
    if (element == nullptr)
        return -1;

    pluginDataFolder = songFolder;
    SetPluginInstanceAndPrepare(nullptr, kind, false);

    if (! ChildListData::ReadXml(element))
        return -1;

    const int index = element->getIntAttribute("index", -1);
    blockCcs = element->getIntAttribute("block_ccs", blockCcs ? 1 : 0) > 0;
    frozen = element->getIntAttribute("frozen", frozen ? 1 : 0) > 0;
    if (frozen)
        frozenName = element->getStringAttribute("frozen_name", frozenName);

    sidechainTrack = nullptr;
    pendingSidechainTrackIndex = element->getIntAttribute("sidechain_input_track_index", -1);
    sidechainPreSignalChainInput = element->getIntAttribute("sidechain_pre_signal_chain_input", 0) > 0;

    windowX = element->getIntAttribute("plugin_window_x", -1);
    windowY = element->getIntAttribute("plugin_window_y", -1);
    processing->forcedBlockSize = element->getIntAttribute("force_block_size", processing->forcedBlockSize);
    processing->forcedSampleRate = element->getDoubleAttribute("force_sample_rate", processing->forcedSampleRate);
    const bool readBypass = element->getIntAttribute("bypass", bypass ? 1 : 0) > 0;
    streamProcessorType = element->getIntAttribute("stream_processor_type", streamProcessorType);
    SetEditorPreference(element->getIntAttribute("show_editor_preference", 0));

    juce::PluginDescription read;
    bool hasDescription = false;
    if (auto* pluginElement = element->getChildByName("PLUGIN"))
    {
        hasDescription = read.loadFromXml(*pluginElement);
        if (! hasDescription)
            LogSessionMessage("Unreadable plug-in description in slot " + GetUidText(), "StreamProcessorData::ReadXml()");
    }

    if (frozen)
    {
        if (hasDescription)
        {
            *description = read;
            kind = StreamProcessorDataDetail::KindForFormatName(read.pluginFormatName);
        }
        frozenState.reset();
        if (auto* xmlData = element->getChildByName("plugin_xml_data"))
        {
            kind = kindInternal;
            if (auto* state = xmlData->getFirstChildElement())
                juce::AudioProcessor::copyXmlToBinary(*state, frozenState);
        }
        else if (auto* blockElement = element->getChildByName("plugin_block_data"))
        {
            frozenState.fromBase64Encoding(blockElement->getAllSubText().trim());
        }
        frozenPresetIndex = element->getIntAttribute("frozen_preset_index", frozenPresetIndex);
        frozenPresetName = element->getStringAttribute("frozen_preset_name");
        frozenPreGain = element->getDoubleAttribute("frozen_pre_gain", frozenPreGain);
        frozenPostGain = element->getDoubleAttribute("frozen_post_gain", frozenPostGain);
        frozenWetDryMix = element->getDoubleAttribute("frozen_wet_dry_mix", frozenWetDryMix);
    }
    else if (hasDescription)
    {
        LoadPlugin(read, noticeDataType, streamProcessorType, false, false);
    }

    programIndex = element->getIntAttribute("program_index", programIndex);

    if (GetInternalPlugin() != nullptr)
    {
        for (int type : StreamProcessorDataDetail::instrumentTypes)
            if (GetInternalPluginType() == type)
                streamProcessorType = typeInstrument;
    }

    SetPreGain(element->getDoubleAttribute("pre_gain", preGain));
    SetPostGain(element->getDoubleAttribute("post_gain", postGain));
    SetWetDryMix(element->getDoubleAttribute("wet_dry_mix", wetDryMix));
    mpeEnabled = element->getIntAttribute("mpe_enabled", mpeEnabled ? 1 : 0) > 0;
    SetBypass(readBypass);

    if (! frozen)
    {
        if (GetInternalPlugin() != nullptr)
        {
            ApplyBuiltInState(*element);
        }
        else if (auto* blockElement = element->getChildByName("plugin_block_data"))
        {
            juce::MemoryBlock block;
            if (block.fromBase64Encoding(blockElement->getAllSubText().trim()))
                pluginState = block;
            else
                LogSessionMessage("Unreadable plug-in state in slot " + GetUidText(), "StreamProcessorData::ReadXml()");
        }
    }

    keptElement = std::make_unique<juce::XmlElement>(*element);
    attributesAsRead = MakeOwnedAttributes(index);
    descriptionAsRead = DescribeDescription();

    if (loadedSlots != nullptr)
        loadedSlots->addIfNotAlreadyThere(this);

    return index;
}

bool StreamProcessorData::ApplyBuiltInState(const juce::XmlElement& element)
{
    auto* builtIn = GetInternalPlugin();
    if (builtIn == nullptr)
        return false;

    const juce::XmlElement* state = nullptr;
    std::unique_ptr<juce::XmlElement> decoded;
    bool present = false;
    if (auto* xmlData = element.getChildByName("plugin_xml_data"))
    {
        present = true;
        state = xmlData->getFirstChildElement();
    }
    else if (auto* blockElement = element.getChildByName("plugin_block_data"))
    {
        present = true;
        juce::MemoryBlock block;
        if (block.fromBase64Encoding(blockElement->getAllSubText().trim()) && block.getSize() > 0)
            decoded = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int) block.getSize());
        state = decoded.get();
    }

    // A slot written without plug-in data has no state to apply: the processor keeps its own.
    if (! present)
        return true;

    if (state == nullptr || ! state->hasTagName(builtIn->GetFilteredName()))
    {
        LogSessionMessage("Malformed state for " + builtIn->getName() + " in slot " + GetUidText()
                              + (state != nullptr ? " (element " + state->getTagName() + ")" : juce::String()),
                          "StreamProcessorData::ReadXml()");
        SetPluginInstanceAndPrepare(nullptr, kind, false);
        return false;
    }

    juce::XmlElement copy(*state);
    builtIn->LoadStateWithFolder(&copy, pluginDataFolder);
    return true;
}

//==============================================================================
bool StreamProcessorData::LoadPlugin(const juce::PluginDescription& pluginDescription, int newNoticeDataType,
                                     int processorType, bool showEditor, bool loadDefaultPreset)
{
    ready = false;
    usable = false;
    loading = true;
    streamProcessorType = processorType;
    *description = pluginDescription;
    noticeDataType = newNoticeDataType;

    if (instance != nullptr)
        SetPluginInstanceAndPrepare(nullptr, kind, false);
    kind = StreamProcessorDataDetail::KindForFormatName(pluginDescription.pluginFormatName);

    if (pluginDescription.name.startsWith("Equator") || pluginDescription.name.startsWith("Strobe2"))
        mpeEnabled = true;

    bool loaded = false;
    if (pluginDescription.name.isNotEmpty() && kind == kindInternal)
        loaded = LoadInternalPlugin(pluginDescription, loadDefaultPreset);
    // Hosted plug-ins are created by plug-in hosting; until then the slot keeps their description.

    if (loaded && sidechainTrack != nullptr)
        SetSidechainTrack(sidechainTrack.get());

    usable = true;
    loading = false;
    SetBypass(false);
    return loaded && IsPluginUsable();
}

bool StreamProcessorData::LoadInternalPlugin(const juce::PluginDescription& d, bool loadDefaultPreset)
{
    LogSessionMessage("About to create plugin: name (" + d.name + "), descriptiveName (" + d.descriptiveName
                          + "), pluginFormatName (" + d.pluginFormatName + "), category (" + d.category
                          + "), manufacturerName (" + d.manufacturerName + "), version (" + d.version
                          + "), fileOrIdentifier (" + d.fileOrIdentifier + "), sample rate = "
                          + juce::String::formatted("%f", AudioInterfaceProcessor::GetSampleRate())
                          + ", max block size = " + juce::String::formatted("%d", AudioInterfaceProcessor::GetBufferSize()),
                      "StreamProcessorData::LoadInternalPlugin()", true);

    // By name; processors built only by id are found by the type id their description carries,
    // when that id's name is the description's.
    int typeId = InternalPluginTypeFromName(d.name);
    if (typeId < 0 && d.uniqueId >= 0 && InternalPluginTypeName(d.uniqueId) == d.name)
        typeId = d.uniqueId;

    CountedProcessor::Ptr created = typeId >= 0 ? CreateInternalPlugin(typeId, playHead.get(), loadDefaultPreset) : nullptr;
    auto* builtIn = created != nullptr ? created->GetAs<InternalPlugin>() : nullptr;
    if (builtIn == nullptr)
    {
        LogSessionMessage("Create plugin instance failed: " + d.name + " (type " + juce::String(d.uniqueId) + ")",
                          "StreamProcessorData::LoadInternalPlugin()", true);
        return false;
    }

    LogSessionMessage("Create plugin instance success", "StreamProcessorData::LoadInternalPlugin()", true);
    builtIn->SetPresetFolder(pluginDataFolder);
    SetPluginInstanceAndPrepare(created.get(), kindInternal, true);

    if (! frozenState.isEmpty())
    {
        builtIn->setStateInformation(frozenState.getData(), (int) frozenState.getSize());
        frozenState.reset();
    }
    frozenPresetIndex = -1;
    frozenPresetName.clear();

    if (builtIn->GetInternalPluginType() == 35)
        mpeEnabled = true;
    if (builtIn->GetInternalPluginType() == 17)
        blockCcs = false;
    return true;
}

const juce::PluginDescription& StreamProcessorData::GetDescription() const
{
    return *description;
}

juce::AudioPluginInstance* StreamProcessorData::GetPluginInstance() const
{
    return instance != nullptr ? instance->Get() : nullptr;
}

void StreamProcessorData::SetPluginInstance(CountedProcessor* newInstance, int newKind, bool isUsable)
{
    CountedProcessor::Ptr previous;
    const juce::ScopedLock sl(processing->pluginLock);
    previous = instance;
    instance = newInstance;
    kind = newKind;
    usable = GetPluginInstance() != nullptr && isUsable;
    ready = usable;
    loading = false;
}

void StreamProcessorData::SetPluginInstanceAndPrepare(CountedProcessor* newInstance, int newKind, bool prepare)
{
    CountedProcessor::Ptr previous;
    {
        const juce::ScopedLock sl(processing->pluginLock);
        previous = instance;
        instance = newInstance;
        kind = newKind;
        ready = false;
        usable = false;
        if (auto* old = previous != nullptr ? previous->Get() : nullptr)
            if (old->getPlayHead() == playHead.get() && previous->getReferenceCount() > 1)
                old->setPlayHead(nullptr);
    }
    // An old instance no other slot holds is deleted here, outside the lock.
    previous = nullptr;

    auto* plugin = GetPluginInstance();
    if (plugin == nullptr)
        return;

    plugin->setPlayHead(playHead.get());
    {
        const juce::ScopedLock sl(processing->pluginLock);
        CreateMidiInputJacks(plugin->acceptsMidi() ? 1 : 0);
        CreateMidiOutputJacks(plugin->producesMidi() ? 1 : 0);
        CreateAudioInputJacks(plugin->getTotalNumInputChannels());
        CreateAudioOutputJacks(plugin->getTotalNumOutputChannels());
        SetAudioInputGains(preGain);
        SetAudioOutputGains(postGain);
    }

    if (prepare)
        PrepareForcedFormat(plugin, AudioInterfaceProcessor::GetSampleRate(),
                            juce::jmax(1, AudioInterfaceProcessor::GetBufferSize()));
    ResizeSlotBuffer();
    SizeDryDelay();

    usable = true;
    loading = false;
    ready = true;
}

void StreamProcessorData::ReleasePluginInstance()
{
    SetPluginInstanceAndPrepare(nullptr, kind, false);
}

bool StreamProcessorData::IsReady() const
{
    return ready.load();
}

bool StreamProcessorData::IsPluginUsable() const
{
    return GetPluginInstance() != nullptr && usable;
}

bool StreamProcessorData::SharesPluginWith(const StreamProcessorData* other) const
{
    return other != nullptr && GetPluginInstance() != nullptr && instance == other->instance;
}

bool StreamProcessorData::OwnsPlugin(const juce::AudioPluginInstance* pluginInstance) const
{
    return pluginInstance != nullptr && pluginInstance == GetPluginInstance();
}

int StreamProcessorData::GetLatency() const
{
    auto* plugin = GetPluginInstance();
    if (plugin == nullptr)
        return 0;
    return plugin->getLatencySamples() + (IsForcedFormatActive() ? processing->addedLatency.load() : 0);
}

//==============================================================================
InternalPlugin* StreamProcessorData::GetInternalPlugin() const
{
    return kind == kindInternal && instance != nullptr ? instance->GetAs<InternalPlugin>() : nullptr;
}

int StreamProcessorData::GetInternalPluginType() const
{
    auto* builtIn = GetInternalPlugin();
    return builtIn != nullptr ? builtIn->GetInternalPluginType() : -1;
}

bool StreamProcessorData::IsInternalPluginType(int type) const
{
    return GetInternalPlugin() != nullptr && GetInternalPluginType() == type;
}

DrumSampler* StreamProcessorData::GetDrumSampler() const
{
    return kind == kindInternal && instance != nullptr ? instance->GetAs<DrumSampler>() : nullptr;
}

void StreamProcessorData::RestoreDrumSampler(CountedProcessor* keptDrumMachine)
{
    if (! IsInternalPlugin() || keptDrumMachine == nullptr || keptDrumMachine->GetAs<DrumSampler>() == nullptr)
        return;
    SetPluginInstanceAndPrepare(keptDrumMachine, kindInternal, true);
}

bool StreamProcessorData::DuplicateFrom(const GraphTEObject* other, bool withPlugin)
{
    if (! withPlugin)
    {
        ResizeSlotBuffer();
        return true;
    }

    auto* slot = dynamic_cast<const StreamProcessorData*>(other);
    if (slot == nullptr)
        return false;

    juce::PluginDescription fetched = *slot->description;
    if (auto* plugin = slot->GetPluginInstance())
        plugin->fillInPluginDescription(fetched);

    const bool loaded = LoadPlugin(fetched, noticeDataType, slot->streamProcessorType, false, true);

    SetName(slot->GetName(), false);
    SetUid(slot->GetUid());
    SetStoredSelectedIndex(slot->GetStoredSelectedIndex());
    SetColour(slot->GetColour());
    SetBypass(slot->bypass);
    streamProcessorType = slot->streamProcessorType;
    SetEditorPreference(slot->editorPreference);
    SetWetDryMix(slot->wetDryMix);
    SetPreGain(slot->preGain);
    SetPostGain(slot->postGain);

    if (loaded)
        if (auto* builtIn = GetInternalPlugin())
            builtIn->CopyStateFrom(slot->GetInternalPlugin());

    return loaded;
}

//==============================================================================
int StreamProcessorData::GetNumParameters() const
{
    if (auto* builtIn = GetInternalPlugin())
        return builtIn->getNumParameters();
    auto* plugin = GetPluginInstance();
    return plugin != nullptr ? plugin->getParameters().size() : 0;
}

juce::String StreamProcessorData::GetParameterName(int index) const
{
    if (index < 0)
        return {};
    if (auto* builtIn = GetInternalPlugin())
        return builtIn->getParameterName(index);
    auto* plugin = GetPluginInstance();
    if (plugin == nullptr || index >= plugin->getParameters().size())
        return {};
    return plugin->getParameters()[index]->getName(1024);
}

float StreamProcessorData::GetParameterValue(int index) const
{
    auto* plugin = GetPluginInstance();
    if (plugin == nullptr || index < 0)
        return 0.0f;
    const juce::ScopedLock sl(plugin->getCallbackLock());
    if (auto* builtIn = GetInternalPlugin())
        return builtIn->getParameter(index);
    return index < plugin->getParameters().size() ? plugin->getParameters()[index]->getValue() : 0.0f;
}

void StreamProcessorData::SetParameterValue(int index, float value)
{
    auto* plugin = GetPluginInstance();
    if (plugin == nullptr || index < 0)
        return;
    if (auto* builtIn = GetInternalPlugin())
    {
        if (! builtIn->isParameterAutomatable(index))
        {
            builtIn->setParameter(index, value);
            return;
        }
        const juce::ScopedLock sl(plugin->getCallbackLock());
        builtIn->setParameter(index, value);
        return;
    }
    if (index >= plugin->getParameters().size())
        return;
    const juce::ScopedLock sl(plugin->getCallbackLock());
    plugin->getParameters()[index]->setValue(value);
}

//==============================================================================
void StreamProcessorData::PrepareToPlay(double sampleRate, int blockSize)
{
    processing->preparedBlockSize = juce::jmax(blockSize, AudioInterfaceProcessor::GetBufferSize());
    if (auto* plugin = GetPluginInstance())
        PrepareForcedFormat(plugin, sampleRate, blockSize);
    ResizeSlotBuffer();
    SizeDryDelay();
}

void StreamProcessorData::ResizeSlotBuffer()
{
    auto* plugin = GetPluginInstance();
    if (plugin == nullptr)
        return;

    const int channels = juce::jmax(plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    const int samples = juce::jmax(AudioInterfaceProcessor::GetBufferSize(), processing->preparedBlockSize);
    if (channels < 1 || samples < 1)
        return;

    auto& p = *processing;
    if (p.slotBuffer != nullptr && p.slotBuffer->getNumChannels() == channels && p.slotBuffer->getNumSamples() >= samples)
        return;

    auto slotBuffer = std::make_unique<juce::AudioBuffer<float>>(channels, samples);
    auto sideBuffer = std::make_unique<juce::AudioBuffer<float>>(channels, samples);
    slotBuffer->clear();
    sideBuffer->clear();
    {
        const juce::ScopedLock sl(p.pluginLock);
        std::swap(p.slotBuffer, slotBuffer);
        std::swap(p.sideBuffer, sideBuffer);
    }
}

void StreamProcessorData::SizeDryDelay()
{
    auto& p = *processing;
    const int latency = GetLatency();
    if (latency <= 0)
        return;

    const int blockSize = juce::jmax(1, juce::jmax(AudioInterfaceProcessor::GetBufferSize(), p.preparedBlockSize));
    if (p.dryDelay == nullptr)
    {
        auto delay = std::make_unique<StereoSampleDelayQueue>();
        delay->SetDelay(blockSize, latency);
        const juce::ScopedLock sl(p.pluginLock);
        p.dryDelay = std::move(delay);
    }
    else if (p.dryDelay->GetDelay() != latency || p.dryDelay->GetCapacity() < blockSize + latency)
    {
        p.dryDelay->SetDelay(blockSize, latency);
    }
}

void StreamProcessorData::TriggerImpulse()
{
    const juce::ScopedLock sl(processing->pluginLock);
    processing->impulse = true;
}

void StreamProcessorData::RequestMidiReset()
{
    processing->resetMidi = true;
}

int StreamProcessorData::GetBypassTransitionState() const
{
    const juce::ScopedLock sl(processing->pluginLock);
    return processing->transitionState;
}

int StreamProcessorData::GetBypassTailSamples() const
{
    const juce::ScopedLock sl(processing->pluginLock);
    return processing->tailCounter;
}

//==============================================================================
void StreamProcessorData::ProcessBlock()
{
    using namespace StreamProcessorDataDetail;
    auto& p = *processing;
    const juce::ScopedLock sl(p.pluginLock);
    const int n = AudioInterfaceProcessor::GetBufferSize();

    auto* plugin = GetPluginInstance();
    if (plugin != nullptr && ready.load() && n > 0)
    {
        if (auto* builtIn = GetInternalPlugin())
            if (builtIn->GetOwnerId() != ownerId)
                builtIn->SetOwnerId(ownerId);

        CollectMidiInput(n);

        const int channels = juce::jmax(plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
        if (p.slotBuffer == nullptr || p.slotBuffer->getNumSamples() < n || p.slotBuffer->getNumChannels() != channels)
            ResizeSlotBuffer();   // only when the slot was not prepared for this format: allocates

        const int numInputs = juce::jmin(plugin->getTotalNumInputChannels(), maxHeldInputs);
        bool hadInput = false;
        if (auto* buffer = p.slotBuffer.get())
        {
            buffer->clear();
            for (int c = 0; c < numInputs; ++c)
            {
                auto* particle = TakeAudioInput(c);
                if (particle == nullptr)
                    continue;
                if (p.impulse)
                {
                    particle->Reset();
                    particle->GetBuffer().setSample(0, 0, 1.0f);
                }
                if (particle->GetNumSamples() >= n)
                {
                    hadInput = true;
                    if (! particle->GetBuffer().hasBeenCleared() && c < buffer->getNumChannels())
                        buffer->copyFrom(c, 0, particle->GetBuffer(), 0, 0, n);
                }
                p.heldInputs[(size_t) c] = particle;
            }
            p.impulse = false;

            if (bypass && p.transitionState == 1 && p.sideBuffer != nullptr)
            {
                for (int c = 0; c < buffer->getNumChannels() && c < p.sideBuffer->getNumChannels(); ++c)
                    p.sideBuffer->copyFrom(c, 0, *buffer, c, 0, n);
                p.sideBuffer->applyGainRamp(0, n, 1.0f, 0.0f);
                p.sideActive = true;
            }
            else if (bypass && p.transitionState == 2 && p.sideBuffer != nullptr)
            {
                p.sideBuffer->clear();
                p.sideActive = true;
            }
            else if (! bypass && p.transitionState == 3)
            {
                // The processor's input fades in over the block, as its output does.
                buffer->applyGainRamp(0, n, 0.0f, 1.0f);
            }
        }

        if (p.resetMidi.exchange(false))
        {
            for (int channel = 1; channel <= 16; ++channel)
            {
                p.slotMidi.addEvent(juce::MidiMessage::pitchWheel(channel, 8192), 0);
                p.slotMidi.addEvent(juce::MidiMessage::channelPressureChange(channel, 0), 0);
            }
        }

        RunPlugin(p.slotBuffer != nullptr ? *p.slotBuffer : p.emptyBuffer, p.slotMidi);
        ProcessBlockMidiOutput(n);
        if (p.slotBuffer != nullptr)
            ProcessBlockAudioOutput(n, numInputs, hadInput);
    }

    // The bypass transition moves on, with or without a processor.
    if (p.transitionState == 1)
    {
        p.transitionState = 2;
    }
    else if (p.transitionState == 2)
    {
        p.tailCounter -= juce::jmax(0, n);
        if (p.tailCounter <= 0)
        {
            p.transitionState = 4;
            p.sideActive = false;
        }
    }
    else if (p.transitionState == 3)
    {
        p.transitionState = 4;
        p.sideActive = false;
    }

    for (auto*& held : p.heldInputs)
    {
        if (held != nullptr)
            ReleaseParticle(held);
        held = nullptr;
    }
    p.slotMidi.clear();
}

void StreamProcessorData::CollectMidiInput(int numSamples)
{
    auto* events = TakeMidiInput(0);
    if (events == nullptr)
        return;

    auto& p = *processing;
    const double rate = AudioInterfaceProcessor::GetSampleRate();
    const double lastCallback = AudioInterfaceProcessor::GetLastCallbackTime();
    const int lastSample = juce::jmax(numSamples - 1, 0);

    for (auto* particle = events; particle != nullptr; particle = GetNextMidiParticle(particle))
    {
        const auto* message = particle->GetMessage().GetMessage();
        if (message == nullptr || message->getRawDataSize() < 1 || message->getRawData()[0] == 0)
            continue;

        const bool passes = message->isNoteOnOrOff() || message->isPitchWheel() || message->isAftertouch()
                            || message->isChannelPressure() || message->isProgramChange()
                            || (message->isController() && ! blockCcs);
        if (message->isController() && blockCcs)
        {
            // Blocked controllers leave at the slot's MIDI output without reaching the processor.
            if (auto* copy = ObtainMidiParticle(particle->GetMessage()))
                PushMidiOutput(copy, 0);
            continue;
        }
        if (! passes)
            continue;   // system messages

        const double time = message->getTimeStamp();
        const int offset = time >= lastCallback ? (int) (rate * (time - lastCallback) * 0.001) : 0;
        const int position = juce::jlimit(0, lastSample, offset);
        if (StreamProcessorDataDetail::IsNoteOffMessage(*message))
            p.slotMidi.addEvent(juce::MidiMessage::noteOff(message->getChannel(), message->getNoteNumber(), (juce::uint8) 64),
                                position);
        else
            p.slotMidi.addEvent(*message, position);
    }

    ReleaseParticle(events);
}

void StreamProcessorData::ProcessBlockMidiOutput(int numSamples)
{
    if (GetNumMidiOutputs() < 1)
        return;

    const double rate = AudioInterfaceProcessor::GetSampleRate();
    const double lastCallback = AudioInterfaceProcessor::GetLastCallbackTime();
    MidiParticle* head = nullptr;
    for (const auto metadata : processing->slotMidi)
    {
        if (metadata.samplePosition >= numSamples)
            break;
        auto message = metadata.getMessage();
        if (blockCcs && ! message.isNoteOnOrOff())
            continue;
        message.setTimeStamp(lastCallback + metadata.samplePosition * 1000.0 / rate);
        auto* particle = ObtainMidiParticleCopy(message);
        if (particle == nullptr)
            continue;
        if (head == nullptr)
            head = particle;
        else
            head->Append(particle);
    }
    if (head != nullptr)
        PushMidiOutput(head, 0);
}

void StreamProcessorData::ProcessBlockAudioOutput(int numSamples, int numInputs, bool hadInput)
{
    using namespace StreamProcessorDataDetail;
    auto& p = *processing;
    auto* plugin = GetPluginInstance();
    auto& buffer = *p.slotBuffer;
    const int n = numSamples;
    const int outputs = juce::jmin(plugin->getTotalNumOutputChannels(), buffer.getNumChannels());
    const int jacks = GetNumAudioOutputs();
    if (outputs <= 0)
        return;

    const int latency = GetLatency();
    const double mix = bypass ? 0.0 : wetDryMix;
    const bool mixDry = mix < 1.0 - valueTolerance;
    const bool crossfading = p.transitionState == 1 || p.transitionState == 3;
    AudioParticle* spare = nullptr;

    for (int j = 0; j < jacks; ++j)
    {
        AudioParticle* particle = nullptr;
        if (j < outputs)
            particle = ObtainAudioParticle(buffer.getReadPointer(j), n);
        else if (spare != nullptr)
            particle = ObtainAudioParticle(spare->GetBuffer().getReadPointer(0), n);
        if (particle == nullptr)
            continue;

        if (crossfading)
        {
            const int k = j < numInputs ? j : 0;
            auto* input = (hadInput && numInputs > 0 && k < maxHeldInputs) ? p.heldInputs[(size_t) k] : nullptr;
            CrossfadeParticles(particle, input, p.transitionState == 3);
        }

        if (j < numInputs && j < maxHeldInputs)
        {
            // The dry input, delayed by the slot's latency so that it meets the processed signal
            // in time; a missing input goes through the delay as silence to keep it in step.
            auto*& dry = p.heldInputs[(size_t) j];
            if (latency > 0)
            {
                if (p.dryDelay == nullptr || p.dryDelay->GetDelay() != latency)
                    SizeDryDelay();   // the latency changed since the slot was prepared: allocates
                if (dry == nullptr)
                    dry = ObtainEmptyAudioParticle();
                if (p.dryDelay != nullptr && dry != nullptr)
                    dry = p.dryDelay->ReceiveAudioParticle(j, dry, n);
            }
            if (mixDry)
            {
                MixWetAndDry(*particle, dry, mix);
                ReleaseParticle(dry);
                dry = nullptr;
            }
        }

        if (j == outputs - 1 && jacks > outputs)
            spare = ObtainAudioParticle(particle->GetBuffer().getReadPointer(0), n);
        PushAudioOutput(particle, j, true);
    }

    ReleaseParticle(spare);
}

void StreamProcessorData::RunPlugin(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    auto& p = *processing;
    auto* plugin = GetPluginInstance();
    if (plugin == nullptr || ! ready.load() || p.preparePending.load() || p.formatChanged.load())
        return;

    const int n = AudioInterfaceProcessor::GetBufferSize();
    if (bypass)
    {
        if ((p.transitionState == 1 || p.transitionState == 2) && p.sideActive && p.sideBuffer != nullptr)
            ProcessBlockWithSampleCount(*plugin, *p.sideBuffer, midi, n);
        return;
    }

    if (buffer.getNumChannels() == 0)
    {
        plugin->processBlock(p.emptyBuffer, midi);
        return;
    }

    if (IsForcedFormatActive() && p.outputFifo != nullptr && p.workBuffer.getNumSamples() > 0)
    {
        RunForcedPath(*plugin, buffer, midi);
        return;
    }

    ProcessBlockWithSampleCount(*plugin, buffer, midi, n);
}

void StreamProcessorData::RunForcedPath(juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer,
                                        juce::MidiBuffer& midi)
{
    auto& p = *processing;
    const int n = juce::jmin(AudioInterfaceProcessor::GetBufferSize(), buffer.getNumSamples());
    const double engineRate = AudioInterfaceProcessor::GetSampleRate();
    const double ratio = p.forcedSampleRate > 0.0 ? p.forcedSampleRate / engineRate : 1.0;
    const int workLength = p.workBuffer.getNumSamples();
    const int buffered = p.inputFifo != nullptr ? p.inputFifo->GetFill() : 0;
    const int limit = (int) (n * ratio);

    for (const auto metadata : midi)
    {
        const int scaled = juce::roundToInt(metadata.samplePosition * ratio);
        if (scaled >= 0 && scaled < limit)
            p.forcedMidi.addEvent(metadata.data, metadata.numBytes, juce::jmax(0, buffered + scaled));
    }
    midi.clear();

    // The block MIDI buffer is free now: it takes the events that wait for a later run.
    auto& waiting = midi;
    for (int runs = 0; ! p.outputFifo->HasEnoughInput(n) && runs < StreamProcessorDataDetail::maxForcedRunsPerBlock; ++runs)
    {
        p.returnedMidi.clear();
        waiting.clear();
        for (const auto metadata : p.forcedMidi)
        {
            if (metadata.samplePosition < workLength)
                p.returnedMidi.addEvent(metadata.data, metadata.numBytes, metadata.samplePosition);
            else
                waiting.addEvent(metadata.data, metadata.numBytes, metadata.samplePosition - workLength);
        }
        p.forcedMidi.swapWith(waiting);

        p.workBuffer.clear();
        ProcessBlockWithSampleCount(plugin, p.workBuffer, p.returnedMidi, workLength);
        p.returnedMidi.clear();
        p.outputFifo->Write(p.workBuffer);

        // The processor's time moves on by its own block at its own rate.
        const auto info = playHead->GetCurrentPositionInfo();
        const double bpm = tempo > 0.0 ? tempo : info.bpm;
        const double runRate = p.forcedRunRate > 0.0 ? p.forcedRunRate : engineRate;
        const double position = workLength / runRate * bpm / 60.0 + info.ppqPosition;
        const double beatsPerBar = info.timeSigDenominator > 0 ? info.timeSigNumerator * 4.0 / info.timeSigDenominator : 4.0;
        double barStart = info.ppqPositionOfLastBarStart;
        if (barStart + beatsPerBar <= position)
            barStart += beatsPerBar;
        SetPlayHeadPosition(position, barStart);
    }
    waiting.clear();

    if (p.outputFifo->HasEnoughInput(n))
        p.outputFifo->Read(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
}

//==============================================================================
void StreamProcessorData::SetForcedSampleRate(double rate)
{
    auto& p = *processing;
    if (! IsInstrumentSlot() || std::abs(rate - p.forcedSampleRate) <= StreamProcessorDataDetail::valueTolerance)
        return;
    {
        const juce::ScopedLock sl(p.pluginLock);
        p.forcedSampleRate = rate;
        p.formatChanged = true;
    }
    RePrepareForcedFormat();
}

double StreamProcessorData::GetForcedSampleRate() const
{
    return processing->forcedSampleRate;
}

void StreamProcessorData::SetForcedBlockSize(int size)
{
    auto& p = *processing;
    if (! IsInstrumentSlot() || size == p.forcedBlockSize)
        return;
    {
        const juce::ScopedLock sl(p.pluginLock);
        p.forcedBlockSize = size;
        p.formatChanged = true;
    }
    RePrepareForcedFormat();
}

int StreamProcessorData::GetForcedBlockSize() const
{
    return processing->forcedBlockSize;
}

bool StreamProcessorData::IsForcedFormatActive() const
{
    return IsInstrumentSlot() && (processing->forcedSampleRate != 0.0 || processing->forcedBlockSize != 0);
}

int StreamProcessorData::GetForcedProcessBlockSize() const
{
    const int engineBlock = AudioInterfaceProcessor::GetBufferSize();
    if (! IsForcedFormatActive())
        return engineBlock;

    int size = engineBlock;
    if (processing->forcedSampleRate > 0.0)
        size = juce::roundToInt(processing->forcedSampleRate * engineBlock / AudioInterfaceProcessor::GetSampleRate() + 1.0);
    if (processing->forcedBlockSize > 0)
        size = processing->forcedBlockSize;
    return size;
}

int StreamProcessorData::GetAddedLatency() const
{
    return IsForcedFormatActive() ? processing->addedLatency.load() : 0;
}

void StreamProcessorData::PrepareForcedFormat(juce::AudioPluginInstance* plugin, double sampleRate, int blockSize)
{
    auto& p = *processing;
    if (plugin == nullptr)
    {
        p.formatChanged = false;
        return;
    }

    const bool changed = blockSize != p.lastPreparedBlockSize
                         || std::abs(sampleRate - p.lastPreparedRate) >= StreamProcessorDataDetail::valueTolerance;
    p.lastPreparedRate = sampleRate;
    p.lastPreparedBlockSize = blockSize;

    double runRate = sampleRate;
    int runBlockSize = blockSize;
    if (IsForcedFormatActive())
    {
        const int engineBlock = juce::jmax(1, AudioInterfaceProcessor::GetBufferSize() > 0 ? AudioInterfaceProcessor::GetBufferSize() : blockSize);
        const double engineRate = AudioInterfaceProcessor::GetSampleRate();
        runBlockSize = juce::jmax(1, GetForcedProcessBlockSize() > 0 ? GetForcedProcessBlockSize() : blockSize);
        runRate = p.forcedSampleRate > 0.0 ? p.forcedSampleRate : sampleRate;
        const double ratio = engineRate / runRate;
        const int channels = juce::jmax(2, juce::jmax(plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()));

        juce::AudioBuffer<float> work(channels, runBlockSize);
        work.clear();
        auto input = std::make_unique<ResamplingFifo>();
        auto output = std::make_unique<ResamplingFifo>();
        input->Prepare((float) ratio, 2, runBlockSize);
        output->Prepare((float) (1.0 / ratio), 2, engineBlock);
        const int added = std::abs(runBlockSize - engineBlock)
                          + (std::abs(ratio - 1.0) >= StreamProcessorDataDetail::valueTolerance ? 2 : 0);
        input->WriteSilence(added);

        const juce::ScopedLock sl(p.pluginLock);
        std::swap(p.inputFifo, input);
        std::swap(p.outputFifo, output);
        p.workBuffer = std::move(work);
        p.forcedMidi.clear();
        p.forcedRunRate = runRate;
        p.addedLatency = added;
    }
    else
    {
        p.addedLatency = 0;
    }

    if (changed || p.preparePending.load() || p.formatChanged.load())
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            plugin->prepareToPlay(runRate, runBlockSize);
            p.preparePending = false;
        }
        else
        {
            p.preparePending = true;
            formatPreparer->triggerAsyncUpdate();
        }
    }
    p.formatChanged = false;
}

void StreamProcessorData::RePrepareForcedFormat()
{
    auto& p = *processing;
    auto* plugin = GetPluginInstance();
    if (plugin == nullptr)
    {
        p.formatChanged = false;
        return;
    }
    const double rate = p.lastPreparedRate > 0.0 ? p.lastPreparedRate : AudioInterfaceProcessor::GetSampleRate();
    const int blockSize = p.lastPreparedBlockSize > 0 ? p.lastPreparedBlockSize
                                                      : juce::jmax(1, AudioInterfaceProcessor::GetBufferSize());
    PrepareForcedFormat(plugin, rate, blockSize);
    SizeDryDelay();
}

//==============================================================================
PluginPlayHead* StreamProcessorData::GetPlayHead() const
{
    return playHead.get();
}

void StreamProcessorData::SetTempo(double bpm)
{
    tempo = bpm;
    playHead->SetBpm(bpm);
}

void StreamProcessorData::SetTransportPlaying(bool playing)
{
    playHead->SetPlaying(playing);
    if (! playing)
        playHead->SetPpqPosition(0.0, 0.0);
}

void StreamProcessorData::SetTransportStarted(bool started)
{
    playHead->SetPlaying(started);
}

void StreamProcessorData::SetPlayHeadPosition(double ppqPosition, double lastBarStart)
{
    playHead->SetPpqPosition(ppqPosition, lastBarStart);
    const double bpm = playHead->GetBpm() > 0.0 ? playHead->GetBpm() : 120.0;
    const double rate = AudioInterfaceProcessor::GetSampleRate();
    const double samples = ppqPosition * 60.0 / bpm * rate;
    playHead->SetTime((juce::int64) samples, samples / rate);
    // The song's loop arrives with the transport; until then only the start counts as looping.
    playHead->SetLoop(ppqPosition == 0.0, 0.0, StreamProcessorDataDetail::openLoopEnd);
}

//==============================================================================
void StreamProcessorData::Freeze()
{
    if (frozen)
        return;

    if (auto* plugin = GetPluginInstance())
    {
        plugin->fillInPluginDescription(*description);
        const bool hasPrograms = plugin->getNumPrograms() > 0;
        frozenPresetIndex = hasPrograms ? plugin->getCurrentProgram() : -1;
        frozenPresetName = hasPrograms ? plugin->getProgramName(frozenPresetIndex) : juce::String();
        frozenPreGain = preGain;
        frozenPostGain = postGain;
        frozenWetDryMix = wetDryMix;
        frozenState.reset();
        plugin->getStateInformation(frozenState);
        frozenName = GetName();
        SetPluginInstanceAndPrepare(nullptr, kind, false);
    }
    frozen = true;
}

void StreamProcessorData::Unfreeze()
{
    if (! frozen)
        return;

    // The frozen state is applied by the load and emptied there.
    frozen = false;
    if (description->name.isNotEmpty())
        LoadPlugin(*description, noticeDataType, streamProcessorType, true, false);
    SetPreGain(frozenPreGain);
    SetPostGain(frozenPostGain);
    SetWetDryMix(frozenWetDryMix);
    PostGuiNotice(DT_TRACK, DF_FREEZE);
}

//==============================================================================
void StreamProcessorData::SetOwnerId(int id)
{
    ownerId = id;
    if (auto* drums = GetDrumSampler())
        drums->SetOwnerId(id);
}

GraphTEObject* StreamProcessorData::FindByUid(const juce::String& uidText)
{
    return GetUidText() == uidText ? this : nullptr;
}

void StreamProcessorData::SetPreGain(double gain)
{
    if (std::abs(gain - preGain) > StreamProcessorDataDetail::valueTolerance)
        preGain = gain;
    SetAudioInputGains(preGain);
}

void StreamProcessorData::SetPostGain(double gain)
{
    if (std::abs(gain - postGain) > StreamProcessorDataDetail::valueTolerance)
        postGain = gain;
    SetAudioOutputGains(postGain);
}

void StreamProcessorData::SetWetDryMix(double mix)
{
    if (std::abs(mix - wetDryMix) > StreamProcessorDataDetail::valueTolerance)
        wetDryMix = mix;
}

void StreamProcessorData::SetBypass(bool shouldBypass)
{
    if (shouldBypass == bypass)
        return;

    if (shouldBypass)
    {
        // Notes held through the slot end before the processor stops hearing its input.
        ReleaseHeldNotes(false);
        const juce::ScopedLock sl(processing->pluginLock);
        bypass = true;
        processing->transitionState = 1;
        processing->tailCounter = juce::roundToInt(AudioInterfaceProcessor::GetSampleRate());
    }
    else
    {
        const juce::ScopedLock sl(processing->pluginLock);
        bypass = false;
        processing->transitionState = 3;
    }
}

void StreamProcessorData::SetEditorPreference(int preference)
{
    editorPreference = preference;
    if (auto* builtIn = GetInternalPlugin())
        builtIn->SetSurfaceShown(preference == 3 || preference == 4);
}

//==============================================================================
TrackData* StreamProcessorData::GetSidechainTrack() const
{
    return sidechainTrack.get();
}

int StreamProcessorData::GetSidechainInputTrackIndex() const
{
    return sidechainTrack != nullptr ? sidechainTrack->GetIndex() : -1;
}

void StreamProcessorData::SetSidechainTrack(TrackData* track)
{
    pendingSidechainTrackIndex = -1;
    if (track == sidechainTrack.get())
        return;

    sidechainTrack = track;
}
