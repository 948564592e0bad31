#include "platform/PlatformCrash.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

extern char** environ;

namespace PlatformCrashDetail
{
constexpr int faultSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };
constexpr std::uint32_t reportMagic = 0x54435257u;
constexpr char dumpMagic[8] = { 'T', 'S', 'R', 'D', 'U', 'M', 'P', '1' };
constexpr std::uint32_t dumpFormatVersion = 1;
constexpr int maxRegisters = 40;
constexpr std::size_t headerBytes = 64;

// The alternate signal stack of the installing thread: room for the handler on a thread whose
// own stack has overflowed.
constexpr std::size_t altStackBytes = 128 * 1024;
alignas(16) char g_alt_stack[altStackBytes];

// Two plans: SetPlan fills the one the handler is not reading and then publishes it.
PlatformCrash::Plan g_plans[2];
std::atomic<int> g_plan_index { 0 };
std::mutex g_plan_mutex;

std::atomic<std::int32_t> g_session_id { 0 };
std::atomic<std::int32_t> g_service_selector { 0 };

std::once_flag g_install_once;
bool g_install_result = false;
int g_watcher_socket = -1;          // the program's end; -1 without a watcher
long g_page_size = 4096;
char g_program_folder[PlatformCrash::maxPathBytes] = {};
mode_t g_program_umask = 022;       // the watcher's programs get the program's own back

// Handler scratch: only the one thread that won g_fault_in_progress touches these.
std::atomic<int> g_fault_in_progress { 0 };
PlatformCrash::FaultReport g_report;
char g_dump_path[PlatformCrash::maxPathBytes + PlatformCrash::maxNameBytes + 16];
unsigned char g_record_header[headerBytes + maxRegisters * 8 + 16];

struct MachineState
{
    std::uint32_t machine = 0;
    std::uint64_t instructionPointer = 0;
    std::uint64_t stackPointer = 0;
    std::uint32_t registerCount = 0;
    std::uint64_t registers[maxRegisters] = {};
};

//==============================================================================
// Async-signal-safe helpers.

bool AppendText(char* buffer, std::size_t capacity, std::size_t& length, const char* text)
{
    for (; *text != 0; ++text)
    {
        if (length + 1 >= capacity)
            return false;
        buffer[length++] = *text;
    }
    buffer[length] = 0;
    return true;
}

