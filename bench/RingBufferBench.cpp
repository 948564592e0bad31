// The ring-buffer and block-copy functions of the delay lines, per block of stereo samples.
#include <benchmark/benchmark.h>

#include "core/StereoRingBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace RingBufferBenchDetail
{
constexpr int ringLength = 48000;   // one second at 48 kHz

juce::AudioBuffer<float> MakeNoise(int channels, int samples)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    juce::Random random(3);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, random.nextFloat() - 0.5f);
    return buffer;
}

// The ring position of the next block; every so often a block passes the ring's end.
int NextPosition(int position, int block)
{
    return (position + block) % ringLength;
}

void SetSamplesProcessed(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
} // namespace RingBufferBenchDetail

static void BM_WriteToRingWithRamp(benchmark::State& state)
{
    using namespace RingBufferBenchDetail;
    const int block = (int) state.range(0);
    auto ring = MakeNoise(2, ringLength);
    const auto source = MakeNoise(2, block);
    int position = 0;
    for (auto _ : state)
    {
        WriteToRingWithRamp(ring, position, source, block, 0.2f, 0.9f);
        position = NextPosition(position, block + 7);
        benchmark::ClobberMemory();
    }
    SetSamplesProcessed(state);
}
BENCHMARK(BM_WriteToRingWithRamp)->Arg(64)->Arg(512)->Arg(4096);

static void BM_AddToRingWithRamp(benchmark::State& state)
{
    using namespace RingBufferBenchDetail;
    const int block = (int) state.range(0);
    auto ring = MakeNoise(2, ringLength);
    const auto source = MakeNoise(2, block);
    int position = 0;
    for (auto _ : state)
    {
        AddToRingWithRamp(ring, position, source, 0.5f, 0.25f);
        position = NextPosition(position, block + 7);
        benchmark::ClobberMemory();
    }
    SetSamplesProcessed(state);
}
BENCHMARK(BM_AddToRingWithRamp)->Arg(64)->Arg(512)->Arg(4096);

static void BM_ReadFromRing(benchmark::State& state)
{
    using namespace RingBufferBenchDetail;
    const int block = (int) state.range(0);
    const auto ring = MakeNoise(2, ringLength);
    auto destination = MakeNoise(2, block);
    int position = 0;
    for (auto _ : state)
    {
        ReadFromRing(destination, ring, position);
        position = NextPosition(position, block + 7);
        benchmark::ClobberMemory();
    }
    SetSamplesProcessed(state);
}
BENCHMARK(BM_ReadFromRing)->Arg(64)->Arg(512)->Arg(4096);

static void BM_ReadAddFromRing(benchmark::State& state)
{
    using namespace RingBufferBenchDetail;
    const int block = (int) state.range(0);
    const auto ring = MakeNoise(2, ringLength);
    auto destination = MakeNoise(2, block);
    int position = 0;
    for (auto _ : state)
    {
        ReadAddFromRing(destination, block, ring, position);
        position = NextPosition(position, block + 7);
        benchmark::ClobberMemory();
    }
    SetSamplesProcessed(state);
}
BENCHMARK(BM_ReadAddFromRing)->Arg(64)->Arg(512)->Arg(4096);

static void BM_CopyAudioBlock(benchmark::State& state)
{
    using namespace RingBufferBenchDetail;
    const int block = (int) state.range(0);
    const auto source = MakeNoise(2, block);
    auto destination = MakeNoise(2, block);
    for (auto _ : state)
    {
        CopyAudioBlock(&source, 0, 2, &destination, 0, block);
        benchmark::ClobberMemory();
    }
    SetSamplesProcessed(state);
}
BENCHMARK(BM_CopyAudioBlock)->Arg(64)->Arg(512)->Arg(4096);
