#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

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

TEST(ModeFlags, OwnerDataTypes)
{
    struct Case
    {
        int type, owner;
    };
    const Case cases[] = {
        { 2, 45 },   // song -> set
        { 3, 2 },    // track -> song
        { 4, 3 },    // pattern -> track
        { 7, 4 },    // note -> pattern
        { 58, 4 },   // pattern automation curve -> pattern
        { 10, 8 },   // signal chain -> rack
        { 11, 10 },  // stream processor -> signal chain
        { 34, 35 },  // live control -> live control surface
        { 51, 11 },  // plug-in -> stream processor
        { 54, 11 },  // plug-in program -> stream processor
        { 8, 8 },    // rack: not in the table, itself
        { 45, 45 },  // set
        { 0, 0 },    { -1, -1 }, { 999, 999 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetOwnerDataType(c.type), c.owner) << c.type;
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

// A window peer without a display server behind it: the framework routes pointer events that
// arrive at a peer to its component, which is what the test needs.
class ModeFlagsTestPeer : public juce::ComponentPeer
{
public:
    ModeFlagsTestPeer(juce::Component& component, int styleFlags) : juce::ComponentPeer(component, styleFlags) {}

    void* getNativeHandle() const override { return nullptr; }
    void setVisible(bool) override {}
    void setTitle(const juce::String&) override {}
    void setBounds(const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal(juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal(juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised(bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen(bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon(const juce::Image&) override {}
    bool contains(juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains(p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop(bool) override { return false; }
    void toFront(bool) override {}
    void toBehind(juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void repaint(const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha(float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {}; }
    void textInputRequired(juce::Point<int>, juce::TextInputTarget&) override {}

private:
    juce::Rectangle<int> bounds;
};

// A window that records, for each pointer press, its source and whether it is the primary one.
class ModeFlagsPressRecorder : public juce::Component
{
public:
    void mouseDown(const juce::MouseEvent& e) override { presses.add({ e.source.getIndex(), IsPrimaryMouseSource(e) }); }

    struct Press
    {
        int index;
        bool primary;
    };
    juce::Array<Press> presses;

protected:
    juce::ComponentPeer* createNewPeer(int styleFlags, void*) override { return new ModeFlagsTestPeer(*this, styleFlags); }
};

// The framework of this system makes no touch sources (touch events reach the program as mouse
// events), so only the mouse, source 0, can be pressed here; it must count as primary.
TEST(ModeFlags, MousePressIsPrimary)
{
    ModeFlagsPressRecorder window;
    window.setBounds(0, 0, 200, 200);
    window.setVisible(true);
    window.addToDesktop(0);
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);

    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    const auto time = juce::Time::currentTimeMillis();
    peer->handleMouseEvent(mouse, { 50.0f, 50.0f }, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, time);
    peer->handleMouseEvent(mouse, { 50.0f, 50.0f }, {}, 0.0f, 0.0f, time + 1);
    window.removeFromDesktop();

    ASSERT_EQ(window.presses.size(), 1);
    EXPECT_EQ(window.presses[0].index, 0);
    EXPECT_TRUE(window.presses[0].primary);
}
