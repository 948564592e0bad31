#include "platform/InstanceLock.h"

#include "platform/PlatformFolders.h"
#include "platform/PlatformThreads.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
constexpr juce::uint32 instanceLockMaxMessageBytes = 64 * 1024;
constexpr int instanceLockReadTimeoutMs = 2000;
constexpr size_t instanceLockMaxSocketPathBytes = 100;
constexpr unsigned char instanceLockReceipt = 0x06;

double InstanceLockNow()
{
    return juce::Time::getMillisecondCounterHiRes();
}

int InstanceLockRemainingMs(double deadline)
{
    return juce::jmax(0, (int) std::ceil(deadline - InstanceLockNow()));
}

// Waits until fd is ready for the given events. False on timeout, on error, or when the
// optional wake descriptor becomes readable first.
bool InstanceLockWaitFor(int fd, short events, double deadline, int wakeFd = -1)
{
    for (;;)
    {
        pollfd fds[2] = { { fd, events, 0 }, { wakeFd, POLLIN, 0 } };
        const int result = ::poll(fds, wakeFd >= 0 ? 2 : 1, InstanceLockRemainingMs(deadline));
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0 || (wakeFd >= 0 && fds[1].revents != 0))
            return false;
        return (fds[0].revents & events) != 0;
    }
}

bool InstanceLockReceive(int fd, void* data, size_t size, double deadline, int wakeFd = -1)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0)
    {
        if (!InstanceLockWaitFor(fd, POLLIN, deadline, wakeFd))
            return false;

        const ssize_t received = ::recv(fd, bytes, size, MSG_DONTWAIT);
        if (received < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (received <= 0)
            return false; // error, or the peer closed early
        bytes += received;
        size -= (size_t) received;
    }
    return true;
}

bool InstanceLockSend(int fd, const void* data, size_t size, double deadline)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        if (!InstanceLockWaitFor(fd, POLLOUT, deadline))
            return false;

        // No SIGPIPE when the peer has gone: that would end the whole process.
        const ssize_t sent = ::send(fd, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= (size_t) sent;
    }
    return true;
}

bool InstanceLockIsSameUser(int fd)
{
    ucred credentials {};
    socklen_t length = sizeof(credentials);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
        && credentials.uid == ::geteuid();
}

// The socket's address. A socket path must stay short (108 bytes at most, under 100 to be
// safe); a socket file in a deeper folder is reached through an open descriptor of its folder,
// as /proc/self/fd/<n>/<name>, which holds for bind() and connect() alike.
class InstanceLockAddress
{
public:
    explicit InstanceLockAddress(const juce::File& socketFile)
    {
        auto path = socketFile.getFullPathName();
        if (path.getNumBytesAsUTF8() >= instanceLockMaxSocketPathBytes)
        {
            const auto folder = socketFile.getParentDirectory().getFullPathName();
            folderFd = ::open(folder.toRawUTF8(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (folderFd < 0)
                return;
            path = "/proc/self/fd/" + juce::String(folderFd) + "/" + socketFile.getFileName();
        }

        const auto length = path.getNumBytesAsUTF8();
        if (length == 0 || length >= sizeof(address.sun_path))
            return;

        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.toRawUTF8(), length);
        valid = true;
    }

    ~InstanceLockAddress()
    {
        if (folderFd >= 0)
            ::close(folderFd);
    }

    InstanceLockAddress(const InstanceLockAddress&) = delete;
    InstanceLockAddress& operator=(const InstanceLockAddress&) = delete;

    bool IsValid() const { return valid; }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&address); }
    socklen_t GetSize() const { return sizeof(address); }

private:
    sockaddr_un address {};
    int folderFd = -1;
    bool valid = false;
};

// FNV-1a: stable across builds and versions, which the instance name has to be.
juce::uint64 InstanceLockHash(const juce::String& text)
{
    juce::uint64 hash = 14695981039346656037ull;
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        hash ^= (juce::uint8) *p;
        hash *= 1099511628211ull;
    }
    return hash;
}

// "tessaro-" and a hash of the application data folder: one name per home.
juce::String InstanceLockName()
{
    const auto identity = PlatformFolders::GetApplicationDataFolder().getFullPathName();
    return "tessaro-" + juce::String::formatted("%016llx", (unsigned long long) InstanceLockHash(identity));
}

juce::File InstanceLockLockFile()
{
    return PlatformFolders::GetRuntimeFolder().getChildFile(InstanceLockName() + ".lock");
}

} // namespace

