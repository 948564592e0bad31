#include <gtest/gtest.h>

#include "common/AudioBlockHarness.h"
#include "common/TestHome.h"
#include "core/VULevels.h"
#include "model/ProjectData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "realtime/AllocationCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace AudioBlockAllocationDetail
{
using namespace AudioBlockHarness;

std::atomic<int> meterPushes { 0 };
void CountMeterPush(const VULevels::Key&, double, double) { ++meterPushes; }

// The whole block as the device drives it: the callback, the input stage and metering, the server's
// render of a set with a song (the ramp trackers gliding), the outputs, the test sound, the limiter
// and the fades. The engine, the song and the pools are set up before the counter starts, as the
// device set-up and the song's opening do; the first blocks warm what the framework makes on first
// use.
std::size_t CountBlockAllocations(double hardwareRate, int hardwareBlock, double engineRate,
                                  const std::vector<int>& callbackSizes)
{
    TestHome home;
    SavedEngineFormat savedFormat;
    ParticlePoolsScope pools;
    GraphTE server;
    g_graph_server = &server;
    AudioInterfaceProcessor engine;
    AudioInterfaceProcessorTestAccess::Configure(engine, hardwareRate, hardwareBlock, engineRate, 2, 2);

    server.GetProject()->CreateSet();
    auto* set = server.GetSet();
    SongData::Ptr song = SongData::CreateNewSong();
    {
        const juce::ScopedLock sl(server.GetServerLock());
        set->AddSong(song.get(), -1);
        for (const int kind : { 0, 3 })
        {
            set->SetRampTarget(kind, juce::MidiMessage::pitchWheel(1, 0), 0.0f);
            set->SetRampTarget(kind, juce::MidiMessage::pitchWheel(1, 16383), 1000.0f);   // a glide of many blocks
        }
    }

    OutputSource source(engine, [](int channel, juce::int64 index) { return (channel + 1) * 0.3f * (float) std::sin(0.01 * (double) index); });
    server.AddPostRenderClient(&source);
    source.Prime();
    VULevels::InstallReceiver(&CountMeterPush);

    DeviceBuffers inputs(2, 4096), outputs(2, 4096);
    auto* inputChannels = inputs.Fill(0.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            inputChannels[c][i] = 0.1f * (float) std::sin(0.02 * i);

    auto runBlock = [&](int n)
    {
        const int size = callbackSizes[(size_t) n % callbackSizes.size()];
        RunCallback(engine, outputs.Fill(0.0f), 2, size, inputs.Read(), 2);
    };

    for (int n = 0; n < 4; ++n)
        runBlock(n);

    std::size_t allocations = 0;
    for (int n = 0; n < 300; ++n)
    {
        if (n == 50)
            engine.StartPreviewSource();
        if (n == 150)
            AudioInterfaceProcessorTestAccess::SetFadeState(engine, AudioInterfaceProcessor::fadeIn);
        AllocationCounter counter;
        runBlock(n);
        allocations += counter.GetAllocations();
    }

    VULevels::InstallReceiver(nullptr);
    EXPECT_GT(meterPushes.load(), 0);
    EXPECT_GT(source.GetBlocksPushed(), 100);
    EXPECT_LT(set->GetRampTracker(0, 1)->GetCurrentValue(), 16383) << "still gliding";
    EXPECT_GT(set->GetRampTracker(0, 1)->GetCurrentValue(), 0);
    server.RemovePostRenderClient(&source);
    g_graph_server = nullptr;
    return allocations;
}
} // namespace AudioBlockAllocationDetail

TEST(AudioBlockAllocation, TheDirectPathAllocatesNothing)
{
    EXPECT_EQ(AudioBlockAllocationDetail::CountBlockAllocations(48000.0, 256, 48000.0, { 256 }), 0u);
}

TEST(AudioBlockAllocation, ThePathThroughTheFifosAllocatesNothing)
{
    EXPECT_EQ(AudioBlockAllocationDetail::CountBlockAllocations(48000.0, 256, 44100.0, { 256 }), 0u);
    EXPECT_EQ(AudioBlockAllocationDetail::CountBlockAllocations(48000.0, 512, 48000.0, { 512, 100, 333 }), 0u);
}
