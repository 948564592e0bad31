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
    cursor = 0;
    inUseCount = 0;
    particles.clear();
    blockSize = juce::jmax(0, newBlockSize);
    particles.reserve((size_t) size);

    for (int i = 0; i < size; ++i)
    {
        auto particle = CreateParticle(blockSize);
        if (particle == nullptr)
            break;

        particle->inUse = 0;
        particle->poolIndex = i;
        particle->next = -1;
        particle->previous = -1;
        particles.push_back(std::move(particle));
    }
}

StreamParticle* ParticlePool::Obtain()
{
    const juce::ScopedLock sl(lock);
    const int count = (int) particles.size();

    if (cursor < 0 || cursor >= count)
        return nullptr;

    int found = -1;
    for (int i = 0; i < count; ++i)
    {
        const int index = (cursor + i) % count;
        if (! particles[(size_t) index]->IsInUse())
        {
            found = index;
            break;
        }
    }

    if (found < 0)
        return nullptr;

    auto* particle = particles[(size_t) found].get();
    particle->inUse = 1;
    particle->next = -1;
    particle->previous = -1;
    particle->Reset();
    cursor = found + 1 >= count ? 0 : found + 1;
    ++inUseCount;
    return particle;
}

bool ParticlePool::Release(StreamParticle* particle, bool withChain)
{
    const juce::ScopedLock sl(lock);

    if (! Owns(particle) || ! particle->IsInUse())
        return false;

    // Each step frees one particle in use, so a chain that loops back ends at the released one.
    while (particle != nullptr)
    {
        const int previousIndex = particle->previous;
        const int nextIndex = particle->next;

        auto* previousParticle = GetParticle(previousIndex);
        auto* nextParticle = GetParticle(nextIndex);

        if (previousParticle != nullptr && previousParticle != particle && previousParticle->IsInUse())
            previousParticle->next = nextIndex;

        if (nextParticle == particle || (nextParticle != nullptr && ! nextParticle->IsInUse()))
            nextParticle = nullptr;

        if (nextParticle != nullptr)
            nextParticle->previous = previousIndex;

        particle->inUse = 0;
        particle->next = -1;
        particle->previous = -1;
        --inUseCount;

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
        const int index = forwards ? current->next : current->previous;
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
    const juce::ScopedLock sl(lock);

    if (particle == nullptr)
        return nullptr;

    auto* next = GetParticle(particle->next);
    return next == particle ? nullptr : next;
}

StreamParticle* ParticlePool::GetParticle(int index) const
{
    const juce::ScopedLock sl(lock);
    return index >= 0 && index < (int) particles.size() ? particles[(size_t) index].get() : nullptr;
}

bool ParticlePool::Owns(const StreamParticle* particle) const
{
    const juce::ScopedLock sl(lock);
    return particle != nullptr && GetParticle(particle->poolIndex) == particle;
}

int ParticlePool::GetInUseCount() const
{
    const juce::ScopedLock sl(lock);
    return inUseCount;
}

int ParticlePool::GetParticleCount() const
{
    const juce::ScopedLock sl(lock);
    return (int) particles.size();
}

int ParticlePool::GetBlockSize() const
{
    const juce::ScopedLock sl(lock);
    return blockSize;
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