bool AppendDecimal(char* buffer, std::size_t capacity, std::size_t& length, unsigned value)
{
    char digits[12];
    int count = 0;
    do
    {
        digits[count++] = (char) ('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < 11);
    char text[12];
    for (int i = 0; i < count; ++i)
        text[i] = digits[count - 1 - i];
    text[count] = 0;
    return AppendText(buffer, capacity, length, text);
}

bool WriteAll(int fd, const void* data, std::size_t size)
{
    auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= (std::size_t) written;
    }
    return true;
}

// The copy of raw memory into the dump is kept out of AddressSanitizer's view: the stack it reads
// holds the redzones of an instrumented build, which are what the copy is for, not a fault. No
// instrumentation in the function, and the system call itself rather than write(), whose
// sanitizer wrapper checks the range it reads.
#if defined(__GNUC__) || defined(__clang__)
#define PLATFORM_CRASH_NO_ADDRESS_CHECKS __attribute__((no_sanitize("address")))
#else
#define PLATFORM_CRASH_NO_ADDRESS_CHECKS
#endif

// Writes up to size bytes of memory at address; the count written, or -1 with errno set (an
// unmapped source gives EFAULT instead of a fault).
PLATFORM_CRASH_NO_ADDRESS_CHECKS ssize_t WriteRawMemory(int fd, std::uint64_t address, std::size_t size)
{
    return (ssize_t) ::syscall(SYS_write, fd, reinterpret_cast<const void*>(address), size);
}

void PutU32(unsigned char* at, std::uint32_t value) { std::memcpy(at, &value, 4); }
void PutU64(unsigned char* at, std::uint64_t value) { std::memcpy(at, &value, 8); }

void ReadMachineState(const ucontext_t* context, MachineState& state)
{
    if (context == nullptr)
        return;
#if defined(__x86_64__)
    state.machine = 62;
    state.registerCount = NGREG;
    for (int i = 0; i < NGREG && i < maxRegisters; ++i)
        state.registers[i] = (std::uint64_t) context->uc_mcontext.gregs[i];
    state.instructionPointer = (std::uint64_t) context->uc_mcontext.gregs[REG_RIP];
    state.stackPointer = (std::uint64_t) context->uc_mcontext.gregs[REG_RSP];
#elif defined(__aarch64__)
    state.machine = 183;
    for (int i = 0; i < 31; ++i)
        state.registers[i] = (std::uint64_t) context->uc_mcontext.regs[i];
    state.registers[31] = (std::uint64_t) context->uc_mcontext.sp;
    state.registers[32] = (std::uint64_t) context->uc_mcontext.pc;
    state.registers[33] = (std::uint64_t) context->uc_mcontext.pstate;
    state.registerCount = 34;
    state.instructionPointer = (std::uint64_t) context->uc_mcontext.pc;
    state.stackPointer = (std::uint64_t) context->uc_mcontext.sp;
#endif
}

// Writes the dump record; without stack bytes when withStack is false.
bool WriteDumpRecord(int fd, const PlatformCrash::FaultReport& report, std::uint32_t threadId,
                     const MachineState& state, bool withStack)
{
    unsigned char* h = g_record_header;
    std::memset(h, 0, sizeof(g_record_header));
    std::memcpy(h, dumpMagic, 8);
    PutU32(h + 8, dumpFormatVersion);
    PutU32(h + 12, (std::uint32_t) report.signalNumber);
    PutU32(h + 16, (std::uint32_t) report.signalCode);
    PutU32(h + 20, (std::uint32_t) report.processId);
    PutU32(h + 24, threadId);
    PutU32(h + 28, state.machine);
    PutU64(h + 32, report.faultAddress);
    PutU64(h + 40, state.instructionPointer);
    PutU64(h + 48, state.stackPointer);
    PutU32(h + 56, state.registerCount);
    for (std::uint32_t i = 0; i < state.registerCount; ++i)
        PutU64(h + headerBytes + 8 * i, state.registers[i]);
    const std::size_t stackFieldsAt = headerBytes + 8 * state.registerCount;
    PutU64(h + stackFieldsAt, state.stackPointer);
    PutU64(h + stackFieldsAt + 8, 0);
    if (!WriteAll(fd, h, stackFieldsAt + 16))
        return false;
    if (!withStack || state.stackPointer == 0)
        return true;

    // write() reports an unmapped source range as an error instead of faulting, so the copy
    // ends by itself where the stack's mapping ends. Page by page, so that a partly mapped
    // range still gives everything up to its end.
    std::uint64_t position = state.stackPointer;
    const std::uint64_t end = position + (std::uint64_t) PlatformCrash::maxStackBytes;
    std::uint64_t count = 0;
    while (position < end)
    {
        const std::uint64_t pageEnd = (position / (std::uint64_t) g_page_size + 1) * (std::uint64_t) g_page_size;
        const std::uint64_t chunk = (pageEnd < end ? pageEnd : end) - position;
        const ssize_t written = WriteRawMemory(fd, position, (std::size_t) chunk);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        position += (std::uint64_t) written;
        count += (std::uint64_t) written;
    }
    unsigned char countBytes[8];
    PutU64(countBytes, count);
    return ::pwrite(fd, countBytes, 8, (off_t) (stackFieldsAt + 8)) == 8;
}

// The number of the dump written, or -1.
int WriteDumpFile(const PlatformCrash::FaultReport& report, std::uint32_t threadId, const MachineState& state)
{
    const auto& plan = report.plan;
    if (plan.dumpFolder[0] == 0 || plan.baseName[0] == 0)
        return -1;
    ::mkdir(plan.dumpFolder, 0700);

    for (int number = 0; number <= PlatformCrash::maxDumpNumber; ++number)
    {
        std::size_t length = 0;
        g_dump_path[0] = 0;
        if (!AppendText(g_dump_path, sizeof(g_dump_path), length, plan.dumpFolder)
            || !AppendText(g_dump_path, sizeof(g_dump_path), length, "/")
            || !AppendText(g_dump_path, sizeof(g_dump_path), length, plan.baseName)
            || !AppendText(g_dump_path, sizeof(g_dump_path), length, "_")
            || !AppendDecimal(g_dump_path, sizeof(g_dump_path), length, (unsigned) number)
            || !AppendText(g_dump_path, sizeof(g_dump_path), length, ".dmp"))
            return -1;

        const int fd = ::open(g_dump_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            continue;

        bool written = WriteDumpRecord(fd, report, threadId, state, true);
        if (!written)
            written = ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0
                      && WriteDumpRecord(fd, report, threadId, state, false);
        ::close(fd);
        if (!written)
        {
            ::unlink(g_dump_path);
            return -1;
        }
        return number;
    }
    return -1;
}

void FaultHandler(int signalNumber, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    int expected = 0;
    if (!g_fault_in_progress.compare_exchange_strong(expected, 1))
    {
        // Another thread is writing its report; the process ends when it is done.
        for (;;)
            ::pause();
    }

    MachineState state;
    ReadMachineState(static_cast<const ucontext_t*>(context), state);

    auto& report = g_report;
    report.magic = reportMagic;
    report.processId = (std::int32_t) ::getpid();
    report.signalNumber = signalNumber;
    report.signalCode = info != nullptr ? info->si_code : 0;
    const bool machineFault = signalNumber != SIGABRT && info != nullptr && info->si_code > 0;
    report.faultAddress = machineFault ? (std::uint64_t) (std::uintptr_t) info->si_addr : state.instructionPointer;
    report.sessionId = g_session_id.load(std::memory_order_relaxed);
    report.serviceSelector = g_service_selector.load(std::memory_order_relaxed);
    std::memcpy(&report.plan, &g_plans[g_plan_index.load(std::memory_order_acquire)], sizeof(report.plan));

    const auto threadId = (std::uint32_t) ::syscall(SYS_gettid);
    report.dumpNumber = WriteDumpFile(report, threadId, state);

    if (g_watcher_socket >= 0)
    {
        ssize_t sent;
        do
            sent = ::send(g_watcher_socket, &report, sizeof(report), MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
    }

    // The default action, delivered as soon as this handler returns.
    struct sigaction defaultAction;
    std::memset(&defaultAction, 0, sizeof(defaultAction));
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signalNumber, &defaultAction, nullptr);
    errno = savedErrno;
    ::raise(signalNumber);
}

//==============================================================================
// The watcher process.

void ReapFinishedChildren()
{
    while (::waitpid(-1, nullptr, WNOHANG) > 0)
    {
    }
}

[[noreturn]] void RunWatcher(int socketFd, PlatformCrash::WatcherCallback onFault)
{
    for (const int signalNumber : faultSignals)
        ::signal(signalNumber, SIG_DFL);
    ::signal(SIGINT, SIG_IGN);   // a terminal's interrupt is for the program; its end ends us
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    g_program_umask = ::umask(077);   // the zip holds the dump's memory: for the user alone, like the dump

    // Keep nothing of the program open but the socket: no pipes of a parent waiting for the
    // program's output, no lock files.
    int fd = ::fcntl(socketFd, F_DUPFD_CLOEXEC, 10);
    if (fd < 0)
        ::_exit(0);
    const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int standard = 0; standard < 3; ++standard)
        if (nullFd >= 0)
            ::dup2(nullFd, standard);
    ::close_range(3, (unsigned) fd - 1, 0);
    ::close_range((unsigned) fd + 1, ~0u, 0);

    for (;;)
    {
        PlatformCrash::FaultReport report;
        const ssize_t received = ::recv(fd, &report, sizeof(report), 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            break;   // the program has ended, normally or not
        if (received == (ssize_t) sizeof(report) && report.magic == reportMagic && onFault != nullptr)
        {
            report.plan.dumpFolder[PlatformCrash::maxPathBytes - 1] = 0;
            report.plan.baseName[PlatformCrash::maxNameBytes - 1] = 0;
            report.plan.sessionLogPath[PlatformCrash::maxPathBytes - 1] = 0;
            report.plan.reporterPath[PlatformCrash::maxPathBytes - 1] = 0;
            onFault(report);
        }
        ReapFinishedChildren();
    }
    ::_exit(0);
}

bool CopyText(char* field, std::size_t capacity, const char* text)
{
    const std::size_t length = std::strlen(text);
    if (length >= capacity)
        return false;
    std::memcpy(field, text, length + 1);
    return true;
}

void FindProgramFolder()
{
    char path[PlatformCrash::maxPathBytes];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return;
    path[length] = 0;
    char* lastSlash = std::strrchr(path, '/');
    if (lastSlash == nullptr)
        return;
    *lastSlash = 0;
    CopyText(g_program_folder, sizeof(g_program_folder), lastSlash == path ? "/" : path);
}

bool InstallOnce(PlatformCrash::WatcherCallback onFault)
{
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize > 0)
        g_page_size = pageSize;
    FindProgramFolder();

    int sockets[2] = { -1, -1 };
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) == 0)
    {
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::close(sockets[0]);
            RunWatcher(sockets[1], onFault);
        }
        ::close(sockets[1]);
        if (pid > 0)
            g_watcher_socket = sockets[0];
        else
            ::close(sockets[0]);
    }

    stack_t altStack;
    std::memset(&altStack, 0, sizeof(altStack));
    altStack.ss_sp = g_alt_stack;
    altStack.ss_size = sizeof(g_alt_stack);
    ::sigaltstack(&altStack, nullptr);

    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = FaultHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : faultSignals)
        sigaddset(&action.sa_mask, signalNumber);

    bool installed = true;
    for (const int signalNumber : faultSignals)
        installed = ::sigaction(signalNumber, &action, nullptr) == 0 && installed;
    return installed;
}