//==============================================================================
// The callback of the holder, shared with the calls already queued on the message thread so
// that none of them runs it once the lock object has gone.
struct InstanceLock::Delivery
{
    juce::CriticalSection lock;
    std::function<void(const juce::String&)> callback;

    static void Post(const std::shared_ptr<Delivery>& delivery, const juce::String& commandLine)
    {
        std::weak_ptr<Delivery> weak = delivery;
        juce::MessageManager::callAsync([weak, commandLine] {
            const auto target = weak.lock();
            if (target == nullptr)
                return;

            // A copy: the callback may destroy the lock object, which clears the original.
            const juce::ScopedLock scope(target->lock);
            const auto callback = target->callback;
            if (callback)
                callback(commandLine);
        });
    }
};

//==============================================================================
// Accepts one connection at a time and reads one message from each:
// a 4-byte little-endian length, then that many bytes of UTF-8 text.
class InstanceLock::Listener : public juce::Thread
{
public:
    Listener(int listenFdToUse, std::shared_ptr<Delivery> deliveryToUse)
        : juce::Thread("Instance Listener"), listenFd(listenFdToUse), delivery(std::move(deliveryToUse))
    {
    }

    ~Listener() override
    {
        Stop();
        for (const int fd : wakePipe)
            if (fd >= 0)
                ::close(fd);
    }

    bool Start()
    {
        if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        {
            wakePipe[0] = wakePipe[1] = -1;
            return false;
        }
        return startThread();
    }

    void Stop()
    {
        if (!isThreadRunning())
            return;

        signalThreadShouldExit();
        const char wake = 1;
        [[maybe_unused]] const auto written = ::write(wakePipe[1], &wake, 1);
        stopThread(5000);
    }

    void run() override
    {
        // The base class's own naming fails for names over 15 bytes.
        PlatformThreads::SetCurrentThreadName(getThreadName());

        while (!threadShouldExit())
        {
            pollfd fds[2] = { { listenFd, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };
            const int result = ::poll(fds, 2, -1);
            if (result < 0)
            {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLNVAL)) != 0)
                break;
            if ((fds[0].revents & POLLIN) == 0)
                continue;

            const int connection = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
            {
                // A peer that gave up already is nothing; running out of descriptors must
                // not turn this loop into a busy one.
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED && errno != EINTR)
                    wait(50);
                continue;
            }
            HandleConnection(connection);
            ::close(connection);
        }
    }

private:
    void HandleConnection(int connection)
    {
        if (!InstanceLockIsSameUser(connection))
            return;

        const double deadline = InstanceLockNow() + instanceLockReadTimeoutMs;
        juce::uint8 header[4] = {};
        if (!InstanceLockReceive(connection, header, sizeof(header), deadline, wakePipe[0]))
            return;

        const juce::uint32 length = juce::ByteOrder::littleEndianInt(header);
        if (length > instanceLockMaxMessageBytes)
            return;

        juce::HeapBlock<char> text(length + 1, true);
        if (!InstanceLockReceive(connection, text.get(), length, deadline, wakePipe[0]))
            return;

        // Text only: no broken UTF-8 and no embedded zero bytes.
        if (std::memchr(text.get(), 0, length) != nullptr
            || !juce::CharPointer_UTF8::isValidString(text.get(), (int) length))
            return;

        if (!InstanceLockSend(connection, &instanceLockReceipt, 1, deadline))
            return;

        Delivery::Post(delivery, juce::String::fromUTF8(text.get(), (int) length));
    }

    const int listenFd;
    const std::shared_ptr<Delivery> delivery;
    int wakePipe[2] = { -1, -1 };
};

//==============================================================================
InstanceLock::InstanceLock() = default;

InstanceLock::~InstanceLock()
{
    if (delivery != nullptr)
    {
        const juce::ScopedLock scope(delivery->lock);
        delivery->callback = nullptr;
    }
    listener.reset();

    // Removing the socket file is safe only while the lock is still held: nobody else can
    // have bound this path.
    if (socketFd >= 0)
    {
        ::close(socketFd);
        ::unlink(socketFile.getFullPathName().toRawUTF8());
    }

    if (lockFd >= 0)
        ::close(lockFd); // releases the lock
}

