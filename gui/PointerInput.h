#pragma once

namespace juce
{
class MouseEvent;
}

// The event comes from the pointer source with index 0 (the mouse, or the first finger); further
// touch points give false. Drag handlers that move viewports and values ignore the others.
bool IsPrimaryMouseSource(const juce::MouseEvent& event);
