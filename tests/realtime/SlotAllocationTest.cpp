#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "common/TestProcessors.h"
#include "hosting/StreamProcessorData.h"
#include "model/AudioParticle.h"
#include "model/AudioParticlePool.h"
#include "model/MidiParticlePool.h"
#include "model/ParticlePools.h"
#include "realtime/AllocationCounter.h"

#include <vector>

// Slot blocks on the audio thread, once the slots are prepared: plain processing with MIDI in and
// out, a bypass switch with its crossfades and tail, wet/dry with the dry delay of a latency, and
// a forced sample rate through the FIFOs.
TEST(SlotAllocation, ProcessBlockAllocatesNothing)
{
    constexpr int blockSize = 256;
    AudioInterfaceProcessor::SetSampleRate(48000.0);
    AudioInterfaceProcessor::SetBufferSize(blockSize);
    DestroyParticlePools();
    CreateParticlePools();
    g_audio_particle_pool->PrepareForBlockSize(blockSize);

    auto makeSlot = [](std::unique_ptr<InternalPlugin> processor, int role) {
        StreamProcessorData::Ptr slot = new StreamProcessorData();
        slot->SetStreamProcessorType(role);
        slot->SetPluginInstanceAndPrepare(MakeCountedTestProcessor(std::move(processor)).get(),
                                          StreamProcessorData::kindInternal, true);
        slot->PrepareToPlay(48000.0, blockSize);
        return slot;
    };
    auto effect = makeSlot(std::make_unique<DcAddingProcessor>(0.25f), StreamProcessorData::typeAudioEffect);
    auto delayed = makeSlot(std::make_unique<LatencyProcessor>(64, 1.0f), StreamProcessorData::typeAudioEffect);
    delayed->SetWetDryMix(0.5);
    auto instrument = makeSlot(std::make_unique<DcAddingProcessor>(0.1f), StreamProcessorData::typeInstrument);
    instrument->SetForcedSampleRate(96000.0);
    effect->SetBlockCcs(true);

    std::vector<float> samples((size_t) blockSize, 0.5f);
    const auto noteOn = juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100);
    const auto controller = juce::MidiMessage::controllerEvent(1, 7, 90);
    const StreamProcessorData::Ptr slots[] = { effect, delayed, instrument };

    auto runBlock = [&](int block) {
        for (auto& slot : slots)
        {
            for (int c = 0; c < slot->GetNumAudioInputs(); ++c)
                slot->PushAudioInput(ObtainAudioParticle(samples.data(), blockSize), c);
            slot->PushMidiInput(ObtainMidiParticleCopy(block % 2 == 0 ? noteOn : controller), 0);
            slot->ProcessBlock();
            slot->ClearOutputs();
        }
    };
    runBlock(0);

    AllocationCounter counter;
    for (int block = 1; block < 400; ++block)
    {
        if (block == 10 || block == 300)
            effect->SetBypass(true);
        if (block == 20 || block == 301)
            effect->SetBypass(false);
        if (block == 40)
            effect->TriggerImpulse();
        if (block == 50)
            effect->RequestMidiReset();
        runBlock(block);
    }
    EXPECT_EQ(counter.GetAllocations(), 0u);
    EXPECT_EQ(g_audio_particle_pool->GetInUseCount(), 0);
    EXPECT_EQ(g_midi_particle_pool->GetInUseCount(), 0);

    DestroyParticlePools();
    AudioInterfaceProcessor::SetSampleRate(44100.0);
    AudioInterfaceProcessor::SetBufferSize(0);
}
