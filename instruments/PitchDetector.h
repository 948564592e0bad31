#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <vector>

class ResamplingFifo;

//==============================================================================
// Estimates the fundamental frequency of monophonic audio: the autocorrelation of a window of
// input decimated by two, computed with a real FFT and normalised by its value at lag 0, with
// peak picking and parabolic refinement of its key maxima.
//
// Three ways in: DetectPitch analyses a whole buffer on the caller's thread; Analyse takes one
// block at a time (a track's tuner, on the audio thread); PushSamples feeds the detector's own
// thread "PitchDetector" (the audio interface's tuner input), which tells its listeners each
// estimate.
class PitchDetector : private juce::Thread
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // On the detector's thread, under the listener lock.
        virtual void PitchDetected(double hz) = 0;
    };

    // Everything made; the thread is not started.
    PitchDetector();
    // Wakes the thread, asks it to exit and stops it (500 ms), then frees the buffers.
    ~PitchDetector() override;

    // The pitch of the whole buffer's first channel, synchronously; 0 when nothing was found.
    float DetectPitch(const juce::AudioBuffer<float>& buffer);
    // Analyses the first channel's first count samples as one block; false for a missing buffer.
    bool Analyse(const juce::AudioBuffer<float>* buffer, int count);
    // The mean of the last estimates, halved (see the .cpp); 0 when none.
    float GetPitch() const;
    int GetNumResults() const;
    // Empties the estimates and the decimating FIFO.
    void Reset();

    // Audio thread: feeds the background analysis. Dropped while the thread analyses.
    void PushSamples(const float* data, int count);

    void AddListener(Listener* listener);
    void RemoveListener(Listener* listener);

private:
    void run() override;
    bool AnalyseBlock(const float* data, int count);
    // The normalised autocorrelation of the analysis window into curve; false when the thread
    // was asked to exit on the way (or the window holds no energy).
    bool ComputeCorrelation();
    // The key maxima of curve: the best peak of each positive lobe after the first.
    void FindKeyMaxima();
    float EstimateFromCurve();
    void CallListeners();

    struct FftStates;

    static constexpr int windowSize = 4096;
    static constexpr int fftSize = 8192;
    static constexpr int maxResults = 4;

    const float cutoff = 0.93f;
    const float smallCutoff = 0.5f;
    const float lowestPitch = 60.0f;
    const float silenceLevel;

    std::unique_ptr<ResamplingFifo> fifo;
    juce::AudioBuffer<float> analysisBuffer;
    std::unique_ptr<FftStates> fft;
    std::vector<float> correlation;
    std::vector<float> curve;
    // Work areas sized once: nothing allocates while analysing.
    struct Peak
    {
        float position, height;
    };
    std::vector<int> keyMaxima;
    int numKeyMaxima = 0;
    std::vector<Peak> peaks;

    mutable juce::CriticalSection resultsLock;
    juce::Array<float> results;
    int silentSamples = 0;

    // The background input: the audio thread fills it while inputFill is below the window size
    // and busy is false; the detector's thread reads it only while it is full, and empties it
    // (inputFill back to 0) after the analysis. The buffer is made with the detector, so that
    // pushing never allocates.
    juce::AudioBuffer<float> inputBuffer;
    std::atomic<int> inputFill { 0 };
    std::atomic<bool> busy { false };
    juce::WaitableEvent wakeUp;

    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE(PitchDetector)
};
