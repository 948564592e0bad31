#pragma once
#include <juce_core/juce_core.h>

#include <atomic>

//==============================================================================
// The background thread "Peak Scanner": from start-up on it writes the missing peak files
// (".lhpeak" beside each audio file) of the library's sample folders while the user is not busy.
// It pauses, after the block it is reading, in 5-second waits while a mouse button is held in the
// main window, while the song plays and while the "WorkerThreadPool" pool has jobs.
//
// One instance lives in g_peak_scanner, created by the start-up thread and deleted at shutdown.
//
// Threads: AddPath and the mouse calls may come from any thread (the list has its own lock);
// run, ScanFile and ShouldPause run on the scanner's thread (ScanFile and ShouldPause may also be
// called from elsewhere while the thread does not run).
class PeakScanner : public juce::Thread
{
public:
    static constexpr int pauseWaitMs = 5000;
    static constexpr int stopTimeoutMs = 5000;

    PeakScanner();
    // Asks the thread to stop and waits up to 5 seconds for it.
    ~PeakScanner() override;

    // A folder adds every file below it whose lower-case extension is ".wav", ".ogg" or ".mp3"
    // and whose peak file does not exist; a file is added as it is. Anything else adds nothing.
    void AddPath(const juce::File& path);
    juce::StringArray GetPaths() const;

    // The main window's mouse: a button went down / came up anywhere in it (the interface
    // forwards its mouse listener's mouseDown and mouseUp here). Releasing wakes a pausing scan.
    void MouseButtonDown();
    void MouseButtonUp();

    // True while a mouse button is held, the song plays or the "WorkerThreadPool" pool works.
    bool ShouldPause() const;

    // Writes the peak file of one audio file unless it exists. Nothing (false) when no reader
    // opens the file, the file is not a usable audio file, or the thread is asked to exit.
    bool ScanFile(const juce::File& audioFile);

    // The scanner's thread: each listed path in order until asked to exit.
    void run() override;

private:
    mutable juce::CriticalSection listLock;
    juce::StringArray paths;
    std::atomic<bool> mouseButtonHeld { false };

    JUCE_DECLARE_NON_COPYABLE(PeakScanner)
};

extern PeakScanner* g_peak_scanner;

// Starts g_peak_scanner's thread at priority 3 (of 0..10); nothing without a scanner.
void StartPeakScanner();
