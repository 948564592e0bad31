#include "shell/HostApplication.h"
#include "audio/AudioStreamReaderThread.h"
#include "audio/LoadedSampleBuffers.h"
#include "gui/FileChooserLauncher.h"
#include "model/PatternData.h"
#include "model/SignalChainPool.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "audio/EngineProcessObjects.h"
#include "core/AppGlobals.h"
#include "core/CpuBenchmark.h"
#include "core/CustomMessage.h"
#include "core/FolderHelpers.h"
#include "core/InstalledContent.h"
#include "core/LibraryLocations.h"
#include "core/LibraryMaintenance.h"
#include "core/NameTexts.h"
#include "core/Options.h"
#include "core/Profiler.h"
#include "core/SessionLogger.h"
#include "core/SplashStatus.h"
#include "core/SystemInfo.h"
#include "core/WorkerThreadPool.h"
#include "gui/InterfaceScaler.h"
#include "gui/WindowScheme.h"
#include "hosting/PluginScanManager.h"
#include "model/ParticlePools.h"
#include "model/PeakScanner.h"
#include "model/SongData.h"
#include "platform/InstanceLock.h"
#include "platform/PlatformDisplay.h"
#include "platform/PlatformFolders.h"
#include "platform/PlatformThreads.h"
#include "platform/RegistryStore.h"
#include "platform/TerminationSignals.h"
#include "server/DataVar.h"
#include "server/GraphRequests.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"
#include "shell/CommandLine.h"
#include "shell/CrashHandler.h"
#include "shell/SuspendSave.h"
#include "shell/WindowTitle.h"
#include "views/MainWindow.h"
#include "views/MainWindowView.h"

namespace
{
enum HostApplicationMessage
{
    openMainWindowMessage = 49,
    continueStartupMessage = 101,
    splashStatusMessage = 167,
};

const char* const startupCategory = "Startup";
const char* const startupThreadCategory = "Startup Thread";
const char* const shutdownCategory = "HostApplication::shutdown()";
} // namespace

juce::JUCEApplicationBase* CreateHostApplication()
{
    return new HostApplication();
}

//==============================================================================
HostApplication::HostApplication() : juce::Thread("Startup Thread")
{
}

HostApplication::~HostApplication()
{
    stopTimer();
    TerminationSignals::Uninstall();
    instanceLock.reset();
}

const juce::String HostApplication::getApplicationName()
{
    return "Tessaro";
}

const juce::String HostApplication::getApplicationVersion()
{
    return "1.0";
}

bool HostApplication::moreThanOneInstanceAllowed()
{
    // One instance per user is enforced by our own instance lock in initialiseApp, which also
    // hands a second launch's command line over; the framework's own check cannot do that here.
    return true;
}

bool HostApplication::initialiseApp()
{
    const auto commandLine = getCommandLineParameters();
    if (!CommandLine::IsScanMode(commandLine))
    {
        instanceLock = std::make_unique<InstanceLock>();
        // a holder that is just ending leaves no pid behind: try once more before going on without a lock
        if (instanceLock->Acquire() || (InstanceLock::GetRunningInstancePid() == 0 && instanceLock->Acquire()))
        {
            instanceLock->StartListening([this](const juce::String& line) { anotherInstanceStarted(line); });
        }
        else if (InstanceLock::GetRunningInstancePid() > 0)
        {
            // Another instance runs for this user: it gets our command line and we quit.
            if (!InstanceLock::SendToRunningInstance(commandLine))
                juce::Logger::writeToLog("Tessaro is already running but did not answer; nothing was handed over.");
            instanceLock.reset();
            return false;
        }
        else
        {
            // No lock could be made (its folder is unusable): go on without one; start-up then
            // reports a home it cannot write.
            juce::Logger::writeToLog("Tessaro could not create its instance lock.");
            instanceLock.reset();
        }
    }

    TerminationSignals::Install([this] {
        // A request to end from the system (log-out, shutdown, kill): nobody answers a save
        // question, so the song is kept as on a suspend, then the normal shutdown runs.
        if (initialised && !g_scan_mode.load() && !g_exiting.load())
            SaveSelectedSongOnSuspend();
        systemRequestedQuit();
    });

    // the framework's own start
    return juce::JUCEApplicationBase::initialiseApp();
}

