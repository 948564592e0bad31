#pragma once
#include "audio/AudioInterfaceProcessor.h"
#include "common/TestProcessors.h"
#include "core/Options.h"
#include "hosting/StreamProcessorData.h"
#include "model/AudioParticlePool.h"
#include "model/IOBox.h"
#include "model/ParticlePools.h"
#include "model/SignalChainData.h"

#include <memory>
#include <vector>

//==============================================================================
// Helpers shared by the rack rendering tests and their allocation proofs.
namespace RackRenderSupport
{
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

// The engine at 48 kHz / 512 with fresh particle pools; engine values and the options it touches
// are put back when it goes.
class EngineScope
{
public:
    EngineScope()
        : savedRate(AudioInterfaceProcessor::GetSampleRate()),
          savedBlockSize(AudioInterfaceProcessor::GetBlockSize()),
          savedCompensation(g_options.use_delay_compensation),
          savedMeasure(g_options.measure_track_performance)
    {
        AudioInterfaceProcessor::SetSampleRate(sampleRate);
        AudioInterfaceProcessor::SetBufferSize(blockSize);
        DestroyParticlePools();
        CreateParticlePools();
        g_audio_particle_pool->PrepareForBlockSize(blockSize);
        g_options.use_delay_compensation = false;
    }

    ~EngineScope()
    {
        DestroyParticlePools();
        AudioInterfaceProcessor::SetSampleRate(savedRate);
        AudioInterfaceProcessor::SetBufferSize(savedBlockSize);
        g_options.use_delay_compensation = savedCompensation;
        g_options.measure_track_performance = savedMeasure;
    }

    void SetDelayCompensation(bool on) { g_options.use_delay_compensation = on; }

private:
    double savedRate;
    int savedBlockSize;
    bool savedCompensation;
    bool savedMeasure;
};

// blockSize samples: start, start + step, ...
inline std::vector<float> BlockOf(float start, float step)
{
    std::vector<float> samples((size_t) blockSize);
    for (int i = 0; i < blockSize; ++i)
        samples[(size_t) i] = start + step * (float) i;
    return samples;
}

inline void PushStereo(IOBox& box, const std::vector<float>& left, const std::vector<float>& right)
{
    box.PushAudioInput(ObtainAudioParticle(left.data(), (int) left.size()), 0);
    box.PushAudioInput(ObtainAudioParticle(right.data(), (int) right.size()), 1);
}

// The samples held at the audio output jack; empty when it holds nothing.
inline std::vector<float> ReadOutput(const IOBox& box, int index)
{
    const float* data = nullptr;
    int count = 0;
    box.ReadAudioOutput(index, 0, data, count);
    return data != nullptr ? std::vector<float>(data, data + count) : std::vector<float>();
}

// An audio-effect slot holding the test processor, prepared for the engine format, appended to
// the chain. Answers the processor (the slot keeps it alive).
template <class Processor>
Processor* AddTestSlot(SignalChainData& chain, std::unique_ptr<Processor> processor)
{
    auto* raw = processor.get();
    auto holder = MakeCountedTestProcessor(std::move(processor));
    StreamProcessorData::Ptr slot = new StreamProcessorData();
    slot->SetStreamProcessorType(StreamProcessorData::typeAudioEffect);
    slot->SetPluginInstanceAndPrepare(holder.get(), StreamProcessorData::kindInternal, true);
    slot->PrepareToPlay(sampleRate, blockSize);
    chain.AddSlot(slot.get(), -1);
    return raw;
}
} // namespace RackRenderSupport
