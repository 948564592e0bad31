#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// The rendering thread (an offline mixdown's block loop), never the audio thread. When more than
// 500 ms of the millisecond counter have passed since lastPauseMs (the caller's, updated here),
// sleeps 40 ms so that a long render leaves room for the other threads and stores the counter as
// the new last pause. True when it paused. The counter may wrap around.
bool YieldWhileRendering(juce::uint32& lastPauseMs);
