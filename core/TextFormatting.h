#pragma once
#include <juce_core/juce_core.h>

namespace juce
{
class MidiMessage;
}

//==============================================================================
// Small functions that turn values into text. They hold no state, allocate only their results and
// may be called on any thread (TranslateStartupText reads the framework's current translations,
// which the message thread replaces when the language changes).

// "SysEx: " followed, for a SysEx message, by its data bytes (between the opening 0xF0 and the
// closing 0xF7, at most the first 128), each as "0x", two lower-case hex digits and a blank.
// Any other message gives "SysEx: " alone.
juce::String DescribeSysEx(const juce::MidiMessage& message);

// The bits bitCount - 1 down to 0 of the value as "0"/"1", with a blank after every bit whose
// index is a non-zero multiple of 4: FormatBinary (0xA5, 8) is "1010 0101". A bit count of 0 or
// less gives the empty text; a bit count above 32 is taken as 32.
juce::String FormatBinary(int value, int bitCount);

// A PKCE code verifier for the browser sign-in: 64 characters, each drawn independently and
// uniformly from the 66 unreserved URI characters A-Z, a-z, 0-9, "-", ".", "_", "~", using the
// system's non-deterministic random source. Empty (and a log line) when that source fails.
juce::String MakeCodeVerifier();

// The text through the framework's translation of the loaded locale (the text itself when it has
// no translation). Used by the start-up and content dialogs before the in-app translations exist.
juce::String TranslateStartupText(const juce::String& text);
