#include "effects/basic/SubtractiveFilter.h"

#include "audio/AudioInterfaceProcessor.h"
#include "model/AudioParticle.h"

#include <array>
#include <cmath>
#include <complex>

namespace
{
constexpr double lowestCutoffHz = 50.0;
constexpr double defaultSampleRate = 44100.0;
constexpr double defaultFrequency = 2000.0;
constexpr double defaultQ = 0.7071067811865476;
// Keeps the bilinear prewarp finite at (or past) half the rate.
constexpr double highestNormalisedFrequency = 0.499;
} // namespace

//==============================================================================
// A cut design: a cascade of second-order sections (direct form I, double precision) and, for an
// odd Butterworth order, one first-order section. Its parameters (rate, frequency, Q) glide
// linearly to a new setting over the transition samples, with the coefficients made anew for
// every sample of the glide; the first setting after construction applies at once.
struct SubtractiveFilter::Design
{
    struct Parameters
    {
        double sampleRate = defaultSampleRate;
        double frequency = defaultFrequency;
        double q = defaultQ;
    };

    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

        double ProcessSample(double x)
        {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }

        void Clear() { x1 = x2 = y1 = y2 = 0.0; }

        std::complex<double> ResponseAt(double w) const
        {
            const std::complex<double> z1 = std::polar(1.0, -w);
            const std::complex<double> z2 = z1 * z1;
            return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
        }
    };

    static constexpr int maxSections = maxOrder / 2 + 1;

    Design(int designIndexToUse, int modeToUse) : designIndex(designIndexToUse), mode(modeToUse) {}

    bool HasQ() const      { return designIndex == SubtractiveFilter::biquad; }
    bool HasOrder() const  { return designIndex == SubtractiveFilter::butterworth; }

    // The Butterworth pole pairs as the damping 1/Q of each second-order section; an odd order
    // adds a first-order section.
    void SetOrder(int newOrder)
    {
        order = juce::jlimit(1, maxOrder, newOrder);
        const int pairs = order / 2;
        for (int k = 0; k < pairs; ++k)
            damping[(size_t) k] = 2.0 * std::sin((2.0 * k + 1.0) * juce::MathConstants<double>::pi / (2.0 * order));
        ApplyParameters(parameters);
    }

    void ApplyParameters(const Parameters& newParameters)
    {
        parameters = newParameters;
        if (remaining < 0)
        {
            transition = parameters;
            remaining = 0;
            MakeCoefficients(transition);
        }
        else
        {
            remaining = transitionSamples;
        }
    }

    void Clear()
    {
        for (auto& section : sections)
            section.Clear();
    }

    void ProcessInPlace(float* samples, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            if (remaining > 0)
                StepTransition();

            double x = samples[i];
            for (int s = 0; s < numSections; ++s)
                x = sections[(size_t) s].ProcessSample(x);
            samples[i] = (float) x;
        }
    }

    double MagnitudeAt(double hz) const
    {
        Design settled(designIndex, mode);
        settled.order = order;
        settled.damping = damping;
        settled.MakeCoefficients(parameters);
        const double w = juce::MathConstants<double>::twoPi * hz / parameters.sampleRate;
        std::complex<double> response(1.0, 0.0);
        for (int s = 0; s < settled.numSections; ++s)
            response *= settled.sections[(size_t) s].ResponseAt(w);
        return std::abs(response);
    }

    void StepTransition()
    {
        const double share = 1.0 / remaining;
        transition.sampleRate += (parameters.sampleRate - transition.sampleRate) * share;
        transition.frequency += (parameters.frequency - transition.frequency) * share;
        transition.q += (parameters.q - transition.q) * share;
        --remaining;
        MakeCoefficients(transition);
    }

    void MakeCoefficients(const Parameters& p)
    {
        const double rate = p.sampleRate > 0.0 ? p.sampleRate : defaultSampleRate;
        const double normalised = juce::jlimit(1.0e-6, highestNormalisedFrequency, p.frequency / rate);
        const double k = std::tan(juce::MathConstants<double>::pi * normalised);

        if (designIndex == SubtractiveFilter::biquad)
        {
            numSections = 1;
            SetSecondOrder(sections[0], k, 1.0 / juce::jmax(1.0e-4, p.q));
            return;
        }

        const int pairs = order / 2;
        for (int s = 0; s < pairs; ++s)
            SetSecondOrder(sections[(size_t) s], k, damping[(size_t) s]);
        numSections = pairs;
        if ((order & 1) != 0)
            SetFirstOrder(sections[(size_t) numSections++], k);
    }

    // The bilinear transform of 1 / (s^2 + d s + 1) (low-pass) or s^2 / (s^2 + d s + 1)
    // (high-pass), prewarped to the cutoff.
    void SetSecondOrder(Section& section, double k, double d) const
    {
        const double kk = k * k;
        const double norm = 1.0 / (1.0 + d * k + kk);
        if (mode == SubtractiveFilter::lowPass)
        {
            section.b0 = kk * norm;
            section.b1 = 2.0 * section.b0;
            section.b2 = section.b0;
        }
        else
        {
            section.b0 = norm;
            section.b1 = -2.0 * norm;
            section.b2 = norm;
        }
        section.a1 = 2.0 * (kk - 1.0) * norm;
        section.a2 = (1.0 - d * k + kk) * norm;
    }

    // The same for 1 / (s + 1) and s / (s + 1).
    void SetFirstOrder(Section& section, double k) const
    {
        const double norm = 1.0 / (1.0 + k);
        if (mode == SubtractiveFilter::lowPass)
        {
            section.b0 = k * norm;
            section.b1 = k * norm;
        }
        else
        {
            section.b0 = norm;
            section.b1 = -norm;
        }
        section.b2 = 0.0;
        section.a1 = (k - 1.0) * norm;
        section.a2 = 0.0;
    }

    const int designIndex;
    const int mode;
    int order = 2;
    std::array<double, maxSections> damping {};
    std::array<Section, maxSections> sections {};
    int numSections = 0;
    Parameters parameters, transition;
    int remaining = -1; // -1: no setting yet, the next applies at once
};

