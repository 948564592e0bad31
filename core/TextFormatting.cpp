#include "core/TextFormatting.h"

#include "core/SessionLogger.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <exception>
#include <random>

namespace TextFormattingDetail
{
constexpr int maxSysExBytesShown = 128;
constexpr int codeVerifierLength = 64;

// Index 0-25 A-Z, 26-51 a-z, 52-61 0-9, 62-65 "-._~".
constexpr char codeVerifierAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
static_assert(sizeof(codeVerifierAlphabet) - 1 == 66);
} // namespace TextFormattingDetail

juce::String DescribeSysEx(const juce::MidiMessage& message)
{
    juce::String text("SysEx: ");
    if (!message.isSysEx())
        return text;

    // The raw bytes start with 0xF0; the closing 0xF7 is left out when present.
    const auto* raw = message.getRawData();
    int end = message.getRawDataSize();
    if (end > 1 && raw[end - 1] == 0xf7)
        --end;
    end = juce::jmin(end, 1 + TextFormattingDetail::maxSysExBytesShown);

    text.preallocateBytes((size_t) (end - 1) * 5 + 8);
    for (int i = 1; i < end; ++i)
        text << "0x" << juce::String::toHexString((int) raw[i]).paddedLeft('0', 2) << " ";
    return text;
}

juce::String FormatBinary(int value, int bitCount)
{
    const int count = juce::jmin(bitCount, 32);
    if (count <= 0)
        return {};

    const auto bits = (juce::uint32) value;
    juce::String text;
    text.preallocateBytes((size_t) count * 2);
    for (int bit = count - 1; bit >= 0; --bit)
    {
        text << (((bits >> bit) & 1u) != 0 ? "1" : "0");
        if (bit != 0 && bit % 4 == 0)
            text << " ";
    }
    return text;
}

juce::String MakeCodeVerifier()
{
    // The verifier guards the sign-in code against interception, so it is drawn from the
    // system's non-deterministic source rather than a time-seeded generator.
    char verifier[TextFormattingDetail::codeVerifierLength + 1] {};
    try
    {
        std::random_device source;
        std::uniform_int_distribution<int> index(0, 65);
        for (int i = 0; i < TextFormattingDetail::codeVerifierLength; ++i)
            verifier[i] = TextFormattingDetail::codeVerifierAlphabet[index(source)];
    }
    catch (const std::exception& e)
    {
        LogSessionMessage("No random source: " + juce::String(e.what()), "MakeCodeVerifier()");
        return {};
    }
    return juce::String(verifier);
}

juce::String TranslateStartupText(const juce::String& text)
{
    return juce::translate(text);
}
