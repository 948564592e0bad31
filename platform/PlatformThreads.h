#pragma once
#include <juce_core/juce_core.h>

// Thread priorities and names.
class PlatformThreads
{
public:
    // Maps the program's 0..10 priority scale to a thread priority: 0 background, 1-3 low,
    // 4-6 normal (5 is the default), 7-8 high, 9-10 highest. Values outside are clamped.
    static juce::Thread::Priority ToThreadPriority(int priority0to10);

    // Names the calling thread as debuggers and process lists show it. The system keeps at
    // most 15 bytes: longer names are cut there, at a whole UTF-8 character.
    static void SetCurrentThreadName(const juce::String& name);

    // The name the system shows for the calling thread.
    static juce::String GetCurrentThreadName();

    // Raises the calling thread to the highest (time-critical) priority: real-time scheduling at
    // its top priority when the system allows it to this process. The first call on a thread
    // asks the system; later calls on the same thread return the first answer without a system
    // call, so the audio thread may call it every block. False when the system refused.
    static bool SetCurrentThreadTimeCritical();
};
