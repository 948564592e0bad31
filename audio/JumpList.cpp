#include "audio/JumpList.h"

JumpList::JumpList()
{
    jumps.ensureStorageAllocated(8);
}

bool JumpList::Set(int id, int from, int to, int crossfade)
{
    if (from == to)
        return false;

    const juce::ScopedLock sl(lock);
    for (auto& jump : jumps)
    {
        if (jump.id != id)
            continue;

        if (jump.from == from && jump.to == to && jump.crossfade == crossfade)
            return false;

        jump.from = from;
        jump.to = to;
        jump.crossfade = crossfade;
        return true;
    }

    jumps.add({ id, from, to, crossfade });
    return true;
}

bool JumpList::Remove(int id)
{
    const juce::ScopedLock sl(lock);
    for (int i = 0; i < jumps.size(); ++i)
    {
        if (jumps.getReference(i).id == id)
        {
            jumps.remove(i);
            return true;
        }
    }
    return false;
}

bool JumpList::FindNext(int position, int length, PlaybackJump& result) const
{
    if (length <= 0)
        return false;

    const juce::ScopedLock sl(lock);
    juce::int64 nearest = -1;
    for (const auto& jump : jumps)
    {
        const juce::int64 distance = (juce::int64) jump.from - position;
        if (distance >= 0 && distance <= length && (nearest < 0 || distance < nearest))
            nearest = distance;
    }
    if (nearest < 0)
        return false;

    int nearestCount = 0;
    for (const auto& jump : jumps)
    {
        if ((juce::int64) jump.from - position == nearest)
        {
            if (nearestCount++ == 0)
                result = jump;
        }
    }
    if (nearestCount == 1)
        return true;

    for (const int preferredId : { PlaybackJumpId::songRange, PlaybackJumpId::songLoop, PlaybackJumpId::patternLoop })
    {
        for (const auto& jump : jumps)
        {
            if (jump.id == preferredId && (juce::int64) jump.from - position == nearest)
            {
                result = jump;
                return true;
            }
        }
    }
    return false;
}

int JumpList::GetNumJumps() const
{
    const juce::ScopedLock sl(lock);
    return jumps.size();
}
