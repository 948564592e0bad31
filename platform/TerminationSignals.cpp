#include "platform/TerminationSignals.h"

#include "platform/PlatformThreads.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace
{
constexpr std::array<int, 3> terminationSignalsHandled { SIGTERM, SIGINT, SIGHUP };

// A zero byte in the pipe only wakes the watcher; any other byte is a signal number.
constexpr unsigned char terminationSignalsWakeByte = 0;

// Written by the signal handler: an atomic int is lock-free and so safe to read there.
std::atomic<int> terminationSignalsWriteFd { -1 };
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free descriptor");

extern "C" void TerminationSignalsHandler(int signalNumber)
{
    const int savedErrno = errno;
    const int fd = terminationSignalsWriteFd.load(std::memory_order_relaxed);
    if (fd >= 0)
    {
        const auto byte = (unsigned char) signalNumber;
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

// The callback, shared with the calls already queued on the message thread; emptied by
// Uninstall() so that none of those runs it afterwards.
struct TerminationSignalsCallback
{
    std::mutex lock;
    std::function<void()> function;
};

class TerminationSignalsWatcher : public juce::Thread
{
public:
    TerminationSignalsWatcher(const int* pipeFds, std::shared_ptr<TerminationSignalsCallback> callbackToUse)
        : juce::Thread("Signal Watcher"), readFd(pipeFds[0]), writeFd(pipeFds[1]), callback(std::move(callbackToUse))
    {
    }

    ~TerminationSignalsWatcher() override
    {
        signalThreadShouldExit();
        [[maybe_unused]] const auto written = ::write(writeFd, &terminationSignalsWakeByte, 1);
        stopThread(5000);
    }

    void run() override
    {
        PlatformThreads::SetCurrentThreadName(getThreadName());

        while (!threadShouldExit())
        {
            pollfd fds { readFd, POLLIN, 0 };
            const int result = ::poll(&fds, 1, -1);
            if (result < 0 && errno != EINTR)
                break;
            if (result <= 0)
                continue;

            unsigned char bytes[64];
            const ssize_t count = ::read(readFd, bytes, sizeof(bytes));
            for (ssize_t i = 0; i < count; ++i)
                if (bytes[i] != terminationSignalsWakeByte)
                    Post();
        }
    }

private:
    void Post()
    {
        std::weak_ptr<TerminationSignalsCallback> weak = callback;
        juce::MessageManager::callAsync([weak] {
            const auto target = weak.lock();
            if (target == nullptr)
                return;

            std::function<void()> function;
            {
                const std::lock_guard<std::mutex> guard(target->lock);
                function = target->function;
            }
            if (function)
                function();
        });
    }

    const int readFd;
    const int writeFd;
    const std::shared_ptr<TerminationSignalsCallback> callback;
};

struct TerminationSignalsState
{
    std::mutex lock;
    int pipeFds[2] = { -1, -1 }; // kept for the life of the process once made
    std::shared_ptr<TerminationSignalsCallback> callback;
    std::unique_ptr<TerminationSignalsWatcher> watcher;
    std::array<struct sigaction, terminationSignalsHandled.size()> previous {};
    std::array<bool, terminationSignalsHandled.size()> replaced {};
};

TerminationSignalsState& TerminationSignalsGetState()
{
    static TerminationSignalsState state;
    return state;
}

void TerminationSignalsDrain(int readFd)
{
    unsigned char bytes[64];
    while (::read(readFd, bytes, sizeof(bytes)) > 0) {}
}
} // namespace

//==============================================================================
bool TerminationSignals::Install(std::function<void()> onMessageThread)
{
    if (!onMessageThread)
        return false;

    auto& state = TerminationSignalsGetState();
    const std::lock_guard<std::mutex> guard(state.lock);

    if (state.watcher != nullptr)
    {
        const std::lock_guard<std::mutex> callbackGuard(state.callback->lock);
        state.callback->function = std::move(onMessageThread);
        return true;
    }

    if (state.pipeFds[0] < 0)
    {
        if (::pipe2(state.pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        terminationSignalsWriteFd.store(state.pipeFds[1]);
    }

    // Bytes of signals that came after the last Uninstall() are not to be taken as new ones.
    TerminationSignalsDrain(state.pipeFds[0]);

    state.callback = std::make_shared<TerminationSignalsCallback>();
    state.callback->function = std::move(onMessageThread);
    state.watcher = std::make_unique<TerminationSignalsWatcher>(state.pipeFds, state.callback);
    if (!state.watcher->startThread())
    {
        state.watcher.reset();
        state.callback.reset();
        return false;
    }

    struct sigaction action {};
    action.sa_handler = TerminationSignalsHandler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);

    for (size_t i = 0; i < terminationSignalsHandled.size(); ++i)
    {
        state.replaced[i] = false;
        struct sigaction current {};
        if (::sigaction(terminationSignalsHandled[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        if (::sigaction(terminationSignalsHandled[i], &action, &state.previous[i]) == 0)
            state.replaced[i] = true;
    }
    return true;
}

void TerminationSignals::Uninstall()
{
    auto& state = TerminationSignalsGetState();
    const std::lock_guard<std::mutex> guard(state.lock);

    for (size_t i = 0; i < terminationSignalsHandled.size(); ++i)
    {
        if (state.replaced[i])
            ::sigaction(terminationSignalsHandled[i], &state.previous[i], nullptr);
        state.replaced[i] = false;
    }

    if (state.callback != nullptr)
    {
        const std::lock_guard<std::mutex> callbackGuard(state.callback->lock);
        state.callback->function = nullptr;
    }
    state.callback.reset();

    state.watcher.reset();
}
