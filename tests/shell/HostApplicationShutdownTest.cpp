#include <gtest/gtest.h>

#include "audio/AudioStreamReaderThread.h"
#include "common/TestHome.h"
#include "core/AppGlobals.h"
#include "core/FolderHelpers.h"
#include "core/InstalledContent.h"
#include "core/LibraryLocations.h"
#include "core/SessionLogger.h"
#include "core/WorkerThreadPool.h"
#include "gui/InterfaceScaler.h"
#include "gui/WindowScheme.h"
#include "hosting/PluginScanManager.h"
#include "model/ParticlePools.h"
#include "model/PeakScanner.h"
#include "model/ProjectData.h"
#include "model/SetData.h"
#include "model/SignalChainPool.h"
#include "server/GraphTE.h"
#include "shell/HostApplication.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace HostApplicationShutdownTestDetail
{
// The installed core content (options file and icons) with the signal chain pool asked for, so
// that start-up takes its ordinary path and creates every object it knows.
void SeedInstalledContent()
{
    const auto user = GetDefaultUserFolder().getChildFile("User");
    user.createDirectory();
    user.getChildFile("options.xml")
        .replaceWithText("<g_options><maximize_thread_use>1</maximize_thread_use>"
                         "<splash_screen_duration>0</splash_screen_duration></g_options>");
    const auto icons = GetDefaultLibraryFolder().getChildFile("Skins").getChildFile("icons");
    icons.createDirectory();
    for (int i = 0; i < requiredCoreIconCount; ++i)
        icons.getChildFile("icon" + juce::String(i) + ".png").replaceWithText("x");
}
} // namespace HostApplicationShutdownTestDetail

TEST(HostApplicationShutdown, EveryStartupObjectGoesInTableOrderWithTheLoggerLast)
{
    TestHome home;
    const auto previousLogs = GetLogsFolder();
    ResetSessionLogForTesting();
    HostApplicationShutdownTestDetail::SeedInstalledContent();
    const bool savedMaximize = g_options.maximize_thread_use;
    const int savedSplash = g_options.splash_screen_duration;

    juce::JUCEApplicationBase::createInstance = &CreateHostApplication; // as the program's main does
    std::unique_ptr<juce::JUCEApplicationBase> app(CreateHostApplication());
    auto* host = static_cast<HostApplication*>(app.get());
    host->initialise("");
    ASSERT_NE(g_session_logger, nullptr);

    // message 101 continues start-up; the start-up thread creates its objects and initialises
    // the graph server, which opens its set
    const auto logFile = GetLogsFolder().getChildFile("sessionlog_current.txt");
    for (int i = 0; i < 300 && !logFile.loadFileAsString().contains("Finished Graph init"); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    ASSERT_TRUE(logFile.loadFileAsString().contains("Finished Graph init")) << logFile.loadFileAsString();
    EXPECT_FALSE(logFile.loadFileAsString().contains("Core content is not installed"));

    ASSERT_NE(g_graph_server, nullptr);
    ASSERT_NE(g_graph_server->GetProject(), nullptr);
    EXPECT_NE(g_graph_server->GetSet(), nullptr);
    EXPECT_TRUE(g_graph_server->IsInitialised());
    const std::pair<const char*, const void*> created[] = {
        { "interface scaler", g_interface_scaler },     { "window scheme", g_scheme },
        { "audio format manager", g_audio_format_manager }, { "plug-in scan manager", g_plugin_scan_manager },
        { "plug-in format manager", g_plugin_format_manager }, { "audio particle pool", g_audio_particle_pool },
        { "MIDI particle pool", g_midi_particle_pool },  { "stream reader", g_stream_reader_thread },
        { "signal chain pool", g_signal_chain_pool },    { "worker pool", g_worker_thread_pool },
        { "disk loader pool", g_disk_loader_pool },      { "peak scanner", g_peak_scanner },
    };
    for (const auto& [name, object] : created)
        EXPECT_NE(object, nullptr) << name << " was not created";

    host->shutdown();

    const auto names = HostApplication::GetShutdownStepNames();
    const auto& trace = host->GetShutdownTrace();
    ASSERT_GE(trace.size(), 4);
    int at = 0;
    for (const auto& step : trace)
    {
        const int index = names.indexOf(step);
        ASSERT_GE(index, at) << "out of table order: " << step;
        at = index;
    }
    EXPECT_EQ(trace[0], "write shutdown line");
    EXPECT_EQ(trace[trace.size() - 1], "delete session logger");
    EXPECT_EQ(names[names.size() - 1], "delete session logger");
    for (const auto* step : { "delete peak scanner", "delete worker pools", "delete interface scaler",
                              "delete graph server", "delete stream reader", "delete signal chain pool",
                              "delete particle pools", "delete format managers and plug-in scan manager",
                              "delete window scheme" })
        EXPECT_TRUE(trace.contains(step)) << step;
    // the songs' streaming players and racks go with the graph server, before their threads
    EXPECT_LT(names.indexOf("delete graph server"), names.indexOf("delete stream reader"));
    EXPECT_LT(names.indexOf("delete graph server"), names.indexOf("delete signal chain pool"));
    EXPECT_LT(names.indexOf("delete graph server"), names.indexOf("delete particle pools"));

    const std::pair<const char*, const void*> remaining[] = {
        { "session logger", g_session_logger },         { "graph server", g_graph_server },
        { "interface scaler", g_interface_scaler },     { "window scheme", g_scheme },
        { "audio format manager", g_audio_format_manager }, { "plug-in scan manager", g_plugin_scan_manager },
        { "plug-in format manager", g_plugin_format_manager }, { "audio particle pool", g_audio_particle_pool },
        { "MIDI particle pool", g_midi_particle_pool },  { "stream reader", g_stream_reader_thread },
        { "signal chain pool", g_signal_chain_pool },    { "worker pool", g_worker_thread_pool },
        { "disk loader pool", g_disk_loader_pool },      { "peak scanner", g_peak_scanner },
        { "main window", g_main_window },                { "second screen window", g_dual_screen_window },
    };
    for (const auto& [name, object] : remaining)
        EXPECT_EQ(object, nullptr) << name << " is left after shutdown";
    EXPECT_TRUE(g_shutting_down.load());

    const auto log = GetLogsFolder().getChildFile("sessionlog_current.txt").loadFileAsString();
    EXPECT_TRUE(log.trimEnd().endsWith("[HostApplication::shutdown()] Shutting down Tessaro complete")) << log;

    app.reset();
    g_host_app = nullptr;
    g_shutting_down = false;
    g_abort_downloads = false;
    g_options.maximize_thread_use = savedMaximize;
    g_options.splash_screen_duration = savedSplash;
    SetLogsFolder(previousLogs);
    ResetSessionLogForTesting();
}
