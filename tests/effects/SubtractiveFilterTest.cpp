#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "effects/basic/StereoSubtractiveFilter.h"
#include "effects/basic/SubtractiveFilter.h"

#include <cmath>
#include <vector>

namespace SubtractiveFilterTestSupport
{
// Sets the engine's rate and block size for a test and puts the old ones back.
class EngineFormat
{
public:
    EngineFormat(double rate, int block)
        : previousRate(AudioInterfaceProcessor::GetSampleRate()), previousBlock(AudioInterfaceProcessor::GetBufferSize())
    {
        AudioInterfaceProcessor::SetSampleRate(rate);
        AudioInterfaceProcessor::SetBufferSize(block);
    }
    ~EngineFormat()
    {
        AudioInterfaceProcessor::SetSampleRate(previousRate);
        AudioInterfaceProcessor::SetBufferSize(previousBlock);
    }

private:
    double previousRate;
    int previousBlock;
};

std::vector<float> Sine(double hz, double rate, int length, float amplitude = 0.5f)
{
    std::vector<float> samples((size_t) length);
    for (int i = 0; i < length; ++i)
        samples[(size_t) i] = amplitude * (float) std::sin(juce::MathConstants<double>::twoPi * hz * i / rate);
    return samples;
}

double Rms(const std::vector<float>& samples, int from)
{
    double sum = 0.0;
    for (size_t i = (size_t) from; i < samples.size(); ++i)
        sum += (double) samples[i] * samples[i];
    return std::sqrt(sum / (double) (samples.size() - (size_t) from));
}

// The steady-state gain of the section for a sine: the RMS of the second half of a second of
// output over the input's, processed in blocks of 256 samples.
double MeasuredGain(SubtractiveFilter& filter, double hz, double rate)
{
    const int length = (int) rate;
    auto input = Sine(hz, rate, length);
    auto output = input;
    for (int start = 0; start < length; start += 256)
        filter.Process(output.data() + start, juce::jmin(256, length - start));
    return Rms(output, length / 2) / Rms(input, length / 2);
}
} // namespace SubtractiveFilterTestSupport
using namespace SubtractiveFilterTestSupport;

TEST(SubtractiveFilter, OpenSectionsPassAudioUnchangedUntilTheCutoffMoves)
{
    const EngineFormat format(48000.0, 256);
    const auto input = Sine(100.0, 48000.0, 1024);

    SubtractiveFilter highPass(SubtractiveFilter::highPass, SubtractiveFilter::butterworth, 4);
    SubtractiveFilter lowPass(SubtractiveFilter::lowPass, SubtractiveFilter::butterworth, 4);
    SubtractiveFilter noDesign(7, SubtractiveFilter::butterworth, 4);
    EXPECT_FALSE(highPass.IsEngaged());
    EXPECT_FALSE(lowPass.IsEngaged());
    EXPECT_FALSE(noDesign.HasDesign());
    EXPECT_DOUBLE_EQ(lowPass.GetCutoffHz(), 24000.0);

    // Below 0 a high-pass stays open.
    highPass.SetCutoff(-0.2);
    EXPECT_DOUBLE_EQ(highPass.GetCutoff(), 0.0);
    EXPECT_FALSE(highPass.IsEngaged());

    for (auto* filter : { &highPass, &lowPass, &noDesign })
    {
        auto output = input;
        filter->Process(output.data(), (int) output.size());
        EXPECT_EQ(output, input);
    }

    // Moved off the open end, each one filters: a 100 Hz sine through a high-pass at 724 Hz and
    // through a low-pass at 32 Hz is cut by tens of decibels.
    highPass.SetCutoff(0.5);
    lowPass.SetCutoff(0.0);
    noDesign.SetCutoff(0.5);
    EXPECT_TRUE(highPass.IsEngaged());
    EXPECT_TRUE(lowPass.IsEngaged());
    EXPECT_LT(MeasuredGain(highPass, 100.0, 48000.0), 0.01);
    EXPECT_LT(MeasuredGain(lowPass, 1000.0, 48000.0), 0.001);
    EXPECT_DOUBLE_EQ(MeasuredGain(noDesign, 100.0, 48000.0), 1.0);
}