//==============================================================================
void HostApplication::initialise(const juce::String& commandLine)
{
    initialised = true;
    g_shutting_down = false;
    g_exiting = false;

    // The logs folder must be known before the first line; a scan-mode instance shares it with
    // the running program and must not rotate its logs.
    g_scan_mode = CommandLine::IsScanMode(commandLine);
    g_options.SetUpLibraries();
    // A crash from here on leaves its dump in the library just placed.
    UpdateCrashHandlerPaths();

    // The diagnostic switch file asks for the CPU benchmark; its report waits for the logger.
    if (IsCpuBenchmarkRequested(g_options.library_directory))
        RunCpuBenchmark();

    WriteSessionLogLine(commandLine, "HostApplication::initialise(): commandLine");

    if (CommandLine::IsScanMode(commandLine))
    {
        StartScanMode(commandLine);
        return;
    }

    if (!CheckLogsFolderWritable())
        return;

    if (CommandLine::HasSongPath(commandLine))
    {
        const auto songPath = CommandLine::GetSongPath(commandLine);
        WriteSessionLogLine(songPath, "HostApplication::initialise(): startup song");
        SetStartupSongPath(songPath);
    }

    SessionLogger::Create();
    LogEngineStartupProblems();
    if (g_cpu_analysis_text.isNotEmpty())
        WriteSessionLogLine(g_cpu_analysis_text.trimEnd(), "HostApplication::initialise()");
    StartAudioThreadSwitchLog();

    const auto& desktop = juce::Desktop::getInstance();
    if (const auto* display = desktop.getDisplays().getPrimaryDisplay())
    {
        const auto& total = display->totalArea;
        const auto& work = display->userArea;
        g_display_total_area = { total.getX(), total.getY(), total.getWidth(), total.getHeight() };
        g_display_view_area = { work.getX(), work.getY(), work.getWidth(), work.getHeight() };
        g_display_dpi = display->dpi;
    }
    else
    {
        // no display attached: the platform's default layout stands in
        const auto layout = PlatformDisplay::GetDefaultLayout();
        g_display_total_area = { layout.totalArea.x, layout.totalArea.y, layout.totalArea.width, layout.totalArea.height };
        g_display_view_area = { layout.workArea.x, layout.workArea.y, layout.workArea.width, layout.workArea.height };
        g_display_dpi = layout.dpi;
    }
    LogSessionMessage(juce::String::formatted("juce scale factor = %2.2f, device scale = %2.2f",
                                              (double) desktop.getGlobalScaleFactor(), g_device_scale),
                      startupCategory);
    LogSessionMessage(juce::String::formatted("g_display_total_area: x, y (%d, %d), width, height (%d, %d)",
                                              g_display_total_area.x, g_display_total_area.y,
                                              g_display_total_area.width, g_display_total_area.height),
                      startupCategory);
    LogSessionMessage(juce::String::formatted("g_display_view_area: x, y (%d, %d), width, height (%d, %d)",
                                              g_display_view_area.x, g_display_view_area.y,
                                              g_display_view_area.width, g_display_view_area.height),
                      startupCategory);

    const auto store = CommandLine::GetStoreRequest(commandLine);
    if (store.launchStore)
    {
        g_launch_store = true;
        if (store.page.isNotEmpty())
            g_launch_store_page = store.page;
    }
    autoTest = CommandLine::IsAutoTest(commandLine);

    const auto& library = g_options.library_directory;
    library.getChildFile("Tessaro_Updater" + PlatformFolders::GetExecutableSuffix()).deleteFile();
    EmptyFolder(library.getChildFile("ImportedFiles"));
    EmptyFolder(library.getChildFile("DownloadTemp"));

    g_interface_scaler = new InterfaceScaler();
    g_scheme = new WindowScheme();
    InstallInterfaceHooks();

    g_host_app = this;
    CalculateMaxScaleFactor();
    PostCustomMessage(this, continueStartupMessage, 0, {});
}

