#include "platform/PlatformEnvironment.h"

#include <cstdlib>
#include <mutex>

namespace
{
std::mutex& PlatformEnvironmentLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

juce::String PlatformEnvironment::Get(const juce::String& name)
{
    if (name.isEmpty())
        return {};

    const std::lock_guard<std::mutex> guard(PlatformEnvironmentLock());
    const char* value = ::getenv(name.toRawUTF8());
    return value != nullptr ? juce::String::fromUTF8(value) : juce::String();
}

void PlatformEnvironment::Set(const juce::String& name, const juce::String& value)
{
    if (name.isEmpty() || name.containsChar('='))
        return;

    const std::lock_guard<std::mutex> guard(PlatformEnvironmentLock());
    ::setenv(name.toRawUTF8(), value.toRawUTF8(), 1);
}

void PlatformEnvironment::Unset(const juce::String& name)
{
    if (name.isEmpty() || name.containsChar('='))
        return;

    const std::lock_guard<std::mutex> guard(PlatformEnvironmentLock());
    ::unsetenv(name.toRawUTF8());
}
