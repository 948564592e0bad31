#pragma once
#include <juce_core/juce_core.h>

#include <functional>

// Turns the requests to end the program (SIGTERM, SIGINT, SIGHUP) into calls on the JUCE
// message thread, one per signal received, so that the program can close in an orderly way.
// A signal that was being ignored when Install() ran (as under nohup) is left ignored.
class TerminationSignals
{
public:
    // Installs the handlers, or replaces the callback when they are installed already.
    // False when the callback is empty or the handlers cannot be set up.
    static bool Install(std::function<void()> onMessageThread);

    // Puts back the handlers that were there before Install() and stops the watcher. Calls
    // not yet made on the message thread are dropped.
    static void Uninstall();
};
