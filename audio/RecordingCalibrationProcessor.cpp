#include "audio/RecordingCalibrationProcessor.h"

#include "audio/AudioInterfaceProcessor.h"
#include "core/AppGlobals.h"
#include "core/NumericCompare.h"
#include "core/VULevels.h"
#include "effects/basic/SubtractiveFilter.h"
#include "server/RequestVocabulary.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <vector>

namespace
{
constexpr int rampSamples = 128;
constexpr int maxToneLevels = 4096;
constexpr int filterOrder = 4;

void ClearOutputs(float* const* outputs, int numOutputs, int numSamples)
{
    if (outputs == nullptr || numSamples <= 0)
        return;
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear(outputs[c], numSamples);
}

float PeakMagnitude(const float* samples, int n)
{
    if (samples == nullptr || n <= 0)
        return 0.0f;
    const auto range = juce::FloatVectorOperations::findMinAndMax(samples, n);
    return juce::jmax(std::abs(range.getStart()), std::abs(range.getEnd()));
}

double RootMeanSquare(const float* samples, int n)
{
    if (samples == nullptr || n <= 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) samples[i] * samples[i];
    return std::sqrt(sum / n);
}
} // namespace

//==============================================================================
struct RecordingCalibrationProcessor::State
{
    State() : filter(SubtractiveFilter::highPass, SubtractiveFilter::butterworth, filterOrder)
    {
        noiseLevels.reserve((size_t) maxNoiseLevels);
        toneLevels.reserve((size_t) maxToneLevels);
    }

    // The tone restarts from phase 0 at the engine's format and the current amplitude.
    void PrepareTone()
    {
        tone.prepareToPlay(juce::jmax(1, AudioInterfaceProcessor::GetBlockSize()), AudioInterfaceProcessor::GetSampleRate());
        tone.setFrequency(toneFrequency);
        tone.setAmplitude((float) toneAmplitude.load());
    }

