#include "core/SplashStatus.h"

#include <atomic>

namespace SplashStatusDetail
{
std::atomic<SplashStatus::Writer> writer { nullptr };
} // namespace SplashStatusDetail

void SplashStatus::InstallWriter(Writer newWriter)
{
    SplashStatusDetail::writer.store(newWriter);
}

void SplashStatus::Show(const juce::String& text)
{
    if (const auto writer = SplashStatusDetail::writer.load())
        writer(text);
}
