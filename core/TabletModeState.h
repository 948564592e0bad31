#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// The main window's tablet-mode record: whether the window is in tablet mode, the bounds and
// interface scale to go back to, and the last slate-mode value the system reported, against
// which the next change is judged. Message thread.
struct TabletModeState
{
    // Not in tablet mode, bounds 0, scale 1.0; the slate value is the system's at construction.
    TabletModeState();

    bool inTabletMode = false;
    bool secondFlag = false;
    int savedX = 0, savedY = 0, savedWidth = 0, savedHeight = 0;
    double savedScale = 1.0;
    bool lastSlateMode = false;
};
