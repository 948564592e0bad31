#pragma once
#include <juce_core/juce_core.h>

#include <functional>

namespace juce
{
class MouseEvent;
}

//==============================================================================
// The program-wide modes that many views test, the primary-pointer test, the owner relation of
// data types, and the system touch keyboard for text entry in tablet use.

// Start-up modes, flags of g_options set at start-up; the accessors only read them. Any thread.
bool IsEditorMode();          // runs as the maker's instrument editor
bool IsLoopBuilderMode();     // runs in loop-builder mode
bool IsFullHostMode();        // neither of the two
bool IsHomeScreenDisabled();  // opens a new song instead of the home screen

// The integrated hardware device is connected and the audio device in use is its audio
// interface: the device name contains g_integrated_device_model_name ("QV-3"), case-sensitively.
// The caller passes whether the device is among the MIDI devices and the options' audio device.
bool IsQV3AudioInterfaceInUse(bool integratedDeviceConnected, const juce::String& audioDeviceName);

//==============================================================================
// The system touch keyboard, shown while the program's text editor control has the keyboard
// focus when the on-screen keyboard mode is on. The caller passes whether the graph server
// exists and the server's on-screen keyboard mode (DT_GLOBAL, DF_ONSCREEN_QWERTY_MODE). The
// action defaults to the platform's keyboard (PlatformTouchKeyboard); nothing is asked of it
// unless the conditions hold. The result is the action's (false when it was not asked).
// Message thread.
using TouchKeyboardAction = std::function<bool()>;

// Shows the keyboard when the graph server exists and the on-screen keyboard mode is on.
bool ShowSystemTouchKeyboard(bool graphServerExists, bool onscreenKeyboardMode, const TouchKeyboardAction& show = {});

// Closes the keyboard when the program is not shutting down (g_shutting_down clear), the graph
// server exists and the on-screen keyboard mode is on.
bool HideSystemTouchKeyboard(bool graphServerExists, bool onscreenKeyboardMode, const TouchKeyboardAction& hide = {});
