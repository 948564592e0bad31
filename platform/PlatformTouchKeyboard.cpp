#include "platform/PlatformTouchKeyboard.h"

bool PlatformTouchKeyboard::IsAvailable()
{
    return false;
}

bool PlatformTouchKeyboard::Show()
{
    return false;
}

bool PlatformTouchKeyboard::Hide()
{
    return false;
}
