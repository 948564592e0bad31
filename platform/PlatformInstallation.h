#pragma once
#include <juce_core/juce_core.h>

// Where and how the program is installed: the running program file and the volumes that paths
// lie on. Any thread.
class PlatformInstallation
{
public:
    // The running program file (the module file of the current process).
    static juce::File GetExecutableFile();

    // True when both paths lie on the same volume (the same drive, or here the same mounted file
    // system). A path that does not exist yet counts with its nearest existing parent folder.
    // False when either path is empty or not absolute, or no part of it exists.
    static bool AreOnSameVolume(const juce::String& firstPath, const juce::String& secondPath);

private:
    static bool GetVolumeId(const juce::String& path, juce::uint64& volumeId);
};
