#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
// The content of the main window. Background threads and dialogs reach it by CustomMessage
// (GetActiveMainWindowView); the song view, bars and editors it holds come with their own code.
class MainWindowView : public juce::Component,
                       public juce::MessageListener
{
public:
    MainWindowView();
    ~MainWindowView() override;

    void paint(juce::Graphics& g) override;
    void handleMessage(const juce::Message& message) override;

    //==============================================================================
    // The message that the user leaves the program: the view runs the exit preparation the
    // application installed (options saved, scratch folders emptied, the set closed).
    static constexpr int prepareForExitMessage = 111;
    using ExitPreparation = bool (*)();
    static void InstallExitPreparation(ExitPreparation preparation);

private:
    JUCE_DECLARE_NON_COPYABLE(MainWindowView)
};
