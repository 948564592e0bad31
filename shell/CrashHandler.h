#pragma once
#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

struct ServiceAddresses;

//==============================================================================
// The crash handler: a fault of the program leaves a dump record and a zip in the library's
// "DumpFiles" folder and starts the crash reporter.
//
// What happens at a fault (platform/PlatformCrash has the details and the dump record's layout):
// - in the faulting process, inside the signal handler: "<library>/DumpFiles" is created when
//   missing and the dump record is written to "Tessaro_<n>.dmp" for the first n from 0 to 999
//   whose file can be created new; then the process ends with the signal's default action;
// - in the crash watcher, a small process forked by InstallCrashHandler: the first message box
//   ("Tessaro error"), the zip "Tessaro_<n>.zip" beside the dump with, in this order, the
//   session log "sessionlog_current.txt" (when it exists) and the dump, each stored under its
//   file name alone and deflated at level 9 (an older zip of that name is replaced), then the
//   crash reporter "<program folder>/Tessaro Reporter" started with one argument and not
//   waited for, and the last message box ("Keldor Tessaro error").
// Message boxes appear only where a display and a message program (zenity, xmessage) are
// there, and close by themselves after five minutes, so a run without anyone watching never
// hangs. Without a watcher (it could not be started) the dump is still written, nothing more.
//
// The reporter's one argument (one argv entry, never split, even when paths contain blanks):
//   "Command=ReportCrash&Module=%s&ExceptionCode=%x&ExceptionFlags=%u&Address=%llx&DumpFile=%s
//    &BuildNumber=%d&SessionID=%d&UseDevServer=%d" (one line, no "&" at the end), where on this
//   system the fields of the other system's exception record are filled so:
//   - Module        = "Tessaro.exe", the name the reporter and the crash service know the program by;
//   - ExceptionCode = the signal number (SIGSEGV 11 → "b", SIGBUS 7, SIGILL 4, SIGFPE 8,
//                     SIGABRT 6), lower-case hexadecimal without prefix;
//   - ExceptionFlags= the signal's si_code as an unsigned 32-bit decimal (codes of signals sent
//                     by a process are negative and so appear as large numbers);
//   - Address       = si_addr for SIGSEGV, SIGBUS, SIGILL and SIGFPE raised by the machine,
//                     else (SIGABRT, a signal sent with kill/raise) the instruction pointer;
//                     lower-case hexadecimal, 64-bit, without prefix;
//   - DumpFile      = the zip's full path; empty when no dump or no zip could be written;
//   - BuildNumber 9439; SessionID from SetCrashSessionId (0 until the server client sets it);
//   - UseDevServer  = the service selector: 1 test, 2 development, 3 external development
//                     server, 0 otherwise (production included).

// Installs the crash handler for the whole process and starts the crash watcher. Safe to call
// more than once and before main() (a static object calls it, before any thread exists); only
// the first call acts. Until UpdateCrashHandlerPaths runs, a fault writes no dump (the library
// folder is not known yet) but still starts the reporter, with an empty "DumpFile".
void InstallCrashHandler();

// Message thread. Prepares the paths the handler uses: the library folder of the options
// (g_options.library_directory), else the default value of the machine's library key
// (Options::machineLibraryRegistryPath) in the registry store; the session log in the logs folder (GetLogsFolder); and the
// service selector of the options. Call once start-up has placed the library
// (Options::SetUpLibraries) and again whenever the library or the logs folder moves.
void UpdateCrashHandlerPaths();

// The explicit form: the dump folder becomes "<libraryFolder>/DumpFiles" and the session log
// "<logsFolder>/sessionlog_current.txt". An empty library folder means no dump. False (the
// previous paths stay) when a path is too long for the handler's fixed buffers. Any thread.
bool SetCrashHandlerFolders(const juce::File& libraryFolder, const juce::File& logsFolder);

// The folder in which the reporter is looked for: the running program's folder until set.
// Tests point it at a stand-in. Any thread.
void SetCrashReporterFolder(const juce::File& folder);

// Whether the watcher may show its message boxes (on by default). Any thread.
void SetCrashDialogsEnabled(bool enabled);

// The values copied into a report at the fault. Any thread; lock-free.
void SetCrashSessionId(int sessionId);
void SetCrashServiceSelector(int selector);

// Message thread: the selector of g_options.te_server_name; call after a server switch too.
void UpdateCrashServiceSelector();

// The service selector of an address: 1 test, 2 development, 3 external development server,
// 0 for everything else (the comparison is exact, as for the window title). Pure.
int GetCrashServiceSelector(const juce::String& serviceAddress, const ServiceAddresses& addresses);

// "Tessaro Reporter" plus the system's program suffix, in the folder. Pure.
juce::File GetCrashReporterFile(const juce::File& folder);

// The reporter's argument from its values, as above. Pure; plain text, usable in the watcher.
struct CrashReportValues
{
    std::string module;
    std::uint32_t exceptionCode = 0;
    std::uint32_t exceptionFlags = 0;
    std::uint64_t address = 0;
    std::string dumpFile;
    int buildNumber = 0;
    int sessionId = 0;
    int serviceSelector = 0;
};
std::string FormatCrashReporterArgument(const CrashReportValues& values);