bool HostApplication::CheckLogsFolderWritable()
{
    const auto folder = GetLogsFolder();
    if (folder.isDirectory() && folder.hasWriteAccess())
        return true;

    // Nothing can be kept without the user folder: say so and end cleanly.
    juce::Logger::writeToLog("Tessaro cannot write to its user folder " + folder.getFullPathName()
                             + "; check that the folder exists and may be written, then start again.");
    setApplicationReturnValue(1);
    quit();
    return false;
}

void HostApplication::StartScanMode(const juce::String& commandLine)
{
    const auto path = CommandLine::GetScanPluginPath(commandLine);
    if (path.isEmpty())
        return; // nothing to scan: the process idles without a window until it is closed

    SessionLogger::Create();
    LogSessionMessage("Scanning plugin: " + path, "HostApplication::initialise()");

    g_plugin_format_manager = new juce::AudioPluginFormatManager();
    g_plugin_format_manager->addDefaultFormats();
    g_worker_thread_pool = new WorkerThreadPool("WorkerThreadPool", true);
    g_plugin_scan_manager = new PluginScanManager();
    g_plugin_scan_manager->ScanFiles(juce::StringArray(path));
    startTimer(100);
}

void HostApplication::timerCallback()
{
    if (g_worker_thread_pool == nullptr || g_plugin_scan_manager == nullptr)
        return;
    if (WorkerThreadPool::IsPluginScanQueued(g_plugin_scan_manager))
        return;

    stopTimer();
    setApplicationReturnValue(g_plugin_scan_manager->GetResult() ? 1 : 0);
    quit();
}

//==============================================================================
void HostApplication::handleMessage(const juce::Message& message)
{
    const auto* custom = dynamic_cast<const CustomMessage*>(&message);
    if (custom == nullptr)
        return;

    switch (custom->commandId)
    {
        case openMainWindowMessage: OpenMainWindow(custom->value); break;
        case continueStartupMessage: HandleContentCheck(); break;
        case splashStatusMessage:
            // shown on the splash window, which comes with the splash screen
            LogSessionMessage(custom->text, "Splash status");
            break;
        default: break;
    }
}

void HostApplication::HandleContentCheck()
{
    if (!IsCoreContentInstalled(IsPackagedApp()))
    {
        // The content copier and updater windows come with the content library; until they
        // exist start-up goes on without the core content.
        SetDefaultScale(CalculateDefaultScale());
        LogSessionMessage("Core content is not installed", "HostApplication::handleMessage()");
    }
    ContinueStartup(false, false);
}

void HostApplication::ContinueStartup(bool contentJustInstalled, bool copied)
{
    RemoveObsoleteContentFolders();
    g_options.LoadOptions();
    // pattern and MIDI files are written only inside the library and the user content until a song
    // adds its own folder
    PatternData::SetWritableFolders({ g_options.library_directory, g_options.user_library_directory });

    juce::Desktop::setScreenSaverEnabled(!g_options.disable_screen_saver);
    if (g_options.device_name.isEmpty())
        g_options.device_name = GetDefaultDeviceName();
    CalculateMaxScaleFactor();

    // the content window that called us has just put the core content in place
    if (contentJustInstalled)
        g_options.TEL314_tree_downloaded = true;
    juce::ignoreUnused(copied); // the locale reload that reads it comes with the locale options

    if (g_options.ui_scale > 0 && g_interface_scaler != nullptr)
        g_options.ui_scale = g_interface_scaler->ClampScaleFactor(g_options.ui_scale);
    LogSessionMessage(juce::String::formatted("ui_scale = %2.2f", g_options.ui_scale), startupCategory);

    LogSessionMessage("Updated look and feel", startupCategory, true);
    g_graph_server = new GraphTE();
    LogSessionMessage("Created Graph", startupCategory, true);
    g_graph_server->CreateControlInputManager();
    LogSessionMessage("Initialized Graph input", startupCategory);

    LogSessionMessage("Starting thread", startupCategory, true);
    startThread(PlatformThreads::ToThreadPriority(10));
}

