#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

//==============================================================================
// The plug-in description the program stores and passes between its processes: the framework's
// description plus the flag isMidiEffect (the plug-in sends MIDI). Its XML form is the
// framework's element "PLUGIN" with the attribute "isMidiEffect" placed right after
// "isInstrument"; an element without it reads back as false. Every program of the system reads
// and writes descriptions through this record, so they agree on the form. Any thread.
struct PluginDescriptionRecord : public juce::PluginDescription
{
    PluginDescriptionRecord() = default;
    explicit PluginDescriptionRecord(const juce::PluginDescription& description, bool midiEffect = false);

    // "PLUGIN" with the framework's attributes in the framework's order, "isMidiEffect" after
    // "isInstrument".
    std::unique_ptr<juce::XmlElement> CreateXml() const;
    // False (and nothing read) for an element that is not "PLUGIN".
    bool LoadFromXml(const juce::XmlElement& element);

    bool isMidiEffect = false;
};

// The description of an instance: the instance's own description, with isMidiEffect set to
// whether it produces MIDI. A VST2 instance created from an effect record without a module file
// (CreateVstPluginFromEffect) is described as "InternalAurimar" (name and file), with unique id
// 0 when the effect has none, and the current time as its file time.
PluginDescriptionRecord DescribePluginInstance(const juce::AudioPluginInstance& instance);
