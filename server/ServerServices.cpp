#include "server/ServerServices.h"

#include "audio/AudioInterfaceProcessor.h"
#include "core/AppGlobals.h"
#include "server/GraphTE.h"

int ServerAllocateMidiChannel()
{
    if (auto* server = g_graph_server)
        return server->AllocateMidiChannel();
    return 0;
}

void ServerNoteMidiInput()
{
    if (auto* server = g_graph_server)
        server->SignalNoteInput();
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

//------------------------------------------------------------------------------
// Undo, audio engine and controller services.

void ServerPushUndo(int changeKind, int subKind)
{
    if (auto* server = g_graph_server)
        server->PushUndo(changeKind, subKind);
}

void ServerSuspendAudio(bool closeDevice)
{
    // The selected song, when it plays, stops at once here (SongData::Stop) once songs have
    // their transport.

    auto* processor = AudioInterfaceProcessor::GetInstance();
    if (processor == nullptr)
        return;

    if (closeDevice)
    {
        // A shutdown already under way keeps its flag.
        const bool wasStopping = g_shutting_down.exchange(true);
        processor->StopDevice();
        g_shutting_down = wasStopping;
    }
    processor->SetSuspended(true);
}

void ServerResumeAudio()
{
    if (auto* processor = AudioInterfaceProcessor::GetInstance())
    {
        // A device that the suspension stopped plays again.
        if (! processor->IsDeviceRunning())
            processor->StartDevice();
        processor->SetSuspended(false);
    }
}

juce::String ServerGetDeviceTypeName()
{
    if (auto* processor = AudioInterfaceProcessor::GetInstance())
        return processor->GetDeviceTypeName();
    return {};
}

// The three below hand their message to the control input manager, which sends it to the
// connected hardware; the server has no control input manager yet, so there is nowhere to send.
void ServerSendSongPositionToDevices(double positionBeats)
{
    juce::ignoreUnused(positionBeats);
}

void ServerSendTempoToDevices(double tempo)
{
    juce::ignoreUnused(tempo);
}

void ServerSendToControllers(const juce::MidiMessage& message)
{
    juce::ignoreUnused(message);
}
