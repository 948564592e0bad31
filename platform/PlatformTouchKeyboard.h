#pragma once
#include <juce_core/juce_core.h>

// The system's on-screen touch keyboard for text entry in tablet use. This system offers none:
// IsAvailable is false and Show and Hide do nothing and give false. Message thread.
class PlatformTouchKeyboard
{
public:
    static bool IsAvailable();

    // Shows the keyboard, starting it when needed. True when it is shown.
    static bool Show();

    // Closes the keyboard window. True when a keyboard was asked to close.
    static bool Hide();
};
