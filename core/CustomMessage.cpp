#include "core/CustomMessage.h"

#include "core/AppGlobals.h"

CustomMessage::CustomMessage(int commandIdToUse, int valueToUse, const juce::String& textToUse, void* dataToUse)
    : commandId(commandIdToUse), value(valueToUse), text(textToUse), data(dataToUse)
{
}

CustomMessage::~CustomMessage() = default;

void PostCustomMessage(juce::MessageListener* listener, int commandId, int value, const juce::String& text)
{
    if (listener == nullptr)
        return;
    listener->postMessage(new CustomMessage(commandId, value, text, nullptr));
}

void PostCustomMessageWithData(juce::MessageListener* listener, int commandId, void* data)
{
    if (listener == nullptr)
        return;
    listener->postMessage(new CustomMessage(commandId, 0, {}, data));
}

namespace
{
std::atomic<juce::MessageListener*> customMessageTestView { nullptr };
std::atomic<MainWindowViewReader> mainWindowViewReader { nullptr };
} // namespace

void InstallMainWindowViewReader(MainWindowViewReader reader)
{
    mainWindowViewReader.store(reader);
}

juce::MessageListener* GetActiveMainWindowView()
{
    if (g_shutting_down.load())
        return nullptr;
    const auto reader = mainWindowViewReader.load();
    if (auto* view = reader != nullptr ? reader() : nullptr)
        return view;
    return customMessageTestView.load();
}

void SetMainWindowViewForTesting(juce::MessageListener* listener)
{
    customMessageTestView.store(listener);
}
