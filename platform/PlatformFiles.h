#pragma once
#include <juce_core/juce_core.h>

class PlatformFiles
{
public:
    // The time a file was created, for ordering files by age. This file system gives no
    // dependable creation time, so the time its content was last written stands for it:
    // files ordered this way (archived logs, backups) are not written again after they are made.
    static juce::Time GetCreationTime(const juce::File& file);
};
