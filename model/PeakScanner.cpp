#include "model/PeakScanner.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "core/AppGlobals.h"
#include "core/SessionLogger.h"
#include "core/SharedConstants.h"
#include "core/WorkerThreadPool.h"
#include "model/PeakData.h"
#include "platform/PlatformThreads.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

PeakScanner* g_peak_scanner = nullptr;

namespace PeakScannerDetail
{
bool IsScannedExtension(const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    return extension == ".wav" || extension == ".ogg" || extension == ".mp3";
}
} // namespace PeakScannerDetail

PeakScanner::PeakScanner() : juce::Thread("Peak Scanner") {}

PeakScanner::~PeakScanner()
{
    signalThreadShouldExit();
    notify();
    stopThread(stopTimeoutMs);
}

void PeakScanner::AddPath(const juce::File& path)
{
    if (path.isDirectory())
    {
        juce::StringArray found;
        for (const auto& entry : juce::RangedDirectoryIterator(path, true, "*", juce::File::findFiles,
                                                                         juce::File::FollowSymlinks::noCycles))
        {
            const auto& file = entry.getFile();
            if (PeakScannerDetail::IsScannedExtension(file) && !GetPeakFileFor(file).existsAsFile())
                found.add(file.getFullPathName());
        }
        const juce::ScopedLock sl(listLock);
        paths.addArray(found);
    }
    else if (path.existsAsFile())
    {
        const juce::ScopedLock sl(listLock);
        paths.add(path.getFullPathName());
    }
}

juce::StringArray PeakScanner::GetPaths() const
{
    const juce::ScopedLock sl(listLock);
    return paths;
}

void PeakScanner::MouseButtonDown()
{
    mouseButtonHeld = true;
}

void PeakScanner::MouseButtonUp()
{
    mouseButtonHeld = false;
    notify();
}

bool PeakScanner::ShouldPause() const
{
    if (mouseButtonHeld.load())
        return true;
    if (SendGraphQuery(DT_SONG, DF_PLAY).GetBool())
        return true;
    return g_worker_thread_pool != nullptr && g_worker_thread_pool->IsBusy();
}

bool PeakScanner::ScanFile(const juce::File& audioFile)
{
    const auto peakFile = GetPeakFileFor(audioFile);
    if (peakFile.existsAsFile() || !audioFile.existsAsFile() || g_audio_format_manager == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatReader> reader(g_audio_format_manager->createReaderFor(audioFile));
    if (reader == nullptr)
        return false;

    PeakData::Ptr peaks = new PeakData();
    const bool complete = peaks->ReadFrom(*reader, [this] {
        while (!threadShouldExit() && ShouldPause())
            wait(pauseWaitMs);
        return !threadShouldExit();
    });
    reader.reset();
    if (!complete)
        return false;
    if (!peaks->SaveTo(peakFile))
        return false;
    PostGuiNotice(DT_PATTERN, DF_PEAK_DATA_UPDATE);
    return true;
}

void PeakScanner::run()
{
    for (int i = 0; !threadShouldExit(); ++i)
    {
        juce::String path;
        {
            const juce::ScopedLock sl(listLock);
            if (i >= paths.size())
                break;
            path = paths[i];
        }
        ScanFile(juce::File(path));
    }
}

void StartPeakScanner()
{
    if (g_peak_scanner != nullptr)
        g_peak_scanner->startThread(PlatformThreads::ToThreadPriority(3));
}
