#pragma once
#include "hosting/CountedProcessor.h"

namespace juce
{
class AudioPlayHead;
}

//==============================================================================
// Builds a built-in processor from its type id or display name (see InternalPluginTypes.h).
// The processor comes prepared at the engine's sample rate and block size, with the play head
// set, its parameters indexed, and the holder's display name set to its name. The play head is
// the slot's, and must outlive the processor or be replaced before it goes.
//
// Ids that build nothing (no class, or a class that does not exist yet) give null and a
// session-log line. Built now: 49 "Sample Delay" and 50 "Phase Invertor".
//
// Message thread or a loader thread (the processor is not yet shared).
CountedProcessor::Ptr CreateInternalPlugin(int id, juce::AudioPlayHead* playHead, bool loadDefaultPreset);
// CreateInternalPlugin of InternalPluginTypeFromName (so ids 48 and above are never built by name).
CountedProcessor::Ptr CreateInternalPluginByName(const juce::String& name, juce::AudioPlayHead* playHead,
                                                 bool loadDefaultPreset);
