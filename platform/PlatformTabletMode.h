#pragma once
#include <juce_core/juce_core.h>

// Whether the system reports a convertible machine in slate (tablet) form.
class PlatformTabletMode
{
public:
    // The system's convertible-slate metric: true in slate form. Always false here: this system
    // reports no slate form.
    static bool IsConvertibleSlateMode();
};
