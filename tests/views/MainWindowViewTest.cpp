#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/CustomMessage.h"
#include "views/MainWindowView.h"

#include <atomic>

namespace
{
std::atomic<int> exitPreparations { 0 };
bool CountExitPreparation()
{
    ++exitPreparations;
    return true;
}
} // namespace

// The main view's exit message runs the exit preparation the application installed; its other
// messages, and the exit message while none is installed, change nothing.
TEST(MainWindowView, ExitMessageRunsTheInstalledExitPreparation)
{
    TestHome home;
    MainWindowView view;
    exitPreparations = 0;
    const auto dispatch = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); };

    MainWindowView::InstallExitPreparation(nullptr);
    PostCustomMessage(&view, MainWindowView::prepareForExitMessage, 0, {});
    dispatch();
    EXPECT_EQ(exitPreparations.load(), 0);

    MainWindowView::InstallExitPreparation(&CountExitPreparation);
    PostCustomMessage(&view, MainWindowView::prepareForExitMessage + 1, 0, {});
    dispatch();
    EXPECT_EQ(exitPreparations.load(), 0);

    PostCustomMessage(&view, MainWindowView::prepareForExitMessage, 0, {});
    EXPECT_TRUE(WaitUntil([] {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        return exitPreparations.load() == 1;
    }, 2000));
    MainWindowView::InstallExitPreparation(nullptr);
}
