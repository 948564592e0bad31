// The process-wide objects that exist before the main function, in their fixed order. Each
// object below is constructed in the order of its definition and destroyed in the reverse order
// after the main function returns; the order marks between them record both. Keep every object
// of the list in this file, in this order, and give none of them a constructor that reads an
// object of another file (function-local statics and compile-time constants are fine).
#include "shell/ProcessObjects.h"

#include "server/RequestVocabulary.h"
#include "core/AppGlobals.h"
#include "core/CpuBenchmark.h"
#include "shell/CrashHandler.h"
#include "core/SessionLogger.h"
#include "core/SystemInfo.h"
#include "core/NotchOptions.h"
#include "core/Options.h"

#include <cstdio>
#include <cstdlib>

namespace ProcessObjectsDetail
{
// Constant-initialised: valid before any constructor of this file runs.
int orderEvents[ProcessObjects::kMaxOrderEvents] {};
int orderEventCount = 0;

void RecordOrderEvent(int event)
{
    if (orderEventCount < ProcessObjects::kMaxOrderEvents)
        orderEvents[orderEventCount++] = event;
}

// After the main function: plain C file output only, the framework may be gone.
void WriteExitRecord()
{
    const char* path = std::getenv(ProcessObjects::kExitRecordVariable);
    if (path == nullptr || *path == 0)
        return;
    if (std::FILE* file = std::fopen(path, "w"))
    {
        for (int i = 0; i < orderEventCount; ++i)
            std::fprintf(file, "%+d\n", orderEvents[i]);
        std::fclose(file);
    }
}

bool FillRewireChannelMessages();
} // namespace ProcessObjectsDetail

ProcessObjects::OrderMark::OrderMark(int markNumber) : number(markNumber)
{
    ProcessObjectsDetail::RecordOrderEvent(markNumber);
}

ProcessObjects::OrderMark::~OrderMark()
{
    ProcessObjectsDetail::RecordOrderEvent(-number);
    if (number == 1)
        ProcessObjectsDetail::WriteExitRecord();
}

int ProcessObjects::GetOrderEventCount()
{
    return ProcessObjectsDetail::orderEventCount;
}

int ProcessObjects::GetOrderEvent(int index)
{
    return juce::isPositiveAndBelow(index, ProcessObjectsDetail::orderEventCount) ? ProcessObjectsDetail::orderEvents[index]
                                                                                  : 0;
}

ProcessObjects::DataNameTables::DataNameTables()
{
    InitDataNameTables();
}

ProcessObjects::CrashHandlerInstaller::CrashHandlerInstaller()
{
    InstallCrashHandler();
}

//==============================================================================
// The objects, in their order. Rows 4 and 5 (the copied colour and scheme of the colour editors),
// 7 (the lessons' step-name converter), 10 (the high-score lists) and 25 (the ReWire deferred
// reset-position thread) take their places here when their classes arrive.

static const ProcessObjects::OrderMark processObjectsMark1 { 1 };
juce::String g_update_prompt_text;
static const ProcessObjects::OrderMark processObjectsMark2 { 2 };
juce::String g_update_change_log;
static const ProcessObjects::OrderMark processObjectsMark3 { 3 };
juce::File g_color_scheme_editor_file;
static const ProcessObjects::OrderMark processObjectsMark6 { 6 };
juce::String g_integrated_device_input_name;
juce::String g_integrated_device_output_name;
static const ProcessObjects::OrderMark processObjectsMark8 { 8 };
juce::Array<float> g_band_limited_step_table;
juce::Array<float> g_band_limited_ramp_table;
static const ProcessObjects::OrderMark processObjectsMark9 { 9 };
ProcessObjects::DataNameTables g_data_name_tables;

// The crash handler goes in before everything that follows.
static const ProcessObjects::OrderMark processObjectsMark11 { 11 };
const ProcessObjects::CrashHandlerInstaller g_crash_handler_installer;
static const ProcessObjects::OrderMark processObjectsMark12 { 12 };
SampleBufferList g_loaded_sample_buffers;
static const ProcessObjects::OrderMark processObjectsMark13 { 13 };
SampleBufferList g_prepared_sample_buffers;
static const ProcessObjects::OrderMark processObjectsMark14 { 14 };
Options g_options;
static const ProcessObjects::OrderMark processObjectsMark15 { 15 };
std::atomic<int> g_notch_setting { 0 };
static const ProcessObjects::OrderMark processObjectsMark16 { 16 };
juce::String g_system_info_query;
static const ProcessObjects::OrderMark processObjectsMark17 { 17 };
juce::String g_launch_store_page { "Home" };
static const ProcessObjects::OrderMark processObjectsMark18 { 18 };
juce::String g_cpu_analysis_text;
static const ProcessObjects::OrderMark processObjectsMark19 { 19 };
juce::OwnedArray<CpuRecord> g_cpu_list;
static const ProcessObjects::OrderMark processObjectsMark20 { 20 };
TabletModeState g_tablet_mode_state;
static const ProcessObjects::OrderMark processObjectsMark21 { 21 };
BMMidiDriverInterface g_midi_driver_interfaces[g_max_midi_driver_interfaces];
int g_midi_driver_interface_count = 0;
BMMidiDriverInterface g_midi_driver_interface;
static const ProcessObjects::OrderMark processObjectsMark22 { 22 };
ContainerSharedMemory g_fxb_shared_memory = CreateFxbSharedMemory();
static const ProcessObjects::OrderMark processObjectsMark23 { 23 };
ContainerSharedMemory g_startup_shared_memory = CreateStartupSharedMemory();
static const ProcessObjects::OrderMark processObjectsMark24 { 24 };
RewireChannelMessage g_rewire_channel_messages[g_rewire_channel_message_count];
[[maybe_unused]] static const bool processObjectsRewireFilled = ProcessObjectsDetail::FillRewireChannelMessages();
static const ProcessObjects::OrderMark processObjectsMarkEnd { ProcessObjects::kEndMark };

//==============================================================================
bool ProcessObjectsDetail::FillRewireChannelMessages()
{
    for (auto& message : g_rewire_channel_messages)
    {
        message.messageCode = RewireChannelMessage::kAudioChannelCode;
        message.channel = 0;
        message.sampleCount = 0;
    }
    return true;
}

void CloseMidiDriverInterfaces()
{
    const int inUse = juce::jlimit(0, g_max_midi_driver_interfaces, g_midi_driver_interface_count);
    for (int i = 0; i < inUse; ++i)
        g_midi_driver_interfaces[i].Disconnect();
    g_midi_driver_interface.Disconnect();
    g_midi_driver_interface_count = 0;
}

void ProcessObjects::LogStartupProblems()
{
    for (auto* block : { &g_fxb_shared_memory, &g_startup_shared_memory })
        if (!block->IsMapped())
            LogSessionMessage(juce::String("Cannot open shared memory \"") + block->GetName()
                                  + "\": " + block->GetOpenError() + "; plug-ins cannot run in the container",
                              "ProcessObjects::LogStartupProblems()");
}