bool SpawnProgram(const char* program, char* const* argv, bool searchPath, bool detach, pid_t& pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return false;
    if (::posix_spawnattr_init(&attributes) != 0)
    {
        ::posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    for (int standard = 0; standard < 3; ++standard)
        ::posix_spawn_file_actions_addopen(&actions, standard, "/dev/null", O_RDWR, 0);

    // The watcher ignores some signals; the started program gets every default back.
    sigset_t all, none;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (detach)
        flags |= POSIX_SPAWN_SETSID;
    ::posix_spawnattr_setflags(&attributes, flags);

    const mode_t watcherUmask = ::umask(g_program_umask);
    const int result = searchPath ? ::posix_spawnp(&pid, program, &actions, &attributes, argv, environ)
                                  : ::posix_spawn(&pid, program, &actions, &attributes, argv, environ);
    ::umask(watcherUmask);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return result == 0;
}

bool RunAndWait(char* const* argv)
{
    pid_t pid = 0;
    if (!SpawnProgram(argv[0], argv, true, false, pid))
        return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return true;
}
} // namespace PlatformCrashDetail

//==============================================================================
bool PlatformCrash::Install(WatcherCallback onFault)
{
    std::call_once(PlatformCrashDetail::g_install_once,
                   [onFault] { PlatformCrashDetail::g_install_result = PlatformCrashDetail::InstallOnce(onFault); });
    return PlatformCrashDetail::g_install_result;
}

