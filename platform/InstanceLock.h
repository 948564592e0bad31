#pragma once
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Keeps the program to one running instance per user and per application data folder, and
// lets a second launch hand its command line to the running instance.
//
// The instance is identified by the full path of PlatformFolders::GetApplicationDataFolder(),
// so programs running with different TESSARO_HOME folders never see each other. Its lock file
// and socket lie in PlatformFolders::GetRuntimeFolder(). The lock belongs to the process for
// as long as this object lives; a process that dies loses it at once.
//
//     InstanceLock lock;
//     if (!lock.Acquire())
//         return InstanceLock::SendToRunningInstance(commandLine) ? 0 : 1;
//     lock.StartListening([](const juce::String& line) { /* on the message thread */ });
class InstanceLock
{
public:
    InstanceLock();

    // Stops listening, removes the socket and gives the lock up.
    ~InstanceLock();

    // True when this object now holds the lock (or already held it); false when another
    // object or live process holds it, or the lock file cannot be made.
    bool Acquire();

    // The id of the process that holds the lock now, or 0 when nobody does.
    static int GetRunningInstancePid();

    // For the holder: accepts command lines of later launches and passes each one, on the
    // JUCE message thread, to the callback. Only processes of the same user are heard. False
    // when the lock is not held, listening has already started, or the socket cannot be made.
    bool StartListening(std::function<void(const juce::String&)> onCommandLine);

    // For a later launch: delivers the command line to the running instance, trying again
    // every 50 ms until timeoutMs has passed (the instance may still be starting). True once
    // the running instance has confirmed receipt. Command lines above 64 KiB are refused.
    static bool SendToRunningInstance(const juce::String& commandLine, int timeoutMs = 3000);

private:
    class Listener;
    struct Delivery;

    int lockFd = -1;
    int socketFd = -1;
    juce::File socketFile;
    std::shared_ptr<Delivery> delivery;
    std::unique_ptr<Listener> listener;

    JUCE_DECLARE_NON_COPYABLE(InstanceLock)
};
