#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

class MainWindowView;

//==============================================================================
// The program's one main window. Its content is the MainWindowView.
class MainWindow : public juce::DocumentWindow
{
public:
    // updateWindowShown: the update window opened with it, which changes what the view shows first.
    explicit MainWindow(bool updateWindowShown);
    ~MainWindow() override;

    // The content view's listener side; never null while the window exists.
    juce::MessageListener* GetMainWindowView();

    void closeButtonPressed() override;

private:
    MainWindowView* view = nullptr; // owned through setContentOwned

    JUCE_DECLARE_NON_COPYABLE(MainWindow)
};
