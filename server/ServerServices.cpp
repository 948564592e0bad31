#include "server/ServerServices.h"

#include "server/GraphTE.h"

int ServerAllocateMidiChannel()
{
    if (auto* server = g_graph_server)
        return server->AllocateMidiChannel();
    return 0;
}

double ServerGetPlaybackTempo()
{
    if (auto* server = g_graph_server)
        return server->GetPlaybackTempo();
    return 0.0;
}

void ServerGetPlaybackTimeSignature(int& numerator, int& denominator)
{
    numerator = 0;
    denominator = 0;
    if (auto* server = g_graph_server)
        server->GetPlaybackTimeSignature(numerator, denominator);
}

void ServerQueueMessageBox(const juce::String& text, const juce::String& title)
{
    if (auto* server = g_graph_server)
        server->QueueMessageBox(text, title);
}

bool ServerTakeMessageBox(juce::String& text, juce::String& title)
{
    if (auto* server = g_graph_server)
        return server->TakeMessageBox(text, title);
    return false;
}

void ServerSetHelpNote(const juce::String& text)
{
    if (auto* server = g_graph_server)
        server->SetHelpNote(text);
}

void ServerReloadContent()
{
    if (auto* server = g_graph_server)
        server->ReloadContent(false, false);
}

//------------------------------------------------------------------------------
// Automation recording for model objects.

void ServerRecordAutomationFor(GraphTEObject* target, int dataType, int dataFunction, double value,
                               int parameterIndex)
{
    juce::ignoreUnused(dataType, dataFunction, value, parameterIndex);

    auto* server = g_graph_server;
    if (server == nullptr || server->IsDestroying() || target == nullptr)
        return;

    const juce::ScopedLock serverLock(server->GetServerLock());
    // The recording goes to the selected song's tracks; the server holds no song selection yet,
    // so there is nowhere to record.
}
