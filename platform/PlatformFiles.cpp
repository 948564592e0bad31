#include "platform/PlatformFiles.h"

juce::Time PlatformFiles::GetCreationTime(const juce::File& file)
{
    return file.getLastModificationTime();
}
