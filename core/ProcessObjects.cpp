// The process-wide objects of the core layer and the order marks that every layer's rows record.
// Each object below is built on its row of the fixed order (TESSARO_PROCESS_OBJECT_ROW) and
// destroyed in the reverse order after the main function returns; the order mark before each row
// records both. The engine's rows are in audio/EngineProcessObjects.cpp, the shell's in
// shell/ShellProcessObjects.cpp. Give no object a constructor that reads an object of another
// file (function-local statics and compile-time constants are fine).
#include "core/ProcessObjects.h"

#include "core/AppGlobals.h"
#include "core/CpuBenchmark.h"
#include "core/NotchOptions.h"
#include "core/Options.h"
#include "core/SystemInfo.h"

#include <cstdio>
#include <cstdlib>

namespace ProcessObjectsDetail
{
// Constant-initialised: valid before any constructor of any row runs.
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

//==============================================================================
// The core rows. Rows 4 and 5 (the copied colour and scheme of the colour editors), 7 (the
// lessons' step-name converter), 10 (the high-score lists) and 25 (the ReWire deferred
// reset-position thread) take their places when their classes arrive.
static const ProcessObjects::OrderMark processObjectsMark1 TESSARO_PROCESS_OBJECT_ROW(1) { 1 };
juce::String g_update_prompt_text TESSARO_PROCESS_OBJECT_ROW(1);

static const ProcessObjects::OrderMark processObjectsMark2 TESSARO_PROCESS_OBJECT_ROW(2) { 2 };
juce::String g_update_change_log TESSARO_PROCESS_OBJECT_ROW(2);

static const ProcessObjects::OrderMark processObjectsMark3 TESSARO_PROCESS_OBJECT_ROW(3) { 3 };
juce::File g_color_scheme_editor_file TESSARO_PROCESS_OBJECT_ROW(3);

static const ProcessObjects::OrderMark processObjectsMark6 TESSARO_PROCESS_OBJECT_ROW(6) { 6 };
juce::String g_integrated_device_input_name TESSARO_PROCESS_OBJECT_ROW(6);
juce::String g_integrated_device_output_name TESSARO_PROCESS_OBJECT_ROW(6);

static const ProcessObjects::OrderMark processObjectsMark8 TESSARO_PROCESS_OBJECT_ROW(8) { 8 };
juce::Array<float> g_band_limited_step_table TESSARO_PROCESS_OBJECT_ROW(8);
juce::Array<float> g_band_limited_ramp_table TESSARO_PROCESS_OBJECT_ROW(8);

// Row 9 (the data name tables), row 11 (the crash handler) and rows 12 and 13 (the sample-buffer
// lists) belong to the engine and the shell.

static const ProcessObjects::OrderMark processObjectsMark14 TESSARO_PROCESS_OBJECT_ROW(14) { 14 };
Options g_options TESSARO_PROCESS_OBJECT_ROW(14);

static const ProcessObjects::OrderMark processObjectsMark15 TESSARO_PROCESS_OBJECT_ROW(15) { 15 };
std::atomic<int> g_notch_setting TESSARO_PROCESS_OBJECT_ROW(15) { 0 };

static const ProcessObjects::OrderMark processObjectsMark16 TESSARO_PROCESS_OBJECT_ROW(16) { 16 };
juce::String g_system_info_query TESSARO_PROCESS_OBJECT_ROW(16);

static const ProcessObjects::OrderMark processObjectsMark17 TESSARO_PROCESS_OBJECT_ROW(17) { 17 };
juce::String g_launch_store_page TESSARO_PROCESS_OBJECT_ROW(17) { "Home" };

static const ProcessObjects::OrderMark processObjectsMark18 TESSARO_PROCESS_OBJECT_ROW(18) { 18 };
juce::String g_cpu_analysis_text TESSARO_PROCESS_OBJECT_ROW(18);

static const ProcessObjects::OrderMark processObjectsMark19 TESSARO_PROCESS_OBJECT_ROW(19) { 19 };
juce::OwnedArray<CpuRecord> g_cpu_list TESSARO_PROCESS_OBJECT_ROW(19);

static const ProcessObjects::OrderMark processObjectsMark20 TESSARO_PROCESS_OBJECT_ROW(20) { 20 };
TabletModeState g_tablet_mode_state TESSARO_PROCESS_OBJECT_ROW(20);

// Rows 21 to 24 (the MIDI driver interfaces, the container link's shared blocks and the ReWire
// message records) belong to the engine.

static const ProcessObjects::OrderMark processObjectsMarkEnd TESSARO_PROCESS_OBJECT_ROW(ProcessObjects::kEndMark) {
    ProcessObjects::kEndMark
};
