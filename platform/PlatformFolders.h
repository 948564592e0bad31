#pragma once
#include <juce_core/juce_core.h>

// Decides every folder the program uses outside its own installation.
//
// When the environment variable TESSARO_HOME is set and not empty, every folder below except
// the application folder lies inside it (shared, home, home/Documents, appdata, tmp, run), so
// that a test or a second profile never touches the user's own folders. The environment is
// read on every call.
//
// The getters only compute paths; none of them creates a folder, except GetRuntimeFolder().
class PlatformFolders
{
public:
    // The Documents folder common to all users; holds "Tessaro Library".
    static juce::File GetSharedDocumentsFolder();

    // The user's home folder; holds "Tessaro User".
    static juce::File GetUserHomeFolder();

    // The user's Documents folder.
    static juce::File GetUserDocumentsFolder();

    // Per-user application data: the settings store lives here.
    static juce::File GetApplicationDataFolder();

    // The root of the program's temporary files.
    static juce::File GetTempFolder();

    // Where the per-user lock files and sockets go. Created on demand, private to the user
    // (mode 0700).
    static juce::File GetRuntimeFolder();

    // The folder that holds the running program file.
    static juce::File GetApplicationFolder();

    // Appended to a helper program's name to form its file name ("" here).
    static juce::String GetExecutableSuffix();

    // The machine's network name; never empty.
    static juce::String GetComputerName();

    // True when TESSARO_HOME redirects the folders.
    static bool IsHomeOverridden();

private:
    static juce::File GetHomeOverride();
    static juce::File GetAbsoluteFolderFromEnvironment(const juce::String& variable);
    static juce::String GetUserIdText();
    static bool MakePrivateFolder(const juce::File& folder);
};
