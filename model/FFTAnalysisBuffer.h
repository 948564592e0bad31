#pragma once
#include <juce_core/juce_core.h>

#include <cstdint>

struct kiss_fftr_state;

//==============================================================================
// The working storage of one 4096-point spectrum analysis of a single channel: a forward
// real-input KISS FFT plan, 4096 input samples with their fill count and 4096 complex outputs.
// The audio engine owns two for its lifetime. Preparing allocates; it runs on the thread that
// builds the engine, never on the audio thread.
class FFTAnalysisBuffer
{
public:
    static constexpr int kTransformSize = 4096;

    // One complex value as KISS FFT lays it out: real part first.
    struct Complex
    {
        float real;
        float imag;
    };

    // Empty: no plan, no buffers, size 0, fill 0.
    FFTAnalysisBuffer();
    ~FFTAnalysisBuffer();

    // Releases what is held, then size = 4096, a new forward real-input plan of 4096 points
    // (allocated by the library; null when it cannot allocate), a new input array of 4096
    // samples (fill 0) and a new output array of 4096 complex values. Gives the output array.
    Complex* Prepare();

    int GetSize() const;
    int GetFill() const;
    kiss_fftr_state* GetPlan() const;
    float* GetInput() const;
    Complex* GetOutput() const;

private:
    void ReleaseBuffers();

    juce::WaitableEvent event { false };   // auto-reset
    juce::CriticalSection lock;
    int size = 0;
    kiss_fftr_state* plan = nullptr;
    float* input = nullptr;
    int fill = 0;
    Complex* output = nullptr;

    JUCE_DECLARE_NON_COPYABLE(FFTAnalysisBuffer)
};
