#include "hosting/PluginDescriptionRecord.h"

namespace PluginDescriptionRecordDetail
{
constexpr const char* kModulelessName = "InternalAurimar";
}

PluginDescriptionRecord::PluginDescriptionRecord(const juce::PluginDescription& description, bool midiEffect)
    : juce::PluginDescription(description), isMidiEffect(midiEffect)
{
}

std::unique_ptr<juce::XmlElement> PluginDescriptionRecord::CreateXml() const
{
    // The framework writes its attributes in its own order; copy them, adding ours after
    // "isInstrument".
    const auto framework = createXml();
    auto element = std::make_unique<juce::XmlElement>(framework->getTagName());
    bool written = false;
    for (int i = 0; i < framework->getNumAttributes(); ++i)
    {
        const auto name = framework->getAttributeName(i);
        element->setAttribute(juce::Identifier(name), framework->getAttributeValue(i));
        if (name == "isInstrument")
        {
            element->setAttribute("isMidiEffect", isMidiEffect);
            written = true;
        }
    }
    if (!written)
        element->setAttribute("isMidiEffect", isMidiEffect);
    return element;
}

bool PluginDescriptionRecord::LoadFromXml(const juce::XmlElement& element)
{
    if (!loadFromXml(element))
        return false;
    isMidiEffect = element.getBoolAttribute("isMidiEffect", false);
    return true;
}

PluginDescriptionRecord DescribePluginInstance(const juce::AudioPluginInstance& instance)
{
    PluginDescriptionRecord record;
    instance.fillInPluginDescription(record);
    record.isMidiEffect = instance.producesMidi();

    // A VST2 instance made from an effect record has no module file behind it.
    if (record.pluginFormatName == "VST" && record.fileOrIdentifier.isEmpty())
    {
        record.name = PluginDescriptionRecordDetail::kModulelessName;
        if (record.descriptiveName.isEmpty())
            record.descriptiveName = record.name;
        record.fileOrIdentifier = PluginDescriptionRecordDetail::kModulelessName;
        record.lastFileModTime = juce::Time::getCurrentTime();
    }
    return record;
}
