#pragma once
#include <juce_core/juce_core.h>

#include "audio/BMMidiDriverInterface.h"
#include "audio/RewireChannelMessage.h"
#include "hosting/ContainerSharedMemory.h"
#include "audio/LoadedSampleBuffers.h"
#include "core/TabletModeState.h"

#include <atomic>

class Options;
struct CpuRecord;

//==============================================================================
// The process-wide objects that exist before the main function, all defined in
// ProcessObjects.cpp in this order and destroyed after the main function in the reverse order.
// No constructor among them reads an object of another source file or starts a thread. The
// crash handler is installed before the sample-buffer lists and everything after them.
//
// Message thread unless a row says otherwise (the sample-buffer lists and the shared blocks carry
// their own locks).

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
    // Builds the request vocabulary's name tables (InitDataNameTables).
    struct DataNameTables
    {
        DataNameTables();
    };

    // Installs the crash handler (InstallCrashHandler); it stays installed until the process ends.
    struct CrashHandlerInstaller
    {
        CrashHandlerInstaller();
    };

    // Cheap marks between the objects above that record, into a fixed table and without
    // allocating, when they are constructed and destroyed; the order of the marks is the order of
    // the objects around them. The mark number is the row of the object that follows it (1 is the
    // first mark of the file); kEndMark is the last.
    struct OrderMark
    {
        explicit OrderMark(int markNumber);
        ~OrderMark();
        const int number;
    };
    static constexpr int kEndMark = 99;
    static constexpr int kMaxOrderEvents = 128;

    // The events so far: +n when mark n was constructed, -n when it was destroyed.
    static int GetOrderEventCount();
    static int GetOrderEvent(int index);

    // When this environment variable names a file, the first mark's destruction (the last of the
    // file's objects to go) writes every event to it, one per line ("+n" or "-n").
    static constexpr const char* kExitRecordVariable = "TESSARO_PROCESS_OBJECTS_EXIT_RECORD";

    // Logs, once the session log runs, what could not be built before the main function (the
    // shared blocks of the container link). Message thread, during start-up.
    static void LogStartupProblems();
};

extern ProcessObjects::DataNameTables g_data_name_tables;
extern const ProcessObjects::CrashHandlerInstaller g_crash_handler_installer;

// Rows whose declarations also live in their own headers.
extern SampleBufferList g_loaded_sample_buffers;         // shell/LoadedSampleBuffers.h
extern SampleBufferList g_prepared_sample_buffers;
extern Options g_options;                                // views/Options.h
extern std::atomic<int> g_notch_setting;                 // views/NotchOptions.h
extern juce::String g_system_info_query;                 // shell/SystemInfo.h
extern juce::String g_launch_store_page;                 // shell/AppGlobals.h
extern juce::String g_cpu_analysis_text;                 // shell/CpuBenchmark.h
extern juce::OwnedArray<CpuRecord> g_cpu_list;

extern TabletModeState g_tablet_mode_state;

// The MIDI driver clients: up to 10 in use (g_midi_driver_interface_count) and one more.
inline constexpr int g_max_midi_driver_interfaces = 10;
extern BMMidiDriverInterface g_midi_driver_interfaces[g_max_midi_driver_interfaces];
extern int g_midi_driver_interface_count;
extern BMMidiDriverInterface g_midi_driver_interface;

// Disconnects the entries in use and the single interface, and sets the count to 0. An
// unconnected interface stays as it is. Message thread (the options dialog).
void CloseMidiDriverInterfaces();

// The container link's blocks (see hosting/ContainerSharedMemory.h).
extern ContainerSharedMemory g_fxb_shared_memory;
extern ContainerSharedMemory g_startup_shared_memory;

// The ReWire device's channel messages; filled by its real-time thread.
inline constexpr int g_rewire_channel_message_count = 64;
extern RewireChannelMessage g_rewire_channel_messages[g_rewire_channel_message_count];
