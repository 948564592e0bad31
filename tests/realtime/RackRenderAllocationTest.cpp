#include <gtest/gtest.h>

#include "model/RackRenderSupport.h"
#include "realtime/AllocationCounter.h"

#include "common/TestProcessors.h"
#include "hosting/InternalPluginFactory.h"
#include "hosting/StreamProcessorData.h"
#include "model/AudioParticlePool.h"
#include "model/MidiParticlePool.h"
#include "model/RackData.h"
#include "model/RenderCompletionCounter.h"
#include "model/SignalChainData.h"
#include "model/SignalChainPool.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace RackRenderAllocationDetail
{
// An audio rack whose chain holds the built-in sample delay and a DC-adding test processor, with
// delay compensation, force mono, phase inversion and sends switched on, prepared as the device
// start prepares it.
RackData::Ptr MakeBusyRack()
{
    RackData::Ptr rack = new RackData(RackData::typeAudio);
    rack->LoadChainFile({});
    auto* chain = rack->GetFirstChain();

    StreamProcessorData::Ptr delay = new StreamProcessorData();
    delay->SetStreamProcessorType(StreamProcessorData::typeAudioEffect);
    auto processor = CreateInternalPlugin(49, nullptr, false);
    delay->SetPluginInstanceAndPrepare(processor.get(), StreamProcessorData::kindInternal, true);
    chain->AddSlot(delay.get(), -1);
    RackRenderSupport::AddTestSlot(*chain, std::make_unique<DcAddingProcessor>(0.125f));
    chain->SetCapturePreChain(true);

    rack->PrepareFirstChain(RackRenderSupport::sampleRate, RackRenderSupport::blockSize);
    rack->SetDelayCompensation(64, RackRenderSupport::blockSize);
    rack->SetForceMono(true);
    rack->SetPhaseInvert(true);
    rack->StartPerformanceMeasurement(RackRenderSupport::blockSize);
    return rack;
}
} // namespace RackRenderAllocationDetail

class RackRenderAllocation : public RackRenderSupport::EngineScope, public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetDelayCompensation(true);
        for (int i = 0; i < 16; ++i)
            racks.add(RackRenderAllocationDetail::MakeBusyRack());
    }

    // What the song does for one block: inputs in, racks rendered, outputs taken by the mixer.
    void RenderBlock(SignalChainPool* pool)
    {
        for (auto* rack : racks)
            RackRenderSupport::PushStereo(*rack, input, input);

        if (pool == nullptr)
        {
            for (auto* rack : racks)
                rack->Process();
        }
        else
        {
            counter.Add(racks.size());
            for (auto* rack : racks)
            {
                rack->SetCompletionCounter(&counter);
                if (! pool->AddJob(rack))
                    rack->runJob();
            }
            ASSERT_TRUE(pool->WaitFor(counter, 5000));
        }

        for (auto* rack : racks)
            rack->ClearOutputs();
    }

    juce::ReferenceCountedArray<RackData> racks;
    RenderCompletionCounter counter;
    const std::vector<float> input = RackRenderSupport::BlockOf(0.25f, 0.0001f);
};

TEST_F(RackRenderAllocation, RackChainAndSlotBlocksAllocateNothing)
{
    RenderBlock(nullptr);   // the first block may settle lazily made state

    AllocationCounter allocations;
    for (int block = 0; block < 50; ++block)
        RenderBlock(nullptr);
    EXPECT_EQ(allocations.GetAllocations(), 0u);
    EXPECT_EQ(g_audio_particle_pool->GetInUseCount(), 0);
    EXPECT_GT(racks[0]->GetMeterLevel(0), 0.0);
}

TEST_F(RackRenderAllocation, PooledBlocksAllocateNothing)
{
    SignalChainPool pool(3, juce::Thread::Priority::normal);
    RenderBlock(&pool);

    AllocationCounter allocations;
    for (int block = 0; block < 50; ++block)
        RenderBlock(&pool);
    EXPECT_EQ(allocations.GetAllocations(), 0u);
    EXPECT_EQ(counter.GetOutstanding(), 0);
    EXPECT_EQ(pool.GetNumQueuedJobs(), 0);
    EXPECT_EQ(g_audio_particle_pool->GetInUseCount(), 0);
    for (auto* rack : racks)
        EXPECT_EQ(rack->GetCompletionCounter(), nullptr);
}
