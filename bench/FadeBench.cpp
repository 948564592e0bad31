// Fades on audio blocks: the gain ramps of straight and curved fades, and the curve itself.
#include <benchmark/benchmark.h>

#include "core/FadeCurve.h"
#include "core/FadeSegments.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace FadeBenchDetail
{
constexpr double sampleRate = 48000.0;
constexpr double bpm = 120.0;
constexpr double segmentSamples = 10.0 * sampleRate;   // a ten-second fade

juce::AudioBuffer<float> MakeNoise(int samples)
{
    juce::AudioBuffer<float> buffer(2, samples);
    juce::Random random(5);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, random.nextFloat() - 0.5f);
    return buffer;
}

// The block start of the next block, going round the segment.
double NextBlockStart(double blockStart, int block)
{
    const double next = blockStart + block;
    return next + block > segmentSamples ? 0.0 : next;
}

void SetSamplesProcessed(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
} // namespace FadeBenchDetail

static void BM_ApplyLinearFadeSegment(benchmark::State& state)
{
    using namespace FadeBenchDetail;
    const int block = (int) state.range(0);
    auto buffer = MakeNoise(block);
    double blockStart = 0.0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ApplyLinearFadeSegment(&buffer, bpm, sampleRate, blockStart, 0, block, 0,
                                                        segmentSamples, true, 0.0, 1.0));
        blockStart = NextBlockStart(blockStart, block);
        benchmark::ClobberMemory();
    }
    SetSamplesProcessed(state);
}
BENCHMARK(BM_ApplyLinearFadeSegment)->Arg(64)->Arg(512)->Arg(4096);

static void BM_ApplyCurveFadeSegment(benchmark::State& state)
{
    using namespace FadeBenchDetail;
    const int block = (int) state.range(0);
    FadeCurve curve;
    if (!BuildFadeCurve(0, 0, 0.3 * segmentSamples, 0.7, segmentSamples, 1, curve))
    {
        state.SkipWithError("the curve was not built");
        return;
    }
    auto buffer = MakeNoise(block);
    double blockStart = 0.0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(
            ApplyCurveFadeSegment(&buffer, bpm, sampleRate, blockStart, 0, block, 0, 1, segmentSamples, curve));
        blockStart = NextBlockStart(blockStart, block);
        benchmark::ClobberMemory();
    }
    SetSamplesProcessed(state);
}
BENCHMARK(BM_ApplyCurveFadeSegment)->Arg(64)->Arg(512)->Arg(4096);

static void BM_ApplyStraightCurveFadeSegment(benchmark::State& state)
{
    using namespace FadeBenchDetail;
    const int block = (int) state.range(0);
    FadeCurve curve;
    if (!BuildFadeCurve(0, 0, 0.5 * segmentSamples, 0.5, segmentSamples, 1, curve))
    {
        state.SkipWithError("the curve was not built");
        return;
    }
    auto buffer = MakeNoise(block);
    double blockStart = 0.0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(
            ApplyCurveFadeSegment(&buffer, bpm, sampleRate, blockStart, 0, block, 0, 0, segmentSamples, curve));
        blockStart = NextBlockStart(blockStart, block);
        benchmark::ClobberMemory();
    }
    SetSamplesProcessed(state);
}
BENCHMARK(BM_ApplyStraightCurveFadeSegment)->Arg(512);

static void BM_FadeCurveEvaluate(benchmark::State& state)
{
    FadeCurve curve;
    if (!BuildFadeCurve(0, 0, 0.5, 0.8, 2, 1, curve))
    {
        state.SkipWithError("the curve was not built");
        return;
    }
    double x = 0.0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(curve.Evaluate(x));
        x = x > 2.0 ? 0.0 : x + 0.001;
    }
}
BENCHMARK(BM_FadeCurveEvaluate);

// Off the audio thread: the cost of a rebuild (spline, table, publication).
static void BM_BuildFadeCurve(benchmark::State& state)
{
    FadeCurve curve;
    double y = 0.1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(BuildFadeCurve(0, 0, 0.5, y, 2, 1, curve));
        y = y > 0.9 ? 0.1 : y + 0.01;
    }
}
BENCHMARK(BM_BuildFadeCurve);
