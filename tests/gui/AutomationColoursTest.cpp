#include <gtest/gtest.h>

#include "gui/AutomationColours.h"

TEST(AutomationColours, SchemeOfEachLane)
{
    struct Case
    {
        int dataFunction, parameter, schemeCount, index;
    };
    const Case cases[] = {
        { 49, 13, 12, 1 },     // a plug-in parameter: its index, modulo the scheme count
        { 49, 5, 12, 5 },
        { 49, -3, 12, -1 },    // a negative parameter index: the default scheme
        { 41, 0, 12, 1 }, { 496, 0, 12, 1 },    // solo, MPE timbre
        { 42, 0, 12, 2 }, { 494, 0, 12, 2 },    // mute, MPE pressure
        { 45, 0, 12, 3 }, { 451, 0, 12, 3 },    // both pans
        { 336, 0, 12, 4 }, { 337, 0, 12, 5 },   // low cut, high cut
        { 278, 0, 12, 6 }, { 279, 0, 12, 7 }, { 280, 0, 12, 8 }, { 281, 0, 12, 9 }, { 282, 0, 12, 10 },
        { 282, 0, 8, 2 },      // reduced modulo the scheme count
        { 999, 7, 12, 0 },     // any other function
        { 41, 0, 0, -1 },      // no schemes at all
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetAutomationColourSchemeIndex(c.dataFunction, c.parameter, c.schemeCount), c.index)
            << c.dataFunction << " / " << c.parameter << " / " << c.schemeCount;
}
