#pragma once
// Drives the audio interface's blocks without a device: the engine is set up for a device format
// the way the device set-up does it, and the test calls the device callback itself with buffers of
// its own. A post-render client stands in for the song: after every render it puts the next
// engine block into the interface's output jacks, as the set's render would.
#include "audio/AudioInterfaceProcessor.h"
#include "audio/ResamplingFifo.h"
#include "model/AudioParticle.h"
#include "model/AudioParticlePool.h"
#include "model/ParticlePools.h"
#include "server/GraphTE.h"
#include "server/PostRenderClient.h"

#include <cmath>
#include <functional>
#include <vector>

class AudioInterfaceProcessorTestAccess
{
public:
    // The engine as a device of that format with the channel counts would leave it: jacks, rates,
    // FIFOs, scratch buffer and test sound, the particle pool grown for the engine block. Blocks
    // are then accepted without a device.
    static void Configure(AudioInterfaceProcessor& engine, double hardwareRate, int hardwareBlock, double engineRate,
                          int inputs, int outputs)
    {
        const juce::ScopedLock sl(engine.callbackLock);
        engine.blocksWithoutDevice = true;
        engine.inputChannels.clear();
        engine.outputChannels.clear();
        if (inputs > 0)
            engine.inputChannels.setRange(0, inputs, true);
        if (outputs > 0)
            engine.outputChannels.setRange(0, outputs, true);
        engine.CreateAudioInputJacks(inputs);
        engine.CreateAudioOutputJacks(outputs);
        AudioInterfaceProcessor::SetHardwareFormat(hardwareRate, hardwareBlock);
        AudioInterfaceProcessor::SetSampleRate(engineRate);
        engine.ConfigureRateConversion();
        engine.inputFifoPrimed = false;

        CreateParticlePools();
        g_audio_particle_pool->PrepareForBlockSize(AudioInterfaceProcessor::GetBlockSize());
    }

    static void SetFadeState(AudioInterfaceProcessor& engine, int state) { engine.fadeState = state; }
    static void SetPendingPerformanceFile(AudioInterfaceProcessor& engine, const juce::File& file)
    {
        const juce::ScopedLock sl(engine.performanceLock);
        engine.performanceFile = file;
    }
    static bool HasOutputFifo(const AudioInterfaceProcessor& engine) { return engine.outputFifo != nullptr; }
};

namespace AudioBlockHarness
{
// The particle pools for the length of a test: declared before the engine and the server, so that
// they go after everything that holds particles.
class ParticlePoolsScope
{
public:
    ParticlePoolsScope() { CreateParticlePools(); }
    ~ParticlePoolsScope() { DestroyParticlePools(); }
};

// The engine values a test changes, restored when it ends.
class SavedEngineFormat
{
public:
    SavedEngineFormat()
        : rate(AudioInterfaceProcessor::GetSampleRate()),
          hardwareRate(AudioInterfaceProcessor::GetHardwareSampleRate()),
          block(AudioInterfaceProcessor::GetBlockSize()),
          hardwareBlock(AudioInterfaceProcessor::GetHardwareBlockSize())
    {
    }
    ~SavedEngineFormat()
    {
        AudioInterfaceProcessor::SetSampleRate(rate);
        AudioInterfaceProcessor::SetHardwareFormat(hardwareRate, hardwareBlock);
        AudioInterfaceProcessor::SetBufferSize(block);
    }

private:
    double rate, hardwareRate;
    int block, hardwareBlock;
};

// One engine block per output jack into the engine's output jacks for each render: the signal
// gives the sample at a running engine sample index for a channel. Allocates nothing.
//
// Registered as a post-render client it queues the next render's block after each render (Prime
// queues the first). Registered as an input callback of an engine with inputs it puts the block in
// at the start of the render itself, so that no particle waits between blocks (the device set-up
// may refill the pool then).
class OutputSource : public PostRenderClient, public AudioInterfaceProcessor::Callback
{
public:
    using Signal = std::function<float(int channel, juce::int64 index)>;

    OutputSource(AudioInterfaceProcessor& e, Signal s) : engine(e), signal(std::move(s)) {}

    // The first block, before the first render.
    void Prime() { PushBlock(); }
    void PostRender() override { PushBlock(); }
    void AudioInputReceived(const float* const*, int, int) override { PushBlock(); }

    juce::int64 GetBlocksPushed() const { return blocks; }

private:
    void PushBlock()
    {
        const int n = AudioInterfaceProcessor::GetBlockSize();
        for (int c = 0; c < engine.GetNumAudioOutputs(); ++c)
        {
            auto* particle = ObtainEmptyAudioParticle();
            if (particle == nullptr)
                continue;
            auto& buffer = particle->GetBuffer();
            auto* data = buffer.getWritePointer(0);
            for (int i = 0; i < n && i < buffer.getNumSamples(); ++i)
                data[i] = signal(c, position + i);
            engine.PushAudioOutput(particle, c, false);
        }
        position += n;
        ++blocks;
    }

    AudioInterfaceProcessor& engine;
    Signal signal;
    juce::int64 position = 0;
    juce::int64 blocks = 0;
};

// A device's buffers: channels x samples, all set to a value before each callback.
class DeviceBuffers
{
public:
    DeviceBuffers(int channels, int samples) : buffer(channels, samples) {}

    float* const* Fill(float value)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), value, buffer.getNumSamples());
        return buffer.getArrayOfWritePointers();
    }
    const float* const* Read() const { return buffer.getArrayOfReadPointers(); }
    float Get(int channel, int index) const { return buffer.getSample(channel, index); }
    int GetNumChannels() const { return buffer.getNumChannels(); }
    int GetNumSamples() const { return buffer.getNumSamples(); }

private:
    juce::AudioBuffer<float> buffer;
};

// One device callback of numSamples on the engine (no inputs unless given).
inline void RunCallback(AudioInterfaceProcessor& engine, float* const* outputs, int numOutputs, int numSamples,
                        const float* const* inputs = nullptr, int numInputs = 0)
{
    engine.audioDeviceIOCallbackWithContext(inputs, numInputs, outputs, numOutputs, numSamples, {});
}
} // namespace AudioBlockHarness
