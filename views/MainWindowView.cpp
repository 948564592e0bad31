#include "views/MainWindowView.h"

#include "core/CustomMessage.h"

#include <atomic>

namespace
{
std::atomic<MainWindowView::ExitPreparation> exitPreparation { nullptr };
}

MainWindowView::MainWindowView()
{
    setOpaque(true);
}

MainWindowView::~MainWindowView() = default;

void MainWindowView::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}

void MainWindowView::handleMessage(const juce::Message& message)
{
    const auto* custom = dynamic_cast<const CustomMessage*>(&message);
    if (custom == nullptr)
        return;

    // The user leaves the program: options saved, scratch folders emptied, the set closed.
    if (custom->commandId == prepareForExitMessage)
        if (const auto preparation = exitPreparation.load())
            preparation();
    // The view's other messages arrive with the views that answer them.
}

void MainWindowView::InstallExitPreparation(ExitPreparation preparation)
{
    exitPreparation.store(preparation);
}
