#pragma once
#include <juce_core/juce_core.h>

#include <atomic>

class HostApplication;
class SessionLogger;
class WorkerThreadPool;
class SignalChainPool;
class AudioStreamReaderThread;
class Options;
class MainWindow;
class PluginScanManager;
namespace juce
{
class AudioFormatManager;
class AudioPluginFormatManager;
} // namespace juce

//==============================================================================
// Process-wide state of the application shell. The flags are written by the message thread and
// read by loaders and threads of every subsystem, which stop early once g_shutting_down is set.
// Owned objects are created by start-up and deleted by HostApplication::shutdown.

extern HostApplication* g_host_app;

extern std::atomic<bool> g_scan_mode;
extern std::atomic<bool> g_shutting_down;   // may go back to false: server and locale switches set it for a while
extern std::atomic<bool> g_exiting;         // set by the exit preparation, never cleared
extern std::atomic<bool> g_abort_downloads;

extern bool g_launch_store;
extern juce::String g_launch_store_page;     // "Home" until the command line names a page

// A display area in pixels of the desktop.
struct DisplayArea
{
    int x = 0, y = 0, width = 0, height = 0;
};
extern DisplayArea g_display_total_area;
extern DisplayArea g_display_view_area;
extern double g_display_dpi;
extern const double g_device_scale;

extern SessionLogger* g_session_logger;      // read under the session log's dispatch lock
extern WorkerThreadPool* g_worker_thread_pool;
extern WorkerThreadPool* g_disk_loader_pool;
extern AudioStreamReaderThread* g_stream_reader_thread;  // "AudioStreamReaderThreadPool": fills streaming players
extern SignalChainPool* g_signal_chain_pool;  // "SignalChain Pool": racks of a block, on pre-started workers
extern MainWindow* g_main_window;
extern MainWindow* g_dual_screen_window;
extern PluginScanManager* g_plugin_scan_manager;
extern juce::AudioFormatManager* g_audio_format_manager;
extern juce::AudioPluginFormatManager* g_plugin_format_manager;
