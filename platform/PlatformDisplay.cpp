#include "platform/PlatformDisplay.h"

PlatformDisplay::Layout PlatformDisplay::GetDefaultLayout()
{
    // Without a display server nothing reserves a panel, so the work area is the whole display.
    Layout layout;
    layout.totalArea = { 0, 0, 1920, 1080 };
    layout.workArea = layout.totalArea;
    layout.dpi = 96.0;
    return layout;
}
