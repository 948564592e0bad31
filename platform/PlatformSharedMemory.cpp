#include "platform/PlatformSharedMemory.h"

#include "platform/PlatformEnvironment.h"

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PlatformSharedMemoryDetail
{
namespace bip = boost::interprocess;

// Where the system keeps named shared memory; the setup lock files live beside the blocks.
const char* const sharedMemoryFolder = "/dev/shm/";
const char* const lockBlockSuffix = ".lock";
const char* const setupFileSuffix = ".setup";

// The lock block: a process-shared mutex, padded to a fixed size.
struct LockArea
{
    pthread_mutex_t mutex;
};
constexpr size_t lockBlockSize = sizeof(LockArea) < 64 ? 64 : sizeof(LockArea);

juce::String SanitisedPrefix()
{
    // A name part that could escape the shared-memory folder or confuse the system is dropped.
    return PlatformEnvironment::Get("TESSARO_SHM_PREFIX").retainCharacters(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.");
}

juce::String ErrnoText(const char* what)
{
    return juce::String(what) + ": " + juce::String::fromUTF8(std::strerror(errno));
}

// Serialises the opening and closing of one block between processes: an exclusive lock on the
// block's setup file for the lifetime of this object. The file is removed by the closer that
// removes the block; a waiter that locked a removed file tries again with the new one.
class SetupLock
{
public:
    explicit SetupLock(const juce::String& systemName)
        : path(juce::String(sharedMemoryFolder) + systemName + setupFileSuffix)
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const int candidate = ::open(path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (candidate < 0)
            {
                error = ErrnoText("cannot open the setup lock");
                return;
            }
            int rc;
            do
                rc = ::flock(candidate, LOCK_EX);
            while (rc != 0 && errno == EINTR);
            struct stat opened {}, named {};
            if (rc == 0 && ::fstat(candidate, &opened) == 0 && ::stat(path.toRawUTF8(), &named) == 0
                && opened.st_ino == named.st_ino && opened.st_dev == named.st_dev)
            {
                fd = candidate;
                return;
            }
            ::close(candidate);
        }
        error = "the setup lock keeps changing";
    }

    ~SetupLock()
    {
        if (fd < 0)
            return;
        if (removeOnRelease)
            ::unlink(path.toRawUTF8());
        ::flock(fd, LOCK_UN);
        ::close(fd);
    }

    bool IsHeld() const { return fd >= 0; }
    const juce::String& GetError() const { return error; }
    void RemoveOnRelease() { removeOnRelease = true; }

private:
    juce::String path;
    juce::String error;
    int fd = -1;
    bool removeOnRelease = false;
};

int HandleOf(const bip::shared_memory_object& object)
{
    return object.get_mapping_handle().handle;
}

// True when no other process holds the block open (each holder keeps a shared lock on it).
// Drops this object's own shared lock either way.
bool HasNoOtherHolder(const bip::shared_memory_object& object)
{
    return ::flock(HandleOf(object), LOCK_EX | LOCK_NB) == 0;
}

bool HoldShared(const bip::shared_memory_object& object)
{
    int rc;
    do
        rc = ::flock(HandleOf(object), LOCK_SH);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool InitialiseLockArea(LockArea& area)
{
    pthread_mutexattr_t attributes;
    if (::pthread_mutexattr_init(&attributes) != 0)
        return false;
    const bool configured = ::pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0
                            && ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0
                            && ::pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0;
    const bool initialised = configured && ::pthread_mutex_init(&area.mutex, &attributes) == 0;
    ::pthread_mutexattr_destroy(&attributes);
    return initialised;
}

// A lock result: taken, or taken over from a dead holder (made consistent again).
bool AcceptLockResult(int rc, pthread_mutex_t& mutex)
{
    if (rc == 0)
        return true;
    if (rc == EOWNERDEAD)
        return ::pthread_mutex_consistent(&mutex) == 0;
    return false;
}
} // namespace PlatformSharedMemoryDetail

struct PlatformSharedMemory::Impl
{
    juce::String systemName;
    std::unique_ptr<PlatformSharedMemoryDetail::bip::shared_memory_object> dataObject;
    std::unique_ptr<PlatformSharedMemoryDetail::bip::mapped_region> dataRegion;
    std::unique_ptr<PlatformSharedMemoryDetail::bip::shared_memory_object> lockObject;
    std::unique_ptr<PlatformSharedMemoryDetail::bip::mapped_region> lockRegion;
    bool created = false;
    juce::String lastError;

    PlatformSharedMemoryDetail::LockArea* GetLockArea() const
    {
        return lockRegion != nullptr ? static_cast<PlatformSharedMemoryDetail::LockArea*>(lockRegion->get_address())
                                     : nullptr;
    }

    void Release()
    {
        dataRegion.reset();
        lockRegion.reset();
        dataObject.reset();
        lockObject.reset();
        created = false;
    }
};

PlatformSharedMemory::PlatformSharedMemory() : impl(std::make_unique<Impl>()) {}

PlatformSharedMemory::~PlatformSharedMemory()
{
    Close();
}

juce::String PlatformSharedMemory::GetSystemName(const juce::String& name)
{
    return PlatformSharedMemoryDetail::SanitisedPrefix() + name + "-u" + juce::String((int) ::getuid());
}

// Under the setup lock. Returns "" on success, else the reason; Boost's errors pass through to
// the caller's catch.
juce::String PlatformSharedMemory::OpenBlocks(const std::string& dataName, const std::string& lockName, size_t size)
{
    namespace bip = PlatformSharedMemoryDetail::bip;
    using PlatformSharedMemoryDetail::ErrnoText;

    // An existing block is kept when a live process holds it, else it is stale and goes.
    try
    {
        impl->dataObject = std::make_unique<bip::shared_memory_object>(bip::open_only, dataName.c_str(), bip::read_write);
    }
    catch (const bip::interprocess_exception& e)
    {
        if (e.get_error_code() != bip::not_found_error)
            return juce::String::fromUTF8(e.what());
    }

    if (impl->dataObject != nullptr && PlatformSharedMemoryDetail::HasNoOtherHolder(*impl->dataObject))
    {
        impl->dataObject.reset();
        bip::shared_memory_object::remove(dataName.c_str());
    }

    if (impl->dataObject != nullptr)
    {
        if (!PlatformSharedMemoryDetail::HoldShared(*impl->dataObject))
            return ErrnoText("cannot hold the block");
        bip::offset_t existingSize = 0;
        if (!impl->dataObject->get_size(existingSize) || existingSize < (bip::offset_t) size)
            return "the existing block is smaller than expected";
        impl->dataRegion = std::make_unique<bip::mapped_region>(*impl->dataObject, bip::read_write, 0, size);

        try
        {
            impl->lockObject = std::make_unique<bip::shared_memory_object>(bip::open_only, lockName.c_str(),
                                                                           bip::read_write);
            impl->lockRegion = std::make_unique<bip::mapped_region>(*impl->lockObject, bip::read_write, 0,
                                                                    PlatformSharedMemoryDetail::lockBlockSize);
        }
        catch (const bip::interprocess_exception& e)
        {
            if (e.get_error_code() != bip::not_found_error)
                return juce::String::fromUTF8(e.what());
        }
    }
    else
    {
        impl->dataObject = std::make_unique<bip::shared_memory_object>(bip::create_only, dataName.c_str(),
                                                                       bip::read_write, bip::permissions(0600));
        impl->created = true;
        impl->dataObject->truncate((bip::offset_t) size);
        if (!PlatformSharedMemoryDetail::HoldShared(*impl->dataObject))
            return ErrnoText("cannot hold the block");
        impl->dataRegion = std::make_unique<bip::mapped_region>(*impl->dataObject, bip::read_write, 0, size);
        std::memset(impl->dataRegion->get_address(), 0, size);
    }

    if (impl->lockRegion == nullptr)
    {
        // A new block gets a new lock; a left-over lock block of an earlier block goes.
        const auto lockSize = PlatformSharedMemoryDetail::lockBlockSize;
        bip::shared_memory_object::remove(lockName.c_str());
        impl->lockObject = std::make_unique<bip::shared_memory_object>(bip::create_only, lockName.c_str(),
                                                                       bip::read_write, bip::permissions(0600));
        impl->lockObject->truncate((bip::offset_t) lockSize);
        impl->lockRegion = std::make_unique<bip::mapped_region>(*impl->lockObject, bip::read_write, 0, lockSize);
        std::memset(impl->lockRegion->get_address(), 0, lockSize);
        if (!PlatformSharedMemoryDetail::InitialiseLockArea(*impl->GetLockArea()))
            return "cannot initialise the block's lock";
    }
    return {};
}

bool PlatformSharedMemory::OpenOrCreate(const juce::String& name, size_t size)
{
    namespace bip = PlatformSharedMemoryDetail::bip;

    Close();
    impl->lastError.clear();
    if (name.isEmpty() || name.containsChar('/') || size == 0)
    {
        impl->lastError = "invalid block name or size";
        return false;
    }

    impl->systemName = GetSystemName(name);
    const auto dataName = impl->systemName.toStdString();
    const auto lockName = (impl->systemName + PlatformSharedMemoryDetail::lockBlockSuffix).toStdString();

    const PlatformSharedMemoryDetail::SetupLock setup(impl->systemName);
    if (!setup.IsHeld())
    {
        impl->lastError = setup.GetError();
        return false;
    }

    juce::String error;
    try
    {
        error = OpenBlocks(dataName, lockName, size);
    }
    catch (const std::exception& e)
    {
        error = juce::String::fromUTF8(e.what());
    }
    catch (...)
    {
        error = "unknown failure";
    }
    if (error.isEmpty())
        return true;

    impl->lastError = error;
    const bool madeHere = impl->created;
    impl->Release();
    if (madeHere)
    {
        bip::shared_memory_object::remove(dataName.c_str());
        bip::shared_memory_object::remove(lockName.c_str());
    }
    return false;
}

void PlatformSharedMemory::Close()
{
    namespace bip = PlatformSharedMemoryDetail::bip;
    if (impl->dataObject == nullptr)
    {
        impl->Release();
        return;
    }

    PlatformSharedMemoryDetail::SetupLock setup(impl->systemName);
    impl->dataRegion.reset();
    impl->lockRegion.reset();
    const bool last = setup.IsHeld() && PlatformSharedMemoryDetail::HasNoOtherHolder(*impl->dataObject);
    if (last)
    {
        bip::shared_memory_object::remove(impl->systemName.toRawUTF8());
        bip::shared_memory_object::remove((impl->systemName + PlatformSharedMemoryDetail::lockBlockSuffix).toRawUTF8());
        setup.RemoveOnRelease();
    }
    impl->Release();
}

bool PlatformSharedMemory::IsMapped() const
{
    return impl->dataRegion != nullptr;
}

bool PlatformSharedMemory::WasCreated() const
{
    return impl->created;
}

uint8_t* PlatformSharedMemory::GetData() const
{
    return impl->dataRegion != nullptr ? static_cast<uint8_t*>(impl->dataRegion->get_address()) : nullptr;
}

size_t PlatformSharedMemory::GetSize() const
{
    return impl->dataRegion != nullptr ? impl->dataRegion->get_size() : 0;
}

juce::String PlatformSharedMemory::GetLastError() const
{
    return impl->lastError;
}

bool PlatformSharedMemory::Lock()
{
    auto* area = impl->GetLockArea();
    if (area == nullptr)
        return false;
    return PlatformSharedMemoryDetail::AcceptLockResult(::pthread_mutex_lock(&area->mutex), area->mutex);
}

bool PlatformSharedMemory::TryLock()
{
    auto* area = impl->GetLockArea();
    if (area == nullptr)
        return false;
    return PlatformSharedMemoryDetail::AcceptLockResult(::pthread_mutex_trylock(&area->mutex), area->mutex);
}

void PlatformSharedMemory::Unlock()
{
    if (auto* area = impl->GetLockArea())
        ::pthread_mutex_unlock(&area->mutex);
}
