#include "platform/PlatformProcess.h"

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

int PlatformProcess::GetCurrentProcessId()
{
    return (int) ::getpid();
}

bool PlatformProcess::IsProcessAlive(int pid)
{
    // kill() with 0 or a negative id addresses process groups: never pass those on.
    if (pid <= 0)
        return false;
    return ::kill((pid_t) pid, 0) == 0 || errno == EPERM;
}

bool PlatformProcess::RequestTermination(int pid)
{
    if (pid <= 0)
        return false;
    return ::kill((pid_t) pid, SIGTERM) == 0;
}
