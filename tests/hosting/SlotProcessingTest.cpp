#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "common/TestProcessors.h"
#include "hosting/PluginPlayHead.h"
#include "hosting/StreamProcessorData.h"
#include "model/AudioParticle.h"
#include "model/AudioParticlePool.h"
#include "model/MidiJack.h"
#include "model/MidiParticle.h"
#include "model/MidiParticlePool.h"
#include "model/ParticlePools.h"
#include "server/DataVar.h"
#include "server/RequestVocabulary.h"

#include <vector>

// A 48 kHz engine with 256-sample blocks and filled particle pools, as once the device is open;
// the engine values go back to "no device" afterwards.
class SlotProcessingTest : public ::testing::Test
{
protected:
    static constexpr int blockSize = 256;
    static constexpr double sampleRate = 48000.0;

    void SetUp() override
    {
        AudioInterfaceProcessor::SetSampleRate(sampleRate);
        AudioInterfaceProcessor::SetBufferSize(blockSize);
        DestroyParticlePools();
        CreateParticlePools();
        g_audio_particle_pool->PrepareForBlockSize(blockSize);
    }

    void TearDown() override
    {
        DestroyParticlePools();
        AudioInterfaceProcessor::SetSampleRate(44100.0);
        AudioInterfaceProcessor::SetBufferSize(0);
    }

    // A slot of the given role holding the processor, prepared for the engine.
    static StreamProcessorData::Ptr MakeSlot(std::unique_ptr<InternalPlugin> processor, int role)
    {
        StreamProcessorData::Ptr slot = new StreamProcessorData();
        slot->SetStreamProcessorType(role);
        slot->SetPluginInstanceAndPrepare(MakeCountedTestProcessor(std::move(processor)).get(),
                                          StreamProcessorData::kindInternal, true);
        slot->PrepareToPlay(sampleRate, blockSize);
        return slot;
    }

    // One block: the samples into both audio inputs, ProcessBlock, then the samples of each output.
    static std::vector<std::vector<float>> Run(StreamProcessorData& slot, const std::vector<float>& input)
    {
        for (int c = 0; c < slot.GetNumAudioInputs(); ++c)
            slot.PushAudioInput(ObtainAudioParticle(input.data(), (int) input.size()), c);
        slot.ProcessBlock();

        std::vector<std::vector<float>> outputs;
        for (int j = 0; j < slot.GetNumAudioOutputs(); ++j)
        {
            auto* particle = slot.TakeAudioOutput(j);
            std::vector<float> samples((size_t) blockSize, 0.0f);
            if (particle != nullptr && ! particle->GetBuffer().hasBeenCleared())
                std::copy(particle->GetBuffer().getReadPointer(0), particle->GetBuffer().getReadPointer(0) + blockSize,
                          samples.begin());
            ReleaseParticle(particle);
            outputs.push_back(std::move(samples));
        }
        return outputs;
    }

    static std::vector<float> Ramp()
    {
        std::vector<float> samples((size_t) blockSize);
        for (int i = 0; i < blockSize; ++i)
            samples[(size_t) i] = 0.1f + 0.8f * (float) i / blockSize;
        return samples;
    }
};