TEST(SubtractiveFilter, CutoffControlMapsToHertzWithinTheEngineRange)
{
    struct Case
    {
        double rate;
        double position;
        double expectedHz;
    };
    const Case cases[] = {
        { 44100.0, 0.5, 724.077 },   // 2^9.5
        { 44100.0, 1.0, 16384.0 },
        { 22050.0, 1.0, 11025.0 },   // clamped to half the rate
        { 44100.0, 0.05, 50.0 },     // 2^5.45 = 43.7 Hz is raised to 50 Hz
    };
    for (const auto& c : cases)
    {
        const EngineFormat format(c.rate, 256);
        SubtractiveFilter filter(SubtractiveFilter::highPass, SubtractiveFilter::butterworth, 4);
        filter.SetCutoff(c.position);
        EXPECT_NEAR(filter.GetCutoffHz(), c.expectedHz, 0.01) << c.rate << " " << c.position;
        EXPECT_NEAR(filter.GetMagnitudeAt(c.expectedHz), std::sqrt(0.5), 1.0e-6) << c.rate << " " << c.position;
    }

    // Set in hertz, the position follows (log2(hz) - 1) / log2(rate) and the section is engaged,
    // also when asked for the lowest cutoff that a new high-pass already stores.
    const EngineFormat format(48000.0, 256);
    SubtractiveFilter filter(SubtractiveFilter::highPass, SubtractiveFilter::butterworth, 4);
    filter.SetCutoffHz(1000.0);
    EXPECT_NEAR(filter.GetCutoff(), 0.5766, 1.0e-4);
    SubtractiveFilter lowest(SubtractiveFilter::highPass, SubtractiveFilter::butterworth, 4);
    lowest.SetCutoffHz(50.0);
    EXPECT_TRUE(lowest.IsEngaged());
    EXPECT_NEAR(lowest.GetMagnitudeAt(50.0), std::sqrt(0.5), 1.0e-6);
}

// The Butterworth response |H|^2 = 1 / (1 + (f / fc)^(2n)) for a low-pass (fc / f for a
// high-pass), through the bilinear transform's frequency warping; the filtered sines must show it.
TEST(SubtractiveFilter, ButterworthSectionsOfEveryOrderHaveTheButterworthResponse)
{
    const double rate = 48000.0;
    const EngineFormat format(rate, 256);
    const double cutoff = 1000.0;
    const auto warped = [rate](double hz) { return std::tan(juce::MathConstants<double>::pi * hz / rate); };

    for (int mode : { (int) SubtractiveFilter::highPass, (int) SubtractiveFilter::lowPass })
    {
        for (int order : { 1, 2, 3, 4, 7, 50 })
        {
            for (double hz : { 250.0, 500.0, 1000.0, 2000.0, 4000.0 })
            {
                SubtractiveFilter filter(mode, SubtractiveFilter::butterworth, order);
                filter.SetSampleRate(rate);
                filter.SetCutoffHz(cutoff);
                const double ratio = mode == SubtractiveFilter::lowPass ? warped(hz) / warped(cutoff)
                                                                        : warped(cutoff) / warped(hz);
                const double expected = 1.0 / std::sqrt(1.0 + std::pow(ratio, 2.0 * order));
                EXPECT_NEAR(filter.GetMagnitudeAt(hz), expected, 1.0e-6 + expected * 1.0e-6)
                    << "mode " << mode << " order " << order << " at " << hz;
                if (expected > 1.0e-4)
                    EXPECT_NEAR(MeasuredGain(filter, hz, rate), expected, 0.01 * expected + 1.0e-4)
                        << "mode " << mode << " order " << order << " at " << hz;
            }
        }
    }
}

