#include "instruments/PitchDetector.h"

#include "audio/AudioInterfaceProcessor.h"
#include "audio/ResamplingFifo.h"

#include <kissfft/kiss_fftr.h>

#include <cmath>

namespace
{
float RootMeanSquare(const float* data, int count)
{
    if (data == nullptr || count <= 0)
        return 0.0f;

    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += (double) data[i] * data[i];
    return (float) std::sqrt(sum / count);
}
} // namespace

//==============================================================================
// The forward and inverse real transforms of the analysis window and their work areas, made
// once with the detector.
struct PitchDetector::FftStates
{
    explicit FftStates(int size)
        : forward(kiss_fftr_alloc(size, 0, nullptr, nullptr)),
          inverse(kiss_fftr_alloc(size, 1, nullptr, nullptr)),
          spectrum((size_t) size),
          power((size_t) size)
    {
    }

    ~FftStates()
    {
        kiss_fftr_free(forward);
        kiss_fftr_free(inverse);
    }

    kiss_fftr_cfg forward;
    kiss_fftr_cfg inverse;
    std::vector<kiss_fft_cpx> spectrum;
    std::vector<kiss_fft_cpx> power;

    JUCE_DECLARE_NON_COPYABLE(FftStates)
};

//==============================================================================
PitchDetector::PitchDetector()
    : juce::Thread("PitchDetector"),
      silenceLevel(juce::Decibels::decibelsToGain(-45.0f)),
      fifo(std::make_unique<ResamplingFifo>()),
      analysisBuffer(1, fftSize),
      fft(std::make_unique<FftStates>(fftSize)),
      correlation((size_t) fftSize, 0.0f),
      curve((size_t) windowSize, 0.0f),
      keyMaxima((size_t) windowSize, 0),
      peaks((size_t) windowSize, Peak { 0.0f, 0.0f }),
      inputBuffer(1, windowSize)
{
    fifo->Prepare(2.0f, 1, windowSize);
    analysisBuffer.clear();
    inputBuffer.clear();
    results.ensureStorageAllocated(maxResults + 1);
}

PitchDetector::~PitchDetector()
{
    wakeUp.signal();
    signalThreadShouldExit();
    stopThread(500);
}

//==============================================================================
float PitchDetector::DetectPitch(const juce::AudioBuffer<float>& buffer)
{
    Reset();

    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() < 1)
        return 0.0f;

    const float* data = buffer.getReadPointer(0);
    if (n > 2048 && n > 0.1 * AudioInterfaceProcessor::GetSampleRate())
    {
        if (windowSize + 2 * n / 3 < n)
        {
            // Four windows' worth of input from each of three places in the buffer.
            for (const int start : { n / 3, n / 2, 2 * n / 3 })
            {
                for (int k = 0; k < 4; ++k)
                {
                    const int blockStart = start + k * windowSize;
                    if (blockStart + windowSize < n)
                        AnalyseBlock(data + blockStart, windowSize);
                }
            }
        }
        else
        {
            AnalyseBlock(data, n);
        }
    }
    return GetPitch();
}

bool PitchDetector::Analyse(const juce::AudioBuffer<float>* buffer, int count)
{
    if (buffer == nullptr || buffer->getNumChannels() < 1)
        return false;

    return AnalyseBlock(buffer->getReadPointer(0), juce::jlimit(0, buffer->getNumSamples(), count));
}

float PitchDetector::GetPitch() const
{
    const juce::ScopedLock sl(resultsLock);
    if (results.isEmpty())
        return 0.0f;

    float sum = 0.0f;
    for (auto value : results)
        sum += value;
    // The window is decimated by two while the engine rate is used: estimates are twice the
    // frequency.
    return sum / (float) results.size() * 0.5f;
}

int PitchDetector::GetNumResults() const
{
    const juce::ScopedLock sl(resultsLock);
    return results.size();
}

void PitchDetector::Reset()
{
    const juce::ScopedLock sl(resultsLock);
    results.clearQuick();
    fifo->Reset();
}

//==============================================================================
bool PitchDetector::AnalyseBlock(const float* data, int count)
{
    if (data == nullptr || count <= 0)
        return false;

    if (RootMeanSquare(data, count) <= silenceLevel)
    {
        silentSamples += count;
        if (silentSamples >= (int) (2.0 * AudioInterfaceProcessor::GetSampleRate()))
            Reset();
        return false;
    }

    if (! fifo->HasEnoughInput(windowSize))
    {
        const float* channels[] = { data };
        fifo->Write(channels, 1, count);
        return false;
    }

    float* window[] = { analysisBuffer.getWritePointer(0) };
    fifo->Read(window, 1, windowSize);
    silentSamples = 0;

    if (! ComputeCorrelation())
        return true;

    const float estimate = EstimateFromCurve();
    if (estimate > 0.0f)
    {
        const juce::ScopedLock sl(resultsLock);
        if (results.size() >= maxResults)
            results.remove(0);
        results.add(estimate);
    }
    return true;
}

