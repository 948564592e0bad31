#include "audio/midi/MidiProcessorTexts.h"

#include "server/GraphTE.h"

#include <juce_events/juce_events.h>

juce::String MidiProcessorTexts::SlowOpen(const juce::String& kind, const juce::String& name)
{
    return "MIDI " + kind + " device : " + name + " took really long to load.";
}

juce::String MidiProcessorTexts::InputFailure(const juce::String& name)
{
    return "Could not load " + name + ".\n"
         + "This application will not be able to receive MIDI through this device. Shutdown all other "
           "applications or restart the machine to try again. Another MIDI device may be chosen from the "
         + ApplicationName() + " Settings MIDI Input tab.";
}

juce::String MidiProcessorTexts::OutputFailure(const juce::String& name)
{
    return "Could not load " + name + ".\n"
         + "This application will not be able to send MIDI through this device. Shutdown all other "
           "applications or restart the machine to try again. Another MIDI device may be chosen from the "
         + ApplicationName() + " Settings MIDI Output tab.";
}

juce::String MidiProcessorTexts::ApplicationName()
{
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        return application->getApplicationName();
    return "Tessaro";
}

void MidiProcessorTexts::QueueAlert(const juce::String& text, const juce::String& title)
{
    if (g_graph_server != nullptr)
        g_graph_server->QueueMessageBox(text, title);
}