    // The tone into every output channel from start to the end of the block: generated into the
    // first channel and copied to the others (a buffer over all the channels could allocate its
    // channel table on the audio thread for many channels).
    void WriteTone(float* const* outputs, int numOutputs, int numSamples, int start)
    {
        if (outputs == nullptr || numOutputs <= 0 || start >= numSamples)
            return;

        int first = 0;
        while (first < numOutputs && outputs[first] == nullptr)
            ++first;
        if (first == numOutputs)
            return;

        juce::AudioBuffer<float> buffer(outputs + first, 1, numSamples);
        tone.getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, start, numSamples - start));
        for (int c = first + 1; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::copy(outputs[c] + start, outputs[first] + start, numSamples - start);
    }

    // A linear gain ramp over length samples from start in every output channel.
    static void Ramp(float* const* outputs, int numOutputs, int start, int length, float from, float to)
    {
        if (outputs == nullptr || length <= 0)
            return;

        const float step = (to - from) / (float) length;
        for (int c = 0; c < numOutputs; ++c)
        {
            if (outputs[c] == nullptr)
                continue;
            float gain = from;
            for (int i = start; i < start + length; ++i)
            {
                outputs[c][i] *= gain;
                gain += step;
            }
        }
    }

    // Filters a copy of input channel 0 and tests it against the threshold: by RMS level (the
    // steady tone) or by peak (the pulses). When heard, onset becomes the first copied sample
    // that reaches the threshold.
    bool Detect(const float* const* inputs, int n, bool byPeak, int& onset)
    {
        const int count = juce::jmin(n, work.getNumSamples());
        if (inputs[0] == nullptr || count <= 0)
            return false;

        float* samples = work.getWritePointer(0);
        juce::FloatVectorOperations::copy(samples, inputs[0], count);
        filter.Process(samples, count);

        const double level = threshold.load();
        const bool heard = byPeak ? PeakMagnitude(samples, count) > level : RootMeanSquare(samples, count) >= level;
        if (heard)
        {
            for (int i = 0; i < count; ++i)
            {
                if (std::abs(samples[i]) >= level)
                {
                    onset = i;
                    break;
                }
            }
        }
        return heard;
    }

    void ProcessNoiseFloor(const float* const* inputs, int numInputs, int n)
    {
        double level = 0.0;
        for (int c = 0; c < numInputs; ++c)
            level = juce::jmax(level, RootMeanSquare(inputs[c], n));
        if (level <= 0.0)
            return;

        noiseSamples += n;
        if (noiseSamples > 4 * n)
        {
            const juce::SpinLock::ScopedLockType levelsGuard(noiseLevelsLock);
            // The first blocks' levels fill the reserved space; later ones are not kept, so that
            // tiny device blocks never make the audio thread allocate.
            if ((int) noiseLevels.size() < maxNoiseLevels)
            {
                const double value = level / numInputs;
                noiseLevels.insert(std::upper_bound(noiseLevels.begin(), noiseLevels.end(), value), value);
            }
        }
        if (noiseSamples > sampleRateInt)
        {
            double floor = level / numInputs;
            {
                const juce::SpinLock::ScopedLockType levelsGuard(noiseLevelsLock);
                if (! noiseLevels.empty())
                    floor = noiseLevels[noiseLevels.size() / 2];
            }
            noiseFloorLevel = floor;
            threshold = 2.0 * floor;
            phase = listeningStart;
        }
    }

    void ProcessListening(const float* const* inputs, int n, float* const* outputs, int numOutputs, int m)
    {
        WriteTone(outputs, numOutputs, m, 0);
        if (phase.load() == listeningStart)
        {
            Ramp(outputs, numOutputs, 0, juce::jmin(m, rampSamples), 0.0f, 1.0f);
            phase = listening;
            toneLevels.clear();
        }

        int onset = 0;
        if (Detect(inputs, n, false, onset))
        {
            heardSamples += n;
            if ((int) toneLevels.size() < maxToneLevels)
                toneLevels.push_back(PeakMagnitude(inputs[0], n));
            if (heardSamples >= heardTarget)
            {
                phase = gap;
                const double toneLevel = toneLevels.empty() ? 0.0 : (double) toneLevels[toneLevels.size() / 2];
                threshold = juce::jmax(DecibelsToGain(GainToDecibels(noiseFloorLevel.load()) + 6.0),
                                       DecibelsToGain(GainToDecibels(toneLevel) - 6.0));
                const int length = juce::jmin(m, rampSamples);
                Ramp(outputs, numOutputs, m - length, length, 1.0f, 0.0f);
            }
        }
        else
        {
            heardSamples = 0;
            phase = listening;
        }
    }

    void ProcessGap(float* const* outputs, int numOutputs, int m)
    {
        ClearOutputs(outputs, numOutputs, m);
        if (gapElapsed >= gapSamples)
            phase = measuring;
        gapElapsed += m;
    }

    void ProcessMeasuring(const float* const* inputs, int n, float* const* outputs, int numOutputs, int m,
                          const RecordingCalibrationProcessor& owner)
    {
        // The input side: a detection belongs to the pulse that started last.
        int onset = 0;
        if (Detect(inputs, n, true, onset) && pulsePending)
        {
            const int count = numLatencies.load();
            if (count < pulseCount)
            {
                latencies[(size_t) count] = inputPosition + onset - expectedStart;
                numLatencies.store(count + 1);
            }
            expectedStart += interval;
            ++detections;
            pulsePending = false;
        }
        inputPosition += n;
        if (pulsesSent.load() >= pulseCount && detections >= pulseCount)
        {
            AudioInterfaceProcessor::SetRecordingLatency(owner.GetResult());
            phase = idle;
        }

        // The output side: the pulses, a quarter of the interval long.
        ClearOutputs(outputs, numOutputs, m);
        if (pulsesSent.load() < pulseCount)
        {
            const int blockEnd = outputPosition + m;
            const bool startsHere = outputPosition <= pulseStart && pulseStart < blockEnd;
            const bool ongoing = pulseStart < blockEnd && outputPosition < pulseEnd;
            const bool endsHere = pulseEnd <= blockEnd && outputPosition <= pulseEnd;
            if (startsHere)
            {
                PrepareTone();
                pulsePending = true;
                WriteTone(outputs, numOutputs, m, juce::jlimit(0, m, pulseStart - outputPosition));
            }
            else if (ongoing)
            {
                WriteTone(outputs, numOutputs, m, 0);
            }
            if (endsHere)
            {
                Ramp(outputs, numOutputs, 0, m, 1.0f, 0.0f);
                pulseStart += interval;
                pulseEnd += interval;
                ++pulsesSent;
            }
        }
        outputPosition += m;
    }

    juce::CriticalSection lock;
    juce::ToneGeneratorAudioSource tone;
    SubtractiveFilter filter;
    juce::AudioBuffer<float> work;

    std::atomic<int> phase { idle };
    int noiseSamples = 0;
    int sampleRateInt = 100;
    juce::SpinLock noiseLevelsLock;
    std::vector<double> noiseLevels;
    std::atomic<double> noiseFloorLevel { 0.0 };
    std::atomic<double> threshold { 0.0 };
    int heardSamples = 0;
    int heardTarget = 0;
    std::vector<float> toneLevels;
    int detections = 0;
    int inputPosition = 0;
    int expectedStart = 0;
    int outputPosition = 0;
    int interval = 0;
    bool pulsePending = false;
    // Written by the audio thread (a value, then the count), read by any thread.
    std::array<std::atomic<int>, pulseCount> latencies {};
    std::atomic<int> numLatencies { 0 };
    std::atomic<double> toneAmplitude { 0.5 };
    int pulseStart = 0, pulseEnd = 0;
    std::atomic<int> pulsesSent { 0 };
    int gapSamples = 0;
    int gapElapsed = 0;
};

//==============================================================================
RecordingCalibrationProcessor::RecordingCalibrationProcessor() : state(std::make_unique<State>()) {}

RecordingCalibrationProcessor::~RecordingCalibrationProcessor() = default;

