#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/AppGlobals.h"
#include "core/CustomMessage.h"
#include "shell/HostApplication.h"
#include "views/MainWindowView.h"

// The main view's exit message runs the exit preparation (without a graph server only the
// exiting flag is set); its other messages change nothing.
TEST(MainWindowView, ExitMessageRunsTheExitPreparation)
{
    TestHome home;
    MainWindowView view;
    g_exiting = false;

    PostCustomMessage(&view, HostApplication::prepareForExitMessage + 1, 0, {});
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_FALSE(g_exiting.load());

    PostCustomMessage(&view, HostApplication::prepareForExitMessage, 0, {});
    EXPECT_TRUE(WaitUntil([] {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        return g_exiting.load();
    }, 2000));
    g_exiting = false;
}
