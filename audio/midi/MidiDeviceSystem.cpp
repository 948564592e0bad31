#include "audio/midi/MidiDeviceSystem.h"

#include "audio/midi/JuceMidiDeviceSystem.h"

#include <atomic>

namespace
{
std::atomic<MidiDeviceSystem*> installedSystem { nullptr };
}

MidiDeviceSystem& MidiDeviceSystem::GetCurrent()
{
    if (auto* system = installedSystem.load())
        return *system;

    static JuceMidiDeviceSystem frameworkSystem;
    return frameworkSystem;
}

void MidiDeviceSystem::Install(MidiDeviceSystem* system)
{
    installedSystem.store(system);
}

juce::String MidiDeviceSystem::FindName(const juce::StringArray& names, const juce::String& name)
{
    const int index = names.indexOf(name, true);
    return index >= 0 ? names[index] : juce::String();
}
