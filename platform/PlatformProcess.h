#pragma once
#include <juce_core/juce_core.h>

// Process identities and the other processes of the machine.
class PlatformProcess
{
public:
    static int GetCurrentProcessId();

    // True while a process with this id exists, including one of another user that this
    // process may not signal. Ids of zero or below name no single process: false.
    static bool IsProcessAlive(int pid);

    // Asks the process to end (it may clean up first). True when the request was delivered.
    static bool RequestTermination(int pid);
};
