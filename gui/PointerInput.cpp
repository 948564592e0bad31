#include "gui/PointerInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

bool IsPrimaryMouseSource(const juce::MouseEvent& event)
{
    return event.source.getIndex() == 0;
}
