#include "model/PeakData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "core/AppGlobals.h"
#include "core/SessionLogger.h"
#include "core/SharedConstants.h"
#include "core/WorkerThreadPool.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

namespace PeakDataDetail
{
constexpr const char* magic = "jatm";
constexpr int headerBytes = 52;
constexpr int blockSamples = 4096;
constexpr int outputBufferBytes = 16384;

juce::int8 ToPeakValue(float sample)
{
    return (juce::int8) juce::jlimit(-128, 127, juce::roundToInt(sample * 127.0f));
}
} // namespace PeakDataDetail

PeakData::PeakData() : juce::ThreadPoolJob("Peak Renderer") {}

PeakData::~PeakData()
{
    if (g_disk_loader_pool != nullptr)
        g_disk_loader_pool->RemoveJob(this);
    const juce::ScopedLock sl(lock);
    table.reset();
}

bool PeakData::Reset(int numChannels, juce::int64 totalSamples, double sampleRate, int newSamplesPerPeak)
{
    const juce::ScopedLock sl(lock);
    runningCount = 0;
    const int perPeak = table != nullptr ? table->samplesPerPeak : (newSamplesPerPeak > 0 ? newSamplesPerPeak : samplesPerPeak);
    const juce::int64 numPeaks = totalSamples >= 0 ? 1 + totalSamples / perPeak : -1;
    if (numChannels < 1 || numChannels > maxChannels || numPeaks < 0 || !(sampleRate > 0.0)
        || numPeaks * numChannels * 2 > maxPeakBytes)
    {
        table.reset();
        LogSessionMessage("Refused peaks for " + juce::String(numChannels) + " channels and "
                              + juce::String(totalSamples) + " samples",
                          "PeakData::Reset()");
        return false;
    }

    if (table == nullptr)
    {
        table = std::make_unique<PeakTable>();
        table->samplesPerPeak = perPeak;
    }
    table->totalSamples = totalSamples;
    table->samplesFinished = 0;
    table->numPeaks = (int) numPeaks;
    table->numChannels = numChannels;
    table->sampleRate = sampleRate;
    table->values.assign((size_t) (numPeaks * numChannels * 2), 0);
    return true;
}

void PeakData::AddBlock(const juce::AudioBuffer<float>& buffer, int startOffset, int numSamples)
{
    const juce::ScopedLock sl(lock);
    if (table == nullptr || numSamples <= 0 || startOffset < 0)
        return;
    numSamples = juce::jmin(numSamples, buffer.getNumSamples() - startOffset);
    if (numSamples <= 0)
        return;

    auto& t = *table;
    const int perPeak = t.samplesPerPeak;
    const juce::int64 firstPeak = runningCount / perPeak;
    const juce::int64 lastPeak = (runningCount + numSamples + perPeak - 1) / perPeak;
    const int numChans = juce::jmin(buffer.getNumChannels(), t.numChannels);
    juce::int64 peaksDone = 0;

    for (juce::int64 i = 0; i < lastPeak - firstPeak && firstPeak + i < t.numPeaks; ++i)
    {
        const int start = (int) (i * perPeak);
        const int count = juce::jmin(numSamples - start, perPeak);
        if (count <= 0)
            break;
        for (int chan = 0; chan < numChans; ++chan)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax(buffer.getReadPointer(chan, startOffset + start), count);
            auto low = PeakDataDetail::ToPeakValue(range.getStart());
            auto high = PeakDataDetail::ToPeakValue(range.getEnd());
            if (low == high)
            {
                if (high == 127)
                    --low;
                else
                    ++high;
            }
            const auto at = (size_t) (((firstPeak + i) * t.numChannels + chan) * 2);
            t.values[at] = low;
            t.values[at + 1] = high;
        }
        ++peaksDone;
    }

    runningCount += numSamples;
    const juce::int64 finished = juce::jmin((firstPeak + peaksDone) * perPeak, juce::jmin(runningCount, t.totalSamples));
    t.samplesFinished = juce::jmax(t.samplesFinished, finished);
}