// Bypass on: one block in which the processor is fed its input fading out while the dry input goes
// out, then one second of silence fed to it, then nothing. Bypass off: the processor's input and
// output fade in while the dry input fades out, over one block. Sample by sample, both outputs.
TEST_F(SlotProcessingTest, BypassCrossfadesAndFeedsTheTailSilence)
{
    auto processor = std::make_unique<DcAddingProcessor>(0.25f);
    auto* dc = processor.get();
    auto slot = MakeSlot(std::move(processor), StreamProcessorData::typeAudioEffect);
    ASSERT_EQ(slot->GetNumAudioInputs(), 2);
    ASSERT_EQ(slot->GetNumAudioOutputs(), 2);
    const auto x = Ramp();
    const float n = (float) blockSize;

    for (const auto& out : Run(*slot, x))
        for (int i = 0; i < blockSize; ++i)
            ASSERT_NEAR(out[(size_t) i], x[(size_t) i] + 0.25f, 1e-6f) << i;

    slot->SetBypass(true);
    const int processedBefore = dc->GetBlocksProcessed();
    for (const auto& out : Run(*slot, x))
        for (int i = 0; i < blockSize; ++i)
            ASSERT_NEAR(out[(size_t) i], x[(size_t) i], 1e-6f) << "dry out, sample " << i;
    ASSERT_EQ(dc->GetBlocksProcessed(), processedBefore + 1);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_NEAR(dc->GetLastInput()[i], x[(size_t) i] * (1.0f - (float) i / n), 1e-5f) << "fed, sample " << i;

    // The tail: ceil(48000 / 256) = 188 blocks of silence, then the processor rests.
    int silentBlocks = 0;
    for (int block = 0; block < 200; ++block)
    {
        const int before = dc->GetBlocksProcessed();
        const auto outputs = Run(*slot, x);
        EXPECT_NEAR(outputs[1][100], x[100], 1e-6f);
        if (dc->GetBlocksProcessed() > before)
        {
            ++silentBlocks;
            EXPECT_EQ(dc->GetLastInputPeak(), 0.0f) << "tail block " << block;
        }
    }
    EXPECT_EQ(silentBlocks, 188);
    EXPECT_EQ(slot->GetBypassTransitionState(), 4);

    slot->SetBypass(false);
    const auto back = Run(*slot, x);
    for (int i = 0; i < blockSize; ++i)
    {
        const float t = (float) i / n;
        const float fedIn = x[(size_t) i] * t;
        ASSERT_NEAR(dc->GetLastInput()[i], fedIn, 1e-5f) << i;
        const float expected = (fedIn + 0.25f) * t + x[(size_t) i] * (1.0f - t);
        ASSERT_NEAR(back[0][(size_t) i], expected, 1e-5f) << i;
        ASSERT_NEAR(back[1][(size_t) i], expected, 1e-5f) << i;
    }
    for (const auto& out : Run(*slot, x))
        EXPECT_NEAR(out[7], x[7] + 0.25f, 1e-6f);
}

// Forced formats on a 48 kHz / 256 engine: the block size the processor runs at, the rate it is
// prepared at, the latency the slot reports, and the level that comes back through the FIFOs.
TEST_F(SlotProcessingTest, ForcedFormatRunsTheProcessorAtItsOwnRateAndBlockSize)
{
    struct Case
    {
        double rate;
        int size;
        int processorBlock;
        double preparedRate;
        int latency;
    };
    const Case cases[] = {
        { 96000.0, 0, 513, 96000.0, 513 - 256 + 2 },
        { 0.0, 128, 128, 48000.0, 256 - 128 },
        { 96000.0, 1024, 1024, 96000.0, 1024 - 256 + 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.rate) + " Hz / " + juce::String(c.size));
        auto processor = std::make_unique<DcAddingProcessor>(0.25f);
        auto* dc = processor.get();
        auto slot = MakeSlot(std::move(processor), StreamProcessorData::typeInstrument);
        slot->SetForcedSampleRate(c.rate);
        slot->SetForcedBlockSize(c.size);

        EXPECT_TRUE(slot->IsForcedFormatActive());
        EXPECT_EQ(slot->GetForcedProcessBlockSize(), c.processorBlock);
        EXPECT_EQ(dc->GetPreparedBlockSize(), c.processorBlock);
        EXPECT_DOUBLE_EQ(dc->GetPreparedSampleRate(), c.preparedRate);
        EXPECT_EQ(slot->GetLatency(), c.latency);

        const std::vector<float> silence((size_t) blockSize, 0.0f);
        for (int block = 0; block < 20; ++block)
        {
            const auto outputs = Run(*slot, silence);
            EXPECT_EQ(dc->GetLastNumSamples(), c.processorBlock);
            for (int i = 0; i < blockSize; i += 51)
                ASSERT_NEAR(outputs[0][(size_t) i], 0.25f, 1e-5f) << "block " << block << " sample " << i;
        }
    }

    // Only instrument slots take a forced format.
    auto effect = MakeSlot(std::make_unique<DcAddingProcessor>(0.25f), StreamProcessorData::typeAudioEffect);
    effect->SetForcedSampleRate(96000.0);
    EXPECT_FALSE(effect->IsForcedFormatActive());
    EXPECT_EQ(effect->GetForcedSampleRate(), 0.0);
    EXPECT_EQ(effect->GetLatency(), 0);
    EXPECT_EQ(effect->GetForcedProcessBlockSize(), blockSize);
}

