// The engine's rows of the process-wide objects, each on its row of the fixed order (see
// core/ProcessObjects.cpp); destroyed in the reverse order after the main function returns.
#include "audio/EngineProcessObjects.h"

#include "core/SessionLogger.h"
#include "server/RequestVocabulary.h"

namespace EngineProcessObjectsDetail
{
// The arrays of rows 21 and 24 are built as one object each, so that they keep their row.
struct MidiDriverInterfaces
{
    BMMidiDriverInterface interfaces[g_max_midi_driver_interfaces];
};

struct RewireChannelMessages
{
    RewireChannelMessages();
    RewireChannelMessage messages[g_rewire_channel_message_count];
};
} // namespace EngineProcessObjectsDetail

DataNameTables::DataNameTables()
{
    InitDataNameTables();
}

static const ProcessObjects::OrderMark processObjectsMark9 TESSARO_PROCESS_OBJECT_ROW(9) { 9 };
DataNameTables g_data_name_tables TESSARO_PROCESS_OBJECT_ROW(9);

// Row 11, the crash handler's installer, belongs to the shell.

static const ProcessObjects::OrderMark processObjectsMark12 TESSARO_PROCESS_OBJECT_ROW(12) { 12 };
SampleBufferList g_loaded_sample_buffers TESSARO_PROCESS_OBJECT_ROW(12);

static const ProcessObjects::OrderMark processObjectsMark13 TESSARO_PROCESS_OBJECT_ROW(13) { 13 };
SampleBufferList g_prepared_sample_buffers TESSARO_PROCESS_OBJECT_ROW(13);

// Rows 14 to 20 belong to the core.

static const ProcessObjects::OrderMark processObjectsMark21 TESSARO_PROCESS_OBJECT_ROW(21) { 21 };
static EngineProcessObjectsDetail::MidiDriverInterfaces midiDriverInterfaces TESSARO_PROCESS_OBJECT_ROW(21);
BMMidiDriverInterface (&g_midi_driver_interfaces)[g_max_midi_driver_interfaces] = midiDriverInterfaces.interfaces;
int g_midi_driver_interface_count = 0;
BMMidiDriverInterface g_midi_driver_interface TESSARO_PROCESS_OBJECT_ROW(21);

static const ProcessObjects::OrderMark processObjectsMark22 TESSARO_PROCESS_OBJECT_ROW(22) { 22 };
ContainerSharedMemory g_fxb_shared_memory TESSARO_PROCESS_OBJECT_ROW(22) = CreateFxbSharedMemory();

static const ProcessObjects::OrderMark processObjectsMark23 TESSARO_PROCESS_OBJECT_ROW(23) { 23 };
ContainerSharedMemory g_startup_shared_memory TESSARO_PROCESS_OBJECT_ROW(23) = CreateStartupSharedMemory();

static const ProcessObjects::OrderMark processObjectsMark24 TESSARO_PROCESS_OBJECT_ROW(24) { 24 };
static EngineProcessObjectsDetail::RewireChannelMessages rewireChannelMessages TESSARO_PROCESS_OBJECT_ROW(24);
RewireChannelMessage (&g_rewire_channel_messages)[g_rewire_channel_message_count] = rewireChannelMessages.messages;

//==============================================================================
EngineProcessObjectsDetail::RewireChannelMessages::RewireChannelMessages()
{
    for (auto& message : messages)
    {
        message.messageCode = RewireChannelMessage::kAudioChannelCode;
        message.channel = 0;
        message.sampleCount = 0;
    }
}

void CloseMidiDriverInterfaces()
{
    const int inUse = juce::jlimit(0, g_max_midi_driver_interfaces, g_midi_driver_interface_count);
    for (int i = 0; i < inUse; ++i)
        g_midi_driver_interfaces[i].Disconnect();
    g_midi_driver_interface.Disconnect();
    g_midi_driver_interface_count = 0;
}

void LogEngineStartupProblems()
{
    for (auto* block : { &g_fxb_shared_memory, &g_startup_shared_memory })
        if (!block->IsMapped())
            LogSessionMessage(juce::String("Cannot open shared memory \"") + block->GetName()
                                  + "\": " + block->GetOpenError() + "; plug-ins cannot run in the container",
                              "LogEngineStartupProblems()");
}
