#include <gtest/gtest.h>

#include "model/AudioParticle.h"
#include "model/AudioParticlePool.h"
#include "model/MidiParticle.h"
#include "model/MidiParticlePool.h"
#include "model/ParticlePools.h"

#include <array>
#include <atomic>
#include <thread>
#include <vector>

// Several threads obtaining, filling, linking, copying and releasing particles of both pools at
// once, as racks rendered on the "SignalChain Pool" do. Each particle is marked with the thread
// holding it and filled with a tag of its own; a particle handed out twice, a fill landing in
// another thread's particle or a chain coming apart shows as a count above 0.
namespace ParticlePoolStressTestDetail
{
constexpr int threadCount = 6;
constexpr int roundsPerThread = 4000;
constexpr int maxHeldPerThread = 250;   // together more than a pool has, so pools run dry
constexpr int blockSize = 8;
constexpr int nobody = -1;

// The thread holding each particle of a pool, by pool index.
struct Owners
{
    Owners()
    {
        for (auto& holder : holders)
            holder.store(nobody);
    }

    void Claim(const StreamParticle* particle, int thread)
    {
        int expected = nobody;
        if (! holders[(size_t) particle->GetPoolIndex()].compare_exchange_strong(expected, thread))
            ++faults;
    }

    void Free(const StreamParticle* particle, int thread)
    {
        if (holders[(size_t) particle->GetPoolIndex()].exchange(nobody) != thread)
            ++faults;
    }

    std::array<std::atomic<int>, ParticlePool::defaultSize> holders;
    std::atomic<int> faults { 0 };
};

struct HeldChain
{
    bool audio = true;
    std::vector<StreamParticle*> members;
    std::vector<int> tags;
};

struct Shared
{
    Owners audioOwners;
    Owners midiOwners;
    std::atomic<int> wrongContent { 0 };
    std::atomic<int> brokenChains { 0 };
    std::atomic<int> refusedReleases { 0 };
    std::atomic<int> started { 0 };
};

class Worker
{
public:
    Worker(Shared& sharedState, int threadIndex) : shared(sharedState), thread(threadIndex), random(threadIndex + 1) {}

    void Run()
    {
        ++shared.started;
        while (shared.started.load() < threadCount)
            std::this_thread::yield();

        for (int round = 0; round < roundsPerThread; ++round)
        {
            const int choice = random.nextInt(4);
            if (heldCount >= maxHeldPerThread || (choice == 0 && ! chains.empty()))
                ReleaseOne();
            else if (choice == 1)
                ObtainChain(true);
            else if (choice == 2)
                ObtainChain(false);
            else
                CopyOne();
        }

        while (! chains.empty())
            ReleaseOne();
    }

private:
    int NextTag() { return thread * 100000 + ++tagCounter; }

    Owners& OwnersOf(bool audio) { return audio ? shared.audioOwners : shared.midiOwners; }

    StreamParticle* ObtainTagged(bool audio, int tag)
    {
        if (audio)
        {
            float samples[blockSize];
            for (auto& sample : samples)
                sample = (float) tag;
            return ObtainAudioParticle(samples, blockSize);
        }
        // The tag rides in a controller event: thread as controller, the count as its value.
        return ObtainMidiParticleCopy(juce::MidiMessage::controllerEvent(1, thread, tag % 128));
    }

    bool HoldsTag(const StreamParticle* particle, bool audio, int tag) const
    {
        if (audio)
        {
            const auto& buffer = static_cast<const AudioParticle*>(particle)->GetBuffer();
            return buffer.getSample(0, 0) == (float) tag && buffer.getSample(0, blockSize - 1) == (float) tag;
        }
        const auto* message = static_cast<const MidiParticle*>(particle)->GetMessage().GetMessage();
        return message != nullptr && message->isController() && message->getControllerNumber() == thread
            && message->getControllerValue() == tag % 128;
    }

    void ObtainChain(bool audio)
    {
        HeldChain chain;
        chain.audio = audio;
        const int length = 1 + random.nextInt(4);
        for (int i = 0; i < length; ++i)
        {
            const int tag = NextTag();
            auto* particle = ObtainTagged(audio, tag);
            if (particle == nullptr)
                break;   // the pool is dry for now
            OwnersOf(audio).Claim(particle, thread);
            if (! chain.members.empty())
                chain.members.front()->Append(particle);
            chain.members.push_back(particle);
            chain.tags.push_back(tag);
        }
        Keep(std::move(chain));
    }

    void CopyOne()
    {
        if (chains.empty())
            return;
        const auto& source = chains[(size_t) random.nextInt((int) chains.size())];
        if (! source.audio)
            return;

        HeldChain copy;
        auto* particle = ObtainAudioParticleChain(static_cast<AudioParticle*>(source.members.front()));
        for (size_t i = 0; particle != nullptr; ++i)
        {
            shared.audioOwners.Claim(particle, thread);
            copy.members.push_back(particle);
            copy.tags.push_back(i < source.tags.size() ? source.tags[i] : -1);
            particle = GetNextAudioParticle(particle);
        }
        // A dry pool leaves copies out, and then the tags no longer line up.
        if (copy.members.size() != source.members.size())
            copy.tags.assign(copy.members.size(), -1);
        Keep(std::move(copy));
    }