bool PitchDetector::ComputeCorrelation()
{
    // The window is followed by zeros (the analysis buffer's second half is never written), so
    // the circular correlation of the transform is the linear one for every lag of the window.
    kiss_fftr(fft->forward, analysisBuffer.getReadPointer(0), fft->spectrum.data());
    if (threadShouldExit())
        return false;

    const int half = fftSize / 2;
    for (int bin = 0; bin < half; ++bin)
    {
        const auto& c = fft->spectrum[(size_t) bin];
        fft->power[(size_t) bin].r = (c.r * c.r + c.i * c.i) / (float) fftSize;
        fft->power[(size_t) bin].i = 0.0f;
    }
    fft->power[(size_t) half].r = 0.0f;
    fft->power[(size_t) half].i = 0.0f;

    kiss_fftri(fft->inverse, fft->power.data(), correlation.data());
    if (threadShouldExit())
        return false;

    const float energy = correlation[0];
    if (! (energy > 0.0f))
        return false;

    for (int i = 0; i < windowSize; ++i)
        curve[(size_t) i] = correlation[(size_t) i] / energy;
    return true;
}

void PitchDetector::FindKeyMaxima()
{
    numKeyMaxima = 0;
    const int last = (int) curve.size() - 1;
    const auto at = [this](int i) { return curve[(size_t) i]; };

    // Past the lobe around lag 0 and the negative part after it.
    int i = 0;
    while (i < last / 3 && at(i) > 0.0f)
        ++i;
    while (i < last && at(i) <= 0.0f)
        ++i;

    int best = 0;
    for (int j = juce::jmax(i, 1); j < last; ++j)
    {
        if (at(j) > at(j - 1) && at(j) >= at(j + 1) && (best == 0 || at(j) > at(best)))
            best = j;

        if (j + 1 < last && at(j + 1) <= 0.0f)
        {
            if (best > 0)
                keyMaxima[(size_t) numKeyMaxima++] = best;
            best = 0;
            while (j + 1 < last && at(j + 1) <= 0.0f)
                ++j;
        }
    }
    if (best > 0)
        keyMaxima[(size_t) numKeyMaxima++] = best;
}

float PitchDetector::EstimateFromCurve()
{
    FindKeyMaxima();
    if (numKeyMaxima == 0)
        return 0.0f;

    float highest = 0.0f;
    for (int k = 0; k < numKeyMaxima; ++k)
        highest = juce::jmax(highest, curve[(size_t) keyMaxima[(size_t) k]]);

    // Each maximum worth considering, refined by the parabola through it and its neighbours.
    int numPeaks = 0;
    for (int k = 0; k < numKeyMaxima; ++k)
    {
        const int x = keyMaxima[(size_t) k];
        const float c = curve[(size_t) x];
        if (c <= smallCutoff)
            continue;

        const float a = curve[(size_t) x - 1];
        const float d = curve[(size_t) x + 1];
        const float g = d + a - 2.0f * c;
        Peak peak { (float) x, c };
        if (g != 0.0f)
        {
            peak.position = (float) x + 0.5f * (a - d) / g;
            peak.height = c - (a - d) * (a - d) * 0.125f / g;
        }
        highest = juce::jmax(highest, peak.height);
        peaks[(size_t) numPeaks++] = peak;
    }

    const double rate = AudioInterfaceProcessor::GetSampleRate();
    for (int k = 0; k < numPeaks; ++k)
    {
        if (peaks[(size_t) k].height >= highest * cutoff)
        {
            const float p = peaks[(size_t) k].position;
            if (p > 0.0f && rate / p > lowestPitch)
                return (float) (rate / p);
            return 0.0f;
        }
    }
    return 0.0f;
}

//==============================================================================
void PitchDetector::PushSamples(const float* data, int count)
{
    if (data == nullptr || count <= 0 || busy.load(std::memory_order_acquire))
        return;

    const int fill = inputFill.load(std::memory_order_acquire);
    const int taken = juce::jmin(count, windowSize - fill);
    if (taken > 0)
    {
        inputBuffer.copyFrom(0, fill, data, taken);
        inputFill.store(fill + taken, std::memory_order_release);
    }

    if (fill + taken >= windowSize)
    {
        if (isThreadRunning())
            wakeUp.signal();
        else
            startThread(juce::Thread::Priority::low); // 3 of the old 0...10 scale
    }
}

void PitchDetector::run()
{
    while (! threadShouldExit())
    {
        const bool full = inputFill.load(std::memory_order_acquire) >= windowSize;
        if (full)
        {
            busy.store(true, std::memory_order_release);
            AnalyseBlock(inputBuffer.getReadPointer(0), windowSize);
        }

        if (GetNumResults() > 0)
            CallListeners();

        wait(250);
        if (full)
        {
            // The buffer is handed back to the audio thread only now: pushes during the analysis
            // and the pause were dropped.
            inputFill.store(0, std::memory_order_release);
            busy.store(false, std::memory_order_release);
        }

        if (threadShouldExit())
            break;
        wakeUp.wait(-1);
    }
}

void PitchDetector::CallListeners()
{
    const float pitch = GetPitch();
    const juce::ScopedLock sl(listenerLock);
    for (auto* listener : listeners)
    {
        if (threadShouldExit())
            return;
        listener->PitchDetected(pitch);
    }
}

void PitchDetector::AddListener(Listener* listener)
{
    const juce::ScopedLock sl(listenerLock);
    listeners.addIfNotAlreadyThere(listener);
}

void PitchDetector::RemoveListener(Listener* listener)
{
    const juce::ScopedLock sl(listenerLock);
    listeners.removeAllInstancesOf(listener);
}
