#include "model/ParticlePool.h"

#include "model/StreamParticle.h"

ParticlePool::ParticlePool() = default;

ParticlePool::~ParticlePool()
{
    const juce::ScopedLock sl(lock);
    particles.clear();
}

void ParticlePool::Fill(int newBlockSize)
{
    const juce::ScopedLock sl(lock);
    cursor.store(0, std::memory_order_relaxed);
    inUseCount.store(0, std::memory_order_relaxed);

    // A particle still held somewhere (a jack that keeps audio between blocks) must stay valid
    // memory: it is retired instead of deleted, unlinked, and no longer this pool's, so that its
    // holder's release does nothing. Retired particles go with the pool.
    for (auto& particle : particles)
    {
        if (particle->inUse.load(std::memory_order_acquire) == 0)
            continue;
        particle->SetNextIndex(-1);
        particle->SetPreviousIndex(-1);
        particle->poolIndex = -1;
        retired.push_back(std::move(particle));
    }
    particles.clear();
    const int particleSamples = juce::jmax(0, newBlockSize);
    blockSize.store(particleSamples, std::memory_order_relaxed);
    particles.reserve((size_t) size);

    for (int i = 0; i < size; ++i)
    {
        auto particle = CreateParticle(particleSamples);
        if (particle == nullptr)
            break;

        particle->inUse.store(0, std::memory_order_relaxed);
        particle->poolIndex = i;
        particle->SetNextIndex(-1);
        particle->SetPreviousIndex(-1);
        particles.push_back(std::move(particle));
    }
}

bool ParticlePool::MoveInUse(StreamParticle* particle, int from, int to, std::memory_order order)
{
    int expected = from;
    return particle->inUse.load(std::memory_order_relaxed) == from
        && particle->inUse.compare_exchange_strong(expected, to, order, std::memory_order_relaxed);
}

StreamParticle* ParticlePool::Obtain()
{
    const int count = (int) particles.size();
    const int start = cursor.load(std::memory_order_relaxed);

    if (start < 0 || start >= count)
        return nullptr;

    // Acquire: what the last owner wrote before its release is seen before Reset overwrites it.
    for (int i = 0; i < count; ++i)
    {
        const int index = start + i < count ? start + i : start + i - count;
        auto* particle = particles[(size_t) index].get();
        if (! MoveInUse(particle, 0, 1, std::memory_order_acquire))
            continue;

        // Ours alone from here: another thread moving the cursor meanwhile only changes where the
        // next search starts.
        particle->SetNextIndex(-1);
        particle->SetPreviousIndex(-1);
        particle->Reset();
        cursor.store(index + 1 >= count ? 0 : index + 1, std::memory_order_relaxed);
        inUseCount.fetch_add(1, std::memory_order_relaxed);
        return particle;
    }

    return nullptr;
}

bool ParticlePool::Release(StreamParticle* particle, bool withChain)
{
    // Taken over first, so that of two releases of one particle only one goes on.
    if (! Owns(particle) || ! MoveInUse(particle, 1, 2, std::memory_order_acquire))
        return false;

    // Without links nothing but the particle changes: no lock. Links are added only by the owner,
    // which is the caller, so none can appear meanwhile.
    if (particle->GetNextIndex() == -1 && particle->GetPreviousIndex() == -1)
    {
        particle->inUse.store(0, std::memory_order_release);
        inUseCount.fetch_sub(1, std::memory_order_relaxed);
        return true;
    }

    const juce::ScopedLock sl(lock);

    // Each step frees one particle it has taken over, so a chain that loops back ends at the
    // released one; a next particle not in use, or one another release has taken, ends the walk.
    while (particle != nullptr)
    {
        const int previousIndex = particle->GetPreviousIndex();
        const int nextIndex = particle->GetNextIndex();

        auto* previousParticle = GetParticle(previousIndex);
        auto* nextParticle = GetParticle(nextIndex);

        if (previousParticle != nullptr && previousParticle != particle && previousParticle->IsInUse())
            previousParticle->SetNextIndex(nextIndex);

        if (nextParticle == particle)
            nextParticle = nullptr;
        else if (nextParticle != nullptr)
        {
            const bool usable = withChain ? MoveInUse(nextParticle, 1, 2, std::memory_order_acquire)
                                          : nextParticle->IsInUse();
            if (! usable)
                nextParticle = nullptr;
        }

        if (nextParticle != nullptr)
            nextParticle->SetPreviousIndex(previousIndex);

        particle->SetNextIndex(-1);
        particle->SetPreviousIndex(-1);
        particle->inUse.store(0, std::memory_order_release);
        inUseCount.fetch_sub(1, std::memory_order_relaxed);

        particle = withChain ? nextParticle : nullptr;
    }

    return true;
}

StreamParticle* ParticlePool::FollowChain(StreamParticle* particle, bool forwards)
{
    const juce::ScopedLock sl(lock);

    if (particle == nullptr)
        return nullptr;

    auto* current = particle;
    for (int steps = 0; steps <= (int) particles.size(); ++steps)
    {
        const int index = forwards ? current->GetNextIndex() : current->GetPreviousIndex();
        if (index == -1)
            return current;

        current = GetParticle(index);
        if (current == nullptr)
            return nullptr;
        if (current == particle)
            return particle;
    }

    return nullptr;   // a loop that does not pass the particle
}

StreamParticle* ParticlePool::FindChainHead(StreamParticle* particle)
{
    return FollowChain(particle, false);
}

StreamParticle* ParticlePool::FindChainTail(StreamParticle* particle)
{
    return FollowChain(particle, true);
}

StreamParticle* ParticlePool::GetNext(StreamParticle* particle)
{
    if (particle == nullptr)
        return nullptr;

    auto* next = GetParticle(particle->GetNextIndex());
    return next == particle ? nullptr : next;
}

// The list changes only in Fill, which never runs beside the other functions: read without the lock.
StreamParticle* ParticlePool::GetParticle(int index) const
{
    return index >= 0 && index < (int) particles.size() ? particles[(size_t) index].get() : nullptr;
}

bool ParticlePool::Owns(const StreamParticle* particle) const
{
    return particle != nullptr && GetParticle(particle->poolIndex) == particle;
}

int ParticlePool::GetInUseCount() const
{
    return inUseCount.load(std::memory_order_relaxed);
}

int ParticlePool::GetParticleCount() const
{
    return (int) particles.size();
}

int ParticlePool::GetBlockSize() const
{
    return blockSize.load(std::memory_order_relaxed);
}

bool ParticlePool::LinkChains(StreamParticle* first, StreamParticle* second)
{
    const juce::ScopedLock sl(lock);
    auto* tail = FindChainTail(first);
    auto* head = FindChainHead(second);
    if (tail == nullptr || head == nullptr || FindChainHead(first) == head)
        return false;

    tail->SetNextIndex(head->GetPoolIndex());
    head->SetPreviousIndex(tail->GetPoolIndex());
    return true;
}
