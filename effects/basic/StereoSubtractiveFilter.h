#pragma once
#include "effects/basic/SubtractiveFilter.h"

class AudioParticle;

//==============================================================================
// Two SubtractiveFilter sections, left and right, of the same mode, design and order. Each section
// keeps its own lock; there is none over the pair.
class StereoSubtractiveFilter
{
public:
    StereoSubtractiveFilter(int mode, int designIndex, int order);
    virtual ~StereoSubtractiveFilter();

    // Left, then right.
    void SetCutoff(double position);
    double GetCutoff() const                    { return left.GetCutoff(); }
    void SetQ(double q);
    void Reset();

    // Channel 0 through the left section, channel 1 (when there are two) through the right; null
    // pointers are skipped, so a mono call filters only the left section.
    void ProcessChannels(float** channels, int numSamples, int numChannels);
    // Nothing unless both particles exist; then each engaged section filters its particle.
    void ProcessParticles(AudioParticle* leftParticle, AudioParticle* rightParticle);

    SubtractiveFilter& GetLeft()                { return left; }
    SubtractiveFilter& GetRight()               { return right; }

private:
    SubtractiveFilter left, right;

    JUCE_DECLARE_NON_COPYABLE(StereoSubtractiveFilter)
};
