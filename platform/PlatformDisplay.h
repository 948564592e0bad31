#pragma once
#include <juce_core/juce_core.h>

// The display the program lays itself out for when the windowing system reports none (a session
// without a display server). Areas are in pixels of the desktop.
class PlatformDisplay
{
public:
    struct Area
    {
        int x = 0, y = 0, width = 0, height = 0;
    };

    struct Layout
    {
        Area totalArea;   // the whole display
        Area workArea;    // the part windows may use
        double dpi = 0.0; // dots per inch
    };

    // 1920 x 1080 at 96 dots per inch, the whole area usable.
    static Layout GetDefaultLayout();
};
