#pragma once
#include <juce_graphics/juce_graphics.h>

//==============================================================================
// The program's own fixed colours. Every other fixed colour of the drawing code is one of the
// framework's named colours (juce::Colours) or is written where it is used; colours the user can
// change come from the colour schemes.
//
// The juce::Colour objects are built by dynamic initialisation (the framework's Colour
// constructor is not constexpr), so a static initialiser of another source file must not read
// them; it uses the ARGB values, which are constant-initialised. Drawing code, which runs after
// the main function has started, uses the Colour objects. Read-only, any thread.

// Mini game: text of the labels of its title, game and score screens and of its score rows.
inline constexpr juce::uint32 g_invaders_text_argb = 0xffc8c8c8;        // 200, 200, 200
// Mini game: a label under the mouse, the latest score's rows and the strip along the bottom.
inline constexpr juce::uint32 g_invaders_highlight_argb = 0xff33ff00;   // 51, 255, 0

extern const juce::Colour g_invaders_text_colour;
extern const juce::Colour g_invaders_highlight_colour;

//==============================================================================
// ---- Colours added by colleagues (keep this block at the end; one short comment each) ----
