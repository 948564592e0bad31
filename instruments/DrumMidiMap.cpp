#include "instruments/DrumMidiMap.h"

#include "core/Options.h"
#include "core/XmlHelpers.h"

namespace DrumMidiMapDetail
{
constexpr int firstDrumNote = 36;
constexpr int mappedVelocity = 127;
} // namespace DrumMidiMapDetail

//==============================================================================
DrumMidiMap::DrumMidiMap()
    : DrumMidiMap(g_options.GetOptionsFile().getSiblingFile(fileName))
{
}

DrumMidiMap::DrumMidiMap(const juce::File& file)
    : mapFile(file)
{
    Reset();
}

DrumMidiMap::~DrumMidiMap()
{
    cancelPendingUpdate();
}

void DrumMidiMap::Reset()
{
    entries.clearQuick();
    entries.ensureStorageAllocated(kNumEntries);
    for (int i = 0; i < kNumEntries; ++i)
        entries.add(juce::MidiMessage());
}

bool DrumMidiMap::IsMapped(const juce::MidiMessage& message)
{
    return message.isNoteOn(false);
}

//==============================================================================
void DrumMidiMap::LoadFromFile()
{
    std::unique_ptr<juce::XmlElement> root;
    if (mapFile.existsAsFile())
        root = ReadXmlFile(mapFile);
    ReadXml(root.get());
}

void DrumMidiMap::ReadXml(const juce::XmlElement* element)
{
    Reset();
    if (element == nullptr || ! element->hasTagName("drum_midi_map"))
        return;

    for (auto* child : element->getChildWithTagNameIterator("midi_map"))
    {
        const int index = juce::jlimit(0, kNumEntries - 1, child->getIntAttribute("drum_sound_index", 0));
        const int channel = juce::jlimit(1, 16, child->getIntAttribute("input_channel", 0));
        const int note = child->getIntAttribute("input_semitone", 0) & 0x7f;
        entries.set(index, juce::MidiMessage::noteOn(channel, note, (juce::uint8) DrumMidiMapDetail::mappedVelocity));
    }
}

std::unique_ptr<juce::XmlElement> DrumMidiMap::CreateXml() const
{
    auto root = std::make_unique<juce::XmlElement>("drum_midi_map");
    for (int i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries.getReference(i);
        if (! IsMapped(entry))
            continue;
        auto* child = root->createNewChildElement("midi_map");
        child->setAttribute("drum_sound_index", i);
        child->setAttribute("input_semitone", entry.getNoteNumber());
        child->setAttribute("input_channel", entry.getChannel());
    }
    return root;
}

//==============================================================================
void DrumMidiMap::SetMapping(int index, const juce::MidiMessage& message)
{
    if (index < 0 || index >= kNumEntries)
        return;
    entries.getReference(index) = message;
    triggerAsyncUpdate();
}

juce::MidiMessage DrumMidiMap::GetMapping(int index) const
{
    if (index < 0 || index >= entries.size())
        return {};
    return entries.getReference(index);
}

int DrumMidiMap::FindDrumNote(int note) const
{
    for (int i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries.getReference(i);
        // The empty message is a SysEx, whose note number is not a note's.
        if (entry.isNoteOnOrOff() && entry.getNoteNumber() == note)
            return i + DrumMidiMapDetail::firstDrumNote;
    }
    return -1;
}

void DrumMidiMap::handleAsyncUpdate()
{
    const auto root = CreateXml();
    WriteXmlFileWithBackup(*root, mapFile, false);
}
