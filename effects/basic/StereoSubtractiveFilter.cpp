#include "effects/basic/StereoSubtractiveFilter.h"

StereoSubtractiveFilter::StereoSubtractiveFilter(int mode, int designIndex, int order)
    : left(mode, designIndex, order), right(mode, designIndex, order)
{
}

StereoSubtractiveFilter::~StereoSubtractiveFilter() = default;

void StereoSubtractiveFilter::SetCutoff(double position)
{
    left.SetCutoff(position);
    right.SetCutoff(position);
}

void StereoSubtractiveFilter::SetQ(double q)
{
    left.SetQ(q);
    right.SetQ(q);
}

void StereoSubtractiveFilter::Reset()
{
    left.Reset();
    right.Reset();
}

void StereoSubtractiveFilter::ProcessChannels(float** channels, int numSamples, int numChannels)
{
    if (channels == nullptr)
        return;

    if (numChannels > 0 && channels[0] != nullptr)
        left.Process(channels[0], numSamples);
    if (numChannels >= 2 && channels[1] != nullptr)
        right.Process(channels[1], numSamples);
}

void StereoSubtractiveFilter::ProcessParticles(AudioParticle* leftParticle, AudioParticle* rightParticle)
{
    if (leftParticle == nullptr || rightParticle == nullptr)
        return;

    if (left.IsEngaged())
        left.ProcessParticle(leftParticle);
    if (right.IsEngaged())
        right.ProcessParticle(rightParticle);
}