// Wet/dry 0.5 around a processor with 64 samples of latency: the dry impulse comes out exactly
// 64 samples late, across the block boundary, and meets the processed one there (a processor that
// inverts cancels it to silence).
TEST_F(SlotProcessingTest, DryInputIsDelayedByTheSlotLatency)
{
    constexpr int impulseAt = 220;
    constexpr int latency = 64;
    const std::pair<float, float> gainAndPeak[] = { { 0.0f, 0.5f }, { 1.0f, 1.0f }, { -1.0f, 0.0f } };

    for (auto [gain, peak] : gainAndPeak)
    {
        SCOPED_TRACE(gain);
        auto slot = MakeSlot(std::make_unique<LatencyProcessor>(latency, gain), StreamProcessorData::typeAudioEffect);
        slot->SetWetDryMix(0.5);
        ASSERT_EQ(slot->GetLatency(), latency);

        std::vector<float> impulse((size_t) blockSize, 0.0f);
        impulse[(size_t) impulseAt] = 1.0f;
        const std::vector<float> silence((size_t) blockSize, 0.0f);

        std::vector<std::vector<float>> joined(2);
        const std::vector<float>* blocks[] = { &impulse, &silence, &silence };
        for (const auto* block : blocks)
        {
            const auto outputs = Run(*slot, *block);
            for (int j = 0; j < 2; ++j)
                joined[(size_t) j].insert(joined[(size_t) j].end(), outputs[(size_t) j].begin(), outputs[(size_t) j].end());
        }

        for (const auto& out : joined)
            for (int i = 0; i < (int) out.size(); ++i)
                ASSERT_NEAR(out[(size_t) i], i == impulseAt + latency ? peak : 0.0f, 1e-6f) << "sample " << i;
    }
}

// MIDI through an effect slot with block CCs on: controllers leave at the slot's MIDI output
// without reaching the processor, notes reach the processor (a note on at velocity 0 as a note
// off).
TEST_F(SlotProcessingTest, BlockedControllersBypassTheProcessor)
{
    class MidiThroughProcessor : public DcAddingProcessor
    {
    public:
        bool producesMidi() const override { return true; }
    };
    auto processor = std::make_unique<MidiThroughProcessor>();
    auto* dc = processor.get();
    auto slot = MakeSlot(std::move(processor), StreamProcessorData::typeAudioEffect);
    ASSERT_EQ(slot->GetNumMidiInputs(), 1);
    ASSERT_EQ(slot->GetNumMidiOutputs(), 1);
    slot->SetBlockCcs(true);

    slot->PushMidiInput(ObtainMidiParticleCopy(juce::MidiMessage::controllerEvent(1, 7, 100)), 0);
    slot->PushMidiInput(ObtainMidiParticleCopy(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 0)), 0);
    Run(*slot, std::vector<float>((size_t) blockSize, 0.0f));
    EXPECT_EQ(dc->GetLastMidiEventCount(), 1);

    juce::StringArray leaving;
    auto* chain = slot->TakeMidiOutput(0);
    for (auto* particle = chain; particle != nullptr; particle = GetNextMidiParticle(particle))
        leaving.add(particle->GetMessage().GetMessage()->getDescription());
    ReleaseParticle(chain);
    juce::StringArray expected;
    expected.add(juce::MidiMessage::controllerEvent(1, 7, 100).getDescription());
    expected.add(juce::MidiMessage::noteOff(1, 60, (juce::uint8) 64).getDescription());
    EXPECT_EQ(leaving, expected);
    EXPECT_EQ(g_midi_particle_pool->GetInUseCount(), 0);
    EXPECT_EQ(g_audio_particle_pool->GetInUseCount(), 0);
}

// The play head the processor reads: position and time at the slot tempo, looping only at the
// start while the song does not loop; on the forced path it moves on by each run of the processor
// at the processor's own rate.
TEST_F(SlotProcessingTest, PlayHeadFollowsTheSlotTempoAndTheForcedRuns)
{
    auto slot = MakeSlot(std::make_unique<DcAddingProcessor>(0.25f), StreamProcessorData::typeInstrument);
    slot->SetTempo(120.0);
    ASSERT_EQ(slot->GetPluginInstance()->getPlayHead(), slot->GetPlayHead());

    slot->SetPlayHeadPosition(0.0, 0.0);
    auto info = slot->GetPlayHead()->GetCurrentPositionInfo();
    EXPECT_TRUE(info.isLooping);
    EXPECT_EQ(info.ppqLoopEnd, 1048579.0);

    slot->SetPlayHeadPosition(4.0, 4.0);
    info = slot->GetPlayHead()->GetCurrentPositionInfo();
    EXPECT_FALSE(info.isLooping);
    EXPECT_EQ(info.timeInSamples, 96000);
    EXPECT_DOUBLE_EQ(info.timeInSeconds, 2.0);
    EXPECT_EQ(info.bpm, 120.0);

    slot->SetForcedSampleRate(96000.0);
    slot->SetPlayHeadPosition(3.99, 0.0);
    Run(*slot, std::vector<float>((size_t) blockSize, 0.0f));   // one run of 513 samples at 96 kHz
    info = slot->GetPlayHead()->GetCurrentPositionInfo();
    EXPECT_NEAR(info.ppqPosition, 3.99 + 513.0 / 96000.0 * 2.0, 1e-9);
    EXPECT_EQ(info.ppqPositionOfLastBarStart, 4.0);

    slot->SetTransportPlaying(false);
    info = slot->GetPlayHead()->GetCurrentPositionInfo();
    EXPECT_FALSE(info.isPlaying);
    EXPECT_EQ(info.ppqPosition, 0.0);
}