bool PeakData::ReadFrom(juce::AudioFormatReader& reader, const std::function<bool()>& afterBlock)
{
    if (!Reset((int) reader.numChannels, reader.lengthInSamples, reader.sampleRate, 0))
        return false;

    juce::AudioBuffer<float> scratch((int) reader.numChannels, PeakDataDetail::blockSamples);
    for (juce::int64 position = 0; position < reader.lengthInSamples; position += PeakDataDetail::blockSamples)
    {
        const int count = (int) juce::jmin((juce::int64) PeakDataDetail::blockSamples, reader.lengthInSamples - position);
        scratch.clear();
        if (!reader.read(&scratch, 0, count, position, true, true))
            return false;
        AddBlock(scratch, 0, count);
        if (afterBlock && !afterBlock())
            return false;
    }
    return true;
}

bool PeakData::LoadPeakFile(const juce::File& peakFile)
{
    const juce::ScopedLock sl(lock);
    if (shouldExit() || !peakFile.existsAsFile())
        return false;

    juce::FileInputStream in(peakFile);
    if (!in.openedOk() || in.getTotalLength() < PeakDataDetail::headerBytes)
        return false;
    char header[4] = {};
    if (in.read(header, 4) != 4 || memcmp(header, PeakDataDetail::magic, 4) != 0)
        return false;

    auto loaded = std::make_unique<PeakTable>();
    loaded->samplesPerPeak = in.readInt();
    loaded->totalSamples = in.readInt64();
    loaded->samplesFinished = in.readInt64();
    loaded->numPeaks = in.readInt();
    loaded->numChannels = in.readInt();
    loaded->sampleRate = in.readInt();
    in.readInt64();
    in.readInt64();

    const auto dataBytes = (juce::int64) loaded->numPeaks * loaded->numChannels * 2;
    if (loaded->samplesPerPeak <= 0 || loaded->totalSamples < 0 || loaded->samplesFinished < 0 || loaded->numPeaks < 0
        || loaded->numChannels < 0 || loaded->numChannels > maxChannels || loaded->sampleRate < 0.0
        || dataBytes > maxPeakBytes || in.getTotalLength() - PeakDataDetail::headerBytes < dataBytes)
    {
        LogSessionMessage("Damaged peak file " + peakFile.getFullPathName(), "PeakData::LoadPeakFile()");
        return false;
    }

    loaded->values.resize((size_t) dataBytes);
    if (dataBytes > 0 && in.read(loaded->values.data(), (int) dataBytes) != (int) dataBytes)
        return false;

    table = std::move(loaded);
    return true;
}

bool PeakData::WriteTable(juce::OutputStream& out) const
{
    const auto& t = *table;
    bool ok = out.write(PeakDataDetail::magic, 4);
    ok = ok && out.writeInt(t.samplesPerPeak);
    ok = ok && out.writeInt64(t.totalSamples);
    ok = ok && out.writeInt64(t.samplesFinished);
    ok = ok && out.writeInt(t.numChannels > 0 ? t.numPeaks : 0);
    ok = ok && out.writeInt(t.numChannels);
    ok = ok && out.writeInt((int) t.sampleRate);
    ok = ok && out.writeInt64(0);
    ok = ok && out.writeInt64(0);
    if (ok && !t.values.empty())
        ok = out.write(t.values.data(), t.values.size());
    return ok;
}

bool PeakData::SavePeakFile()
{
    juce::File source;
    {
        const juce::ScopedLock sl(lock);
        source = sourceFile;
    }
    if (!source.existsAsFile())
        return false;
    return SaveTo(GetPeakFileFor(source));
}

