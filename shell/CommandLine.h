#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// The switches of the program's command line. Matching follows the program's long-standing
// rules: "ScanPlugin" and ".song" are found case-sensitively anywhere in the line, the store
// switches ignore letter case.
class CommandLine
{
public:
    // True when the line asks for the plug-in scan mode.
    static bool IsScanMode(const juce::String& commandLine);

    // The plug-in path behind "ScanPlugin": after any blanks, a quoted path runs to the next
    // quotation mark, an unquoted one to the next blank; either ends at the end of the line.
    // A path of blanks only is empty.
    static juce::String GetScanPluginPath(const juce::String& commandLine);

    // True when the line names a song (it contains ".song").
    static bool HasSongPath(const juce::String& commandLine);

    // The song path: the line without its quotation marks, cut behind ".song".
    static juce::String GetSongPath(const juce::String& commandLine);

    // "-LaunchStore" and the page it asks for; the page is empty when no page switch is present.
    struct StoreRequest
    {
        bool launchStore = false;
        juce::String page;
    };
    static StoreRequest GetStoreRequest(const juce::String& commandLine);

    static bool IsAutoTest(const juce::String& commandLine);
};
