#pragma once
#include <juce_core/juce_core.h>

#include "audio/BMMidiDriverInterface.h"
#include "audio/LoadedSampleBuffers.h"
#include "audio/RewireChannelMessage.h"
#include "core/ProcessObjects.h"
#include "hosting/ContainerSharedMemory.h"

//==============================================================================
// The engine's rows of the process-wide objects (see core/ProcessObjects.h for the order they
// keep with the other layers' rows). Defined in EngineProcessObjects.cpp, which every program
// that links the engine links whole.

// Row 9: the request vocabulary's name tables, filled before anything can name a request.
struct DataNameTables
{
    DataNameTables();
};
extern DataNameTables g_data_name_tables;

// Rows 12 and 13.
extern SampleBufferList g_loaded_sample_buffers;         // audio/LoadedSampleBuffers.h
extern SampleBufferList g_prepared_sample_buffers;

// Row 21.
inline constexpr int g_max_midi_driver_interfaces = 10;
extern BMMidiDriverInterface (&g_midi_driver_interfaces)[g_max_midi_driver_interfaces];
extern int g_midi_driver_interface_count;
extern BMMidiDriverInterface g_midi_driver_interface;

void CloseMidiDriverInterfaces();

// Rows 22 and 23.
extern ContainerSharedMemory g_fxb_shared_memory;
extern ContainerSharedMemory g_startup_shared_memory;

// Row 24.
inline constexpr int g_rewire_channel_message_count = 64;
extern RewireChannelMessage (&g_rewire_channel_messages)[g_rewire_channel_message_count];

// Logs what the engine's rows could not set up (a shared block that did not open); start-up
// calls it once the session log runs.
void LogEngineStartupProblems();
