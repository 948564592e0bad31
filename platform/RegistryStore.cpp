#include "platform/RegistryStore.h"

#include "platform/PlatformFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace
{
constexpr const char* registryStoreRootTag = "TessaroRegistry";
constexpr const char* registryStoreKeyTag = "Key";
constexpr const char* registryStoreValueTag = "Value";
constexpr const char* registryStoreStringType = "REG_SZ";
constexpr const char* registryStoreDwordType = "REG_DWORD";

struct RegistryStorePath
{
    juce::String hive; // canonical name, also the file name
    juce::String key;
    juce::String valueName;
};

std::mutex& RegistryStoreLock()
{
    static std::mutex lock;
    return lock;
}

bool RegistryStoreParsePath(const juce::String& path, RegistryStorePath& result)
{
    const int firstSeparator = path.indexOfChar('\\');
    if (firstSeparator <= 0)
        return false;

    const auto hive = path.substring(0, firstSeparator);
    if (hive.equalsIgnoreCase("HKEY_CURRENT_USER") || hive.equalsIgnoreCase("HKCU"))
        result.hive = "HKEY_CURRENT_USER";
    else if (hive.equalsIgnoreCase("HKEY_LOCAL_MACHINE") || hive.equalsIgnoreCase("HKLM"))
        result.hive = "HKEY_LOCAL_MACHINE";
    else
        return false;

    const int lastSeparator = path.lastIndexOfChar('\\');
    result.valueName = path.substring(lastSeparator + 1);
    result.key = lastSeparator > firstSeparator ? path.substring(firstSeparator + 1, lastSeparator)
                                                : juce::String();

    // Keys have no empty components: "Software\\\\Tessaro" names nothing.
    if (result.key.isNotEmpty())
    {
        const auto components = juce::StringArray::fromTokens(result.key, "\\", "");
        for (const auto& component : components)
            if (component.isEmpty())
                return false;
    }
    return true;
}

juce::File RegistryStoreFolder()
{
    return PlatformFolders::GetApplicationDataFolder().getChildFile("registry");
}

juce::File RegistryStoreHiveFile(const juce::String& hive)
{
    return RegistryStoreFolder().getChildFile(hive + ".xml");
}

std::unique_ptr<juce::XmlElement> RegistryStoreLoad(const juce::String& hive)
{
    const auto file = RegistryStoreHiveFile(hive);
    std::unique_ptr<juce::XmlElement> root;
    if (file.existsAsFile())
        root = juce::XmlDocument::parse(file.loadFileAsString());

    if (root == nullptr || !root->hasTagName(registryStoreRootTag))
    {
        root = std::make_unique<juce::XmlElement>(registryStoreRootTag);
        root->setAttribute("hive", hive);
    }
    return root;
}

juce::XmlElement* RegistryStoreFindChild(const juce::XmlElement& parent, const char* tag, const juce::String& name)
{
    for (auto* child : parent.getChildWithTagNameIterator(tag))
        if (child->getStringAttribute("name").equalsIgnoreCase(name))
            return child;
    return nullptr;
}

juce::XmlElement* RegistryStoreFindValue(const juce::XmlElement& root, const RegistryStorePath& path)
{
    if (auto* key = RegistryStoreFindChild(root, registryStoreKeyTag, path.key))
        return RegistryStoreFindChild(*key, registryStoreValueTag, path.valueName);
    return nullptr;
}

bool RegistryStoreWriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= (size_t) written;
    }
    return true;
}

// Writes the whole file under a temporary name beside it, then renames it over the old one,
// so that a reader sees either the old or the new file, never a part of one.
bool RegistryStoreSave(const juce::String& hive, const juce::XmlElement& root)
{
    const auto target = RegistryStoreHiveFile(hive);
    const auto temporary = target.getSiblingFile(target.getFileName() + ".tmp");
    const auto text = root.toString();
    const auto temporaryPath = temporary.getFullPathName();
    const auto targetPath = target.getFullPathName();

    const int fd = ::open(temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;

    const bool written = RegistryStoreWriteAll(fd, text.toRawUTF8(), text.getNumBytesAsUTF8()) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporaryPath.toRawUTF8(), targetPath.toRawUTF8()) != 0)
    {
        ::unlink(temporaryPath.toRawUTF8());
        return false;
    }
    return true;
}

