#include "core/RenderYield.h"

namespace RenderYieldDetail
{
constexpr juce::uint32 intervalMs = 500;
constexpr int pauseMs = 40;
} // namespace RenderYieldDetail

bool YieldWhileRendering(juce::uint32& lastPauseMs)
{
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    if (now - lastPauseMs <= RenderYieldDetail::intervalMs)
        return false;

    juce::Thread::sleep(RenderYieldDetail::pauseMs);
    lastPauseMs = juce::Time::getMillisecondCounter();
    return true;
}
