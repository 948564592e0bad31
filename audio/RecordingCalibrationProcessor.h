#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

class SubtractiveFilter;

//==============================================================================
// The latency tester: measures the round trip from the audio output back to the audio input.
// While it runs it takes over the device blocks (the audio interface hands it each whole block):
// it measures the input's noise floor in silence, plays a 1760 Hz tone until it hears it steadily,
// pauses, then sends four short pulses one second apart and times when each comes back. The
// result becomes the engine's recording latency.
//
// Detection runs on input channel 0 through a fourth-order Butterworth high-pass 200 Hz below the
// tone, so the stored latency is the round trip plus the filter's delay until a pulse crosses the
// detection level (20 samples at 48 kHz).
//
// Threads: Process on the audio thread; Start, Stop and the setters on the callers' threads. One
// lock serialises Start, Stop and Process; Process only tries it and outputs silence for a block
// that finds it busy. The readers (IsRunning, GetResult, GetStatusText, the levels) take no lock.
class RecordingCalibrationProcessor
{
public:
    // The states of a calibration, in the order it goes through them.
    enum Phase
    {
        idle = 0,
        noiseFloor = 1,
        listeningStart = 2,
        listening = 3,
        gap = 4,
        measuring = 5
    };

    static constexpr double toneFrequency = 1760.0;
    static constexpr int pulseCount = 4;
    // Per-block levels of the noise-floor second kept for its median.
    static constexpr int maxNoiseLevels = 300;

    RecordingCalibrationProcessor();
    ~RecordingCalibrationProcessor();

    // Resets every count and starts with the noise floor. Not on the audio thread (it allocates
    // the detection buffer when the block size grew).
    void Start();
    // Back to idle from any state; nothing is stored.
    void Stop();
    bool IsRunning() const;
    int GetPhase() const;
    // Audio thread: one device block; without inputs the outputs are silent and nothing else
    // happens. Allocates nothing.
    void Process(const float* const* inputs, int numInputs, int numInputSamples, float* const* outputs,
                 int numOutputs, int numOutputSamples);
    // Not on a "Windows Audio" device: the third of the four measured latencies (index count / 2
    // in measuring order), 0 before any; there: the engine block size.
    int GetResult() const;
    // The latencies measured so far, in measuring order.
    juce::Array<int> GetMeasuredLatencies() const;
    // The noise floor (a linear level); a new level is taken when it differs.
    void SetSensitivity(double level);
    double GetSensitivity() const;
    // The tone's linear amplitude (0.5 at first); the generator takes it from the next block.
    void SetToneAmplitude(double amplitude);
    double GetToneAmplitude() const;
    juce::String GetStatusText() const;

private:
    struct State;
    std::unique_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE(RecordingCalibrationProcessor)
};
