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
// Threads: Process on the audio thread; Start, Stop and the setters on the callers' threads. One
// lock serialises them.
class RecordingCalibrationProcessor
{
public:
    RecordingCalibrationProcessor();
    ~RecordingCalibrationProcessor();

    void Start();
    void Stop();
    bool IsRunning() const;
    // One device block; nothing at all without inputs.
    void Process(const float* const* inputs, int numInputs, int numInputSamples, float* const* outputs,
                 int numOutputs, int numOutputSamples);
    int GetResult() const;
    void SetSensitivity(double level);
    double GetSensitivity() const;
    void SetToneAmplitude(double amplitude);
    double GetToneAmplitude() const;
    juce::String GetStatusText() const;

private:
    struct State;
    std::unique_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE(RecordingCalibrationProcessor)
};
