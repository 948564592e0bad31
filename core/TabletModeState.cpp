#include "core/TabletModeState.h"

#include "platform/PlatformTabletMode.h"

TabletModeState::TabletModeState() : lastSlateMode(PlatformTabletMode::IsConvertibleSlateMode()) {}