void HostApplication::run()
{
    startupThreadStartMs = juce::Time::getMillisecondCounter();
    LogSessionMessage("Start of thread", startupThreadCategory, true);
    PostSplashStatus("Starting...");

    LogSessionMessage("Main init", startupThreadCategory, true);

    g_audio_format_manager = new juce::AudioFormatManager();
    g_audio_format_manager->registerBasicFormats();
    LogSessionMessage("Registered audio formats", startupThreadCategory, true);

    g_plugin_scan_manager = new PluginScanManager();
    g_plugin_format_manager = new juce::AudioPluginFormatManager();
    g_plugin_format_manager->addDefaultFormats();
    LogSessionMessage("Added default audio formats", startupThreadCategory, true);

    CreateParticlePools();
    g_stream_reader_thread = new AudioStreamReaderThread();
    LogSessionMessage("Started particle pools", startupThreadCategory, true);

    if (g_options.maximize_thread_use && g_options.audio_threads_to_use > 1)
        g_signal_chain_pool = new SignalChainPool(g_options.audio_threads_to_use,
                                                  PlatformThreads::ToThreadPriority(10));

    g_worker_thread_pool = new WorkerThreadPool("WorkerThreadPool", true);
    g_disk_loader_pool = new WorkerThreadPool("DiskLoader", false);
    LogSessionMessage("Created thread pools", startupThreadCategory, true);

    g_peak_scanner = new PeakScanner();
    g_peak_scanner->AddPath(g_options.audio_samples_directory);
    g_peak_scanner->AddPath(g_options.user_audio_samples_directory);
    StartPeakScanner();
    LogSessionMessage("Started peak scanner", startupThreadCategory, true);

    RecordLaunchTimes();
    RegistryStore::WriteString(buildNumberRegistryPath, juce::String(g_build_number));
    SetDefaultScale(CalculateDefaultScale());
    g_system_info_query = BuildSystemInfoQuery();

    PostSplashStatus("Loading images...");
    {
        const juce::MessageManagerLock lock(this);
        if (lock.lockWasGained() && g_scheme != nullptr)
            g_scheme->SetScale(InterfaceScaler::GetScaleFactor());
    }
    LogSessionMessage("Initialized scheme", startupThreadCategory, true);

    SyncEngineContentFolder();

    if (g_graph_server != nullptr)
    {
        g_graph_server->Initialize();
        LogSessionMessage("Initialized Graph", startupThreadCategory, true);
    }

    const auto& library = g_options.library_directory;
    library.getChildFile("Temp").deleteRecursively();
    library.getChildFile("Incoming").deleteRecursively();
    ClearPreviewsFolder();

    // the graph server loads its content on its own thread; the window opens once it is done
    while (g_graph_server != nullptr && g_graph_server->IsLoadingContent() && !threadShouldExit())
        wait(25);
    LogSessionMessage("Finished Graph init", startupThreadCategory, true);

    // The splash stays up at least as long as the options ask; shutdown may cut the wait short.
    const auto elapsed = (int) (juce::Time::getMillisecondCounter() - startupThreadStartMs);
    if (elapsed < g_options.splash_screen_duration)
        wait(g_options.splash_screen_duration - elapsed);
    if (threadShouldExit())
        return;

    LogSessionMessage("Finished thread", startupThreadCategory, true);
    PostCustomMessage(this, openMainWindowMessage, 0, {});
}

void HostApplication::OpenMainWindow(int showUpdateWindow)
{
    Profiler profiler("HostApplication::handleMessage", false);
    const bool updateWindowShown = showUpdateWindow == 1;
    if (g_main_window == nullptr)
    {
        g_main_window = new MainWindow(updateWindowShown);
        // the peak scanner pauses while a mouse button is held anywhere in the window
        if (g_peak_scanner != nullptr)
            g_main_window->addMouseListener(&peakScannerMouse, true);
    }

    if (g_graph_server != nullptr && g_options.dual_screen && g_dual_screen_window == nullptr)
    {
        g_dual_screen_window = new MainWindow(updateWindowShown);
        g_dual_screen_window->setTopLeftPosition(g_dual_screen_window->getX() + 100,
                                                 g_dual_screen_window->getY() + 100);
    }
    LogSessionMessage("Opened main window", startupCategory);
}

