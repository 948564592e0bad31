#include "audio/midi/JuceMidiDeviceSystem.h"

#include "platform/PlatformAudio.h"

namespace
{
class JuceInput : public MidiDeviceInput
{
public:
    explicit JuceInput(std::unique_ptr<juce::MidiInput> device) : input(std::move(device)) {}
    ~JuceInput() override { input->stop(); }

    void Start() override { input->start(); }
    void Stop() override { input->stop(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

class JuceOutput : public MidiDeviceOutput
{
public:
    explicit JuceOutput(std::unique_ptr<juce::MidiOutput> device) : output(std::move(device)) {}

    void SendNow(const juce::MidiMessage& message) override { output->sendMessageNow(message); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};

juce::StringArray NamesOf(const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;
    for (const auto& device : devices)
        names.add(device.name);
    return names;
}

juce::String IdentifierOf(const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& name)
{
    for (const auto& device : devices)
        if (device.name == name)
            return device.identifier;
    return {};
}
} // namespace

bool JuceMidiDeviceSystem::HasMidiService()
{
    return PlatformAudio::IsMidiServiceAvailable();
}

juce::StringArray JuceMidiDeviceSystem::GetInputNames()
{
    if (! HasMidiService())
        return {};
    return NamesOf(juce::MidiInput::getAvailableDevices());
}

juce::StringArray JuceMidiDeviceSystem::GetOutputNames()
{
    if (! HasMidiService())
        return {};
    return NamesOf(juce::MidiOutput::getAvailableDevices());
}

std::unique_ptr<MidiDeviceInput> JuceMidiDeviceSystem::OpenInput(const juce::String& name,
                                                                 juce::MidiInputCallback* callback)
{
    if (! HasMidiService())
        return nullptr;
    const auto identifier = IdentifierOf(juce::MidiInput::getAvailableDevices(), name);
    if (identifier.isEmpty())
        return nullptr;
    auto device = juce::MidiInput::openDevice(identifier, callback);
    if (device == nullptr)
        return nullptr;
    return std::make_unique<JuceInput>(std::move(device));
}

std::unique_ptr<MidiDeviceOutput> JuceMidiDeviceSystem::OpenOutput(const juce::String& name)
{
    if (! HasMidiService())
        return nullptr;
    const auto identifier = IdentifierOf(juce::MidiOutput::getAvailableDevices(), name);
    if (identifier.isEmpty())
        return nullptr;
    auto device = juce::MidiOutput::openDevice(identifier);
    if (device == nullptr)
        return nullptr;
    return std::make_unique<JuceOutput>(std::move(device));
}
