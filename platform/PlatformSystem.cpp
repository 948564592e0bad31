#include "platform/PlatformSystem.h"

#include <sys/utsname.h>
#include <unistd.h>

namespace PlatformSystemDetail
{
// "Key: value" or "Key=value" lines; the first line whose key matches exactly, apart from the
// blanks around it ("Processor" and "processor" are different fields of "/proc/cpuinfo").
juce::String FindKeyedValue(const juce::String& text, const juce::String& key, juce::juce_wchar separator)
{
    for (const auto& line : juce::StringArray::fromLines(text))
    {
        const int at = line.indexOfChar(separator);
        if (at > 0 && line.substring(0, at).trim() == key)
            return line.substring(at + 1).trim();
    }
    return {};
}

bool ReadKilobytes(const juce::String& text, const juce::String& key, juce::uint64& bytes)
{
    const auto value = FindKeyedValue(text, key, ':');
    if (value.isEmpty() || !juce::CharacterFunctions::isDigit(value[0]))
        return false;
    bytes = (juce::uint64) value.getLargeIntValue() * 1024u; // the file writes "kB" and means KiB
    return true;
}

juce::String Unquote(const juce::String& value)
{
    return value.isQuotedString() ? value.unquoted() : value;
}

juce::String LoadSystemFile(const char* path)
{
    // The sizes of these files read as 0: the stream is read to its end instead.
    juce::FileInputStream in { juce::File(path) };
    return in.openedOk() ? in.readEntireStreamAsString() : juce::String();
}

juce::uint64 PageSize()
{
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? (juce::uint64) size : 4096u;
}
} // namespace PlatformSystemDetail

//==============================================================================
bool PlatformSystem::ParseMemoryInfo(const juce::String& text, MachineMemory& result)
{
    using namespace PlatformSystemDetail;
    MachineMemory memory;
    if (!ReadKilobytes(text, "MemTotal", memory.totalBytes) || memory.totalBytes == 0)
        return false;

    if (!ReadKilobytes(text, "MemAvailable", memory.availableBytes))
    {
        juce::uint64 free = 0, buffers = 0, cached = 0;
        ReadKilobytes(text, "MemFree", free);
        ReadKilobytes(text, "Buffers", buffers);
        ReadKilobytes(text, "Cached", cached);
        memory.availableBytes = free + buffers + cached;
    }
    memory.availableBytes = juce::jmin(memory.availableBytes, memory.totalBytes);
    result = memory;
    return true;
}

bool PlatformSystem::ParseResidentPages(const juce::String& text, juce::uint64& pages)
{
    const auto fields = juce::StringArray::fromTokens(text.trim(), " \t\n", "");
    if (fields.size() < 2 || !fields[1].containsOnly("0123456789"))
        return false;
    pages = (juce::uint64) fields[1].getLargeIntValue();
    return true;
}

juce::String PlatformSystem::ParseProcessorName(const juce::String& text)
{
    for (const char* key : { "model name", "Processor", "cpu model", "cpu" })
    {
        const auto value = PlatformSystemDetail::FindKeyedValue(text, key, ':');
        if (value.isNotEmpty())
            return value;
    }
    return {};
}

juce::String PlatformSystem::ParseOsReleaseName(const juce::String& text)
{
    using namespace PlatformSystemDetail;
    const auto pretty = Unquote(FindKeyedValue(text, "PRETTY_NAME", '='));
    if (pretty.isNotEmpty())
        return pretty;
    return (Unquote(FindKeyedValue(text, "NAME", '=')) + " " + Unquote(FindKeyedValue(text, "VERSION", '='))).trim();
}

//==============================================================================
bool PlatformSystem::GetMachineMemory(MachineMemory& result)
{
    return ParseMemoryInfo(PlatformSystemDetail::LoadSystemFile("/proc/meminfo"), result);
}

bool PlatformSystem::GetProcessResidentBytes(juce::uint64& result)
{
    juce::uint64 pages = 0;
    if (!ParseResidentPages(PlatformSystemDetail::LoadSystemFile("/proc/self/statm"), pages))
        return false;
    result = pages * PlatformSystemDetail::PageSize();
    return true;
}

juce::String PlatformSystem::GetOperatingSystemName()
{
    using namespace PlatformSystemDetail;
    for (const char* path : { "/etc/os-release", "/usr/lib/os-release" })
    {
        const auto name = ParseOsReleaseName(LoadSystemFile(path));
        if (name.isNotEmpty())
            return name;
    }

    struct utsname info {};
    if (::uname(&info) == 0 && info.sysname[0] != 0)
        return juce::String::fromUTF8(info.sysname);
    return "Linux";
}

juce::String PlatformSystem::GetOperatingSystemVersion()
{
    struct utsname info {};
    if (::uname(&info) != 0)
        return {};
    return juce::String::fromUTF8(info.release);
}

bool PlatformSystem::IsOperatingSystem64Bit()
{
    if (sizeof(void*) == 8)
        return true; // a 64-bit program runs on a 64-bit system only

    struct utsname info {};
    if (::uname(&info) != 0)
        return false;
    const auto machine = juce::String::fromUTF8(info.machine);
    return machine.contains("64") || machine == "s390x";
}

juce::String PlatformSystem::GetProcessorName()
{
    return ParseProcessorName(PlatformSystemDetail::LoadSystemFile("/proc/cpuinfo"));
}

int PlatformSystem::GetNumProcessors()
{
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? (int) count : 1;
}
