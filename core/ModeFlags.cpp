#include "core/ModeFlags.h"

#include "platform/PlatformTouchKeyboard.h"
#include "server/RequestVocabulary.h"
#include "core/AppGlobals.h"
#include "core/SharedConstants.h"
#include "core/Options.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ModeFlagsDetail
{
struct OwnerEntry
{
    int type;
    int owner;
};

constexpr OwnerEntry ownerTable[] = {
    { DT_SONG, DT_SET },
    { DT_TRACK, DT_SONG },
    { DT_PATTERN, DT_TRACK },
    { DT_NOTE, DT_PATTERN },
    { DT_PATTERN_AUTOMATION_CURVE, DT_PATTERN },
    { DT_SIGNAL_CHAIN, DT_RACK },
    { DT_STREAM_PROCESSOR, DT_SIGNAL_CHAIN },
    { DT_LIVE_CONTROL, DT_LIVE_CONTROL_SURFACE },
    { DT_PLUGIN, DT_STREAM_PROCESSOR },
    { DT_PLUGIN_PROGRAM, DT_STREAM_PROCESSOR },
};
} // namespace ModeFlagsDetail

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

bool IsPrimaryMouseSource(const juce::MouseEvent& event)
{
    return event.source.getIndex() == 0;
}

int GetOwnerDataType(int dataTypeId)
{
    for (const auto& entry : ModeFlagsDetail::ownerTable)
        if (entry.type == dataTypeId)
            return entry.owner;
    return dataTypeId;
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
