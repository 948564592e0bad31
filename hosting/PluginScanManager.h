#pragma once
#include <juce_events/juce_events.h>

//==============================================================================
// Scans plug-in files for the plug-in database. The scan runs as the job "VSTScanner GUI" of
// g_worker_thread_pool and drives the scanner programs, so that a plug-in that crashes while
// being opened takes down only a scanner. One instance exists, created by start-up.
class PluginScanManager : public juce::ThreadPoolJob
{
public:
    PluginScanManager();

    // Removes the job from the worker pool, waiting for it without limit.
    ~PluginScanManager() override;

    // Scans the given files (a dropped or chosen plug-in, or the one file of the scan mode).
    // Nothing happens while a scan runs; without the scanner program nothing is scanned.
    void ScanFiles(const juce::StringArray& files);

    // True when the last scan found a plug-in (the exit code of the scan mode).
    bool GetResult() const { return result.load(); }

    // True while the scan job is queued or running in the worker pool.
    bool IsJobActive() const;

    // The scanner program that must exist for any scan.
    static juce::File GetScannerProgram(bool sixtyFourBit);

private:
    void StartScanJob(const juce::StringArray& files);
    JobStatus runJob() override;       // "WorkerThreadPool" thread
    void ScanFromSeparateProcess();    // "WorkerThreadPool" thread

    //==============================================================================
    juce::CriticalSection filesLock;
    juce::StringArray filesToScan;     // guarded by filesLock
    juce::WaitableEvent doneEvent { true };
    std::atomic<bool> result { false };

    JUCE_DECLARE_NON_COPYABLE(PluginScanManager)
};