TEST(SubtractiveFilter, QShapesOnlyTheSecondOrderDesign)
{
    const EngineFormat format(48000.0, 256);

    SubtractiveFilter butterworth(SubtractiveFilter::lowPass, SubtractiveFilter::butterworth, 4);
    butterworth.SetCutoffHz(1000.0);
    const double before = MeasuredGain(butterworth, 1000.0, 48000.0);
    butterworth.SetQ(4.0);
    EXPECT_DOUBLE_EQ(MeasuredGain(butterworth, 1000.0, 48000.0), before);

    // A second-order section's gain at its cutoff is its Q.
    for (double q : { 0.5, 0.7071, 2.0, 8.0 })
    {
        SubtractiveFilter section(SubtractiveFilter::highPass, SubtractiveFilter::biquad, 4);
        section.SetSampleRate(48000.0);
        section.SetCutoffHz(1000.0);
        section.SetQ(q);
        EXPECT_NEAR(section.GetMagnitudeAt(1000.0), q, 1.0e-9 + q * 1.0e-9);
        EXPECT_NEAR(MeasuredGain(section, 1000.0, 48000.0), q, 0.01 * q);
    }
}

// The first setting takes effect at once; a later one glides over 128 samples: during the glide
// the output lies between the old and the new setting's, afterwards it is the new one's.
TEST(SubtractiveFilter, LaterCutoffChangesGlideOverTheTransition)
{
    const EngineFormat format(48000.0, 256);
    const auto input = Sine(3000.0, 48000.0, 4096);

    SubtractiveFilter gliding(SubtractiveFilter::lowPass, SubtractiveFilter::butterworth, 2);
    SubtractiveFilter settled(SubtractiveFilter::lowPass, SubtractiveFilter::butterworth, 2);
    gliding.SetCutoffHz(200.0);
    settled.SetCutoffHz(8000.0);

    auto a = input;
    auto b = input;
    gliding.Process(a.data(), 2048);
    settled.Process(b.data(), 2048);
    EXPECT_LT(Rms({ a.begin() + 1024, a.begin() + 2048 }, 0), 0.01);

    gliding.SetCutoffHz(8000.0);
    gliding.Process(a.data() + 2048, 2048);
    settled.Process(b.data() + 2048, 2048);
    // Just after the change the output is still far from the new setting's...
    EXPECT_GT(std::abs(a[2048 + 8] - b[2048 + 8]), 0.05f);
    // ...and long after the glide it matches it.
    for (int i = 4096 - 512; i < 4096; ++i)
        ASSERT_NEAR(a[(size_t) i], b[(size_t) i], 1.0e-4f) << i;
}

TEST(SubtractiveFilter, BuffersParticlesAndStereoPairsFilterOnlyWhatTheyShould)
{
    const EngineFormat format(48000.0, 256);
    const auto input = Sine(100.0, 48000.0, 512);

    // A buffer longer than the engine block: only the first block is filtered.
    SubtractiveFilter filter(SubtractiveFilter::highPass, SubtractiveFilter::butterworth, 4);
    filter.SetCutoffHz(5000.0);
    juce::AudioBuffer<float> buffer(1, 512);
    buffer.copyFrom(0, 0, input.data(), 512);
    filter.ProcessBuffer(buffer);
    EXPECT_NE(buffer.getSample(0, 100), input[100]);
    for (int i = 256; i < 512; ++i)
        ASSERT_EQ(buffer.getSample(0, i), input[(size_t) i]) << i;
    filter.ProcessParticle(nullptr);

    // A mono call filters through the left section only; the right one keeps its silence.
    StereoSubtractiveFilter stereo(SubtractiveFilter::highPass, SubtractiveFilter::butterworth, 4);
    stereo.SetCutoff(0.8);
    EXPECT_DOUBLE_EQ(stereo.GetCutoff(), 0.8);
    auto left = input;
    auto right = input;
    float* channels[] = { left.data(), right.data() };
    stereo.ProcessChannels(channels, 512, 1);
    EXPECT_NE(left, input);
    EXPECT_EQ(right, input);

    // Now both: the right section starts from silence, so it gives what a fresh section gives.
    SubtractiveFilter fresh(SubtractiveFilter::highPass, SubtractiveFilter::butterworth, 4);
    fresh.SetCutoff(0.8);
    auto expected = input;
    fresh.Process(expected.data(), 512);
    right = input;
    stereo.ProcessChannels(channels, 512, 2);
    EXPECT_EQ(right, expected);

    stereo.ProcessChannels(nullptr, 512, 2);
    stereo.ProcessParticles(nullptr, nullptr);
}