// A processor with four inputs takes a sidechain: the slot has four input jacks and hands jacks 2
// and 3 to the processor's channels 2 and 3. A mono processor on a slot with two output jacks
// gives the second jack a copy of the first.
TEST_F(SlotProcessingTest, SidechainInputsAndExtraOutputJacks)
{
    auto sidechained = std::make_unique<DcAddingProcessor>(0.25f, 4, 2);
    auto* dc = sidechained.get();
    auto slot = MakeSlot(std::move(sidechained), StreamProcessorData::typeAudioEffect);
    ASSERT_EQ(slot->GetNumAudioInputs(), 4);
    EXPECT_TRUE(slot->AcceptsSidechain());
    const std::vector<float> level((size_t) blockSize, 0.1f);
    const std::vector<float> key((size_t) blockSize, 0.7f);
    slot->PushAudioInput(ObtainAudioParticle(level.data(), blockSize), 0);
    slot->PushAudioInput(ObtainAudioParticle(level.data(), blockSize), 1);
    slot->PushAudioInput(ObtainAudioParticle(key.data(), blockSize), 2);
    slot->PushAudioInput(ObtainAudioParticle(key.data(), blockSize), 3);
    slot->ProcessBlock();
    const float expectedPeaks[] = { 0.1f, 0.1f, 0.7f, 0.7f };
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(dc->GetLastChannelPeak(c), expectedPeaks[c]) << c;
    EXPECT_NEAR(slot->GetAudioOutputLevel(0), 0.35, 1e-6);
    slot->ClearAll();

    auto mono = MakeSlot(std::make_unique<DcAddingProcessor>(0.25f, 1, 1), StreamProcessorData::typeAudioEffect);
    mono->CreateAudioOutputJacks(2);
    const auto outputs = Run(*mono, Ramp());
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_NEAR(outputs[1][10], Ramp()[10] + 0.25f, 1e-6f);
}

// DF_PLUGIN_PARAMETER reaches the processor's parameters through the slot, and the slot's element
// lists them under "cached_parameters".
TEST_F(SlotProcessingTest, PluginParametersByDataFunction)
{
    auto processor = std::make_unique<DcAddingProcessor>(0.0f);
    auto slot = MakeSlot(std::move(processor), StreamProcessorData::typeAudioEffect);
    ASSERT_EQ(slot->GetNumParameters(), 1);
    EXPECT_EQ(slot->GetParameterName(0), "Input Gain");

    slot->SetValue(DF_PLUGIN_PARAMETER, 0, DataVar::FromDouble(0.5), false);
    EXPECT_DOUBLE_EQ(slot->GetValue(DF_PLUGIN_PARAMETER, 0).GetDouble(), 0.5);
    EXPECT_NEAR(Run(*slot, std::vector<float>((size_t) blockSize, 0.8f))[0][3], 0.4f, 1e-6f);
    EXPECT_TRUE(slot->GetValue(DF_PLUGIN_PARAMETER, -1).IsEmpty());

    // Pre gain on the way in, post gain on the way out (the first block after a change ramps).
    slot->SetPreGain(0.5);
    slot->SetPostGain(0.5);
    Run(*slot, std::vector<float>((size_t) blockSize, 0.8f));
    EXPECT_NEAR(Run(*slot, std::vector<float>((size_t) blockSize, 0.8f))[1][3], 0.8f * 0.5f * 0.5f * 0.5f, 1e-6f);

    const auto element = slot->WriteXml(0, {}, false);
    const auto* parameter = element->getChildByName("cached_parameters")->getChildByName("parameter");
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->getStringAttribute("name"), "Input Gain");
    EXPECT_DOUBLE_EQ(parameter->getDoubleAttribute("value"), 0.5);
}
