#include "core/SystemInfo.h"

#include "core/SessionLogger.h"
#include "platform/PlatformSystem.h"
#include "platform/RegistryStore.h"

// g_system_info_query is defined in shell/ProcessObjects.cpp (process-wide object order).

namespace SystemInfoDetail
{
const char* const recordLaunchTimesCategory = "RecordLaunchTimes()";

juce::String Flag(bool value)
{
    return value ? "1" : "0";
}

// The position of the first of the two characters at or after start; -1 when neither occurs.
int IndexOfFirstOf(const juce::String& text, int start, juce::juce_wchar a, juce::juce_wchar b)
{
    const int atA = text.indexOfChar(start, a);
    const int atB = text.indexOfChar(start, b);
    if (atA < 0)
        return atB;
    if (atB < 0)
        return atA;
    return juce::jmin(atA, atB);
}
} // namespace SystemInfoDetail

//==============================================================================
juce::String ReadVendorId()
{
    juce::String text;
    if (RegistryStore::ReadString(g_vendor_id_registry_path, text))
        return text;

    juce::uint32 number = 0;
    if (RegistryStore::ReadDword(g_vendor_id_registry_path, number))
        return juce::String(number);

    return g_default_vendor_id;
}

juce::String GetVendorId(const juce::String& userRecordVendorId)
{
    return userRecordVendorId.isNotEmpty() ? userRecordVendorId : ReadVendorId();
}

//==============================================================================
SystemInfoValues GatherSystemInfo()
{
    SystemInfoValues values;
    values.logonName = juce::SystemStats::getLogonName();
    values.fullUserName = juce::SystemStats::getFullUserName();
    values.computerName = juce::SystemStats::getComputerName();
    values.is64Bit = juce::SystemStats::isOperatingSystem64Bit();
    values.userLanguage = juce::SystemStats::getUserLanguage();
    values.userRegion = juce::SystemStats::getUserRegion();
    values.displayLanguage = juce::SystemStats::getDisplayLanguage();
    values.memorySizeMb = juce::SystemStats::getMemorySizeInMegabytes();
    values.numCpus = PlatformSystem::GetNumProcessors();
    values.cpuVendor = juce::SystemStats::getCpuVendor();
    if (values.cpuVendor.isEmpty())
        values.cpuVendor = PlatformSystem::GetProcessorName();
    values.cpuSpeedMhz = juce::SystemStats::getCpuSpeedInMegahertz();
    values.hasMMX = juce::SystemStats::hasMMX();
    values.hasSSE = juce::SystemStats::hasSSE();
    values.hasSSE2 = juce::SystemStats::hasSSE2();
    values.has3DNow = juce::SystemStats::has3DNow();
    return values;
}

juce::String BuildSystemInfoQuery(const SystemInfoValues& values)
{
    using SystemInfoDetail::Flag;
    const std::pair<const char*, juce::String> fields[] = {
        { "LogonName", values.logonName },
        { "FullUserName", values.fullUserName },
        { "ComputerName", values.computerName },
        { "Is64Bit", Flag(values.is64Bit) },
        { "UserLanguage", values.userLanguage },
        { "UserRegion", values.userRegion },
        { "DisplayLanguage", values.displayLanguage },
        { "MemorySize", juce::String(values.memorySizeMb) },
        { "NumCPUs", juce::String(values.numCpus) },
        { "CPUVendor", values.cpuVendor },
        { "CPUSpeed", juce::String(values.cpuSpeedMhz) },
        { "HasMMX", Flag(values.hasMMX) },
        { "HasSSE", Flag(values.hasSSE) },
        { "HasSSE2", Flag(values.hasSSE2) },
        { "Has3DNow", Flag(values.has3DNow) },
    };

    juce::String query;
    for (const auto& [key, value] : fields)
    {
        if (query.isNotEmpty())
            query << "&";
        // Names come from the user and the machine: encoded, none can add or end a field.
        query << key << "=" << juce::URL::addEscapeChars(value, true);
    }
    return query;
}

juce::String BuildSystemInfoQuery()
{
    return BuildSystemInfoQuery(GatherSystemInfo());
}

//==============================================================================
juce::Time GetNoDateTime()
{
    return juce::Time(2000, 0, 1, 0, 0, 0, 0, true);
}

