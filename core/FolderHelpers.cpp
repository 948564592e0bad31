#include "core/FolderHelpers.h"

#include "core/XmlHelpers.h"

#include "core/Options.h"
#include "core/SessionLogger.h"
#include "core/SharedConstants.h"
#include "platform/PlatformFolders.h"

#include <unordered_set>

namespace
{
juce::CriticalSection& FolderHelpersLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::File& FolderHelpersLogsFolder()
{
    static juce::File folder;
    return folder;
}
} // namespace

namespace FolderHelpersDetail
{
// Serialises MakeUniqueAudioFilePath and guards the paths it has handed out.
juce::CriticalSection& AudioPathLock()
{
    static juce::CriticalSection lock;
    return lock;
}

std::unordered_set<std::string>& HandedOutAudioPaths()
{
    static std::unordered_set<std::string> paths;
    return paths;
}

juce::String NormalisedPath(const juce::String& path)
{
    return path.replaceCharacter('\\', '/').toLowerCase().trim();
}

juce::uint32 ReadLittleEndian32(const juce::uint8* bytes)
{
    return (juce::uint32) bytes[0] | ((juce::uint32) bytes[1] << 8) | ((juce::uint32) bytes[2] << 16)
         | ((juce::uint32) bytes[3] << 24);
}

// The first match of the wildcard in the folder and its sub-folders, or an empty File.
juce::File FindFirstMatch(const juce::File& folder, const juce::String& wildcard, int whatToLookFor)
{
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, wildcard, whatToLookFor,
                                                            juce::File::FollowSymlinks::noCycles))
        return entry.getFile();
    return {};
}
} // namespace FolderHelpersDetail

juce::File GetApplicationFolder()
{
    return PlatformFolders::GetApplicationFolder();
}

juce::File GetLogsFolder()
{
    const juce::ScopedLock sl(FolderHelpersLock());
    return FolderHelpersLogsFolder();
}

void SetLogsFolder(const juce::File& folder)
{
    const juce::ScopedLock sl(FolderHelpersLock());
    FolderHelpersLogsFolder() = folder;
}

juce::File GetSkinsFolder()
{
    if (g_options.library_directory == juce::File())
        return {};
    return g_options.library_directory.getChildFile(g_skins_folder_name);
}

juce::File GetIconsFolder()
{
    const auto skins = GetSkinsFolder();
    return skins == juce::File() ? juce::File() : skins.getChildFile("icons");
}

bool IsSamePath(const juce::String& a, const juce::String& b)
{
    return FolderHelpersDetail::NormalisedPath(a) == FolderHelpersDetail::NormalisedPath(b);
}

bool IsSamePath(const juce::File& a, const juce::File& b)
{
    return IsSamePath(a.getFullPathName(), b.getFullPathName());
}

bool IsExistingAbsoluteFilePath(const juce::String& text)
{
    return text.isNotEmpty() && juce::File::isAbsolutePath(text) && juce::File(text).existsAsFile();
}

juce::String GetDotExtension(const juce::String& name)
{
    const int dot = name.lastIndexOfChar('.');
    return dot < 0 ? juce::String() : name.substring(dot);
}

juce::File FindPluginFile(const juce::String& name)
{
    return FindPluginFile(name, g_options.plugin_directories, g_options.library_directory);
}

juce::File FindPluginFile(const juce::String& name, const juce::StringArray& pluginFolders,
                          const juce::File& libraryFolder)
{
    if (name.isEmpty())
        return {};
    if (IsExistingAbsoluteFilePath(name))
        return juce::File(name);

    const auto pattern = juce::File::isAbsolutePath(name) ? juce::File(name).getFileName() : name;
    if (pattern.isEmpty())
        return {};

    for (const auto& path : pluginFolders)
    {
        if (!juce::File::isAbsolutePath(path))
            continue;
        const juce::File folder(path);
        if (!folder.isDirectory())
            continue;
        // plug-in bundles are folders, so folders match too
        const auto match = FolderHelpersDetail::FindFirstMatch(folder, pattern, juce::File::findFilesAndDirectories);
        if (match != juce::File())
            return match;
    }

    if (libraryFolder != juce::File())
    {
        const auto plugins = libraryFolder.getChildFile(g_plugins_folder_name);
        if (plugins.isDirectory())
            return FolderHelpersDetail::FindFirstMatch(plugins, pattern, juce::File::findFiles);
    }
    return {};
}