    void Keep(HeldChain&& chain)
    {
        if (chain.members.empty())
            return;
        heldCount += (int) chain.members.size();
        chains.push_back(std::move(chain));
    }

    // Checks the chain is still whole and still holds its tags, then gives it back: whole from the
    // head, or a middle particle alone first.
    void ReleaseOne()
    {
        const size_t which = (size_t) random.nextInt((int) chains.size());
        HeldChain chain = std::move(chains[which]);
        chains.erase(chains.begin() + (std::ptrdiff_t) which);
        heldCount -= (int) chain.members.size();

        StreamParticle* walked = chain.members.front();
        for (size_t i = 0; i < chain.members.size(); ++i)
        {
            auto* member = chain.members[i];
            if (walked != member || ! member->IsInUse())
                ++shared.brokenChains;
            if (chain.tags[i] != -1 && ! HoldsTag(member, chain.audio, chain.tags[i]))
                ++shared.wrongContent;
            if (chain.audio)
                walked = GetNextAudioParticle(static_cast<AudioParticle*>(member));
            else
                walked = GetNextMidiParticle(static_cast<MidiParticle*>(member));
        }
        if (walked != nullptr)
            ++shared.brokenChains;

        for (auto* member : chain.members)
            OwnersOf(chain.audio).Free(member, thread);

        ParticlePool* pool = g_midi_particle_pool;
        if (chain.audio)
            pool = g_audio_particle_pool;
        if (chain.members.size() > 2 && ! pool->Release(chain.members[1], false))
            ++shared.refusedReleases;
        if (! ReleaseParticle(chain.members.front()))
            ++shared.refusedReleases;
    }

    Shared& shared;
    const int thread;
    juce::Random random;
    std::vector<HeldChain> chains;
    int heldCount = 0;
    int tagCounter = 0;
};
} // namespace ParticlePoolStressTestDetail

class ParticlePoolStressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DestroyParticlePools();
        CreateParticlePools();
        g_audio_particle_pool->PrepareForBlockSize(ParticlePoolStressTestDetail::blockSize);
    }
    void TearDown() override { DestroyParticlePools(); }
};

TEST_F(ParticlePoolStressTest, ThreadsNeverShareAParticleAndCountsComeBack)
{
    using namespace ParticlePoolStressTestDetail;
    Shared shared;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&shared, t] { Worker(shared, t).Run(); });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(shared.audioOwners.faults.load(), 0);
    EXPECT_EQ(shared.midiOwners.faults.load(), 0);
    EXPECT_EQ(shared.wrongContent.load(), 0);
    EXPECT_EQ(shared.brokenChains.load(), 0);
    EXPECT_EQ(shared.refusedReleases.load(), 0);
    EXPECT_EQ(g_audio_particle_pool->GetInUseCount(), 0);
    EXPECT_EQ(g_midi_particle_pool->GetInUseCount(), 0);
    for (int i = 0; i < ParticlePool::defaultSize; ++i)
        ASSERT_FALSE(g_audio_particle_pool->GetParticle(i)->IsInUse() || g_midi_particle_pool->GetParticle(i)->IsInUse()) << i;

    // Every particle is still there to be had.
    std::vector<AudioParticle*> all;
    while (auto* particle = ObtainEmptyAudioParticle())
        all.push_back(particle);
    EXPECT_EQ((int) all.size(), ParticlePool::defaultSize);
}

// Two neighbours in one chain released on two threads at once: the links that change are taken
// under the pool's lock, so the chain closes over both.
TEST_F(ParticlePoolStressTest, NeighboursReleasedOnTwoThreadsLeaveTheChainWhole)
{
    auto* pool = g_midi_particle_pool;
    for (int round = 0; round < 500; ++round)
    {
        std::vector<StreamParticle*> chain;
        for (int i = 0; i < 4; ++i)
            chain.push_back(ObtainMidiParticleCopy(juce::MidiMessage::allNotesOff(1)));
        for (int i = 1; i < 4; ++i)
            chain[0]->Append(chain[(size_t) i]);

        std::atomic<int> ready { 0 };
        std::atomic<int> released { 0 };
        auto releaseAlone = [&](StreamParticle* particle)
        {
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            if (pool->Release(particle, false))
                ++released;
        };
        std::thread first(releaseAlone, chain[1]);
        std::thread second(releaseAlone, chain[2]);
        first.join();
        second.join();

        ASSERT_EQ(released.load(), 2);
        ASSERT_EQ(chain[0]->GetNextIndex(), chain[3]->GetPoolIndex()) << round;
        ASSERT_EQ(chain[3]->GetPreviousIndex(), chain[0]->GetPoolIndex()) << round;
        ASSERT_EQ(pool->GetInUseCount(), 2);
        ASSERT_TRUE(ReleaseParticle(chain[0]));
        ASSERT_EQ(pool->GetInUseCount(), 0);
    }
}