void HostApplication::PostSplashStatus(const juce::String& text)
{
    // Only a splash window shows status texts; it comes with the splash screen.
    const juce::ScopedLock sl(fieldLock);
    lastSplashStatus = text;
}

void HostApplication::SetSplashStatus(const juce::String& text)
{
    PostSplashStatus(text);
}

void HostApplication::SetStartupSongPath(const juce::String& path)
{
    const juce::ScopedLock sl(fieldLock);
    startupSongPath = path;
}

juce::String HostApplication::GetStartupSongPath() const
{
    const juce::ScopedLock sl(fieldLock);
    return startupSongPath;
}

//==============================================================================
void HostApplication::anotherInstanceStarted(const juce::String& commandLine)
{
    WriteSessionLogLine(commandLine, "HostApplication::anotherInstanceStarted(): commandLine");
    if (!CommandLine::HasSongPath(commandLine))
        return;

    const auto songPath = CommandLine::GetSongPath(commandLine);
    WriteSessionLogLine(songPath, "HostApplication::initialise(): startup song");
    SetStartupSongPath(songPath);
    // The running program opens it as if the user had opened it here.
    if (g_graph_server != nullptr)
        g_graph_server->QueueSongOpen(songPath);
}

void HostApplication::systemRequestedQuit()
{
    quit();
}

void HostApplication::suspended()
{
    if (isSuspended)
        return;
    isSuspended = true;
    if (g_exiting.load())
        return;
    LogSessionMessage("Suspending Tessaro", "HostApplication::suspended");
    SaveSelectedSongOnSuspend();
    SessionLogger::Pause();
}

void HostApplication::resumed()
{
    if (!isSuspended)
        return;
    isSuspended = false;
    SessionLogger::Resume();
    LogSessionMessage("Resuming Tessaro", "HostApplication::resumed");
    juce::Desktop::setScreenSaverEnabled(!g_options.disable_screen_saver);
}

SuspendSaveResult HostApplication::SaveSelectedSongOnSuspend()
{
    if (g_graph_server == nullptr)
        return SuspendSaveResult::noSong;

    // The song is held for the whole save: a request on another thread may remove it.
    juce::ReferenceCountedObjectPtr<SongData> song;
    {
        const juce::ScopedLock sl(g_graph_server->GetServerLock());
        song = g_graph_server->GetSong(-1);
    }
    return SaveSongOnSuspend(song.get());
}

bool HostApplication::backButtonPressed()
{
    return false;
}

void HostApplication::PeakScannerMouse::mouseDown(const juce::MouseEvent&)
{
    if (g_peak_scanner != nullptr)
        g_peak_scanner->MouseButtonDown();
}

void HostApplication::PeakScannerMouse::mouseUp(const juce::MouseEvent&)
{
    if (g_peak_scanner != nullptr)
        g_peak_scanner->MouseButtonUp();
}

//==============================================================================
void HostApplication::InstallInterfaceHooks()
{
    g_options.mainWindowPlacementSource = [](Options::MainWindowPlacement& placement) {
        if (g_main_window == nullptr)
            return false;
        placement.kioskMode = juce::Desktop::getInstance().getKioskModeComponent() != nullptr;
        placement.maximised = g_main_window->isFullScreen();
        const auto bounds = g_main_window->getBounds();
        placement.x = bounds.getX();
        placement.y = bounds.getY();
        placement.width = bounds.getWidth();
        placement.height = bounds.getHeight();
        return true;
    };
    MainWindowView::InstallExitPreparation(&PrepareForExit);
    SplashStatus::InstallWriter([](const juce::String& text) {
        if (g_host_app != nullptr)
            g_host_app->SetSplashStatus(text);
    });
}

