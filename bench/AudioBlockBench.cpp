// One 512-sample device block through the audio interface's ProcessBlock: straight at equal rates,
// and through the input and output FIFOs with the engine at 44100 Hz under a 48000 Hz device. Two
// inputs and two outputs, a set with a new song rendering under the server lock, the outputs
// copied, limited and metered. What the engine adds around the song's own render shows here.
#include <benchmark/benchmark.h>

#include "model/ProjectData.h"
#include "model/SetData.h"
#include "model/SongData.h"
#include "tests/common/AudioBlockHarness.h"

#include <cmath>

namespace AudioBlockBenchDetail
{
constexpr int deviceBlock = 512;

void RunBlocks(benchmark::State& state, double engineRate)
{
    AudioBlockHarness::SavedEngineFormat savedFormat;
    AudioBlockHarness::ParticlePoolsScope pools;
    GraphTE server;
    g_graph_server = &server;
    AudioInterfaceProcessor engine;
    AudioInterfaceProcessorTestAccess::Configure(engine, 48000.0, deviceBlock, engineRate, 2, 2);

    server.GetProject()->CreateSet();
    SongData::Ptr song = SongData::CreateNewSong();
    {
        const juce::ScopedLock sl(server.GetServerLock());
        server.GetSet()->AddSong(song.get(), -1);
    }

    AudioBlockHarness::OutputSource source(engine, [](int, juce::int64 index) { return 0.5f * (float) std::sin(0.01 * (double) index); });
    server.AddPostRenderClient(&source);
    source.Prime();

    AudioBlockHarness::DeviceBuffers inputs(2, deviceBlock), outputs(2, deviceBlock);
    inputs.Fill(0.1f);
    for (auto _ : state)
    {
        engine.ProcessBlock(inputs.Read(), 2, deviceBlock, outputs.Fill(0.0f), 2, deviceBlock, false);
        benchmark::DoNotOptimize(outputs.Get(0, 7));
    }
    state.SetItemsProcessed(state.iterations() * deviceBlock);

    server.RemovePostRenderClient(&source);
    g_graph_server = nullptr;
}
} // namespace AudioBlockBenchDetail

static void BM_ProcessBlockDirect(benchmark::State& state)
{
    AudioBlockBenchDetail::RunBlocks(state, 48000.0);
}
BENCHMARK(BM_ProcessBlockDirect);

static void BM_ProcessBlockThroughFifos(benchmark::State& state)
{
    AudioBlockBenchDetail::RunBlocks(state, 44100.0);
}
BENCHMARK(BM_ProcessBlockThroughFifos);
