#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

class AudioParticle;

//==============================================================================
// A one-channel high-pass or low-pass section with one normalised cutoff control. The rack's cut
// filters, the latency tester and the drum voices use it wherever a plain cut is needed.
//
// The design is fixed at construction: 0 Butterworth (orders 1 to 50, a cascade of second-order
// sections and one first-order section for odd orders) or 1 a single second-order section with a
// Q. Cutoff changes glide over 128 samples, except the first one after construction, which takes
// effect at once. A high-pass at position 0 and a low-pass at position 1 are open: they are
// skipped and the signal passes unchanged.
//
// Threads: the setters run on the message thread or the audio thread, Process on the audio
// thread. Each section has its own recursive lock, held by the setters, Reset and Process;
// GetCutoff and SetQ do not take it. Nothing here allocates after construction.
class SubtractiveFilter
{
public:
    enum Mode
    {
        highPass = 0,
        lowPass = 1
    };

    enum DesignIndex
    {
        butterworth = 0,
        biquad = 1
    };

    static constexpr int maxOrder = 50;
    static constexpr int transitionSamples = 128;

    // A (design, mode) pair that is not built here leaves the section without a design: every
    // operation then returns at once and the signal passes unchanged.
    SubtractiveFilter(int mode, int designIndex, int order);
    virtual ~SubtractiveFilter();

    // The normal control, 0...1 (see NormalisedToHz). Moving a disengaged section clears its
    // history first.
    void SetCutoff(double position);
    // Direct frequency control; the frequency is clamped to 50 Hz ... half the engine rate, and
    // the section is engaged afterwards.
    void SetCutoffHz(double hz);
    double GetCutoff() const                    { return cutoffPosition; }
    double GetCutoffHz() const                  { return cutoffHz; }
    // The Q of the second-order design; the Butterworth design has none (nothing happens).
    void SetQ(double q);
    // Ignored unless above 0; only a changed rate touches the design.
    void SetSampleRate(double rate);
    // Clears the filter history.
    void Reset();
    bool IsEngaged() const;
    bool HasDesign() const;
    int GetMode() const                         { return mode; }
    int GetOrder() const                        { return order; }

    // Filters in place when engaged, at the engine sample rate.
    void Process(float* samples, int numSamples);
    // Channel 0, min(buffer length, engine block size) samples; the buffer is marked not clear.
    void ProcessBuffer(juce::AudioBuffer<float>& buffer);
    void ProcessParticle(AudioParticle* particle);

    // 2^(5 + 9x) Hz: 0 is 32 Hz, 0.5 about 724 Hz, 1 is 16384 Hz.
    static double NormalisedToHz(double x);

    // The design's current magnitude response at a frequency (after any glide in progress has
    // ended), for tests and displays.
    double GetMagnitudeAt(double hz) const;

private:
    void CreateDesign();
    double ClampToEngineRange(double hz) const;

    struct Design;

    mutable juce::CriticalSection lock;
    std::unique_ptr<Design> design;
    const int mode;
    const int designIndex;
    const int order;
    double cutoffHz = 50.0;
    double cutoffPosition = 0.0;

    JUCE_DECLARE_NON_COPYABLE(SubtractiveFilter)
};