//==============================================================================
bool PrepareForExit()
{
    g_exiting = true;
    if (g_graph_server == nullptr)
        return false;

    // the next start uses the desktop scale, not the one tablet mode chose
    if (g_tablet_mode_state.inTabletMode)
        g_options.ui_scale = g_tablet_mode_state.savedScale;

    if (!g_options.SaveOptions())
        LogSessionMessage("Could not save the options", "PrepareForExit()");

    if (g_options.user_temp_directory != juce::File() && g_options.user_temp_directory.isDirectory())
        g_options.user_temp_directory.deleteRecursively(false);
    const auto& library = g_options.library_directory;
    if (library != juce::File())
    {
        EmptyFolder(library.getChildFile("ImportedFiles"));
        EmptyFolder(library.getChildFile("DownloadTemp"));
    }

    SendGraphRequest(DT_GLOBAL, DF_CLOSE);
    return true;
}

//==============================================================================
const HostApplication::ShutdownStep HostApplication::shutdownSteps[] = {
    { "write shutdown line", &HostApplication::ShutdownWriteStartLine },
    { "set shutdown flags", &HostApplication::ShutdownSetFlags },
    { "stop start-up thread", &HostApplication::ShutdownStopStartupThread },
    { "delete temporary folder", &HostApplication::ShutdownDeleteTempFolder },
    { "close file chooser", &HostApplication::ShutdownCloseFileChooser },
    { "release loaded sample buffers", &HostApplication::ShutdownReleaseSampleBuffers },
    { "delete peak scanner", &HostApplication::ShutdownDeletePeakScanner },
    { "delete worker pools", &HostApplication::ShutdownDeleteWorkerPools },
    { "delete main windows", &HostApplication::ShutdownDeleteMainWindows },
    { "delete interface scaler", &HostApplication::ShutdownDeleteInterfaceScaler },
    { "delete graph server", &HostApplication::ShutdownDeleteGraphServer },
    { "delete stream reader", &HostApplication::ShutdownDeleteStreamReader },
    { "delete signal chain pool", &HostApplication::ShutdownDeleteSignalChainPool },
    { "delete particle pools", &HostApplication::ShutdownDeleteParticlePools },
    { "delete format managers and plug-in scan manager", &HostApplication::ShutdownDeleteFormatManagers },
    { "delete window scheme", &HostApplication::ShutdownDeleteWindowScheme },
    { "stop audio thread switch log", &HostApplication::ShutdownStopAudioThreadSwitchLog },
    { "enable screen saver", &HostApplication::ShutdownEnableScreenSaver },
    { "write shutdown complete line", &HostApplication::ShutdownWriteCompleteLine },
    { "delete session logger", &HostApplication::ShutdownDeleteSessionLogger },
};

juce::StringArray HostApplication::GetShutdownStepNames()
{
    juce::StringArray names;
    for (const auto& step : shutdownSteps)
        names.add(step.name);
    return names;
}

void HostApplication::shutdown()
{
    // A second launch that handed its command line over owns none of the shared state.
    if (!initialised)
        return;

    stopTimer();
    shutdownTrace.clear();
    {
        Profiler profiler("HostApplication::shutdown", false);
        for (const auto& step : shutdownSteps)
            if ((this->*step.run)())
                shutdownTrace.add(step.name);
    }
}

bool HostApplication::ShutdownWriteStartLine()
{
    if (g_scan_mode.load())
        return false;
    WriteSessionLogLine("Shutting down Tessaro", shutdownCategory);
    return true;
}

bool HostApplication::ShutdownSetFlags()
{
    g_shutting_down = true;
    g_abort_downloads = true;
    return true;
}

bool HostApplication::ShutdownStopStartupThread()
{
    // Objects of the start-up thread must not appear while shutdown deletes them.
    if (!isThreadRunning())
        return false;
    signalThreadShouldExit();
    notify();
    stopThread(-1);
    return true;
}

