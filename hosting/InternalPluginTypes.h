#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// The built-in processor kinds: each has a numeric type id (0 to 51), a display name and a plug-in
// kind. The kind is the data type under which the program lists such a processor:
// 19 DT_INSTRUMENT_PLUGIN, 20 DT_AUDIO_EFFECT_PLUGIN, 21 an audio effect with a sidechain input,
// 22 DT_MIDI_EFFECT_PLUGIN. Ids 27 to 32, 48, 51 and everything outside 0..51 have no name;
// 33 and 34 have theirs only in loop-builder mode, 47 only when the integrated engine is there.
// Any thread.

inline constexpr int kInternalPluginKindInstrument = 19;
inline constexpr int kInternalPluginKindAudioEffect = 20;
inline constexpr int kInternalPluginKindSidechainEffect = 21;
inline constexpr int kInternalPluginKindMidiEffect = 22;

// Ids named in code.
inline constexpr int kInternalPluginSampler = 35;
inline constexpr int kInternalPluginSampleDelay = 49;
inline constexpr int kInternalPluginPhaseInvertor = 50;
inline constexpr int kInternalPluginLfo = 52;               // reported by the LFO sub-processor
inline constexpr int kInternalPluginEnvelopeFollower = -1;  // reported by the envelope follower

// The program state that decides the conditional names.
struct InternalPluginNameConditions
{
    bool loopBuilderMode = false;          // ids 33 and 34
    bool integratedEngineAvailable = false; // id 47
};

// The conditions of the running program: loop-builder mode, and for the integrated engine the
// library's "Aurimar" folder (the engine host does not exist yet).
InternalPluginNameConditions GetInternalPluginNameConditions();

// The display name of the id and, when it has one, its kind in kind; an id without a name gives
// "" and leaves kind untouched.
juce::String InternalPluginTypeName(int id, int& kind, const InternalPluginNameConditions& conditions);
juce::String InternalPluginTypeName(int id, int& kind);
juce::String InternalPluginTypeName(int id);

// "Parametric EQ" 4, "Sidechain Envelope" 45, "Sidechain Pump" 44; else the first id of 0..47 whose
// name is not empty and equals name exactly (case-sensitive); else -1. Ids 48 and above are
// never found by name.
int InternalPluginTypeFromName(const juce::String& name, const InternalPluginNameConditions& conditions);
int InternalPluginTypeFromName(const juce::String& name);
