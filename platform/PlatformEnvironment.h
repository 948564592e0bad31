#pragma once
#include <juce_core/juce_core.h>

// The process environment. Every read goes to the live environment, so a change made with
// Set() or Unset() is seen at once by every caller. Calls are serialised by one process-wide
// lock; code outside this class should not touch the environment directly.
class PlatformEnvironment
{
public:
    // The variable's value, or an empty string when it is not set.
    static juce::String Get(const juce::String& name);

    // Sets the variable, replacing any previous value.
    static void Set(const juce::String& name, const juce::String& value);

    // Removes the variable; nothing happens when it is not set.
    static void Unset(const juce::String& name);
};
