#pragma once
#include <juce_events/juce_events.h>

//==============================================================================
// A message to the message thread carrying a command id, an integer, a text and an opaque
// pointer. The receiver's handleMessage() dynamic_casts to it and dispatches on the command id.
// The data pointer's meaning and lifetime are agreed per command id; the message never frees it.
class CustomMessage : public juce::Message
{
public:
    CustomMessage(int commandId, int value, const juce::String& text, void* data);
    ~CustomMessage() override;

    const int commandId;
    const int value;
    const juce::String text;
    void* const data;
};

// Any thread. Posts to the listener; a null listener drops the message. Never waits.
// A listener destroyed before delivery never sees it.
void PostCustomMessage(juce::MessageListener* listener, int commandId, int value, const juce::String& text);
void PostCustomMessageWithData(juce::MessageListener* listener, int commandId, void* data);

// The main window view's listener side, or null before the main window exists and while
// g_shutting_down is set, so that messages aimed at it are dropped then.
juce::MessageListener* GetActiveMainWindowView();

// The interface installs the reader of its main window's view (null while there is none).
using MainWindowViewReader = juce::MessageListener* (*)();
void InstallMainWindowViewReader(MainWindowViewReader reader);

// Test hook: what GetActiveMainWindowView answers while no main window exists.
void SetMainWindowViewForTesting(juce::MessageListener* listener);
