#include <gtest/gtest.h>

#include "core/AppGlobals.h"
#include "core/ModeFlags.h"
#include "core/Options.h"

// Keeps the mode flags and the shutdown flag, and puts them back afterwards.
class ModeFlagsState : public ::testing::Test
{
protected:
    void TearDown() override
    {
        g_options.editor_mode = savedEditorMode;
        g_options.loop_builder_mode = savedLoopBuilderMode;
        g_options.home_screen_disabled = savedHomeScreenDisabled;
        g_shutting_down = savedShuttingDown;
    }

    const bool savedEditorMode = g_options.editor_mode;
    const bool savedLoopBuilderMode = g_options.loop_builder_mode;
    const bool savedHomeScreenDisabled = g_options.home_screen_disabled;
    const bool savedShuttingDown = g_shutting_down.load();
};

TEST_F(ModeFlagsState, ModesFollowTheOptions)
{
    struct Case
    {
        bool editor, loopBuilder, fullHost;
    };
    const Case cases[] = { { false, false, true }, { true, false, false }, { false, true, false }, { true, true, false } };
    for (const auto& c : cases)
    {
        g_options.editor_mode = c.editor;
        g_options.loop_builder_mode = c.loopBuilder;
        EXPECT_EQ(IsEditorMode(), c.editor);
        EXPECT_EQ(IsLoopBuilderMode(), c.loopBuilder);
        EXPECT_EQ(IsFullHostMode(), c.fullHost) << c.editor << c.loopBuilder;
    }

    g_options.home_screen_disabled = true;
    EXPECT_TRUE(IsHomeScreenDisabled());
    g_options.home_screen_disabled = false;
    EXPECT_FALSE(IsHomeScreenDisabled());
}

TEST(ModeFlags, QV3AudioInterface)
{
    EXPECT_TRUE(IsQV3AudioInterfaceInUse(true, "QV-3 Audio"));
    EXPECT_TRUE(IsQV3AudioInterfaceInUse(true, "USB QV-3"));
    EXPECT_FALSE(IsQV3AudioInterfaceInUse(false, "QV-3 Audio"));  // device not connected
    EXPECT_FALSE(IsQV3AudioInterfaceInUse(true, "qv-3 audio"));   // case-sensitive
    EXPECT_FALSE(IsQV3AudioInterfaceInUse(true, "QV3"));
    EXPECT_FALSE(IsQV3AudioInterfaceInUse(true, ""));
}

TEST_F(ModeFlagsState, TouchKeyboardOnlyWithServerAndKeyboardMode)
{
    int shown = 0, hidden = 0;
    const TouchKeyboardAction show = [&] { ++shown; return true; };
    const TouchKeyboardAction hide = [&] { ++hidden; return true; };

    g_shutting_down = false;
    struct Case
    {
        bool server, keyboardMode;
    };
    for (const auto& c : { Case { false, false }, Case { true, false }, Case { false, true } })
    {
        EXPECT_FALSE(ShowSystemTouchKeyboard(c.server, c.keyboardMode, show));
        EXPECT_FALSE(HideSystemTouchKeyboard(c.server, c.keyboardMode, hide));
    }
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(hidden, 0);

    EXPECT_TRUE(ShowSystemTouchKeyboard(true, true, show));
    EXPECT_TRUE(HideSystemTouchKeyboard(true, true, hide));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(hidden, 1);

    // While shutting down the keyboard is left alone; showing is not affected.
    g_shutting_down = true;
    EXPECT_FALSE(HideSystemTouchKeyboard(true, true, hide));
    EXPECT_EQ(hidden, 1);
    EXPECT_TRUE(ShowSystemTouchKeyboard(true, true, show));
    EXPECT_EQ(shown, 2);
}
