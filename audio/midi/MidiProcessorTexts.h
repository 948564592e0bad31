#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// The alerts of the MIDI input and output processors, queued in the graph server for the
// interface.
struct MidiProcessorTexts
{
    // An open that takes longer than this queues the warning.
    static constexpr juce::uint32 slowOpenMs = 10000;

    static constexpr const char* slowOpenTitle = "Warning";
    static constexpr const char* inputFailureTitle = "ERROR MIDI input driver could not be loaded";
    static constexpr const char* outputFailureTitle = "ERROR MIDI output driver could not be loaded";

    // The warning names the kind of device ("input" or "output").
    static juce::String SlowOpen(const juce::String& kind, const juce::String& name);
    static juce::String InputFailure(const juce::String& name);
    static juce::String OutputFailure(const juce::String& name);

    // The running application's name ("Tessaro" without one).
    static juce::String ApplicationName();
    // Into the graph server's queue; nothing without a server.
    static void QueueAlert(const juce::String& text, const juce::String& title);
};