bool PeakData::SaveTo(const juce::File& file)
{
    const juce::ScopedLock sl(lock);
    if (table == nullptr || file == juce::File())
        return false;

    juce::TemporaryFile temporary(file);
    bool ok = false;
    {
        juce::FileOutputStream out(temporary.getFile(), PeakDataDetail::outputBufferBytes);
        ok = out.openedOk() && WriteTable(out);
        out.flush();
        ok = ok && out.getStatus().wasOk();
    }
    if (ok)
        ok = temporary.overwriteTargetFileWithTemporary();
    if (!ok)
        LogSessionMessage("Could not write " + file.getFullPathName(), "PeakData::SaveTo()");
    return ok;
}

bool PeakData::StartRender(const juce::File& audioFile)
{
    {
        const juce::ScopedLock sl(lock);
        sourceFile = audioFile;
    }
    if (g_disk_loader_pool == nullptr)
        return false;
    g_disk_loader_pool->RunJob(this, {}, false, false);
    return true;
}

juce::ThreadPoolJob::JobStatus PeakData::runJob()
{
    RenderFromFile(GetSourceFile(), true);
    return jobHasFinished;
}

bool PeakData::RenderFromFile(const juce::File& audioFile, bool save)
{
    const auto peakFile = GetPeakFileFor(audioFile);
    bool done = peakFile.existsAsFile() && LoadPeakFile(peakFile);

    if (!done)
    {
        {
            const juce::ScopedLock sl(lock);
            rendering = true;
        }
        std::unique_ptr<juce::AudioFormatReader> reader;
        if (g_audio_format_manager != nullptr && audioFile.existsAsFile())
            reader.reset(g_audio_format_manager->createReaderFor(audioFile));
        if (reader != nullptr)
        {
            {
                const juce::ScopedLock sl(lock);
                sourceFile = audioFile;
            }
            done = ReadFrom(*reader, [this] { return !shouldExit(); });
            if (done && save && SavePeakFile())
                LoadPeakFile(peakFile);
        }
        reader.reset();
        const juce::ScopedLock sl(lock);
        rendering = false;
    }

    PostGuiNotice(DT_PATTERN, DF_PEAK_DATA_UPDATE);
    return done;
}

bool PeakData::IsFullyLoaded() const
{
    const juce::ScopedLock sl(lock);
    return table != nullptr && table->samplesFinished >= table->totalSamples - table->samplesPerPeak;
}

bool PeakData::IsRendering() const
{
    const juce::ScopedLock sl(lock);
    return rendering;
}

double PeakData::GetTotalLength() const
{
    const juce::ScopedLock sl(lock);
    if (table == nullptr || !(table->sampleRate > 0.0))
        return 0.0;
    return (double) table->totalSamples / table->sampleRate;
}

int PeakData::GetNumChannels() const
{
    const juce::ScopedLock sl(lock);
    return table != nullptr ? table->numChannels : 0;
}

int PeakData::GetNumPeaks() const
{
    const juce::ScopedLock sl(lock);
    return table != nullptr ? table->numPeaks : 0;
}

int PeakData::GetSamplesPerPeak() const
{
    const juce::ScopedLock sl(lock);
    return table != nullptr ? table->samplesPerPeak : samplesPerPeak;
}

juce::File PeakData::GetSourceFile() const
{
    const juce::ScopedLock sl(lock);
    return sourceFile;
}

bool PeakData::GetPeak(int channel, int peakIndex, juce::int8& minValue, juce::int8& maxValue) const
{
    const juce::ScopedLock sl(lock);
    if (table == nullptr || channel < 0 || channel >= table->numChannels || peakIndex < 0 || peakIndex >= table->numPeaks)
        return false;
    const auto at = (size_t) (((juce::int64) peakIndex * table->numChannels + channel) * 2);
    minValue = table->values[at];
    maxValue = table->values[at + 1];
    return true;
}

bool PeakData::IsZoomDetailSufficient(int areaWidth, double startTime, double endTime, double engineSampleRate) const
{
    if (areaWidth <= 0)
        return false;
    return engineSampleRate * (endTime - startTime) / ((double) samplesPerPeak * areaWidth) >= 0.33;
}