//==============================================================================
SubtractiveFilter::SubtractiveFilter(int modeToUse, int designIndexToUse, int orderToUse)
    : mode(modeToUse), designIndex(designIndexToUse), order(orderToUse)
{
    if (mode == lowPass)
    {
        cutoffHz = AudioInterfaceProcessor::GetSampleRate() * 0.5;
        cutoffPosition = 1.0;
    }
    else
    {
        cutoffHz = lowestCutoffHz;
        cutoffPosition = 0.0;
    }
    CreateDesign();
}

SubtractiveFilter::~SubtractiveFilter() = default;

void SubtractiveFilter::CreateDesign()
{
    const bool knownMode = mode == highPass || mode == lowPass;
    const bool knownDesign = designIndex == butterworth || designIndex == biquad;
    if (! knownMode || ! knownDesign)
        return;

    auto newDesign = std::make_unique<Design>(designIndex, mode);
    if (design != nullptr)
        newDesign->parameters = design->parameters;
    design = std::move(newDesign);
    if (design->HasOrder())
        design->SetOrder(order);
    design->Clear();
}

bool SubtractiveFilter::HasDesign() const
{
    return design != nullptr;
}

double SubtractiveFilter::NormalisedToHz(double x)
{
    return std::pow(2.0, 5.0 + 9.0 * x);
}

double SubtractiveFilter::ClampToEngineRange(double hz) const
{
    const double nyquist = AudioInterfaceProcessor::GetSampleRate() * 0.5;
    return juce::jlimit(lowestCutoffHz, juce::jmax(lowestCutoffHz, nyquist), hz);
}

void SubtractiveFilter::SetCutoff(double position)
{
    const juce::ScopedLock sl(lock);
    if (design == nullptr || position == cutoffPosition)
        return;

    // A section that was bypassed starts from silence.
    if (! IsEngaged())
        Reset();

    cutoffPosition = juce::jlimit(0.0, 1.0, position);
    const double hz = NormalisedToHz(cutoffPosition);
    if (hz != design->parameters.frequency)
    {
        cutoffHz = ClampToEngineRange(hz);
        auto p = design->parameters;
        p.frequency = cutoffHz;
        design->ApplyParameters(p);
    }
}

void SubtractiveFilter::SetCutoffHz(double hz)
{
    const juce::ScopedLock sl(lock);
    if (design == nullptr)
        return;

    // Compared with the design as well: the stored value of a new section (50 Hz for a high-pass)
    // is not yet the design's, and asking for it must still move the design there.
    const double clamped = ClampToEngineRange(hz);
    if (hz == cutoffHz && clamped == design->parameters.frequency)
        return;

    cutoffHz = clamped;
    if (design->parameters.frequency != cutoffHz)
    {
        auto p = design->parameters;
        p.frequency = cutoffHz;
        design->ApplyParameters(p);
    }
    cutoffPosition = (std::log2(cutoffHz) - 1.0) / std::log2(AudioInterfaceProcessor::GetSampleRate());
}

void SubtractiveFilter::SetQ(double q)
{
    if (design == nullptr || ! design->HasQ())
        return;

    auto p = design->parameters;
    p.q = q;
    design->ApplyParameters(p);
}

void SubtractiveFilter::SetSampleRate(double rate)
{
    const juce::ScopedLock sl(lock);
    if (design == nullptr || rate <= 0.0 || rate == design->parameters.sampleRate)
        return;

    auto p = design->parameters;
    p.sampleRate = rate;
    design->ApplyParameters(p);
}

void SubtractiveFilter::Reset()
{
    const juce::ScopedLock sl(lock);
    if (design != nullptr)
        design->Clear();
}

bool SubtractiveFilter::IsEngaged() const
{
    return mode == highPass ? cutoffPosition > 0.0 : cutoffPosition < 1.0;
}

void SubtractiveFilter::Process(float* samples, int numSamples)
{
    const juce::ScopedLock sl(lock);
    if (design == nullptr || samples == nullptr || numSamples <= 0 || ! IsEngaged())
        return;

    SetSampleRate(AudioInterfaceProcessor::GetSampleRate());
    design->ProcessInPlace(samples, numSamples);
}

void SubtractiveFilter::ProcessBuffer(juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() < 1)
        return;

    buffer.setNotClear();
    Process(buffer.getWritePointer(0), juce::jmin(buffer.getNumSamples(), AudioInterfaceProcessor::GetBufferSize()));
}

void SubtractiveFilter::ProcessParticle(AudioParticle* particle)
{
    if (particle == nullptr)
        return;

    ProcessBuffer(particle->GetBuffer());
}

double SubtractiveFilter::GetMagnitudeAt(double hz) const
{
    const juce::ScopedLock sl(lock);
    return design != nullptr ? design->MagnitudeAt(hz) : 1.0;
}
