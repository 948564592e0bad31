#include "views/MainWindow.h"

#include "views/MainWindowView.h"

#include "core/AppGlobals.h"
#include "core/CustomMessage.h"

MainWindow::MainWindow(bool /*updateWindowShown*/)
    : juce::DocumentWindow("Tessaro", juce::Colours::black, juce::DocumentWindow::allButtons)
{
    // Background threads post to the program's main window through GetActiveMainWindowView.
    InstallMainWindowViewReader([]() -> juce::MessageListener* {
        return g_main_window != nullptr ? g_main_window->GetMainWindowView() : nullptr;
    });
    view = new MainWindowView();
    setContentOwned(view, false);
    setUsingNativeTitleBar(true);
    setResizable(true, true);
    centreWithSize(1024, 768);
    setVisible(true);
}

MainWindow::~MainWindow() = default;

juce::MessageListener* MainWindow::GetMainWindowView()
{
    return view;
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplicationBase::quit();
}
