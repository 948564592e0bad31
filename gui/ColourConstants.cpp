#include "gui/ColourConstants.h"

const juce::Colour g_invaders_text_colour { g_invaders_text_argb };
const juce::Colour g_invaders_highlight_colour { g_invaders_highlight_argb };

//==============================================================================
// ---- Definitions added by colleagues (keep this block at the end) ----
