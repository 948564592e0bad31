#include "audio/WavMemoryLoader.h"

#include "audio/AudioInterfaceProcessor.h"
#include "audio/LoadedSampleBuffers.h"
#include "core/AppGlobals.h"
#include "core/Profiler.h"
#include "core/SessionLogger.h"
#include "model/PeakData.h"
#include "model/ResamplingReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>
#include <new>

namespace WavMemoryLoaderDetail
{
const char* const category = "WavMemoryLoader::Load()";

// The samples per channel of the new buffer; 0 for an empty range or a file without audio,
// -1 when the range is too long for one buffer.
juce::int64 CountSamples(juce::int64 startSample, juce::int64 endSample, juce::int64 fileLength,
                         double fileRate, double engineRate)
{
    double count = 0.0;
    if (startSample < endSample)
        count = (double) endSample - (double) startSample;
    else
        count = std::round((double) fileLength * engineRate / fileRate);

    if (!(count >= 0.0))
        return 0;
    if (count > (double) std::numeric_limits<int>::max())
        return -1;
    return (juce::int64) count;
}

// Fades the ends in and out over fadeLength samples when their samples are louder than the
// threshold on any channel.
void RemoveEndClicks(juce::AudioBuffer<float>& buffer, int numSamples, int fadeLength)
{
    if (fadeLength <= 0 || numSamples < fadeLength)
        return;

    const auto loudestAt = [&buffer](int index) {
        float loudest = 0.0f;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            loudest = juce::jmax(loudest, std::abs(buffer.getSample(channel, index)));
        return loudest;
    };

    if (loudestAt(0) > WavMemoryLoader::clickThreshold)
        buffer.applyGainRamp(0, fadeLength, 0.0f, 1.0f);
    if (loudestAt(numSamples - 1) > WavMemoryLoader::clickThreshold)
        buffer.applyGainRamp(numSamples - fadeLength, fadeLength, 1.0f, 0.0f);
}
} // namespace WavMemoryLoaderDetail

WavMemoryLoader::WavMemoryLoader() = default;

WavMemoryLoader::~WavMemoryLoader()
{
    const juce::ScopedLock pathLock(lock);
    if (loadedPath.isNotEmpty())
        ReleaseLoadedSampleBufferForFile(loadedPath);
    loadedPath.clear();
}

juce::String WavMemoryLoader::GetLoadedPath() const
{
    const juce::ScopedLock pathLock(lock);
    return loadedPath;
}

void WavMemoryLoader::LoadWhole(RefAudioSampleBuffer::Ptr& result, const juce::String& filePath)
{
    Load(result, filePath, nullptr, false, 0, 0, false);
}

void WavMemoryLoader::Load(RefAudioSampleBuffer::Ptr& result, const juce::String& filePath,
                           juce::ThreadPoolJob* job, bool withPeaks, juce::int64 startSample,
                           juce::int64 endSample, bool reversed)
{
    using namespace WavMemoryLoaderDetail;
    const Profiler profiler("WavMemoryLoader load " + filePath, false);

    RefAudioSampleBuffer::Ptr existing = FindLoadedSampleBuffer(filePath);
    result = existing;
    if (existing != nullptr && !reversed)
        return;

    // A relative path would be resolved against whatever the working folder happens to be.
    if (!juce::File::isAbsolutePath(filePath))
    {
        LogSessionMessage("Not an absolute path: " + filePath, category);
        return;
    }

    {
        const juce::ScopedLock pathLock(lock);
        loadedPath = filePath;
    }

    if (g_audio_format_manager == nullptr)
    {
        LogSessionMessage("No audio formats to read " + filePath, category);
        return;
    }

    try
    {
        std::unique_ptr<juce::AudioFormatReader> reader(
            g_audio_format_manager->createReaderFor(juce::File(filePath)));
        if (reader == nullptr)
        {
            LogSessionMessage("Cannot read " + filePath, category);
            return;
        }

        const int numChannels = (int) reader->numChannels;
        const double fileRate = reader->sampleRate;
        const juce::int64 fileLength = reader->lengthInSamples;
        if (numChannels < 1 || numChannels > 2 || !(fileRate > 0.0) || fileLength < 0)
        {
            LogSessionMessage("Unsupported audio file (" + juce::String(numChannels) + " channels, "
                                  + juce::String(fileRate) + " Hz): " + filePath,
                              category);
            return;
        }

        const double engineRate = AudioInterfaceProcessor::GetSampleRate();
        const juce::int64 count = CountSamples(startSample, endSample, fileLength, fileRate, engineRate);
        if (count <= 0)
        {
            if (count < 0)
                LogSessionMessage("Range too long to load: " + filePath, category);
            result = nullptr;
            return;
        }
        const int numSamples = (int) count;

        // The engine's block size is 0 until a device opens; the loader's own blocks do then.
        const int engineBlock = AudioInterfaceProcessor::GetBlockSize();
        ResamplingReader resampler(new juce::AudioFormatReaderSource(reader.release(), true), true);
        resampler.PrepareToPlay(fileRate, engineBlock > 0 ? engineBlock : blockSamples, engineRate, false);

        RefAudioSampleBuffer::Ptr buffer = new RefAudioSampleBuffer(numChannels, numSamples);
        buffer->SetName(filePath);
        auto& samples = buffer->GetBuffer();

        PeakData::Ptr peaks;
        if (withPeaks)
        {
            peaks = new PeakData();
            buffer->SetPeakData(peaks.get());
            peaks->Reset(numChannels, numSamples, engineRate, 0);
        }

        const juce::int64 start = juce::jmax((juce::int64) 0, startSample);
        resampler.SetReverse(reversed);
        resampler.SetPosition(start, blockSamples, true);

        bool stopped = false;
        for (int offset = 0; offset < numSamples; offset += blockSamples)
        {
            if (job != nullptr && job->shouldExit())
            {
                stopped = true;
                break;
            }

            const int length = juce::jmin(blockSamples, numSamples - offset);
            if (reversed)
                resampler.SetPosition(start + offset, length, true);
            resampler.GetNextAudioBlock(juce::AudioSourceChannelInfo(&samples, offset, length));
            if (peaks != nullptr)
                peaks->AddBlock(samples, offset, length);
        }

        if (!stopped)
            RemoveEndClicks(samples, numSamples, juce::roundToInt(engineRate * fadeSeconds));

        result = buffer;
    }
    catch (const std::bad_alloc&)
    {
        LogSessionMessage("Out of memory loading " + filePath, category);
        result = existing;
    }
}
