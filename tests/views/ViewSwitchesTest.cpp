#include <gtest/gtest.h>

#include "core/Options.h"
#include "core/RenderYield.h"
#include "views/ViewSwitches.h"

#include <tuple>

// Without a graph server no lesson is active, so the options and the context decide.
TEST(ViewSwitchesTest, ViewsAnimateOnlyThroughOpenGlWithAnimationsOn)
{
    struct Case
    {
        const char* what;
        bool openGl, attached, lean;
        int animationMs;
        bool animate;
    };
    const Case cases[] = {
        { "all on", true, true, false, 250, true },
        { "shortest animation", true, true, false, 1, true },
        { "OpenGL off", false, true, false, 1000, false },
        { "context not attached", true, false, false, 250, false },
        { "lean interface", true, true, true, 250, false },
        { "no animation time", true, true, false, 0, false },
    };
    const auto saved = std::make_tuple(g_options.use_open_gl, g_options.lean_and_mean_ui, g_options.animation_time_ms);
    for (const auto& c : cases)
    {
        g_options.use_open_gl = c.openGl;
        g_options.lean_and_mean_ui = c.lean;
        g_options.animation_time_ms = c.animationMs;
        EXPECT_EQ(ShouldAnimateViews(c.attached), c.animate) << c.what;
    }
    std::tie(g_options.use_open_gl, g_options.lean_and_mean_ui, g_options.animation_time_ms) = saved;
}

TEST(ViewSwitchesTest, RenderingPausesOnlyAfterHalfASecond)
{
    const juce::uint32 start = juce::Time::getMillisecondCounter();
    juce::uint32 lastPause = start;
    EXPECT_FALSE(YieldWhileRendering(lastPause));
    EXPECT_EQ(lastPause, start);

    lastPause = start - 600;
    EXPECT_TRUE(YieldWhileRendering(lastPause));
    EXPECT_GE(lastPause - start, 35u) << "it slept about 40 ms and stored the time after";
    EXPECT_FALSE(YieldWhileRendering(lastPause));
}
