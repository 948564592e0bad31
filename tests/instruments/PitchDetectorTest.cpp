#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "instruments/PitchDetector.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace PitchDetectorTestSupport
{
class EngineRate
{
public:
    explicit EngineRate(double rate) : previous(AudioInterfaceProcessor::GetSampleRate())
    {
        AudioInterfaceProcessor::SetSampleRate(rate);
    }
    ~EngineRate() { AudioInterfaceProcessor::SetSampleRate(previous); }

private:
    double previous;
};

juce::AudioBuffer<float> Tone(double hz, double rate, int length, float amplitude = 0.5f, bool withOvertones = false)
{
    juce::AudioBuffer<float> buffer(1, length);
    for (int i = 0; i < length; ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * hz * i / rate;
        double value = std::sin(phase);
        if (withOvertones)
            value = 0.6 * value + 0.3 * std::sin(2.0 * phase) + 0.2 * std::sin(3.0 * phase);
        buffer.setSample(0, i, amplitude * (float) value);
    }
    return buffer;
}
} // namespace PitchDetectorTestSupport
using namespace PitchDetectorTestSupport;

TEST(PitchDetector, DetectPitchFindsTheFundamentalOfAWholeBuffer)
{
    struct Case
    {
        double rate;
        double hz;
        bool overtones;
    };
    const Case cases[] = {
        { 48000.0, 220.0, false },
        { 48000.0, 82.41, false },
        { 48000.0, 440.0, true },
        { 44100.0, 261.63, true },
        { 44100.0, 1000.0, false },
    };
    for (const auto& c : cases)
    {
        const EngineRate rate(c.rate);
        PitchDetector detector;
        const auto tone = Tone(c.hz, c.rate, (int) (5.0 * c.rate), 0.5f, c.overtones);
        EXPECT_NEAR(detector.DetectPitch(tone), c.hz, c.hz * 0.005) << c.hz << " Hz at " << c.rate;
        EXPECT_GT(detector.GetNumResults(), 0);
    }
}

TEST(PitchDetector, SilenceAndShortBuffersGiveNoPitch)
{
    const EngineRate rate(48000.0);
    PitchDetector detector;

    juce::AudioBuffer<float> silence(1, 5 * 48000);
    silence.clear();
    EXPECT_EQ(detector.DetectPitch(silence), 0.0f);

    // Too short: at most 12288 samples only fill the decimating FIFO.
    for (int length : { 10, 2048, 10000, 12288 })
        EXPECT_EQ(detector.DetectPitch(Tone(220.0, 48000.0, length)), 0.0f) << length;

    juce::AudioBuffer<float> noChannels;
    EXPECT_EQ(detector.DetectPitch(noChannels), 0.0f);
    EXPECT_FALSE(detector.Analyse(nullptr, 256));
}

// Block by block (a track's tuner): estimates accumulate up to four, and two seconds of quiet
// blocks (an RMS of 0.005 is below -45 dB) drop them.
TEST(PitchDetector, BlocksKeepFourEstimatesUntilTwoSecondsOfSilence)
{
    const double sampleRate = 48000.0;
    const EngineRate rate(sampleRate);
    PitchDetector detector;
    constexpr int block = 512;

    const auto tone = Tone(330.0, sampleRate, 20 * 4096);
    int analysed = 0;
    for (int start = 0; start + block <= tone.getNumSamples(); start += block)
    {
        juce::AudioBuffer<float> piece(const_cast<float**>(tone.getArrayOfReadPointers()), 1, start, block);
        if (detector.Analyse(&piece, block))
            ++analysed;
        ASSERT_LE(detector.GetNumResults(), 4);
    }
    EXPECT_GE(analysed, 5);
    EXPECT_EQ(detector.GetNumResults(), 4);
    EXPECT_NEAR(detector.GetPitch(), 330.0, 2.0);

    const auto quiet = Tone(330.0, sampleRate, block, 0.005f * std::sqrt(2.0f));
    const int blocksToForget = (int) (2.0 * sampleRate) / block + 1;
    for (int i = 0; i < blocksToForget - 1; ++i)
        EXPECT_FALSE(detector.Analyse(&quiet, block));
    EXPECT_EQ(detector.GetNumResults(), 4);
    detector.Analyse(&quiet, block);
    EXPECT_EQ(detector.GetNumResults(), 0);
    EXPECT_EQ(detector.GetPitch(), 0.0f);
}

namespace PitchDetectorTestSupport
{
struct PitchListener : PitchDetector::Listener
{
    void PitchDetected(double hz) override
    {
        lastPitch = hz;
        onOtherThread = onOtherThread && std::this_thread::get_id() != testThread;
        ++calls;
    }

    std::thread::id testThread = std::this_thread::get_id();
    std::atomic<double> lastPitch { 0.0 };
    std::atomic<bool> onOtherThread { true };
    std::atomic<int> calls { 0 };
};
} // namespace PitchDetectorTestSupport
using namespace PitchDetectorTestSupport;

// The audio interface's way: samples pushed from a real-time thread are analysed on the
// detector's own thread, which tells every listener the estimate.
TEST(PitchDetector, PushedSamplesReachTheListenersFromTheDetectorThread)
{
    const double sampleRate = 48000.0;
    const EngineRate rate(sampleRate);
    PitchListener listener, removed;
    {
        PitchDetector detector;
        detector.AddListener(&listener);
        detector.AddListener(&listener);
        detector.AddListener(&removed);
        detector.RemoveListener(&removed);

        const auto tone = Tone(196.0, sampleRate, (int) sampleRate);
        constexpr int block = 256;
        int position = 0;
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (listener.calls.load() < 2 && juce::Time::getMillisecondCounter() < deadline)
        {
            detector.PushSamples(tone.getReadPointer(0, position), block);
            position = (position + block) % (tone.getNumSamples() - block);
            juce::Thread::sleep(1);
        }
        ASSERT_GE(listener.calls.load(), 1);
        EXPECT_TRUE(listener.onOtherThread.load());
        EXPECT_NEAR(listener.lastPitch.load(), 196.0, 1.5);
        EXPECT_EQ(removed.calls.load(), 0);

        // Removed, the listener hears nothing more; the detector stops its thread when it goes.
        detector.RemoveListener(&listener);
        const int callsBefore = listener.calls.load();
        for (int i = 0; i < 300; ++i)
        {
            detector.PushSamples(tone.getReadPointer(0, (i * block) % (tone.getNumSamples() - block)), block);
            juce::Thread::sleep(2);
        }
        EXPECT_EQ(listener.calls.load(), callsBefore);
    }
}
