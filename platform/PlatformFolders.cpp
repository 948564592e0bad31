#include "platform/PlatformFolders.h"

#include "platform/PlatformEnvironment.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

//==============================================================================
juce::File PlatformFolders::GetHomeOverride()
{
    const auto value = PlatformEnvironment::Get("TESSARO_HOME");
    if (value.isEmpty())
        return {};

    // A relative value is taken from the working folder, as a shell user would expect.
    return juce::File::getCurrentWorkingDirectory().getChildFile(value);
}

bool PlatformFolders::IsHomeOverridden()
{
    return PlatformEnvironment::Get("TESSARO_HOME").isNotEmpty();
}

juce::File PlatformFolders::GetAbsoluteFolderFromEnvironment(const juce::String& variable)
{
    // The XDG variables are to be ignored unless they hold an absolute path.
    const auto value = PlatformEnvironment::Get(variable);
    if (value.isEmpty() || !juce::File::isAbsolutePath(value))
        return {};
    return juce::File(value);
}

juce::String PlatformFolders::GetUserIdText()
{
    return juce::String((juce::uint32) ::getuid());
}

//==============================================================================
juce::File PlatformFolders::GetSharedDocumentsFolder()
{
    const auto home = GetHomeOverride();
    if (home != juce::File())
        return home.getChildFile("shared");

    const auto dataHome = GetAbsoluteFolderFromEnvironment("XDG_DATA_HOME");
    if (dataHome != juce::File())
        return dataHome;

    return GetUserHomeFolder().getChildFile(".local/share");
}

juce::File PlatformFolders::GetUserHomeFolder()
{
    const auto home = GetHomeOverride();
    if (home != juce::File())
        return home.getChildFile("home");

    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

juce::File PlatformFolders::GetUserDocumentsFolder()
{
    const auto home = GetHomeOverride();
    if (home != juce::File())
        return home.getChildFile("home").getChildFile("Documents");

    const auto documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    if (documents != juce::File())
        return documents;

    return GetUserHomeFolder().getChildFile("Documents");
}

juce::File PlatformFolders::GetApplicationDataFolder()
{
    const auto home = GetHomeOverride();
    if (home != juce::File())
        return home.getChildFile("appdata");

    const auto configHome = GetAbsoluteFolderFromEnvironment("XDG_CONFIG_HOME");
    if (configHome != juce::File())
        return configHome.getChildFile("tessaro");

    return GetUserHomeFolder().getChildFile(".config/tessaro");
}

juce::File PlatformFolders::GetTempFolder()
{
    const auto home = GetHomeOverride();
    if (home != juce::File())
        return home.getChildFile("tmp");

    return juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("tessaro-" + GetUserIdText());
}

juce::File PlatformFolders::GetRuntimeFolder()
{
    const auto home = GetHomeOverride();
    if (home != juce::File())
    {
        const auto folder = home.getChildFile("run");
        MakePrivateFolder(folder);
        return folder;
    }

    // The session's runtime folder is made private by the system; it is used as it is.
    const auto runtime = GetAbsoluteFolderFromEnvironment("XDG_RUNTIME_DIR");
    if (runtime != juce::File() && runtime.isDirectory())
        return runtime;

    const auto shared = juce::File("/tmp").getChildFile("tessaro-" + GetUserIdText());
    if (MakePrivateFolder(shared))
        return shared;

    // Someone else owns that name in /tmp: keep to a folder only this user can reach.
    const auto fallback = GetApplicationDataFolder().getChildFile("run");
    MakePrivateFolder(fallback);
    return fallback;
}

bool PlatformFolders::MakePrivateFolder(const juce::File& folder)
{
    const auto parent = folder.getParentDirectory();
    if (!parent.isDirectory() && !parent.createDirectory().wasOk())
        return false;

    const auto pathText = folder.getFullPathName();
    const char* path = pathText.toRawUTF8();
    if (::mkdir(path, 0700) != 0 && errno != EEXIST)
        return false;

    // The folder may have been there before: it must be a real folder (not a link) that
    // belongs to this user, and nobody else may enter it.
    struct stat info {};
    if (::lstat(path, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;

    if ((info.st_mode & 0077) != 0 && ::chmod(path, 0700) != 0)
        return false;

    return true;
}

//==============================================================================
juce::File PlatformFolders::GetApplicationFolder()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
}

juce::String PlatformFolders::GetExecutableSuffix()
{
    return {};
}

juce::String PlatformFolders::GetComputerName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof(name) - 1) == 0)
    {
        name[sizeof(name) - 1] = 0;
        const auto text = juce::String::fromUTF8(name).trim();
        if (text.isNotEmpty())
            return text;
    }
    return "Tessaro";
}