juce::Time ParseDateTimeString(const juce::String& text, int monthOffset)
{
    const auto noDate = GetNoDateTime();

    const int yearEnd = text.indexOfChar('-');
    const int monthEnd = yearEnd < 0 ? -1 : text.indexOfChar(yearEnd + 1, '-');
    const int dayEnd = monthEnd < 0 ? -1 : SystemInfoDetail::IndexOfFirstOf(text, monthEnd + 1, ' ', 'T');
    const int hoursEnd = dayEnd < 0 ? -1 : text.indexOfChar(dayEnd + 1, ':');
    const int minutesEnd = hoursEnd < 0 ? -1 : text.indexOfChar(hoursEnd + 1, ':');
    if (minutesEnd < 0)
        return noDate;

    const int year = text.substring(0, yearEnd).getIntValue();
    const int month = text.substring(yearEnd + 1, monthEnd).getIntValue() + monthOffset;
    const int day = text.substring(monthEnd + 1, dayEnd).getIntValue();
    const int hours = text.substring(dayEnd + 1, hoursEnd).getIntValue();
    const int minutes = text.substring(hoursEnd + 1, minutesEnd).getIntValue();
    const int seconds = text.substring(minutesEnd + 1, minutesEnd + 3).getIntValue();

    if (year < 2013 || year > 2039 || month < 0 || month > 11 || day < 1 || day > 31 || hours < 0 || hours > 23
        || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
        return noDate;

    const juce::Time time(year, month, day, hours, minutes, seconds, 0, true);

    // A day the month does not have (30 February) would roll over into the next month.
    if (time.getDayOfMonth() != day || time.getMonth() != month)
        return noDate;
    return time;
}

juce::String FormatLaunchTime(const juce::Time& time)
{
    return juce::String(time.getYear()) + "-" + juce::String(time.getMonth()) + "-" + juce::String(time.getDayOfMonth())
           + " " + juce::String(time.getHours()) + ":" + juce::String(time.getMinutes()) + ":"
           + juce::String(time.getSeconds());
}

juce::Time ReadRegistryDate(const juce::String& valuePath)
{
    juce::String text;
    if (!RegistryStore::ReadString(valuePath, text))
        return GetNoDateTime();
    return ParseDateTimeString(text, 0);
}

bool RecordLaunchTimes()
{
    return RecordLaunchTimes(juce::Time::getCurrentTime());
}

bool RecordLaunchTimes(const juce::Time& now)
{
    using SystemInfoDetail::recordLaunchTimesCategory;
    const auto text = FormatLaunchTime(now);
    bool written = true;

    if (ReadRegistryDate(g_first_launch_registry_path) == GetNoDateTime()
        && !RegistryStore::WriteString(g_first_launch_registry_path, text))
    {
        LogSessionMessage("Could not write the first launch time", recordLaunchTimesCategory);
        written = false;
    }

    if (!RegistryStore::WriteString(g_last_launch_registry_path, text))
    {
        LogSessionMessage("Could not write the last launch time", recordLaunchTimesCategory);
        written = false;
    }
    return written;
}

//==============================================================================
juce::String GetPlatformName()
{
    // The name under which the maker's services know a 64-bit build.
    return "Win64";
}

int GetAppId()
{
    return 0;
}

bool IsAudioGraphAvailable()
{
    return juce::SystemStats::getOperatingSystemType() == juce::SystemStats::Windows10
           && RegistryStore::ValueExists(g_audio_graph_registry_path);
}

juce::String GetTranslationLanguageCode(const juce::String& defaultCode)
{
    const auto* mappings = juce::LocalisedStrings::getCurrentMappings();
    if (mappings == nullptr)
        return defaultCode;

    const auto language = mappings->getLanguageName();
    const std::pair<const char*, const char*> codes[] = {
        { "spanish", "es" }, { "german", "de" }, { "french", "fr" },
        { "japanese", "jp" }, { "korean", "kr" }, { "chinese", "zh" },
    };
    for (const auto& [name, code] : codes)
        if (language.contains(name))
            return code;
    return defaultCode;
}

juce::String GetDefaultFontName(const juce::String& localeFontName)
{
    return localeFontName.isNotEmpty() ? localeFontName : juce::String(g_default_font_name);
}

//==============================================================================
MemoryCounters ReadMemoryCounters()
{
    MemoryCounters counters;
    counters.processRead = PlatformSystem::GetProcessResidentBytes(counters.processResidentBytes);

    PlatformSystem::MachineMemory machine;
    counters.machineRead = PlatformSystem::GetMachineMemory(machine);
    counters.machineTotalBytes = machine.totalBytes;
    counters.machineAvailableBytes = machine.availableBytes;
    return counters;
}

float ComputeFreeMemoryFraction(const MemoryCounters& counters)
{
    if (!counters.machineRead || counters.machineTotalBytes == 0)
        return 0.0f;

    const auto total = (double) counters.machineTotalBytes;
    const double fraction = counters.processRead ? 1.0 - (double) counters.processResidentBytes / total
                                                 : (double) counters.machineAvailableBytes / total;
    return (float) juce::jlimit(0.0, 1.0, fraction);
}

float GetFreeMemoryFraction()
{
    return ComputeFreeMemoryFraction(ReadMemoryCounters());
}
