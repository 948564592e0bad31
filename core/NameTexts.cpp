#include "core/NameTexts.h"

#include "platform/PlatformFolders.h"

namespace NameTextsDetail
{
// Data types whose slot labels these texts give.
constexpr int dtStreamProcessor = 11; // DT_STREAM_PROCESSOR
constexpr int dtLiveControl = 34;     // DT_LIVE_CONTROL

// The digits at the end of the text, without leading zeros: "" when the text does not end with a
// digit or its trailing number is 0. This is the decimal text of the trailing number n, kept as
// text so that a number of any length is handled; n > 0 exactly when it is not empty.
juce::String TrailingNumberText(const juce::String& text)
{
    int start = text.length();
    while (start > 0 && juce::CharacterFunctions::isDigit(text[start - 1]))
        --start;

    while (start < text.length() && text[start] == '0')
        ++start;
    return text.substring(start);
}

// The decimal text of n + 1 for the decimal text of n > 0.
juce::String IncrementDecimalText(const juce::String& digits)
{
    juce::String result;
    int carry = 1;
    for (int i = digits.length(); --i >= 0;)
    {
        const int digit = (int) (digits[i] - '0') + carry;
        carry = digit / 10;
        result = juce::String::charToString((juce::juce_wchar) ('0' + digit % 10)) + result;
    }
    return carry > 0 ? "1" + result : result;
}
} // namespace NameTextsDetail

juce::String TranslateNumberedName(const juce::String& name)
{
    const auto number = NameTextsDetail::TrailingNumberText(name);
    const auto suffix = " " + number;
    if (number.isEmpty() || !name.endsWith(suffix))
        return juce::translate(name);

    return juce::translate(name.replace(suffix, "")) + suffix;
}

juce::String IncrementNameNumber(const juce::String& name)
{
    const auto trimmed = name.trimEnd();
    const auto number = NameTextsDetail::TrailingNumberText(trimmed);
    const int lastSpace = trimmed.lastIndexOfChar(' ');
    if (number.isEmpty() || lastSpace <= 0)
        return trimmed + " 2";

    // The trimmed name ends with the number's decimal text, so its last occurrence is that end.
    return trimmed.dropLastCharacters(number.length()) + NameTextsDetail::IncrementDecimalText(number);
}

int AlignmentFromName(const juce::String& text)
{
    const char* const names[] = { "auto", "bottom", "top", "left", "right", "center" };
    for (int i = 0; i < (int) juce::numElementsInArray(names); ++i)
        if (text == names[i])
            return i + 1;
    return 1;
}

juce::String AlignmentToName(int value)
{
    switch (value)
    {
        case 2: return "bottom";
        case 3: return "top";
        case 4: return "left";
        case 5: return "right";
        case 6: return "center";
        default: return "auto";
    }
}

juce::String GetProcessorKindLabel(int dataTypeId, int slotIndex, int generatorSlotIndex, int generatorProcessorType)
{
    if (dataTypeId == NameTextsDetail::dtLiveControl)
        return "Live Control";
    if (dataTypeId != NameTextsDetail::dtStreamProcessor)
        return {};
    if (slotIndex != generatorSlotIndex)
        return "Effect";

    const int t = generatorProcessorType;
    if (t <= 0 || t > 35)
        return "Plugin";
    if ((t >= 10 && t <= 14) || t == 24 || t == 26 || t == 35)
        return "Instrument";
    if ((t >= 15 && t <= 19) || t == 30 || t == 34)
        return "Plugin";
    return "Effect";
}

juce::String FormatByteSize(juce::int64 byteCount)
{
    if (byteCount >= (juce::int64) 10 << 30)
        return juce::String(byteCount >> 30) + "GB";
    if (byteCount >= (juce::int64) 1 << 20)
        return juce::String(byteCount >> 20) + "MB";
    if (byteCount < 1024)
        return juce::String(byteCount);
    return juce::String(byteCount >> 10) + "KB";
}

juce::String FormatWithThousandsSeparators(juce::int64 value)
{
    // The magnitude as unsigned, so that the most negative value has digits too.
    const bool negative = value < 0;
    const auto magnitude = negative ? (juce::uint64) 0 - (juce::uint64) value : (juce::uint64) value;
    const juce::String digits(magnitude);

    juce::String result;
    for (int i = 0; i < digits.length(); ++i)
    {
        if (i > 0 && (digits.length() - i) % 3 == 0)
            result << ",";
        result << digits.substring(i, i + 1);
    }
    return negative ? "-" + result : result;
}

juce::String GetUserDisplayName(const juce::String& name, const juce::String& emailAddress)
{
    if (name.isNotEmpty())
        return name;
    return emailAddress.removeCharacters(" ").upToFirstOccurrenceOf("@", false, false);
}

juce::String GetChildElementText(const juce::XmlElement* element, const juce::String& name,
                                 const juce::String& fallbackName)
{
    if (element == nullptr)
        return {};

    auto* child = element->getChildByName(name);
    if (child == nullptr && fallbackName.isNotEmpty())
        child = element->getChildByName(fallbackName);
    return child != nullptr ? child->getAllSubText().trim() : juce::String();
}

juce::String GetDefaultDeviceName()
{
    return PlatformFolders::GetComputerName().substring(0, 127);
}
