#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// Status texts for the splash screen from code below the interface (the graph server's content
// loader). The application installs the writer that shows them while its splash screen exists;
// without one (and in programs without an interface) a text goes nowhere.
//
// Any thread may show a text; the writer is installed on the message thread at start-up and must
// accept texts from any thread.
namespace SplashStatus
{
using Writer = void (*)(const juce::String& text);

// Installs the writer; null takes it away.
void InstallWriter(Writer writer);

// Hands the text to the installed writer, if any.
void Show(const juce::String& text);
} // namespace SplashStatus
