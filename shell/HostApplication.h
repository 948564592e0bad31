#pragma once
#include "shell/SuspendSave.h"
#include <juce_gui_basics/juce_gui_basics.h>

class InstanceLock;

//==============================================================================
// The program's root. Start-up runs in three steps so that the window opens only when the heavy
// objects exist: initialise (message thread) reads the command line and creates the session
// logger, then posts itself message 101; ContinueStartup loads the options and starts the
// "Startup Thread"; that thread creates the engine-side objects and posts message 49, on which the
// main window opens. With "ScanPlugin" on the command line the process only scans one plug-in file
// and quits with the result as its exit code.
class HostApplication : public juce::JUCEApplication,
                        private juce::Thread,
                        private juce::MessageListener,
                        private juce::Timer
{
public:
    HostApplication();
    ~HostApplication() override;

    //==============================================================================
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void suspended() override;
    void resumed() override;
    bool backButtonPressed() override;

    // Keeps the selected song as a suspend asks (save over its own file when it may, else the
    // auto-save copy); run on a suspend and on a request to end from the system (SIGTERM here),
    // never on a normal quit. Message thread.
    SuspendSaveResult SaveSelectedSongOnSuspend();
    bool initialiseApp() override;

    //==============================================================================
    void SetStartupSongPath(const juce::String& path);
    juce::String GetStartupSongPath() const;

    // Any thread (the graph server reports its loading here).
    void SetSplashStatus(const juce::String& text);

    // Start-up step 2, message thread.
    void ContinueStartup(bool contentJustInstalled, bool copied);

    // The message listener side, for PostCustomMessage.
    juce::MessageListener* GetMessageListener() { return this; }

    //==============================================================================
    // The shutdown order: every step by name. Shutdown walks this table; later subsystems add
    // their rows in place.
    static juce::StringArray GetShutdownStepNames();

    // The hooks through which code below the interface reaches the interface: the main window's
    // placement for the options, and the main view's exit preparation. Message thread.
    static void InstallInterfaceHooks();

    // The steps the last shutdown ran (steps whose object did not exist are left out).
    const juce::StringArray& GetShutdownTrace() const { return shutdownTrace; }

    

    static constexpr const char* buildNumberRegistryPath = "HKEY_CURRENT_USER\\Software\\Tessaro\\Update\\BuildNumber";

private:
    struct ShutdownStep
    {
        const char* name;
        bool (HostApplication::*run)(); // false when there was nothing to do
    };
    static const ShutdownStep shutdownSteps[];

    void run() override;                                  // "Startup Thread"
    void handleMessage(const juce::Message& message) override;
    void timerCallback() override;                        // scan mode: every 100 ms

    void StartScanMode(const juce::String& commandLine);
    void HandleContentCheck();
    void OpenMainWindow(int showUpdateWindow);
    void PostSplashStatus(const juce::String& text);
    bool CheckLogsFolderWritable();

    bool ShutdownWriteStartLine();
    bool ShutdownSetFlags();
    bool ShutdownStopStartupThread();
    bool ShutdownDeleteTempFolder();
    bool ShutdownDeletePeakScanner();
    bool ShutdownDeleteWorkerPools();
    bool ShutdownDeleteMainWindows();
    bool ShutdownDeleteInterfaceScaler();
    bool ShutdownDeleteGraphServer();
    bool ShutdownCloseFileChooser();
    bool ShutdownReleaseSampleBuffers();
    bool ShutdownDeleteStreamReader();
    bool ShutdownDeleteSignalChainPool();
    bool ShutdownDeleteParticlePools();
    bool ShutdownDeleteWindowScheme();
    bool ShutdownDeleteFormatManagers();
    bool ShutdownStopAudioThreadSwitchLog();
    bool ShutdownEnableScreenSaver();
    bool ShutdownWriteCompleteLine();
    bool ShutdownDeleteSessionLogger();

    // Forwards the main window's mouse buttons to the peak scanner, which pauses while one is held.
    struct PeakScannerMouse : public juce::MouseListener
    {
        void mouseDown(const juce::MouseEvent&) override;
        void mouseUp(const juce::MouseEvent&) override;
    };

    //==============================================================================
    juce::String startupSongPath;
    bool autoTest = false;
    bool isSuspended = false;
    juce::String lastSplashStatus;

    mutable juce::CriticalSection fieldLock;   // the song path and the splash status cross threads
    bool initialised = false;                  // initialise ran: this is the instance that owns the globals
    juce::uint32 startupThreadStartMs = 0;
    std::unique_ptr<InstanceLock> instanceLock;
    juce::StringArray shutdownTrace;
    PeakScannerMouse peakScannerMouse;

    JUCE_DECLARE_NON_COPYABLE(HostApplication)
};

// The factory the framework calls to build the application object.
juce::JUCEApplicationBase* CreateHostApplication();

// The exit preparation, when the user leaves the program (the main view's message 111): sets
// g_exiting (a suspend does nothing from then on); with a graph server it puts the desktop
// interface scale back when tablet mode changed it, saves the options, deletes the options'
// temporary folder, empties "ImportedFiles" and "DownloadTemp" of the library and asks the
// server to close the open set (DT_GLOBAL, DF_CLOSE). False, with only the flag set, without a
// graph server. Message thread.
bool PrepareForExit();