// Keeps the writers of every process apart for one read-change-write cycle.
class RegistryStoreWriterLock
{
public:
    RegistryStoreWriterLock()
    {
        const auto path = RegistryStoreFolder().getChildFile("registry.lock").getFullPathName();
        fd = ::open(path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {}
    }

    ~RegistryStoreWriterLock()
    {
        if (fd >= 0)
            ::close(fd); // also releases the lock
    }

    RegistryStoreWriterLock(const RegistryStoreWriterLock&) = delete;
    RegistryStoreWriterLock& operator=(const RegistryStoreWriterLock&) = delete;

private:
    int fd = -1;
};

// Changes one value: the change function returns false to leave the store as it was.
template <typename Change>
bool RegistryStoreModify(const juce::String& pathText, Change&& change)
{
    RegistryStorePath path;
    if (!RegistryStoreParsePath(pathText, path))
        return false;

    const std::lock_guard<std::mutex> guard(RegistryStoreLock());
    if (!RegistryStoreFolder().createDirectory().wasOk())
        return false;

    const RegistryStoreWriterLock writerLock;
    auto root = RegistryStoreLoad(path.hive);
    if (!change(*root, path))
        return false;
    return RegistryStoreSave(path.hive, *root);
}

bool RegistryStoreSetValue(juce::XmlElement& root, const RegistryStorePath& path, const char* type,
                           const juce::String& data)
{
    auto* key = RegistryStoreFindChild(root, registryStoreKeyTag, path.key);
    if (key == nullptr)
    {
        key = root.createNewChildElement(registryStoreKeyTag);
        key->setAttribute("name", path.key);
    }

    auto* value = RegistryStoreFindChild(*key, registryStoreValueTag, path.valueName);
    if (value == nullptr)
    {
        value = key->createNewChildElement(registryStoreValueTag);
        value->setAttribute("name", path.valueName);
    }

    value->setAttribute("type", type);
    value->setAttribute("data", data);
    return true;
}

// Reads a value's element, or nullptr; the element lives as long as the returned root.
const juce::XmlElement* RegistryStoreRead(const juce::String& pathText, std::unique_ptr<juce::XmlElement>& root)
{
    RegistryStorePath path;
    if (!RegistryStoreParsePath(pathText, path))
        return nullptr;

    const std::lock_guard<std::mutex> guard(RegistryStoreLock());
    root = RegistryStoreLoad(path.hive);
    return RegistryStoreFindValue(*root, path);
}

bool RegistryStoreParseDword(const juce::String& text, juce::uint32& result)
{
    if (text.isEmpty() || text.length() > 10 || !text.containsOnly("0123456789"))
        return false;

    const auto number = text.getLargeIntValue();
    if (number > (juce::int64) 0xffffffffu)
        return false;

    result = (juce::uint32) number;
    return true;
}
} // namespace

//==============================================================================
bool RegistryStore::ValueExists(const juce::String& path)
{
    std::unique_ptr<juce::XmlElement> root;
    return RegistryStoreRead(path, root) != nullptr;
}

bool RegistryStore::ReadString(const juce::String& path, juce::String& result)
{
    std::unique_ptr<juce::XmlElement> root;
    const auto* value = RegistryStoreRead(path, root);
    if (value == nullptr || value->getStringAttribute("type") != registryStoreStringType)
        return false;

    result = value->getStringAttribute("data");
    return true;
}

bool RegistryStore::ReadDword(const juce::String& path, juce::uint32& result)
{
    std::unique_ptr<juce::XmlElement> root;
    const auto* value = RegistryStoreRead(path, root);
    if (value == nullptr || value->getStringAttribute("type") != registryStoreDwordType)
        return false;

    return RegistryStoreParseDword(value->getStringAttribute("data"), result);
}

bool RegistryStore::WriteString(const juce::String& path, const juce::String& value)
{
    return RegistryStoreModify(path, [&value](juce::XmlElement& root, const RegistryStorePath& parsed) {
        return RegistryStoreSetValue(root, parsed, registryStoreStringType, value);
    });
}

bool RegistryStore::WriteDword(const juce::String& path, juce::uint32 value)
{
    return RegistryStoreModify(path, [value](juce::XmlElement& root, const RegistryStorePath& parsed) {
        return RegistryStoreSetValue(root, parsed, registryStoreDwordType, juce::String(value));
    });
}

bool RegistryStore::DeleteValue(const juce::String& path)
{
    return RegistryStoreModify(path, [](juce::XmlElement& root, const RegistryStorePath& parsed) {
        auto* key = RegistryStoreFindChild(root, registryStoreKeyTag, parsed.key);
        auto* value = key != nullptr ? RegistryStoreFindChild(*key, registryStoreValueTag, parsed.valueName) : nullptr;
        if (value == nullptr)
            return false;

        key->removeChildElement(value, true);
        if (key->getNumChildElements() == 0)
            root.removeChildElement(key, true);
        return true;
    });
}