//==============================================================================
bool InstanceLock::Acquire()
{
    if (lockFd >= 0)
        return true;

    const auto lockFile = InstanceLockLockFile();
    const auto lockPath = lockFile.getFullPathName();
    const int fd = ::open(lockPath.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;

    // GetRunningInstancePid() of another process may hold a shared lock for a moment: a
    // short second try keeps such a look from turning a real start away.
    bool locked = false;
    for (int attempt = 0; attempt < 3 && !locked; ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep(5);
        locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!locked && errno != EWOULDBLOCK && errno != EINTR)
            break;
    }
    if (!locked)
    {
        ::close(fd);
        return false;
    }

    // Overwrite first, cut after: a reader never sees an empty file, only the old or new id.
    const auto pidText = juce::String(::getpid()) + "\n";
    const auto bytes = pidText.getNumBytesAsUTF8();
    if (::pwrite(fd, pidText.toRawUTF8(), bytes, 0) != (ssize_t) bytes || ::ftruncate(fd, (off_t) bytes) != 0)
    {
        ::close(fd);
        return false;
    }

    lockFd = fd;
    socketFile = lockFile.withFileExtension("sock");
    return true;
}

int InstanceLock::GetRunningInstancePid()
{
    const auto lockPath = InstanceLockLockFile().getFullPathName();
    const int fd = ::open(lockPath.toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;

    char text[32] = {};
    const ssize_t length = ::pread(fd, text, sizeof(text) - 1, 0);
    const int pid = length > 0 ? juce::String::fromUTF8(text, (int) length).upToFirstOccurrenceOf("\n", false, false).getIntValue() : 0;

    // The file outlives its holder: the id counts only while the lock is taken. A process
    // that is gone cannot hold it, which spares most looks at the lock itself.
    bool held = false;
    if (pid > 0 && (::kill((pid_t) pid, 0) == 0 || errno == EPERM))
    {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            ::flock(fd, LOCK_UN);
        else
            held = errno == EWOULDBLOCK;
    }

    ::close(fd);
    return held ? pid : 0;
}

//==============================================================================
bool InstanceLock::StartListening(std::function<void(const juce::String&)> onCommandLine)
{
    if (lockFd < 0 || socketFd >= 0 || !onCommandLine)
        return false;

    const InstanceLockAddress address(socketFile);
    if (!address.IsValid())
        return false;

    // A socket file left by a holder that died; ours now, since we hold the lock.
    const auto socketPath = socketFile.getFullPathName();
    ::unlink(socketPath.toRawUTF8());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;

    // The socket file takes its mode from the socket at bind time: owner only from the start.
    ::fchmod(fd, 0600);
    if (::bind(fd, address.Get(), address.GetSize()) != 0)
    {
        ::close(fd);
        return false;
    }

    auto newDelivery = std::make_shared<Delivery>();
    newDelivery->callback = std::move(onCommandLine);
    auto newListener = std::make_unique<Listener>(fd, newDelivery);

    if (::chmod(socketPath.toRawUTF8(), 0600) != 0 || ::listen(fd, 16) != 0 || !newListener->Start())
    {
        newListener.reset();
        ::close(fd);
        ::unlink(socketPath.toRawUTF8());
        return false;
    }

    socketFd = fd;
    delivery = std::move(newDelivery);
    listener = std::move(newListener);
    return true;
}

bool InstanceLock::SendToRunningInstance(const juce::String& commandLine, int timeoutMs)
{
    const auto bytes = commandLine.getNumBytesAsUTF8();
    if (bytes > instanceLockMaxMessageBytes)
        return false;

    const InstanceLockAddress address(InstanceLockLockFile().withFileExtension("sock"));
    if (!address.IsValid())
        return false;

    juce::MemoryBlock message(4 + bytes);
    auto* header = static_cast<juce::uint8*>(message.getData());
    for (int i = 0; i < 4; ++i)
        header[i] = (juce::uint8) ((juce::uint32) bytes >> (8 * i));
    std::memcpy(header + 4, commandLine.toRawUTF8(), bytes);

    const double deadline = InstanceLockNow() + juce::jmax(0, timeoutMs);
    for (;;)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;

        if (::connect(fd, address.Get(), address.GetSize()) == 0)
        {
            // Connected: the instance either confirms this message or has dropped it. Sending
            // again could deliver it twice, so the answer is final either way.
            unsigned char receipt = 0;
            const bool delivered = InstanceLockIsSameUser(fd)
                                && InstanceLockSend(fd, message.getData(), message.getSize(), deadline)
                                && InstanceLockReceive(fd, &receipt, 1, deadline)
                                && receipt == instanceLockReceipt;
            ::close(fd);
            return delivered;
        }

        // Not there yet (no socket, nobody listening, or a full queue): try again shortly.
        ::close(fd);
        const int remaining = InstanceLockRemainingMs(deadline);
        if (remaining <= 0)
            return false;
        juce::Thread::sleep(juce::jmin(50, remaining));
    }
}
