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
