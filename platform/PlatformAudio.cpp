#include "platform/PlatformAudio.h"

#include "platform/PlatformFolders.h"

#include <unistd.h>

bool PlatformAudio::IsAudioGraphAvailable()
{
    return false; // the interface belongs to another system; the framework's device types serve here
}

bool PlatformAudio::IsMidiServiceAvailable()
{
    return ::access("/dev/snd/seq", R_OK | W_OK) == 0;
}

juce::StringArray PlatformAudio::GetAcceptedDeviceTypes()
{
    return { "JACK", "ALSA" };
}

juce::StringArray PlatformAudio::GetDefaultPluginFolders()
{
    const auto home = PlatformFolders::GetUserHomeFolder();
    juce::StringArray folders { home.getChildFile(".vst").getFullPathName(),
                                home.getChildFile(".vst3").getFullPathName() };
    if (!PlatformFolders::IsHomeOverridden())
        folders.addArray({ "/usr/lib/vst", "/usr/lib/vst3", "/usr/local/lib/vst", "/usr/local/lib/vst3" });
    return folders;
}
