#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "core/AppGlobals.h"
#include "model/FFTAnalysisBuffer.h"
#include "model/MidiEventRecord.h"

#include <atomic>
#include <thread>

// The engine holds two prepared analysis buffers for its life and a MIDI output jack; without an
// engine nothing is queued for the MIDI output devices.
TEST(AudioInterfaceProcessorTest, HoldsTwoPreparedAnalysisBuffersAndAMidiOutputJack)
{
    MidiEventRecord event(juce::MidiMessage::controllerEvent(1, 1, 64));
    EXPECT_FALSE(AudioInterfaceProcessor::SendToMidiOutput(event));

    AudioInterfaceProcessor engine;
    EXPECT_EQ(engine.GetNumMidiInputs(), 1);
    EXPECT_EQ(engine.GetNumMidiOutputs(), 1);

    auto* first = engine.GetAnalysisBuffer(0);
    auto* second = engine.GetAnalysisBuffer(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(engine.GetAnalysisBuffer(2), nullptr);
    for (auto* buffer : { first, second })
    {
        EXPECT_EQ(buffer->GetSize(), FFTAnalysisBuffer::kTransformSize);
        EXPECT_EQ(buffer->GetFill(), 0);
        EXPECT_NE(buffer->GetInput(), nullptr);
        EXPECT_NE(buffer->GetOutput(), nullptr);
    }
}

// The engine rate when no song is open: forced, the song rate option, the hardware rate or the
// device's own.
TEST(AudioInterfaceProcessorTest, EngineRateFollowsTheForcedTheSongOrTheHardwareRate)
{
    struct Case
    {
        bool force44k;
        double songRate, hardwareRate, deviceRate, expected;
    };
    const Case cases[] = {
        { true, 96000.0, 48000.0, 48000.0, 44100.0 },
        { false, 96000.0, 48000.0, 48000.0, 96000.0 },
        { false, 22050.0, 48000.0, 48000.0, 44100.0 },  // a song rate is never below 44100
        { false, 0.0, 48000.0, 48000.0, 48000.0 },
        { false, 0.0, 44100.0, 22050.0, 44100.0 },
        { false, 0.0, 44099.99999, 22050.0, 44100.0 },  // within 0.0001 of 44100 counts as it
        { false, 0.0, 32000.0, 32000.0, 32000.0 },      // below 44100: the device's own rate
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(AudioInterfaceProcessor::ChooseEngineSampleRate(c.force44k, c.songRate, c.hardwareRate,
                                                                         c.deviceRate),
                         c.expected);

    // Without a device nothing changes.
    AudioInterfaceProcessor engine;
    const double before = AudioInterfaceProcessor::GetSampleRate();
    engine.UpdateEngineSampleRate();
    EXPECT_EQ(AudioInterfaceProcessor::GetSampleRate(), before);
    EXPECT_FALSE(engine.IsDeviceRunning());
}

// A suspension fades out and a resume fades in; setting the same state again changes nothing.
TEST(AudioInterfaceProcessorTest, SuspensionStartsTheMatchingFade)
{
    AudioInterfaceProcessor engine;
    EXPECT_FALSE(engine.IsSuspended());
    EXPECT_EQ(engine.GetFadeState(), AudioInterfaceProcessor::noFade);

    engine.SetSuspended(true);
    EXPECT_TRUE(engine.IsSuspended());
    EXPECT_EQ(engine.GetFadeState(), AudioInterfaceProcessor::fadeOut);
    engine.SetSuspended(false);
    EXPECT_EQ(engine.GetFadeState(), AudioInterfaceProcessor::fadeIn);

    const auto start = juce::Time::getMillisecondCounter();
    engine.SetSuspended(false);
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 50u) << "no change, no wait";
    EXPECT_EQ(engine.GetFadeState(), AudioInterfaceProcessor::fadeIn);
}

// A device stop gives up after five tries while a block holds the callback lock, except during
// the global stop, when it waits for the block.
TEST(AudioInterfaceProcessorTest, StopDeviceGivesUpOnABusyCallbackUnlessTheGlobalStopIsSet)
{
    AudioInterfaceProcessor engine;
    juce::WaitableEvent held, release;
    std::thread block([&] {
        const juce::ScopedLock sl(engine.GetCallbackLock());
        held.signal();
        release.wait(5000);
    });
    ASSERT_TRUE(held.wait(5000));

    const auto start = juce::Time::getMillisecondCounter();
    engine.StopDevice();
    const auto waited = juce::Time::getMillisecondCounter() - start;
    EXPECT_GE(waited, 40u);
    EXPECT_LT(waited, 1000u);

    g_shutting_down = true;
    std::atomic<bool> stopped { false };
    std::thread stopper([&] {
        engine.StopDevice();
        stopped = true;
    });
    juce::Thread::sleep(150);
    EXPECT_FALSE(stopped.load()) << "the global stop waits for the block";
    release.signal();
    stopper.join();
    block.join();
    g_shutting_down = false;
    EXPECT_TRUE(stopped.load());
}