bool PlatformCrash::SetPlan(const Plan& plan)
{
    using namespace PlatformCrashDetail;
    const std::lock_guard<std::mutex> lock(g_plan_mutex);
    Plan checked;
    if (!CopyText(checked.dumpFolder, sizeof(checked.dumpFolder), plan.dumpFolder)
        || !CopyText(checked.baseName, sizeof(checked.baseName), plan.baseName)
        || !CopyText(checked.sessionLogPath, sizeof(checked.sessionLogPath), plan.sessionLogPath)
        || !CopyText(checked.reporterPath, sizeof(checked.reporterPath), plan.reporterPath))
        return false;
    checked.dialogsEnabled = plan.dialogsEnabled;

    const int next = 1 - g_plan_index.load(std::memory_order_relaxed);
    g_plans[next] = checked;
    g_plan_index.store(next, std::memory_order_release);
    return true;
}

void PlatformCrash::SetSessionId(std::int32_t sessionId)
{
    PlatformCrashDetail::g_session_id.store(sessionId, std::memory_order_relaxed);
}

void PlatformCrash::SetServiceSelector(std::int32_t selector)
{
    PlatformCrashDetail::g_service_selector.store(selector, std::memory_order_relaxed);
}

const char* PlatformCrash::GetProgramFolder()
{
    return PlatformCrashDetail::g_program_folder;
}

const char* PlatformCrash::GetExecutableSuffix()
{
    return "";
}

bool PlatformCrash::StartDetachedProcess(const char* programPath, const char* argument)
{
    if (programPath == nullptr || programPath[0] == 0 || argument == nullptr)
        return false;
    std::string program(programPath), text(argument);
    char* argv[] = { program.data(), text.data(), nullptr };
    pid_t pid = 0;
    return PlatformCrashDetail::SpawnProgram(programPath, argv, false, true, pid);
}

bool PlatformCrash::ShowMessageBox(const char* caption, const char* text, int timeoutSeconds)
{
    const char* display = ::getenv("DISPLAY");
    const char* wayland = ::getenv("WAYLAND_DISPLAY");
    if ((display == nullptr || display[0] == 0) && (wayland == nullptr || wayland[0] == 0))
        return false;

    std::string title(caption), message(text), timeout(std::to_string(timeoutSeconds > 0 ? timeoutSeconds : 1));
    std::string zenity("zenity"), error("--error"), titleSwitch("--title"), textSwitch("--text"),
        noMarkup("--no-markup"), timeoutSwitch("--timeout");
    char* zenityArgs[] = { zenity.data(), error.data(), titleSwitch.data(), title.data(), textSwitch.data(),
                           message.data(), noMarkup.data(), timeoutSwitch.data(), timeout.data(), nullptr };
    if (PlatformCrashDetail::RunAndWait(zenityArgs))
        return true;

    std::string xmessage("xmessage"), xTitle("-title"), center("-center"), buttons("-buttons"), ok("OK:0"),
        xTimeout("-timeout");
    char* xmessageArgs[] = { xmessage.data(), xTitle.data(), title.data(), center.data(), buttons.data(), ok.data(),
                             xTimeout.data(), timeout.data(), message.data(), nullptr };
    return PlatformCrashDetail::RunAndWait(xmessageArgs);
}
