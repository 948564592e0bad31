#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// Facts about the machine, the installation and the user that the server requests, the start-up
// and the settings need: the vendor id, the system-information query sent with each session
// start, the first and last launch times, date texts from the server and the settings store, the
// platform name and application id, the language code of the loaded translations, the default
// font name and the share of memory the program leaves free. Functions run on any thread unless
// their comment names one.

inline constexpr const char* g_vendor_id_registry_path = "HKEY_LOCAL_MACHINE\\Software\\Tessaro\\VendorID\\";
inline constexpr const char* g_first_launch_registry_path = "HKEY_CURRENT_USER\\Software\\Tessaro\\Update\\FirstTELaunch";
inline constexpr const char* g_last_launch_registry_path = "HKEY_CURRENT_USER\\Software\\Tessaro\\Update\\LastTELaunch";
inline constexpr const char* g_audio_graph_registry_path =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\WindowsRuntime\\ActivatableClassId\\Windows.Media.Audio.AudioGraphSettings\\";
inline constexpr const char* g_default_vendor_id = "Keldor";
inline constexpr const char* g_default_font_name = "Arial";

// The system-information query, built once by the start-up thread before the server client
// starts; the server client sends it with each session start. It holds personal data (user and
// computer names): it is never written to the session log.
extern juce::String g_system_info_query;

//==============================================================================
// The installation's vendor id: the settings store's value when there is one (a number is read as
// its decimal text), else "Keldor".
juce::String ReadVendorId();

// The vendor id of the signed-in user's record when the record exists and holds one, else
// ReadVendorId(). The online services pass their record's id.
juce::String GetVendorId(const juce::String& userRecordVendorId = {});

//==============================================================================
// The framework's system statistics as the query sends them.
struct SystemInfoValues
{
    juce::String logonName, fullUserName, computerName;
    bool is64Bit = true;
    juce::String userLanguage, userRegion, displayLanguage;
    int memorySizeMb = 0;
    int numCpus = 0;
    juce::String cpuVendor;
    int cpuSpeedMhz = 0;
    bool hasMMX = false, hasSSE = false, hasSSE2 = false, has3DNow = false;
};

// Reads the values from the framework (and the system where the framework knows nothing).
SystemInfoValues GatherSystemInfo();

// "LogonName=…&FullUserName=…&ComputerName=…&Is64Bit=…&UserLanguage=…&UserRegion=…&DisplayLanguage=…
// &MemorySize=…&NumCPUs=…&CPUVendor=…&CPUSpeed=…&HasMMX=…&HasSSE=…&HasSSE2=…&Has3DNow=…": every value
// URL-encoded, so that no name can add or change a field; flags are "1" or "0", memory in MB,
// speed in MHz.
juce::String BuildSystemInfoQuery(const SystemInfoValues& values);

// Start-up thread: the query of this machine.
juce::String BuildSystemInfoQuery();

//==============================================================================
// The time that stands for "no date": 1 January 2000, 00:00:00 local time.
juce::Time GetNoDateTime();

// Reads year-month-day, a blank or "T", and hours:minutes:seconds ("2021-05-17 08:30:15") as a
// local time. The month offset is added to the month read: server texts count months from 1 and
// are read with -1, launch times count from 0 and are read with 0. Gives GetNoDateTime() when a
// separator is missing or a part is out of range (years 2013 to 2039, months 0 to 11 after the
// offset, days of that month, hours 0 to 23, minutes and seconds 0 to 59).
juce::Time ParseDateTimeString(const juce::String& text, int monthOffset);

// A launch time as the settings store keeps it: year-month-day hours:minutes:seconds, plain
// numbers without leading zeros, the month counted from 0 (2 October 2020 9:05:07 is
// "2020-9-2 9:5:7").
juce::String FormatLaunchTime(const juce::Time& time);

// The settings store's value read with ParseDateTimeString (month offset 0); GetNoDateTime()
// when the value is missing.
juce::Time ReadRegistryDate(const juce::String& valuePath);

// Start-up thread, once per run. Writes the time to "FirstTELaunch" when that value holds no
// valid launch time, then to "LastTELaunch". False (with a session-log line) when a value could
// not be written.
bool RecordLaunchTimes();
bool RecordLaunchTimes(const juce::Time& now);

//==============================================================================
// The platform name of the content requests.
juce::String GetPlatformName();

// The application id sent as "app_id".
int GetAppId();

// True when the operating system is Windows 10 and its AudioGraph runtime class is registered:
// only then is the AudioGraph back-end offered. Never on this system.
bool IsAudioGraphAvailable();

// The language code of the loaded translations: "es", "de", "fr", "jp", "kr" or "zh" when their
// language name contains "spanish", "german", "french", "japanese", "korean" or "chinese"
// (tested in this order, letter case counting); otherwise, and without translations, the default.
juce::String GetTranslationLanguageCode(const juce::String& defaultCode);

// The font views use for their texts: the locale's font name for this system when the locale
// options exist and name one, else "Arial".
juce::String GetDefaultFontName(const juce::String& localeFontName = {});

//==============================================================================
// The memory counters behind GetFreeMemoryFraction.
struct MemoryCounters
{
    bool processRead = false;
    juce::uint64 processResidentBytes = 0; // the process's working set
    bool machineRead = false;
    juce::uint64 machineTotalBytes = 0;
    juce::uint64 machineAvailableBytes = 0;
};

MemoryCounters ReadMemoryCounters();

// 1 - working set / physical memory when the process's counters were read; otherwise available /
// physical memory; 0 when the machine's memory is unknown. Always within 0 to 1.
float ComputeFreeMemoryFraction(const MemoryCounters& counters);

// The share of the machine's memory the program leaves free (the main window shows it).
float GetFreeMemoryFraction();
