#include "core/SessionLogger.h"

#include "core/AppGlobals.h"
#include "core/FolderHelpers.h"
#include "core/Options.h"
#include "platform/PlatformFiles.h"
#include "platform/PlatformThreads.h"

namespace
{
const char* const sessionLogCurrentName = "sessionlog_current.txt";
const char* const sessionLogPreviousName = "sessionlog.txt";
const char* const sessionLogArchivePattern = "sessionlog_*.txt";
constexpr int sessionLogArchivesKept = 10;
constexpr int sessionLogWriteBufferSize = 16384;

// Process-wide state of the log. Function-local statics, so that they exist whenever the first
// line is written, however early in the life of the process that is.
struct SessionLogState
{
    juce::CriticalSection dispatchLock; // LogSessionMessage
    juce::CriticalSection writerLock;   // WriteSessionLogLine, with the two values below
    juce::String pending;               // lines written while the logs folder was unknown
    bool started = false;               // this process has written to the current log
    juce::CriticalSection debugLock;    // WriteDebugLogLine
};

SessionLogState& GetSessionLogState()
{
    static SessionLogState state;
    return state;
}

juce::String SessionLogWithCrLf(const juce::String& text)
{
    if (!text.containsChar('\n'))
        return text;

    juce::String result;
    result.preallocateBytes(text.getNumBytesAsUTF8() + 16);
    juce::juce_wchar previous = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '\n' && previous != '\r')
            result += '\r';
        result += c;
        previous = c;
    }
    return result;
}

bool SessionLogAppend(const juce::File& file, const juce::String& text)
{
    juce::FileOutputStream out(file, sessionLogWriteBufferSize);
    if (out.failedToOpen())
        return false;
    out.writeText(text, false, false, nullptr);
    out.flush();
    return out.getStatus().wasOk();
}

// The leading digits of the text as a number (0 when there are none).
int SessionLogLeadingNumber(const juce::String& text)
{
    return text.trimStart().initialSectionContainingOnly("0123456789").getIntValue();
}
} // namespace

//==============================================================================
juce::String FormatSessionLogLine(const juce::Time& time, const juce::String& text, const juce::String& category)
{
    auto line = juce::String::formatted("[%d-%d-%d %02d:%02d:%02d] ", time.getYear(), time.getMonth() + 1,
                                        time.getDayOfMonth(), time.getHours(), time.getMinutes(),
                                        time.getSeconds());
    if (category.isNotEmpty())
        line << "[" << category << "] ";
    return line + SessionLogWithCrLf(text);
}

void WriteSessionLogLine(const juce::String& text, const juce::String& category)
{
    auto& state = GetSessionLogState();
    const juce::ScopedLock sl(state.writerLock);

    const auto line = FormatSessionLogLine(juce::Time::getCurrentTime(), text, category) + "\r\n";
    const auto folder = GetLogsFolder();

    if (folder == juce::File() || !folder.isDirectory())
    {
        state.pending += line;
        return;
    }

    const auto current = folder.getChildFile(sessionLogCurrentName);
    if (!g_scan_mode.load() && (state.pending.isNotEmpty() || !state.started))
    {
        const auto previous = folder.getChildFile(sessionLogPreviousName);
        if (previous.existsAsFile())
            RotateSessionLogs(previous);
        if (current.existsAsFile())
            current.moveFileTo(previous);
    }
    // Lines that waited for the folder go first; a scan-mode instance appends them too, without rotating.
    if (state.pending.isNotEmpty() && SessionLogAppend(current, state.pending))
        state.pending.clear();
    state.started = true;
    SessionLogAppend(current, line);
}

void RotateSessionLogs(const juce::File& previousLog)
{
    if (!previousLog.existsAsFile())
        return;

    const auto folder = previousLog.getParentDirectory();
    const auto content = previousLog.loadFileAsString();
    const int infoStart = content.indexOfIgnoreCase("Info: ");
    int sessionNumber = 0;

    if (infoStart >= 0)
    {
        // "Info: build.user.session: ..." written by the session start of the online services
        const auto afterInfo = content.substring(infoStart + 6);
        const int firstDot = afterInfo.indexOfChar('.');
        const int secondDot = firstDot >= 0 ? afterInfo.indexOfChar(firstDot + 1, '.') : -1;
        if (secondDot >= 0)
        {
            const auto third = afterInfo.substring(secondDot + 1).upToFirstOccurrenceOf("\n", false, false);
            sessionNumber = SessionLogLeadingNumber(third);
        }
    }

    if (sessionNumber <= 0)
        previousLog.deleteFile();
    else
        previousLog.moveFileTo(folder.getChildFile("sessionlog_" + juce::String(sessionNumber) + ".txt"));

    // The running log matches the archive pattern too; it is not an archive.
    auto archives = folder.findChildFiles(juce::File::findFiles, false, sessionLogArchivePattern);
    archives.removeIf([](const juce::File& f) { return f.getFileName() == sessionLogCurrentName; });
    if (archives.size() <= sessionLogArchivesKept)
        return;

    std::sort(archives.begin(), archives.end(), [](const juce::File& a, const juce::File& b) {
        return PlatformFiles::GetCreationTime(a) > PlatformFiles::GetCreationTime(b);
    });
    for (int i = sessionLogArchivesKept; i < archives.size(); ++i)
        archives.getReference(i).deleteFile();
}

