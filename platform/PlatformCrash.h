#pragma once
#include <juce_core/juce_core.h>

#include <cstdint>

//==============================================================================
// The operating system's side of the crash handler (shell/CrashHandler): the fault signals, the
// dump record written inside the signal handler, and the watcher process that does the work a
// signal handler must not do.
//
// Faults caught: SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT, on an alternate signal stack for
// the installing thread (so that a stack overflow of that thread is caught too). The handler
// runs on the faulting thread and does only async-signal-safe work: it never allocates, takes
// no lock and uses only paths prepared before the fault (SetPlan). It
//   1. creates the dump folder (an existing one is fine),
//   2. creates "<dump folder>/<base name>_<n>.dmp" only as a new file (O_EXCL, no link
//      followed) for the first n from 0 to 999 for which that succeeds,
//   3. writes the dump record below into it (on a write failure once more with the header and
//      registers only; when that fails too the file is removed and there is no dump),
//   4. sends one FaultReport to the watcher over a local socket, and
//   5. puts the signal's default action back and raises it again: the process ends as it
//      would have without the handler. A fault on a second thread meanwhile waits for that end.
//
// The watcher is a child process forked by Install (before the program starts any thread:
// static initialisation calls it). It closes every inherited file, reads FaultReports until the
// program's end of the socket closes, calls the watcher callback for each one, and ends with
// _exit when the program is gone. The callback runs in the watcher process: it may allocate and
// block, but must not rely on anything the program set up after the fork.
//
// Dump record (all integers in the machine's byte order, offsets in bytes):
//     0   8  magic "TSRDUMP1"
//     8   4  u32 format version (1)
//    12   4  u32 signal number
//    16   4  i32 signal code (si_code)
//    20   4  u32 process id
//    24   4  u32 thread id of the faulting thread
//    28   4  u32 machine: 62 x86-64, 183 AArch64, 0 other (then no registers)
//    32   8  u64 fault address (see FaultReport::faultAddress)
//    40   8  u64 instruction pointer
//    48   8  u64 stack pointer
//    56   4  u32 register count R
//    60   4  u32 0
//    64  8R  the registers of the signal context as u64, in the machine's context order
//              (x86-64: the 23 gregs of <sys/ucontext.h>; AArch64: x0..x30, sp, pc, pstate)
// 64+8R   8  u64 address of the first stack byte (the stack pointer)
// 72+8R   8  u64 stack byte count S (at most 65536; fewer where the stack's mapping ends)
// 80+8R   S  the faulting thread's stack bytes from the stack pointer upwards
// The fallback record is the same with S = 0.
class PlatformCrash
{
public:
    static constexpr int maxPathBytes = 1024;
    static constexpr int maxNameBytes = 64;
    static constexpr int maxDumpNumber = 999;
    static constexpr int maxStackBytes = 65536;

    // What the handler uses, prepared before any fault. Every text is NUL-terminated UTF-8; an
    // empty dump folder means that no dump is written. Texts too long for their field are
    // refused by SetPlan as a whole.
    struct Plan
    {
        char dumpFolder[maxPathBytes] = {};
        char baseName[maxNameBytes] = {};       // file names: <baseName>_<n>.dmp / .zip
        char sessionLogPath[maxPathBytes] = {}; // the watcher packs it when it exists
        char reporterPath[maxPathBytes] = {};   // empty: no reporter is started
        bool dialogsEnabled = true;             // the watcher may show message boxes
    };

    // One fault, as the watcher receives it.
    struct FaultReport
    {
        std::uint32_t magic = 0;
        std::int32_t processId = 0;
        std::int32_t signalNumber = 0;
        std::int32_t signalCode = 0;    // si_code; negative for signals sent by a process
        // The fault address si_addr for SIGSEGV, SIGBUS, SIGILL and SIGFPE raised by the
        // machine (signal code above 0); otherwise (SIGABRT, a signal sent with kill or
        // raise) the instruction pointer of the signal context.
        std::uint64_t faultAddress = 0;
        std::int32_t dumpNumber = -1;   // the n of the written dump; -1 when none was written
        std::int32_t sessionId = 0;
        std::int32_t serviceSelector = 0;
        Plan plan;                      // as it was at the fault
    };

    // Called in the watcher process, once per fault report.
    using WatcherCallback = void (*)(const FaultReport&);

    // Installs the handlers and the alternate signal stack and starts the watcher, which hands
    // each report to the callback. The program folder is found here (the reporter lives there).
    // Only the first call acts; later calls return its result. Any thread, but meant for static
    // initialisation, before any thread exists.
    static bool Install(WatcherCallback onFault);

    // Publishes a new plan for the handler; false (the previous plan stays) when a text does
    // not fit. Any thread; calls are serialised.
    static bool SetPlan(const Plan& plan);

    // Values the handler copies into the report. Any thread; lock-free.
    static void SetSessionId(std::int32_t sessionId);
    static void SetServiceSelector(std::int32_t selector);

    // The folder of the running program file, found by Install without the framework (empty
    // when it could not be found or Install has not run).
    static const char* GetProgramFolder();

    // The suffix of program files on this system ("" here).
    static const char* GetExecutableSuffix();

    //==============================================================================
    // Watcher side: plain system calls, no framework.

    // Starts the program with exactly one argument (one argv entry, never split) and does not
    // wait for it; its standard streams go to the null device. False when it could not start.
    static bool StartDetachedProcess(const char* programPath, const char* argument);

    // Shows a message box with an OK button and waits for it (at most timeoutSeconds), when a
    // display is there and a message program (zenity, else xmessage) is installed; false, at
    // once, when not.
    static bool ShowMessageBox(const char* caption, const char* text, int timeoutSeconds);
};
