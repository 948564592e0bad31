#include "model/AudioJack.h"

#include "core/NumericCompare.h"
#include "model/AudioParticle.h"
#include "model/ParticlePools.h"

AudioJack::AudioJack() = default;

AudioJack::~AudioJack()
{
    const juce::ScopedLock sl(lock);
    ReleaseParticle(heldAudio);
    heldAudio = nullptr;
}

VUJack::Level AudioJack::GetLevel() const
{
    const juce::ScopedLock sl(lock);
    if (heldAudio == nullptr)
        return {};
    const double magnitude = heldAudio->GetMagnitude();
    return { magnitude, magnitude };
}

void AudioJack::Push(AudioParticle* audio, bool applyGain)
{
    if (audio == nullptr)
        return;

    const juce::ScopedLock sl(lock);
    if (heldAudio != nullptr)
    {
        if (crossfadeOn)
            ApplyCrossfade(*audio);
        heldAudio->MixFrom(audio, true);
    }
    else
    {
        heldAudio = audio;
    }

    if (applyGain)
    {
        ApplyGain();
        lastGain = gain * balanceFactor;
        rampStart = 0;
        rampEnd = 0;
    }
}

void AudioJack::ApplyGain()
{
    const double target = gain * balanceFactor;
    if (ApproximatelyEqual(target, 1.0, g_compare_tolerance))
        return;

    const double previous = firstPush ? target : lastGain;
    firstPush = false;

    auto& buffer = heldAudio->GetBuffer();
    const int n = juce::jmin(heldAudio->GetNumSamples(), buffer.getNumSamples());
    if (n <= 0 || buffer.getNumChannels() < 1)
        return;

    if (ApproximatelyEqual(target, previous, g_compare_tolerance))
    {
        buffer.applyGain(0, 0, n, (float) target);
        return;
    }

    const int end = (rampEnd >= 1 && rampEnd <= n) ? rampEnd : n;
    buffer.applyGainRamp(0, 0, end, (float) previous, (float) target);
    if (end < n)
        buffer.applyGain(0, end, n - end, (float) target);
}

void AudioJack::ApplyCrossfade(AudioParticle& incoming)
{
    const double x = juce::jlimit(0.0, 1.0, crossfadePosition);
    const float heldFrom = (float) lastCrossfadePosition;
    const float incomingFrom = (float) juce::jlimit(0.0, 1.0, 1.0 - lastCrossfadePosition);
    const float incomingTo = (float) juce::jlimit(0.0, 1.0, 1.0 - x);

    auto& held = heldAudio->GetBuffer();
    const int heldCount = juce::jmin(heldAudio->GetNumSamples(), held.getNumSamples());
    if (heldCount > 0 && held.getNumChannels() > 0)
        held.applyGainRamp(0, 0, heldCount, heldFrom, (float) x);

    auto& in = incoming.GetBuffer();
    const int inCount = juce::jmin(incoming.GetNumSamples(), in.getNumSamples());
    if (inCount > 0 && in.getNumChannels() > 0)
        in.applyGainRamp(0, 0, inCount, incomingFrom, incomingTo);

    lastCrossfadePosition = x;
}

AudioParticle* AudioJack::Take()
{
    const juce::ScopedLock sl(lock);
    auto* audio = heldAudio;
    heldAudio = nullptr;
    return audio;
}

AudioParticle* AudioJack::Peek() const
{
    const juce::ScopedLock sl(lock);
    return heldAudio;
}

void AudioJack::ReadHeldAudio(int channel, const float*& data, int& numSamples) const
{
    const juce::ScopedLock sl(lock);
    data = nullptr;
    numSamples = 0;
    if (heldAudio == nullptr || channel < 0 || channel >= heldAudio->GetBuffer().getNumChannels())
        return;
    data = heldAudio->GetBuffer().getReadPointer(channel);
    numSamples = heldAudio->GetNumSamples();
}

void AudioJack::SetRampEnd(int end, int blockSize)
{
    rampStart = 0;
    const int limit = rampEnd > 0 ? rampEnd : blockSize;
    rampEnd = juce::jlimit(0, juce::jmax(0, limit), end);
    if (rampEnd == 0)
        ResetRamp();
}

void AudioJack::ResetRamp()
{
    firstPush = true;
    rampStart = 0;
    rampEnd = 0;
    lastGain = gain * balanceFactor;
}

void AudioJack::StartCrossfade(double position)
{
    crossfadeOn = true;
    crossfadePosition = position;
}