void WriteDebugLogLine(const juce::String& fileName, const juce::String& text, const juce::String& category)
{
    if (!g_options.debug_output)
        return;

    // Debug lines are only wanted next to the session log; before its folder is known they are dropped.
    const auto folder = GetLogsFolder();
    if (folder == juce::File() || !folder.isDirectory())
        return;

    auto& state = GetSessionLogState();
    const juce::ScopedLock sl(state.debugLock);
    SessionLogAppend(folder.getChildFile(fileName),
                     FormatSessionLogLine(juce::Time::getCurrentTime(), text, category) + "\r\n\r\n");
}

void LogSessionMessage(const juce::String& text, const juce::String& category, bool wait)
{
    auto& state = GetSessionLogState();
    const juce::ScopedLock sl(state.dispatchLock);
    if (g_session_logger != nullptr)
        g_session_logger->Log(text, category, wait);
    else
        WriteSessionLogLine(text, category);
}

void ResetSessionLogForTesting()
{
    auto& state = GetSessionLogState();
    const juce::ScopedLock sl(state.writerLock);
    state.started = false;
    state.pending.clear();
}

//==============================================================================
SessionLogger::SessionLogger(int heartbeatInterval)
    : juce::Thread("SessionLogger Thread"), heartbeatIntervalMs(heartbeatInterval)
{
    startThread(PlatformThreads::ToThreadPriority(5));
    startTimer(heartbeatIntervalMs);
}

SessionLogger::~SessionLogger()
{
    stopTimer();
    running = false;
    if (isThreadRunning())
    {
        signalThreadShouldExit();
        wakeEvent.signal();
        // A thread stopped by force could leave the writer lock held; a slow disk only delays us.
        if (!waitForThreadToExit(500))
            waitForThreadToExit(-1);
    }
    const juce::ScopedLock sl(queueLock);
    queue.clear();
}

void SessionLogger::Create()
{
    auto* logger = new SessionLogger();
    SessionLogger* previous;
    {
        const juce::ScopedLock sl(GetSessionLogState().dispatchLock);
        previous = std::exchange(g_session_logger, logger);
    }
    delete previous;
}

bool SessionLogger::Destroy()
{
    SessionLogger* logger;
    {
        const juce::ScopedLock sl(GetSessionLogState().dispatchLock);
        logger = std::exchange(g_session_logger, nullptr);
    }
    delete logger;
    return logger != nullptr;
}

void SessionLogger::Log(const juce::String& text, const juce::String& category, bool wait)
{
    {
        const juce::ScopedLock sl(queueLock);
        queue.push_back({ category, text });
    }
    wakeEvent.signal();

    if (!wait)
        return;

    for (int i = 0; i < 20; ++i)
    {
        bool done;
        {
            const juce::ScopedLock sl(queueLock);
            done = queue.empty() && !busy.load();
        }
        if (done)
            return;
        juce::Thread::sleep(25);
    }
}

void SessionLogger::run()
{
    PlatformThreads::SetCurrentThreadName(getThreadName());
    running = true;
    for (;;)
    {
        wakeEvent.wait(-1);
        if (!running.load() || threadShouldExit())
        {
            // whatever was queued before the stop still goes to disk
            WriteQueuedEntries();
            return;
        }
        WriteQueuedEntries();
    }
}

void SessionLogger::WriteQueuedEntries()
{
    for (;;)
    {
        Entry entry;
        {
            const juce::ScopedLock sl(queueLock);
            if (queue.empty())
                return;
            busy = true;
            entry = queue.front();
            queue.pop_front();
        }
        WriteSessionLogLine(entry.text, entry.category);
        if (!paused.load())
            startTimer(heartbeatIntervalMs);
        busy = false;
    }
}

void SessionLogger::timerCallback()
{
    Log(heartbeatText, "Heartbeat", false);
}

void SessionLogger::Pause()
{
    if (auto* logger = g_session_logger)
    {
        logger->paused = true;
        logger->stopTimer();
    }
}

void SessionLogger::Resume()
{
    if (auto* logger = g_session_logger)
    {
        logger->paused = false;
        logger->startTimer(logger->heartbeatIntervalMs);
    }
}
