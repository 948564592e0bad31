#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// Something that listens to a song's output (the song view's level bars). The song holds it by
// weak reference (SongData::AddOutputTap) and calls it once per block with the output's left and
// right samples. The holder removes it from the song (SongData::RemoveOutputTap) before it is
// destroyed.
class SongOutputTap
{
public:
    virtual ~SongOutputTap() = default;

    // Audio thread: the block's samples from startSample on. Allocates nothing, takes no lock.
    virtual void TakeSongOutput(const float* left, const float* right, int startSample, int numSamples) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(SongOutputTap)
};
