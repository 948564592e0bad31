#pragma once
#include <juce_events/juce_events.h>

//==============================================================================
// The session log: one line per event, "[y-m-d hh:mm:ss] [category] text" and CR LF, appended to
// "sessionlog_current.txt" in the logs folder. The previous run's log becomes "sessionlog.txt" at
// the first line of a run; older logs are archived under their server session number, ten kept.
//
// Callers use LogSessionMessage from any thread. While a SessionLogger exists, lines are queued
// to its "SessionLogger Thread"; before it exists and after it is gone they are written at once.

// Any thread. Queues the line (or writes it when no logger exists). With wait set, the caller
// waits until its line is written, at most 20 x 25 ms.
void LogSessionMessage(const juce::String& text, const juce::String& category = {}, bool wait = false);

// Any thread. Formats and appends one line synchronously (rotating the logs at the first line).
void WriteSessionLogLine(const juce::String& text, const juce::String& category);

// Archives the given "sessionlog.txt" under its session number and keeps ten archives.
void RotateSessionLogs(const juce::File& previousLog);

// Appends a debug entry to the named file in the logs folder when the option "debug_output" is on.
void WriteDebugLogLine(const juce::String& fileName, const juce::String& text, const juce::String& category);

// The line as it is written, without the line end: the time stamp, "[category] " unless the
// category is empty, and the text with bare line feeds turned into CR LF.
juce::String FormatSessionLogLine(const juce::Time& time, const juce::String& text, const juce::String& category);

// Test hook: forget that this process has written to the current log, and drop lines that wait
// for the logs folder, so that the next line rotates the logs as at the start of a run.
void ResetSessionLogForTesting();

//==============================================================================
class SessionLogger : private juce::Thread,
                      private juce::Timer
{
public:
    // Starts the "SessionLogger Thread" and the heartbeat timer (a line of hyphens after the
    // interval without any written line).
    explicit SessionLogger(int heartbeatInterval = defaultHeartbeatIntervalMs);

    // Writes what is still queued if the thread ends in time; never kills the thread.
    ~SessionLogger() override;

    // Message thread. Creates g_session_logger, and deletes it after taking it out of reach of
    // LogSessionMessage; Destroy returns false when there was none.
    static void Create();
    static bool Destroy();

    // Any thread. Queues one line; with wait, polls until it is written (at most 500 ms).
    void Log(const juce::String& text, const juce::String& category, bool wait);

    // Message thread. Stop and restart the heartbeat of g_session_logger while suspended.
    static void Pause();
    static void Resume();

    static constexpr int defaultHeartbeatIntervalMs = 900000;
    static constexpr const char* heartbeatText =
        "----------------------------------------------------------------";

private:
    struct Entry
    {
        juce::String category;
        juce::String text;
    };

    void run() override;           // "SessionLogger Thread"
    void timerCallback() override; // message thread: the heartbeat
    void WriteQueuedEntries();

    //==============================================================================
    std::atomic<bool> running { false };
    juce::WaitableEvent wakeEvent;  // auto-reset: one signal per queued line
    const int heartbeatIntervalMs;
    std::atomic<bool> paused { false };
    juce::CriticalSection queueLock;
    std::deque<Entry> queue;        // guarded by queueLock
    std::atomic<bool> busy { false };

    JUCE_DECLARE_NON_COPYABLE(SessionLogger)
};
