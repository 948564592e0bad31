#include "core/NameChecks.h"

#include "core/SharedConstants.h"

#include <limits>

namespace NameChecksDetail
{
// "/" + folder + "/" found in the path with backslashes turned into "/", ignoring letter case.
bool PathHasCloudFolder(const juce::String& path, const char* firstFolder, const char* secondFolder)
{
    const auto slashed = path.replaceCharacter('\\', '/');
    return slashed.containsIgnoreCase(juce::String("/") + firstFolder + "/")
        || slashed.containsIgnoreCase(juce::String("/") + secondFolder + "/");
}

// The integer at the start of the text, as the framework reads numbers (leading white space,
// an optional sign, then digits up to the first other character): 0 without digits. A value
// outside the 32-bit range is no valid id: -1.
int ReadDescriptionValue(const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    juce::int64 value = 0;
    for (; p.isDigit(); ++p)
    {
        value = value * 10 + (juce::int64) (*p - '0');
        if (value > (juce::int64) std::numeric_limits<int>::max() + 1)
            return -1;
    }

    value = negative ? -value : value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return -1;
    return (int) value;
}
} // namespace NameChecksDetail

bool ValidateItemName(const juce::String& name, juce::String& message)
{
    const juce::String invalid(g_invalid_name_characters);
    for (int i = 0; i < invalid.length(); ++i)
    {
        const auto c = invalid[i];
        if (name.containsChar(c))
        {
            message = juce::translate("Remove") + " " + juce::String::charToString(c) + " " + juce::translate("from")
                    + " " + juce::translate("name");
            return false;
        }
    }

    const char* failure = nullptr;
    if (name.startsWith(".."))
        failure = "Cannot start name with ..";
    else if (name.startsWithChar(' '))
        failure = "Cannot start name with space";
    else if (name.endsWithChar('.'))
        failure = "Cannot end name with .";
    else if (name.endsWithChar(' '))
        failure = "Cannot end name with space";

    if (failure == nullptr)
        return true;

    message = juce::translate(failure);
    return false;
}

juce::String SanitiseFileName(const juce::String& text)
{
    auto result = text;
    for (const auto c : { '"', '\\', '/', '?', '^', '|', '*', ',', ';', '@', '#' })
        result = result.replaceCharacter((juce::juce_wchar) c, '_');

    if (result.isNotEmpty() && result.containsOnly("."))
        result = result.replaceCharacter('.', '_');
    return result;
}

bool IsMidiFile(const juce::File& file)
{
    return file.existsAsFile() && (file.hasFileExtension(".mid") || file.hasFileExtension(".midi"));
}

bool IsOneDrivePath(const juce::String& path)
{
    return NameChecksDetail::PathHasCloudFolder(path, "CloudSaveMS", "CloudLoadMS");
}

bool IsGoogleDrivePath(const juce::String& path)
{
    return NameChecksDetail::PathHasCloudFolder(path, "CloudSaveGD", "CloudLoadGD");
}

bool IsCloudDrivePath(const juce::String& path)
{
    return IsOneDrivePath(path) || IsGoogleDrivePath(path);
}

int ParseIdAfterPrefix(const juce::String& description, const juce::String& key)
{
    const int separator = description.indexOf(g_drag_separator);
    const auto prefix = separator < 0 ? description : description.substring(0, separator);
    if (prefix != key)
        return -1;
    if (separator < 0)
        return 0;
    return NameChecksDetail::ReadDescriptionValue(description.substring(separator + 1));
}

juce::String GetTextAfterPrefix(const juce::String& description)
{
    const int separator = description.indexOf(g_drag_separator);
    if (separator < 0 || description.substring(0, separator) != g_drag_audio_file_key)
        return {};
    return description.substring(separator + 1);
}

bool IsValidDate(int year, int month, int day)
{
    const int currentYear = juce::Time::getCurrentTime().getYear();
    if (year < 1900 || year > currentYear || month < 0 || month > 11 || day < 1 || day > 31)
        return false;

    if (month == 3 || month == 5 || month == 8 || month == 10)
        return day <= 30;
    if (month == 1)
        return day <= ((year % 4 == 0 && year != 1900) ? 29 : 28);
    return true;
}
