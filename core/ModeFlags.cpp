#include "core/ModeFlags.h"

#include "core/AppGlobals.h"
#include "core/Options.h"
#include "core/SharedConstants.h"
#include "platform/PlatformTouchKeyboard.h"


bool IsEditorMode()
{
    return g_options.editor_mode;
}

bool IsLoopBuilderMode()
{
    return g_options.loop_builder_mode;
}

bool IsFullHostMode()
{
    return !IsEditorMode() && !IsLoopBuilderMode();
}

bool IsHomeScreenDisabled()
{
    return g_options.home_screen_disabled;
}

bool IsQV3AudioInterfaceInUse(bool integratedDeviceConnected, const juce::String& audioDeviceName)
{
    return integratedDeviceConnected && audioDeviceName.contains(g_integrated_device_model_name);
}

bool ShowSystemTouchKeyboard(bool graphServerExists, bool onscreenKeyboardMode, const TouchKeyboardAction& show)
{
    if (!graphServerExists || !onscreenKeyboardMode)
        return false;
    return show ? show() : PlatformTouchKeyboard::Show();
}

bool HideSystemTouchKeyboard(bool graphServerExists, bool onscreenKeyboardMode, const TouchKeyboardAction& hide)
{
    if (g_shutting_down.load() || !graphServerExists || !onscreenKeyboardMode)
        return false;
    return hide ? hide() : PlatformTouchKeyboard::Hide();
}
