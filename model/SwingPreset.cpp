#include "model/SwingPreset.h"

#include "core/NumericCompare.h"
#include "core/Options.h"
#include "core/SessionLogger.h"
#include "core/SharedConstants.h"
#include "core/XmlHelpers.h"

#include <cmath>

namespace SwingPresetDetail
{
// Characters that no preset file name may hold: separators and what other systems refuse.
constexpr const char* forbiddenNameCharacters = "/\\:<>\"|?*";

bool IsPlainFileName(const juce::String& text)
{
    if (text.isEmpty() || text == "." || text == ".." || text.containsAnyOf(forbiddenNameCharacters))
        return false;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x20)
            return false;
    return true;
}

// The attribute as a double when the element has it, else the value as it was.
double ReadDouble(const juce::XmlElement& element, const char* key, double current)
{
    return element.hasAttribute(key) ? element.getDoubleAttribute(key, current) : current;
}
} // namespace SwingPresetDetail

SwingPreset::SwingPreset() = default;

SwingPreset::~SwingPreset() = default;

void SwingPreset::CopyFrom(const SwingPreset* other)
{
    if (other == nullptr || other == this)
        return;
    ClearBeats();
    name = other->name;
    length = other->length;
    gridSize = other->gridSize;
    strength = other->strength;
    for (const auto* beat : other->beats)
        beats.add(new Beat(*beat));
}

SwingPreset::Beat* SwingPreset::AddBeat(double position, double offset)
{
    if (ApproximatelyEqual(offset, 0.0, tolerance))
        return nullptr;
    return beats.add(new Beat { position, offset });
}

SwingPreset::Beat* SwingPreset::FindBeat(double x) const
{
    if (!(length > 0.0))
        return nullptr;
    const double p = std::fmod(x, length);
    for (auto* beat : beats)
    {
        if (ApproximatelyEqual(beat->position, p, tolerance))
            return beat;
        if (beat->position > p)
            break;
    }
    return nullptr;
}

void SwingPreset::AddBeatIfMissing(double position, double offset)
{
    if (FindBeat(position) == nullptr)
        AddBeat(position, offset);
}

void SwingPreset::ReadXml(const juce::XmlElement* element, const juce::String& nameOverride)
{
    using SwingPresetDetail::ReadDouble;
    if (element == nullptr)
        return;

    if (nameOverride.isNotEmpty())
        name = nameOverride;
    else if (element->hasAttribute("name"))
        name = element->getStringAttribute("name");

    length = ReadDouble(*element, "length", ReadDouble(*element, "loop_end_ppq", length));
    gridSize = ReadDouble(*element, "grid_size", ReadDouble(*element, "grid_size_ppq", gridSize));
    strength = ReadDouble(*element, "strength", strength);

    for (const auto* child : element->getChildIterator())
    {
        const auto& tag = child->getTagName();
        if (tag != "swing_beat" && tag != "swing_beat_offset")
            continue;
        auto* beat = new Beat();
        beat->position = ReadDouble(*child, "position", ReadDouble(*child, "grid_position_ppq", 0.0));
        beat->offset = ReadDouble(*child, "offset", ReadDouble(*child, "swing_offset_ppq", 0.0));
        beats.add(beat);
    }
}

void SwingPreset::WriteXml(juce::XmlElement* element) const
{
    if (element == nullptr)
        return;
    element->setAttribute("name", name);
    element->setAttribute("version", version);
    element->setAttribute("length", FormatXmlDouble(length));
    element->setAttribute("grid_size", FormatXmlDouble(gridSize));
    element->setAttribute("strength", FormatXmlDouble(strength));
    for (const auto* beat : beats)
    {
        auto* child = element->createNewChildElement("swing_beat");
        child->setAttribute("position", FormatXmlDouble(beat->position));
        child->setAttribute("offset", FormatXmlDouble(beat->offset));
    }
}

bool SwingPreset::LoadFromFile(const juce::File& file)
{
    if (!file.existsAsFile())
        return false;
    const auto root = ReadXmlFile(file);
    if (root == nullptr || root->getTagName() != "swing_preset")
        return false;
    ReadXml(root.get(), file.getFileNameWithoutExtension());
    sourceFile = file;
    return true;
}

juce::File SwingPreset::GetPresetFolder()
{
    return g_options.swing_presets_directory;
}

juce::File SwingPreset::GetPresetFile(const juce::File& folder, const juce::String& presetName)
{
    if (folder == juce::File() || !SwingPresetDetail::IsPlainFileName(presetName))
        return {};
    const auto file = folder.getChildFile(presetName + g_swing_preset_extension);
    return file.getParentDirectory() == folder ? file : juce::File();
}

bool SwingPreset::SavePresetFile(const SwingPreset* preset)
{
    if (preset == nullptr)
        return false;
    const auto file = GetPresetFile(GetPresetFolder(), preset->GetName());
    if (file == juce::File())
    {
        LogSessionMessage("Swing preset name is not a file name: \"" + preset->GetName() + "\"",
                          "SwingPreset::SavePresetFile()");
        return false;
    }
    juce::XmlElement element("swing_preset");
    preset->WriteXml(&element);
    if (!WriteXmlFileWithBackup(element, file, false))
    {
        LogSessionMessage("Could not write " + file.getFullPathName(), "SwingPreset::SavePresetFile()");
        return false;
    }
    return true;
}

void SwingPreset::DeletePresetFile(const SwingPreset* preset)
{
    if (preset == nullptr)
        return;
    const auto folder = GetPresetFolder();
    const auto& source = preset->GetSourceFile();
    // A preset loaded from a sub-folder is deleted there, never a same-named file beside it.
    auto file = (folder != juce::File() && source.isAChildOf(folder) && source.hasFileExtension(g_swing_preset_extension))
                    ? source
                    : GetPresetFile(folder, preset->GetName());
    if (file.existsAsFile())
        file.deleteFile();
}
