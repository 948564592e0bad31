#include <gtest/gtest.h>

#include "common/TestTracks.h"
#include "hosting/StreamProcessorData.h"
#include "model/AudioParticle.h"
#include "model/AudioParticlePool.h"
#include "model/ParticlePools.h"
#include "model/RackData.h"
#include "model/SendTrackBroadcaster.h"
#include "model/SignalChainData.h"
#include "model/TrackData.h"
#include "realtime/AllocationCounter.h"

#include <vector>

// A rack feeding two send tracks for a run of blocks: the copies come from the particle pool and
// the targets' input jacks are emptied as the song would; nothing is allocated.
TEST(SendTrackAllocation, ProcessSendsAllocatesNothing)
{
    constexpr int blockSize = 256;
    DestroyParticlePools();
    CreateParticlePools();
    g_audio_particle_pool->PrepareForBlockSize(blockSize);

    juce::ReferenceCountedArray<TrackData> targets;
    SendTrackBroadcaster sends;
    for (int i = 0; i < 2; ++i)
    {
        auto track = TestTracks::MakeSendTrack();
        sends.SetSend(track.get(), 0.5 + 0.25 * i);
        targets.add(track);
    }

    std::vector<float> samples((size_t) blockSize, 0.5f);
    const int inUse = g_audio_particle_pool->GetInUseCount();

    AllocationCounter counter;
    for (int block = 0; block < 64; ++block)
    {
        auto* left = ObtainAudioParticle(samples.data(), blockSize);
        auto* right = ObtainAudioParticle(samples.data(), blockSize);
        sends.ProcessSends(left, 0);
        sends.ProcessSends(right, 1);
        ReleaseParticle(left);
        ReleaseParticle(right);
        for (auto* track : targets)
            track->GetRack()->ClearInputs();
    }
    EXPECT_EQ(counter.GetAllocations(), 0u);
    EXPECT_EQ(g_audio_particle_pool->GetInUseCount(), inUse);

    targets.clear();
    DestroyParticlePools();
}
