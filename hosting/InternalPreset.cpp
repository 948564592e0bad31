#include "hosting/InternalPreset.h"

#include "core/LibraryLocations.h"
#include "core/XmlHelpers.h"

bool InternalPreset::Load(const juce::File& file)
{
    return Load(file, {});
}

bool InternalPreset::Load(const juce::File& file, const juce::File& tempFolder)
{
    sourceFile = file;

    juce::File candidate;
    if (file.hasFileExtension("presetzip"))
    {
        if (!file.existsAsFile())
            return false;
        juce::ZipFile zip(file);
        if (zip.getNumEntries() == 0)
            return false;
        const auto folder = tempFolder == juce::File() ? MakeRandomTempFolder() : MakeRandomTempFolder(tempFolder);
        if (folder == juce::File())
            return false;
        if (zip.uncompressTo(folder, true).failed())
        {
            folder.deleteRecursively();
            return false;
        }
        candidate = folder.getChildFile(kZipStateFileName);
    }
    else if (file.hasFileExtension("presets"))
    {
        candidate = file;
    }
    else
    {
        return false;
    }

    if (!candidate.existsAsFile())
        return false;
    auto root = ReadXmlFile(candidate);
    if (root == nullptr)
        return false;

    name = file.getFileNameWithoutExtension();
    root->setAttribute("name", name);
    preGain = root->getDoubleAttribute("pre_gain_x", preGain);
    postGain = root->getDoubleAttribute("post_gain_x", postGain);
    wetDryMix = root->getDoubleAttribute("wet_dry_mix", wetDryMix);
    stateFile = candidate;
    return true;
}

std::unique_ptr<juce::XmlElement> InternalPreset::GetStateXml() const
{
    if (!stateFile.existsAsFile())
        return nullptr;
    auto root = ReadXmlFile(stateFile);
    if (root == nullptr)
        return nullptr;
    if (root->hasTagName("preset"))
    {
        if (auto* first = root->getFirstChildElement())
            return std::make_unique<juce::XmlElement>(*first);
        return nullptr;
    }
    return root;
}

bool InternalPreset::Save(const juce::File& file, juce::XmlElement* element)
{
    stateFile = file;
    if (element == nullptr)
        return false;

    element->setAttribute("name", name);
    element->setAttribute("pre_gain_x", preGain);
    element->setAttribute("post_gain_x", postGain);
    element->setAttribute("wet_dry_mix", wetDryMix);
    return WriteXmlFileWithBackup(*element, file, false);
}
