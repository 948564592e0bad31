#include "shell/CommandLine.h"

bool CommandLine::IsScanMode(const juce::String& commandLine)
{
    return commandLine.contains("ScanPlugin");
}

juce::String CommandLine::GetScanPluginPath(const juce::String& commandLine)
{
    const int at = commandLine.indexOf("ScanPlugin");
    if (at < 0)
        return {};

    auto rest = commandLine.substring(at + 10);
    int start = 0;
    while (start < rest.length() && rest[start] == ' ')
        ++start;
    rest = rest.substring(start);

    const auto path = rest.startsWithChar('"') ? rest.substring(1).upToFirstOccurrenceOf("\"", false, false)
                                               : rest.upToFirstOccurrenceOf(" ", false, false);
    // blanks name no file, quoted or not
    return path.trim().isEmpty() ? juce::String() : path;
}

bool CommandLine::HasSongPath(const juce::String& commandLine)
{
    return commandLine.contains(".song");
}

juce::String CommandLine::GetSongPath(const juce::String& commandLine)
{
    // A quoted path may be followed by further words: drop the opening quotation mark, and the
    // cut behind ".song" drops the closing one.
    auto path = commandLine;
    if (path.startsWithChar('"'))
        path = path.substring(1);
    if (path.endsWithChar('"'))
        path = path.dropLastCharacters(1);

    const int at = path.indexOf(".song");
    if (at > 0)
        path = path.substring(0, at + 5);
    return path;
}

CommandLine::StoreRequest CommandLine::GetStoreRequest(const juce::String& commandLine)
{
    StoreRequest request;
    if (!commandLine.containsIgnoreCase("-LaunchStore"))
        return request;

    request.launchStore = true;
    const std::pair<const char*, const char*> pages[] = {
        { "-Home", "Home" },         { "-Loops", "Loops" }, { "-Bundles", "Features" },
        { "-Features", "Features" }, { "-Cart", "Cart" },   { "-MyStuff", "My Stuff" },
    };
    for (const auto& [switchText, page] : pages)
    {
        if (commandLine.containsIgnoreCase(switchText))
        {
            request.page = page;
            break;
        }
    }
    return request;
}

bool CommandLine::IsAutoTest(const juce::String& commandLine)
{
    return commandLine.containsIgnoreCase("-AutoTest");
}
