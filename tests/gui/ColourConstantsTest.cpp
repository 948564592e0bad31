#include <gtest/gtest.h>

#include "gui/ColourConstants.h"

TEST(ColourConstants, OwnColoursAndTheNamedColoursTheDrawingCodeReliesOn)
{
    EXPECT_EQ(g_invaders_text_colour, juce::Colour((juce::uint8) 200, 200, 200));
    EXPECT_EQ(g_invaders_highlight_colour, juce::Colour((juce::uint8) 51, 255, 0));
    EXPECT_TRUE(g_invaders_text_colour.isOpaque() && g_invaders_highlight_colour.isOpaque());

    struct Case
    {
        juce::Colour colour;
        juce::uint32 argb;
    };
    const Case cases[] = {
        { juce::Colours::transparentBlack, 0x00000000 }, { juce::Colours::transparentWhite, 0x00ffffff },
        { juce::Colours::darkgrey, 0xff555555 },         { juce::Colours::green, 0xff008000 },
        { juce::Colours::grey, 0xff808080 },             { juce::Colours::lightgrey, 0xffd3d3d3 },
        { juce::Colours::orangered, 0xffff4500 },        { juce::Colours::darkgreen, 0xff006400 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.colour.getARGB(), c.argb) << std::hex << c.argb;
}
