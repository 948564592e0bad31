#include "hosting/StreamProcessorData.h"

#include "hosting/XmlHelpers.h"
#include "model/TrackData.h"
#include "server/DataVar.h"
#include "server/RequestVocabulary.h"
#include "shell/NumericCompare.h"

#include <juce_audio_processors/juce_audio_processors.h>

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
} // namespace StreamProcessorDataDetail

//==============================================================================
StreamProcessorData::StreamProcessorData()
    : description(std::make_unique<juce::PluginDescription>())
{
}

StreamProcessorData::~StreamProcessorData() = default;

int StreamProcessorData::GetDataType() const
{
    return DT_STREAM_PROCESSOR;
}

juce::String StreamProcessorData::GetName() const
{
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
    instance = slot->instance;
    kind = slot->kind;
    *description = *slot->description;
    usable = slot->usable;
    blockCcs = slot->blockCcs;
    compensateLatency = slot->compensateLatency;
    bypass = slot->bypass;
    SetWetDryMix(slot->wetDryMix);
    SetPreGain(slot->preGain);
    SetPostGain(slot->postGain);
    streamProcessorType = slot->streamProcessorType;
    sidechainTrack = slot->sidechainTrack;
    pendingSidechainTrackIndex = slot->pendingSidechainTrackIndex;
    sidechainPreSignalChainInput = slot->sidechainPreSignalChainInput;
    editorPreference = slot->editorPreference;
    pluginState = slot->pluginState;
    mpeEnabled = slot->mpeEnabled;
    windowX = slot->windowX;
    windowY = slot->windowY;

    if (GetPluginInstance() != nullptr)
        programIndex = instance->Get()->getNumPrograms() > 0 ? instance->Get()->getCurrentProgram() : -1;
    else
        programIndex = slot->programIndex;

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

    element->createNewChildElement("cached_parameters");

    if (withPluginData && DescribeDescription().isNotEmpty())
    {
        element->addChildElement(description->createXml().release());
        if (pluginState.getSize() > 0)
            element->createNewChildElement("plugin_block_data")->addTextElement(pluginState.toBase64Encoding());
    }

    return element;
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
    }

    return element;
}

int StreamProcessorData::ReadXml(const juce::XmlElement* element, const juce::File& songFolder,
                                 juce::ReferenceCountedArray<StreamProcessorData>* loadedSlots)
{
    if (element == nullptr)
        return -1;

    pluginDataFolder = songFolder;
    instance = nullptr;
    usable = false;

    if (! ChildListData::ReadXml(element))
        return -1;

    const int index = element->getIntAttribute("index", -1);
    blockCcs = element->getIntAttribute("block_ccs", blockCcs ? 1 : 0) > 0;

    sidechainTrack = nullptr;
    pendingSidechainTrackIndex = element->getIntAttribute("sidechain_input_track_index", -1);
    sidechainPreSignalChainInput = element->getIntAttribute("sidechain_pre_signal_chain_input", 0) > 0;

    windowX = element->getIntAttribute("plugin_window_x", -1);
    windowY = element->getIntAttribute("plugin_window_y", -1);
    const bool readBypass = element->getIntAttribute("bypass", bypass ? 1 : 0) > 0;
    streamProcessorType = element->getIntAttribute("stream_processor_type", streamProcessorType);
    SetEditorPreference(element->getIntAttribute("show_editor_preference", 0));

    if (auto* pluginElement = element->getChildByName("PLUGIN"))
    {
        juce::PluginDescription read;
        if (read.loadFromXml(*pluginElement))
            LoadPlugin(read, noticeDataType, streamProcessorType, false, false);
    }

    programIndex = element->getIntAttribute("program_index", programIndex);

    SetPreGain(element->getDoubleAttribute("pre_gain", preGain));
    SetPostGain(element->getDoubleAttribute("post_gain", postGain));
    SetWetDryMix(element->getDoubleAttribute("wet_dry_mix", wetDryMix));
    mpeEnabled = element->getIntAttribute("mpe_enabled", mpeEnabled ? 1 : 0) > 0;
    SetBypass(readBypass);

    if (auto* blockElement = element->getChildByName("plugin_block_data"))
    {
        juce::MemoryBlock block;
        if (block.fromBase64Encoding(blockElement->getAllSubText().trim()))
            pluginState = block;
    }

    keptElement = std::make_unique<juce::XmlElement>(*element);
    attributesAsRead = MakeOwnedAttributes(index);
    descriptionAsRead = DescribeDescription();

    if (loadedSlots != nullptr)
        loadedSlots->addIfNotAlreadyThere(this);

    return index;
}

//==============================================================================
bool StreamProcessorData::LoadPlugin(const juce::PluginDescription& pluginDescription, int newNoticeDataType,
                                     int processorType, bool showEditor, bool loadDefaultPreset)
{
    *description = pluginDescription;
    kind = StreamProcessorDataDetail::KindForFormatName(pluginDescription.pluginFormatName);
    noticeDataType = newNoticeDataType;
    streamProcessorType = processorType;
    return IsPluginUsable();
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
    instance = newInstance;
    kind = newKind;
    usable = GetPluginInstance() != nullptr && isUsable;
    loading = false;
}

void StreamProcessorData::ReleasePluginInstance()
{
    instance = nullptr;
    usable = false;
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
    return plugin != nullptr ? plugin->getLatencySamples() : 0;
}

//==============================================================================
void StreamProcessorData::SetOwnerId(int id)
{
    ownerId = id;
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
    bypass = shouldBypass;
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
