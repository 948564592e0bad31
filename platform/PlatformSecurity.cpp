#include "platform/PlatformSecurity.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace PlatformSecurityDetail
{
bool MakeFolderFor(const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    if (folder.isDirectory())
        return true;
    if (!folder.getParentDirectory().createDirectory().wasOk())
        return false;
    const auto path = folder.getFullPathName();
    return ::mkdir(path.toRawUTF8(), 0700) == 0 || errno == EEXIST;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const auto written = ::write(fd, bytes, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= (size_t) written;
    }
    return true;
}
} // namespace PlatformSecurityDetail

bool PlatformSecurity::FillRandomBytes(void* buffer, size_t size)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t filled = 0;
    while (filled < size)
    {
        const auto got = ::getrandom(bytes + filled, size - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            std::memset(buffer, 0, size);
            return false;
        }
        filled += (size_t) got;
    }
    return true;
}

bool PlatformSecurity::WritePrivateFile(const juce::File& file, const juce::MemoryBlock& data, bool replaceExisting)
{
    if (file.getFullPathName().isEmpty() || !PlatformSecurityDetail::MakeFolderFor(file))
        return false;
    if (!replaceExisting && file.exists())
        return false;

    juce::uint8 suffix[8] = {};
    if (!FillRandomBytes(suffix, sizeof(suffix)))
        return false;
    const auto temporary = file.getSiblingFile("." + file.getFileName() + "."
                                               + juce::String::toHexString(suffix, (int) sizeof(suffix), 0) + ".tmp");
    const auto temporaryPath = temporary.getFullPathName();

    const int fd = ::open(temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // The mode given to open is narrowed by the process mask but never widened: 0600 or less.
    bool ok = ::fchmod(fd, 0600) == 0 && PlatformSecurityDetail::WriteAll(fd, data.getData(), data.getSize())
              && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;

    const auto targetPath = file.getFullPathName();
    if (ok)
    {
        if (replaceExisting)
            ok = ::rename(temporaryPath.toRawUTF8(), targetPath.toRawUTF8()) == 0;
        else
            ok = ::link(temporaryPath.toRawUTF8(), targetPath.toRawUTF8()) == 0; // fails when the name is taken
    }
    ::unlink(temporaryPath.toRawUTF8()); // gone already after a rename
    return ok;
}

bool PlatformSecurity::IsPrivateFile(const juce::File& file)
{
    struct stat info {};
    const auto path = file.getFullPathName();
    if (::lstat(path.toRawUTF8(), &info) != 0)
        return false;
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

bool PlatformSecurity::MakeFilePrivate(const juce::File& file)
{
    struct stat info {};
    const auto path = file.getFullPathName();
    if (::lstat(path.toRawUTF8(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    return ::chmod(path.toRawUTF8(), info.st_mode & 0700) == 0;
}
