#include "platform/PlatformInstallation.h"

#include <sys/stat.h>

juce::File PlatformInstallation::GetExecutableFile()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile);
}

bool PlatformInstallation::AreOnSameVolume(const juce::String& firstPath, const juce::String& secondPath)
{
    juce::uint64 first = 0, second = 0;
    return GetVolumeId(firstPath, first) && GetVolumeId(secondPath, second) && first == second;
}

bool PlatformInstallation::GetVolumeId(const juce::String& path, juce::uint64& volumeId)
{
    if (path.isEmpty() || !juce::File::isAbsolutePath(path))
        return false;

    // Walk up to the nearest part of the path that exists; the root always does.
    for (juce::File file(path);;)
    {
        struct stat info {};
        if (::stat(file.getFullPathName().toRawUTF8(), &info) == 0)
        {
            volumeId = (juce::uint64) info.st_dev;
            return true;
        }

        const auto parent = file.getParentDirectory();
        if (parent == file)
            return false;
        file = parent;
    }
}
