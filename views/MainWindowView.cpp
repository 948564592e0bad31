#include "views/MainWindowView.h"

MainWindowView::MainWindowView()
{
    setOpaque(true);
}

MainWindowView::~MainWindowView() = default;

void MainWindowView::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}

void MainWindowView::handleMessage(const juce::Message&)
{
    // No message of the view is handled yet: they arrive with the views that answer them.
}
