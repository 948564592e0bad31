#include "views/MainWindow.h"

#include "views/MainWindowView.h"

MainWindow::MainWindow(bool /*updateWindowShown*/)
    : juce::DocumentWindow("Tessaro", juce::Colours::black, juce::DocumentWindow::allButtons)
{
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
