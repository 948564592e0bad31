#include "core/SharedConstants.h"

#include "core/SessionLogger.h"

#include <iterator>

namespace SharedConstantsDetail
{
constexpr bool SameText(const char* a, const char* b)
{
    while (*a != 0 && *a == *b)
    {
        ++a;
        ++b;
    }
    return *a == *b;
}

constexpr std::size_t TextLength(const char* text)
{
    std::size_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

// An address of the form https://<host><path>, or the empty text when no host is set.
juce::String MakeHostAddress(const juce::String& host, const char* path)
{
    const auto trimmedHost = host.trim();
    if (trimmedHost.isEmpty())
        return {};
    return "https://" + trimmedHost + path;
}
} // namespace SharedConstantsDetail

// The lists must keep their length and the values their documented form.
static_assert(std::size(g_library_folder_names) == 17);
static_assert(std::size(g_song_extensions) == 2);
static_assert(std::size(g_audio_extensions) == 5);
static_assert(SharedConstantsDetail::TextLength(g_invalid_name_characters) == 14);
static_assert(SharedConstantsDetail::SameText(g_library_folder_names[0], "Audio Samples"));
static_assert(SharedConstantsDetail::SameText(g_library_folder_names[16], "Tracks"));
static_assert(SharedConstantsDetail::SameText(g_drag_separator, ";"));

//==============================================================================
const juce::StringArray& GetLibraryFolderNames()
{
    static const juce::StringArray names(g_library_folder_names, (int) g_library_folder_count);
    return names;
}

const juce::StringArray& GetSongExtensions()
{
    static const juce::StringArray extensions(g_song_extensions, (int) g_song_extension_count);
    return extensions;
}

//==============================================================================
juce::String ClassifyContentFolder(const juce::String& path)
{
    for (const auto* name : g_library_folder_names)
        if (path.contains(name))
            return name;
    return {};
}

juce::File GetDefaultDrumKitFile(const juce::File& drumKitFolder)
{
    if (drumKitFolder == juce::File())
        return {};

    for (const auto* baseName : { g_default_drum_kit_name, g_fallback_drum_kit_name })
    {
        const auto kit = drumKitFolder.getChildFile(juce::String(baseName) + g_drum_kit_zip_extension);
        if (kit.existsAsFile())
            return kit;
    }
    return {};
}

bool IsSongNameHidden(const juce::File& songFolder)
{
    if (songFolder == juce::File())
        return false;
    return songFolder.getChildFile(g_hide_song_name_file_name).exists();
}

bool SetSongNameHidden(const juce::File& songFolder, bool hidden)
{
    if (songFolder == juce::File())
        return false;

    const auto marker = songFolder.getChildFile(g_hide_song_name_file_name);
    if (hidden)
    {
        if (marker.existsAsFile())
            return true;
        if (songFolder.createDirectory().wasOk() && marker.create().wasOk())
            return true;
        LogSessionMessage("Could not create " + marker.getFullPathName(), "SetSongNameHidden()");
        return false;
    }

    if (!marker.exists() || marker.deleteFile())
        return true;
    LogSessionMessage("Could not delete " + marker.getFullPathName(), "SetSongNameHidden()");
    return false;
}

juce::File FindSongFileByName(const juce::File& folder, const juce::String& songName)
{
    if (folder == juce::File() || songName.isEmpty())
        return {};

    for (const auto* extension : g_song_extensions)
    {
        const auto song = folder.getChildFile(songName + extension);
        if (song.existsAsFile())
            return song;
    }
    return {};
}

bool IsAudioSampleFile(const juce::File& file)
{
    const auto extension = file.getFileExtension();
    if (extension == g_drum_sound_zip_extension)
        return true;
    for (const auto* audioExtension : g_audio_extensions)
        if (extension.equalsIgnoreCase(audioExtension))
            return true;
    return false;
}

juce::String MakeExtensionWildcard(const juce::String& extension)
{
    const auto trimmed = extension.trim();
    if (!trimmed.startsWithChar('.'))
        return {};
    return "*" + trimmed;
}

juce::File GetPeakFileFor(const juce::File& audioFile)
{
    if (audioFile == juce::File())
        return {};
    return juce::File(audioFile.getFullPathName() + g_peak_file_extension);
}

juce::String MakeVersionText(int buildNumber)
{
    return juce::String("Version ") + g_version_number + g_version_revision + "." + juce::String(buildNumber);
}

//==============================================================================
juce::String MakeLoopbackRedirectUri(const char* loopbackPrefix, int port)
{
    return juce::String(loopbackPrefix) + juce::String(port) + "/";
}

juce::String MakeOneDriveRefreshRedirectUri()
{
    return juce::URL::removeEscapeChars(g_onedrive_loopback_prefix) + juce::String(g_onedrive_refresh_port);
}

juce::String MakeOneDriveNativeRedirectUrl(const juce::String& signInHost)
{
    return SharedConstantsDetail::MakeHostAddress(signInHost, g_onedrive_native_redirect_path);
}

juce::String MakeOAuthWebRedirectUrl(const juce::String& webServiceHost)
{
    return SharedConstantsDetail::MakeHostAddress(webServiceHost, g_oauth_web_redirect_path);
}

juce::String MakeGoogleScope(const juce::String& scopeHost)
{
    const auto driveScope = SharedConstantsDetail::MakeHostAddress(scopeHost, g_google_drive_scope_path);
    if (driveScope.isEmpty())
        return "email profile";
    return "email profile " + driveScope;
}

//==============================================================================
// ---- Definitions added by colleagues (keep this block at the end) ----
