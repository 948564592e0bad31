// One 512-sample block of 1, 16 and 64 racks, each with a chain of two built-in processors (the
// sample delay and the phase invertor) and delay compensation on, driven as the song's render
// drives them: input events into each rack, the racks rendered on the calling thread or as jobs
// of the "SignalChain Pool" with the completion counter, the outputs taken by the mixer. Beside
// it the processors' own time for the same block, so that the engine's overhead shows.
#include <benchmark/benchmark.h>

#include "audio/AudioInterfaceProcessor.h"
#include "core/Options.h"
#include "hosting/InternalPluginFactory.h"
#include "hosting/StreamProcessorData.h"
#include "model/AudioParticlePool.h"
#include "model/ParticlePools.h"
#include "model/RackData.h"
#include "model/RenderCompletionCounter.h"
#include "model/SignalChainData.h"
#include "model/SignalChainPool.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace RackRenderBenchDetail
{
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;
constexpr int processorTypes[] = { 49, 50 };

// The engine format and the particle pools, made once for the program.
void PrepareEngine()
{
    static const bool prepared = []
    {
        AudioInterfaceProcessor::SetSampleRate(sampleRate);
        AudioInterfaceProcessor::SetBufferSize(blockSize);
        CreateParticlePools();
        g_audio_particle_pool->PrepareForBlockSize(blockSize);
        g_options.use_delay_compensation = true;
        return true;
    }();
    juce::ignoreUnused(prepared);
}

RackData::Ptr MakeRack()
{
    RackData::Ptr rack = new RackData(RackData::typeAudio);
    rack->LoadChainFile({});
    for (const int type : processorTypes)
    {
        StreamProcessorData::Ptr slot = new StreamProcessorData();
        slot->SetStreamProcessorType(StreamProcessorData::typeAudioEffect);
        auto processor = CreateInternalPlugin(type, nullptr, false);
        slot->SetPluginInstanceAndPrepare(processor.get(), StreamProcessorData::kindInternal, true);
        rack->GetFirstChain()->AddSlot(slot.get(), -1);
    }
    rack->PrepareFirstChain(sampleRate, blockSize);
    rack->SetDelayCompensation(32, blockSize);
    return rack;
}

struct Song
{
    explicit Song(int numRacks)
    {
        PrepareEngine();
        for (int i = 0; i < numRacks; ++i)
            racks.add(MakeRack());
        juce::Random random(7);
        for (auto& sample : input)
            sample = random.nextFloat() - 0.5f;
    }

    void PushInputs()
    {
        for (auto* rack : racks)
        {
            rack->PushAudioInput(ObtainAudioParticle(input.data(), blockSize), 0);
            rack->PushAudioInput(ObtainAudioParticle(input.data(), blockSize), 1);
        }
    }

    void TakeOutputs()
    {
        for (auto* rack : racks)
            rack->ClearOutputs();
    }

    juce::ReferenceCountedArray<RackData> racks;
    std::vector<float> input = std::vector<float>((size_t) blockSize);
};

void SetBlocksProcessed(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["racks"] = (double) state.range(0);
}
} // namespace RackRenderBenchDetail

static void BM_RackRenderSingleThread(benchmark::State& state)
{
    using namespace RackRenderBenchDetail;
    Song song((int) state.range(0));
    for (auto _ : state)
    {
        song.PushInputs();
        for (auto* rack : song.racks)
            rack->Process();
        song.TakeOutputs();
    }
    SetBlocksProcessed(state);
}
BENCHMARK(BM_RackRenderSingleThread)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

static void BM_RackRenderPooled(benchmark::State& state)
{
    using namespace RackRenderBenchDetail;
    Song song((int) state.range(0));
    // The workers beside the rendering thread, which helps while it waits.
    const int workers = (int) state.range(1);
    SignalChainPool pool(workers, juce::Thread::Priority::highest);
    RenderCompletionCounter counter;
    for (auto _ : state)
    {
        song.PushInputs();
        counter.Add(song.racks.size());
        for (auto* rack : song.racks)
        {
            rack->SetCompletionCounter(&counter);
            if (! pool.AddJob(rack))
                rack->runJob();
        }
        pool.WaitFor(counter);
        song.TakeOutputs();
    }
    SetBlocksProcessed(state);
    state.counters["threads"] = (double) workers + 1;
}
BENCHMARK(BM_RackRenderPooled)
    ->ArgsProduct({ { 1, 16, 64 }, { 1, 3, 7 } })
    ->ArgNames({ "racks", "workers" })
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The same processors on a plain stereo buffer per rack: the floor the engine adds to.
static void BM_ProcessorsOnly(benchmark::State& state)
{
    using namespace RackRenderBenchDetail;
    PrepareEngine();
    std::vector<CountedProcessor::Ptr> processors;
    for (int i = 0; i < state.range(0); ++i)
        for (const int type : processorTypes)
            processors.push_back(CreateInternalPlugin(type, nullptr, false));
    for (auto& processor : processors)
        processor->Get()->prepareToPlay(sampleRate, blockSize);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    Song source(0);
    for (auto _ : state)
    {
        for (size_t i = 0; i < processors.size(); i += 2)
        {
            buffer.copyFrom(0, 0, source.input.data(), blockSize);
            buffer.copyFrom(1, 0, source.input.data(), blockSize);
            processors[i]->Get()->processBlock(buffer, midi);
            processors[i + 1]->Get()->processBlock(buffer, midi);
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    SetBlocksProcessed(state);
}
BENCHMARK(BM_ProcessorsOnly)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

// The pool alone: jobs that only signal the counter, queued and waited for as racks are. With the
// rack benchmarks this separates the pool's own cost from what the racks contend for.
namespace RackRenderBenchDetail
{
class EmptyJob : public juce::ThreadPoolJob
{
public:
    EmptyJob() : juce::ThreadPoolJob("Empty") {}
    JobStatus runJob() override
    {
        counter->Signal();
        return jobHasFinished;
    }
    RenderCompletionCounter* counter = nullptr;
};
} // namespace RackRenderBenchDetail

static void BM_PoolEmptyJobs(benchmark::State& state)
{
    using namespace RackRenderBenchDetail;
    SignalChainPool pool((int) state.range(1), juce::Thread::Priority::highest);
    RenderCompletionCounter counter;
    std::vector<EmptyJob> jobs((size_t) state.range(0));
    for (auto& job : jobs)
        job.counter = &counter;
    for (auto _ : state)
    {
        counter.Add((int) jobs.size());
        for (auto& job : jobs)
            if (! pool.AddJob(&job))
                job.runJob();
        pool.WaitFor(counter);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PoolEmptyJobs)
    ->ArgsProduct({ { 16, 64 }, { 1, 3, 7 } })
    ->ArgNames({ "jobs", "workers" })
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
