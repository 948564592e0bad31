#pragma once
#include <juce_core/juce_core.h>

#include "core/TabletModeState.h"

#include <atomic>

class Options;
struct CpuRecord;

//==============================================================================
// The process-wide objects that exist before the main function, built in one fixed order and
// destroyed after the main function in the reverse order. Each layer defines its rows in a file
// of its own that every program of that layer links whole: core/ProcessObjects.cpp (this file's
// rows and the order marks), audio/EngineProcessObjects.cpp (the engine's rows) and
// shell/ShellProcessObjects.cpp (the crash handler's installer). The row number fixes the order
// across the files: an object is built after every object of a lower row, wherever it is defined.
// No constructor among them reads an object of another source file or starts a thread. The crash
// handler is installed before the sample-buffer lists and everything after them.
//
// Message thread unless a row says otherwise (the sample-buffer lists and the shared blocks carry
// their own locks).

// Places a process object on its row (1 to 99) of the fixed order. Its order mark goes before it
// on the same row.
#define TESSARO_PROCESS_OBJECT_ROW(row) __attribute__((init_priority(1000 + 10 * (row))))

extern juce::String g_update_prompt_text;               // the prompt of an offered update
extern juce::String g_update_change_log;                // its change log
extern juce::File g_color_scheme_editor_file;           // the colour-scheme editor's current file
extern juce::String g_integrated_device_input_name;     // the groovebox's MIDI ports, set by its scan
extern juce::String g_integrated_device_output_name;
extern juce::Array<float> g_band_limited_step_table;    // filled once by the wave generator
extern juce::Array<float> g_band_limited_ramp_table;

class ProcessObjects
{
public:
    // Records its number when built and its negative when destroyed: the order tests read them.
    struct OrderMark
    {
        explicit OrderMark(int markNumber);
        ~OrderMark();
        const int number;
    };
    static constexpr int kEndMark = 99;
    static constexpr int kMaxOrderEvents = 128;

    static int GetOrderEventCount();
    static int GetOrderEvent(int index);

    // When this variable names a file, the order events are written to it after the main
    // function, once the first mark is destroyed.
    static constexpr const char* kExitRecordVariable = "TESSARO_PROCESS_OBJECTS_EXIT_RECORD";
};

extern Options g_options;                                // core/Options.h
extern std::atomic<int> g_notch_setting;                 // core/NotchOptions.h
extern juce::String g_system_info_query;                 // core/SystemInfo.h
extern juce::String g_launch_store_page;                 // core/AppGlobals.h
extern juce::String g_cpu_analysis_text;                 // core/CpuBenchmark.h
extern juce::OwnedArray<CpuRecord> g_cpu_list;

extern TabletModeState g_tablet_mode_state;
