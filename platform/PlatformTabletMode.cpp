#include "platform/PlatformTabletMode.h"

bool PlatformTabletMode::IsConvertibleSlateMode()
{
    return false;
}