int GetPeFileMachine(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (in.failedToOpen())
        return 0;

    juce::uint8 dosHeader[64] = {};
    if (in.read(dosHeader, (int) sizeof(dosHeader)) != (int) sizeof(dosHeader) || dosHeader[0] != 'M'
        || dosHeader[1] != 'Z')
        return 0;

    // e_lfanew: where the PE signature and the file header begin
    const auto peOffset = (juce::int64) FolderHelpersDetail::ReadLittleEndian32(dosHeader + 0x3c);
    if (peOffset < (juce::int64) sizeof(dosHeader) || peOffset + 24 > in.getTotalLength())
        return 0;

    juce::uint8 peHeader[6] = {};
    if (!in.setPosition(peOffset) || in.read(peHeader, (int) sizeof(peHeader)) != (int) sizeof(peHeader))
        return 0;
    if (peHeader[0] != 'P' || peHeader[1] != 'E' || peHeader[2] != 0 || peHeader[3] != 0)
        return 0;
    return (int) peHeader[4] | ((int) peHeader[5] << 8);
}

bool IsPeFile32Bit(const juce::File& file)
{
    return GetPeFileMachine(file) == 332;
}

bool IsPeFile64Bit(const juce::File& file)
{
    return GetPeFileMachine(file) == 34404;
}

juce::File MakeUniqueAudioFilePath(const juce::String& name, const juce::String& extension)
{
    return MakeUniqueAudioFilePath(g_options.audio_files_directory, name, extension);
}

juce::File MakeUniqueAudioFilePath(const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    if (folder == juce::File())
    {
        LogSessionMessage("No audio-files folder for " + name, "MakeUniqueAudioFilePath()");
        return {};
    }

    const auto ext = extension.isEmpty() ? juce::String(".wav") : extension;
    const juce::ScopedLock sl(FolderHelpersDetail::AudioPathLock());
    auto& handedOut = FolderHelpersDetail::HandedOutAudioPaths();

    juce::File chosen;
    for (int n = 1; n <= 1000 && chosen == juce::File(); ++n)
    {
        const auto candidate = folder.getChildFile(name + "-" + juce::String(n) + ext);
        if (!candidate.exists() && handedOut.count(candidate.getFullPathName().toStdString()) == 0)
            chosen = candidate;
    }
    if (chosen == juce::File())
    {
        const auto unique = juce::Uuid().toDashedString().upToFirstOccurrenceOf("-", false, false);
        chosen = folder.getChildFile(name + "-" + unique + ext);
    }

    handedOut.insert(chosen.getFullPathName().toStdString());
    return chosen;
}

juce::File GetAutoSaveSongPath()
{
    if (g_options.user_auto_save_directory == juce::File())
        return {};
    return g_options.user_auto_save_directory.getChildFile(juce::String(g_autosave_file_name) + g_song_extension);
}

void EmptyFolder(const juce::File& folder)
{
    if (!folder.isDirectory())
        return;
    // hidden entries too: the folder is to be left empty
    for (const auto& entry :
         folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
    {
        if (entry.isDirectory() && !entry.isSymbolicLink())
            entry.deleteRecursively(false);
        else
            entry.deleteFile();
    }
}

void DeleteTempFolder()
{
    const auto folder = PlatformFolders::GetTempFolder();
    if (folder.isDirectory())
        folder.deleteRecursively(false);
}

juce::File ResolveSetFilePath(const juce::File& path)
{
    const auto name = path.getFileNameWithoutExtension();
    const auto fileName = path.getFileName();
    const auto parent = path.getParentDirectory();

    if (path.existsAsFile())
    {
        const auto document = ReadXmlFile(path);
        if (document == nullptr || document->getStringAttribute("version", "0").getIntValue() >= 3)
            return path;

        // a set from before sets had folders of their own
        const auto folder = parent.getChildFile(name);
        folder.createDirectory();
        path.moveFileTo(juce::File(path.getFullPathName() + ".backup"));
        return folder.getChildFile(fileName);
    }

    if (path.isDirectory())
        return path.getChildFile(fileName + g_set_extension);

    // a new set that already lies in the folder of its name keeps its place
    if (parent.getFileName() == name)
    {
        parent.createDirectory();
        return path.getFileExtension() == g_set_extension ? path : juce::File(path.getFullPathName() + g_set_extension);
    }

    auto target = parent.getChildFile(name).getChildFile(fileName);
    if (target.getFileExtension() != g_set_extension)
        target = juce::File(target.getFullPathName() + g_set_extension);
    parent.getChildFile(name).createDirectory();
    return target;
}