bool HostApplication::ShutdownDeleteTempFolder()
{
    DeleteTempFolder();
    return true;
}

bool HostApplication::ShutdownDeletePeakScanner()
{
    // it reads the worker pool and the format manager, so it goes before both
    if (g_peak_scanner == nullptr)
        return false;
    delete std::exchange(g_peak_scanner, nullptr);
    return true;
}

bool HostApplication::ShutdownDeleteWorkerPools()
{
    if (g_worker_thread_pool == nullptr && g_disk_loader_pool == nullptr)
        return false;
    delete std::exchange(g_worker_thread_pool, nullptr);
    delete std::exchange(g_disk_loader_pool, nullptr);
    return true;
}

bool HostApplication::ShutdownDeleteMainWindows()
{
    if (g_main_window == nullptr && g_dual_screen_window == nullptr)
        return false;
    delete std::exchange(g_main_window, nullptr);
    delete std::exchange(g_dual_screen_window, nullptr);
    return true;
}

bool HostApplication::ShutdownDeleteInterfaceScaler()
{
    if (g_interface_scaler == nullptr)
        return false;
    delete std::exchange(g_interface_scaler, nullptr);
    return true;
}

bool HostApplication::ShutdownDeleteWindowScheme()
{
    if (g_scheme == nullptr)
        return false;
    delete std::exchange(g_scheme, nullptr);
    return true;
}

bool HostApplication::ShutdownDeleteGraphServer()
{
    if (g_graph_server == nullptr)
        return false;
    delete std::exchange(g_graph_server, nullptr);
    return true;
}

bool HostApplication::ShutdownCloseFileChooser()
{
    // an open chooser belongs to the framework's windows, so it goes while they still exist
    if (GetOpenFileChooser() == nullptr)
        return false;
    FinishFileChoice({});
    return true;
}

bool HostApplication::ShutdownReleaseSampleBuffers()
{
    // the lists hold references only: a song's player keeps its own
    if (g_loaded_sample_buffers.isEmpty() && g_prepared_sample_buffers.isEmpty())
        return false;
    g_loaded_sample_buffers.clear();
    g_prepared_sample_buffers.clear();
    return true;
}

bool HostApplication::ShutdownDeleteStreamReader()
{
    // every streaming player has gone with the songs
    if (g_stream_reader_thread == nullptr)
        return false;
    delete std::exchange(g_stream_reader_thread, nullptr);
    return true;
}

bool HostApplication::ShutdownDeleteSignalChainPool()
{
    if (g_signal_chain_pool == nullptr)
        return false;
    delete std::exchange(g_signal_chain_pool, nullptr);
    return true;
}

bool HostApplication::ShutdownDeleteParticlePools()
{
    if (g_audio_particle_pool == nullptr && g_midi_particle_pool == nullptr)
        return false;
    DestroyParticlePools();
    return true;
}

bool HostApplication::ShutdownDeleteFormatManagers()
{
    if (g_audio_format_manager == nullptr && g_plugin_scan_manager == nullptr && g_plugin_format_manager == nullptr)
        return false;
    delete std::exchange(g_audio_format_manager, nullptr);
    delete std::exchange(g_plugin_scan_manager, nullptr);
    delete std::exchange(g_plugin_format_manager, nullptr);
    return true;
}

bool HostApplication::ShutdownStopAudioThreadSwitchLog()
{
    return StopAudioThreadSwitchLog();
}

bool HostApplication::ShutdownEnableScreenSaver()
{
    // The program may have held the screen saver off; the desktop gets it back before the
    // windowing system is released.
    if (juce::Desktop::isScreenSaverEnabled())
        return false;
    juce::Desktop::setScreenSaverEnabled(true);
    return true;
}

bool HostApplication::ShutdownWriteCompleteLine()
{
    if (g_scan_mode.load())
        return false;
    WriteSessionLogLine("Shutting down Tessaro complete", shutdownCategory);
    return true;
}

bool HostApplication::ShutdownDeleteSessionLogger()
{
    return SessionLogger::Destroy();
}