void RecordingCalibrationProcessor::Start()
{
    auto& s = *state;
    const juce::ScopedLock sl(s.lock);

    const double rate = AudioInterfaceProcessor::GetSampleRate();
    s.interval = juce::roundToInt(rate);
    s.pulseStart = 0;
    s.pulseEnd = juce::roundToInt(s.interval * 0.25);
    s.gapElapsed = 0;
    s.gapSamples = juce::roundToInt(rate * 0.5);
    s.noiseSamples = 0;
    s.detections = 0;
    s.inputPosition = 0;
    s.numLatencies = 0;
    s.expectedStart = 0;
    s.outputPosition = 0;
    s.pulsePending = false;
    s.sampleRateInt = (int) rate;
    s.noiseFloorLevel = 0.0;
    s.threshold = 0.0;
    s.heardSamples = 0;
    s.heardTarget = s.gapSamples;
    s.pulsesSent = 0;
    {
        const juce::SpinLock::ScopedLockType levelsGuard(s.noiseLevelsLock);
        s.noiseLevels.clear();
    }
    s.toneLevels.clear();

    s.filter.SetCutoffHz(toneFrequency - 200.0);

    // Room for a whole device block as well as an engine block, so that every input sample is
    // examined.
    const int blockSamples = juce::jmax(AudioInterfaceProcessor::GetBlockSize(), AudioInterfaceProcessor::GetHardwareBlockSize(),
                                        4096);
    if (s.work.getNumSamples() < blockSamples)
        s.work.setSize(1, blockSamples);

    s.PrepareTone();
    s.filter.Reset();
    s.phase = noiseFloor;
}

void RecordingCalibrationProcessor::Stop()
{
    const juce::ScopedLock sl(state->lock);
    state->phase = idle;
}

bool RecordingCalibrationProcessor::IsRunning() const
{
    return state->phase.load() != idle;
}

int RecordingCalibrationProcessor::GetPhase() const
{
    return state->phase.load();
}

void RecordingCalibrationProcessor::Process(const float* const* inputs, int numInputs, int numInputSamples,
                                            float* const* outputs, int numOutputs, int numOutputSamples)
{
    auto& s = *state;
    if (inputs == nullptr || numInputs <= 0 || numInputSamples <= 0)
    {
        ClearOutputs(outputs, numOutputs, numOutputSamples);
        return;
    }

    // A start or stop in progress: this block is silent and not analysed.
    const juce::ScopedTryLock sl(s.lock);
    if (! sl.isLocked())
    {
        ClearOutputs(outputs, numOutputs, numOutputSamples);
        return;
    }

    const int n = numInputSamples;
    const int m = numOutputSamples;

    if (! g_shutting_down.load() && VULevels::HasReceiver())
    {
        const double peak = PeakMagnitude(inputs[0], n);
        VULevels::Push({ DT_AUDIO_INPUT_DEVICE, DF_AUDIO_INPUT_VU, 0, 0 }, peak, peak);
    }

    if (m <= 0)
        return;

    s.tone.setAmplitude((float) s.toneAmplitude.load());
    switch (s.phase.load())
    {
        case noiseFloor:
            ClearOutputs(outputs, numOutputs, m);
            s.ProcessNoiseFloor(inputs, numInputs, n);
            break;
        case listeningStart:
        case listening:
            s.ProcessListening(inputs, n, outputs, numOutputs, m);
            break;
        case gap:
            s.ProcessGap(outputs, numOutputs, m);
            break;
        case measuring:
            s.ProcessMeasuring(inputs, n, outputs, numOutputs, m, *this);
            break;
        default:
            ClearOutputs(outputs, numOutputs, m);
            break;
    }
}

int RecordingCalibrationProcessor::GetResult() const
{
    if (! AudioInterfaceProcessor::IsNotWindowsAudio())
        return AudioInterfaceProcessor::GetBlockSize();

    const int count = state->numLatencies.load();
    return count > 0 ? state->latencies[(size_t) (count / 2)].load() : 0;
}

juce::Array<int> RecordingCalibrationProcessor::GetMeasuredLatencies() const
{
    juce::Array<int> values;
    const int count = state->numLatencies.load();
    for (int i = 0; i < count; ++i)
        values.add(state->latencies[(size_t) i].load());
    return values;
}

void RecordingCalibrationProcessor::SetSensitivity(double level)
{
    if (level != state->noiseFloorLevel.load())
        state->noiseFloorLevel = level;
}

double RecordingCalibrationProcessor::GetSensitivity() const
{
    return state->noiseFloorLevel.load();
}

void RecordingCalibrationProcessor::SetToneAmplitude(double amplitude)
{
    state->toneAmplitude = amplitude;
}

double RecordingCalibrationProcessor::GetToneAmplitude() const
{
    return state->toneAmplitude.load();
}

juce::String RecordingCalibrationProcessor::GetStatusText() const
{
    switch (state->phase.load())
    {
        case idle:
            return TRANS("Calibrate");
        case noiseFloor:
            return TRANS("Detecting Noise Floor");
        case listeningStart:
        case listening:
            return TRANS("Stop") + "\n" + TRANS("Listening");
        case measuring:
            return TRANS("Press to Stop") + "\n" + TRANS("Measuring")
                   + juce::String::formatted(" %d / %d", state->pulsesSent.load() + 1, pulseCount);
        default:
            return {};
    }
}
