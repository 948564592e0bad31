#include "hosting/PluginScanManager.h"

#include "core/AppGlobals.h"
#include "core/CustomMessage.h"
#include "core/FolderHelpers.h"
#include "core/SessionLogger.h"
#include "core/WorkerThreadPool.h"
#include "platform/PlatformFolders.h"

PluginScanManager::PluginScanManager() : juce::ThreadPoolJob("VSTScanner GUI")
{
}

PluginScanManager::~PluginScanManager()
{
    if (g_worker_thread_pool != nullptr)
        g_worker_thread_pool->RemoveJob(this);
}

juce::File PluginScanManager::GetScannerProgram(bool sixtyFourBit)
{
    return GetApplicationFolder().getChildFile(juce::String("Tessaro") + (sixtyFourBit ? " Dadaduv64" : " Zizedad32")
                                               + PlatformFolders::GetExecutableSuffix());
}

bool PluginScanManager::IsJobActive() const
{
    return WorkerThreadPool::IsPluginScanQueued(const_cast<PluginScanManager*>(this));
}

void PluginScanManager::ScanFiles(const juce::StringArray& files)
{
    if (IsJobActive())
        return;

    if (!GetScannerProgram(false).existsAsFile())
    {
        // The dialog comes with the main window; without one the log line is all there is.
        LogSessionMessage("Cannot find Plugin Scanner, Try reinstalling.", "PluginScanManager::ScanFiles()");
        return;
    }
    StartScanJob(files);
}

void PluginScanManager::StartScanJob(const juce::StringArray& files)
{
    {
        const juce::ScopedLock sl(filesLock);
        filesToScan = files;
    }
    doneEvent.reset();
    result = false;
    if (g_worker_thread_pool != nullptr)
        g_worker_thread_pool->RunJob(this, "Scanning For Plugins", false, false);
}

juce::ThreadPoolJob::JobStatus PluginScanManager::runJob()
{
    ScanFromSeparateProcess();
    doneEvent.signal();
    LogSessionMessage(SessionLogger::heartbeatText, "PluginScanManager finished");
    return jobHasFinished;
}

void PluginScanManager::ScanFromSeparateProcess()
{
    juce::StringArray files;
    {
        const juce::ScopedLock sl(filesLock);
        files = filesToScan;
    }

    // The scanner drivers come with the scanner link; until a driver starts, every file is
    // passed over without an entry, as for a scanner that does not answer.
    for (const auto& file : files)
    {
        if (shouldExit())
            break;
        if (juce::File(file).existsAsFile())
            LogSessionMessage("No scanner available for " + file, "PluginScanManager::ScanFromSeparateProcess()");
    }
    PostCustomMessage(GetActiveMainWindowView(), 58, 0, {});
}
