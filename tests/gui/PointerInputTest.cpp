#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/PointerInput.h"

// A window peer without a display server behind it: the framework routes pointer events that
// arrive at a peer to its component, which is what the test needs.
class PointerInputTestPeer : public juce::ComponentPeer
{
public:
    PointerInputTestPeer(juce::Component& component, int styleFlags) : juce::ComponentPeer(component, styleFlags) {}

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
class PointerInputPressRecorder : public juce::Component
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
    juce::ComponentPeer* createNewPeer(int styleFlags, void*) override { return new PointerInputTestPeer(*this, styleFlags); }
};

// The framework of this system makes no touch sources (touch events reach the program as mouse
// events), so only the mouse, source 0, can be pressed here; it must count as primary.
TEST(PointerInput, MousePressIsPrimary)
{
    PointerInputPressRecorder window;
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
