#include "core/AppGlobals.h"

HostApplication* g_host_app = nullptr;

std::atomic<bool> g_scan_mode { false };
std::atomic<bool> g_shutting_down { false };
std::atomic<bool> g_exiting { false };
std::atomic<bool> g_abort_downloads { false };

bool g_launch_store = false;
// g_launch_store_page is defined in shell/ProcessObjects.cpp (process-wide object order).

DisplayArea g_display_total_area;
DisplayArea g_display_view_area;
double g_display_dpi = 96.0;
const double g_device_scale = 1.0;

SessionLogger* g_session_logger = nullptr;
WorkerThreadPool* g_worker_thread_pool = nullptr;
WorkerThreadPool* g_disk_loader_pool = nullptr;
SignalChainPool* g_signal_chain_pool = nullptr;
AudioStreamReaderThread* g_stream_reader_thread = nullptr;
MainWindow* g_main_window = nullptr;
MainWindow* g_dual_screen_window = nullptr;
PluginScanManager* g_plugin_scan_manager = nullptr;
juce::AudioFormatManager* g_audio_format_manager = nullptr;
juce::AudioPluginFormatManager* g_plugin_format_manager = nullptr;
