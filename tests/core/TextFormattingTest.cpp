#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/TextFormatting.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

TEST(TextFormatting, DescribeSysEx)
{
    const juce::uint8 shortData[] = { 0x41, 0x10 };
    EXPECT_EQ(DescribeSysEx(juce::MidiMessage::createSysExMessage(shortData, 2)), "SysEx: 0x41 0x10 ");
    EXPECT_EQ(DescribeSysEx(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100)), "SysEx: ");
    EXPECT_EQ(DescribeSysEx(juce::MidiMessage::createSysExMessage(nullptr, 0)), "SysEx: ");

    // A long message lists its first 128 data bytes only, each in two lower-case digits.
    std::vector<juce::uint8> data(200);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (juce::uint8) (i % 64);
    data[0] = 0x0a;
    data[127] = 0x7e;
    data[128] = 0x7d;
    const auto text = DescribeSysEx(juce::MidiMessage::createSysExMessage(data.data(), (int) data.size()));
    EXPECT_EQ(text.length(), 7 + 128 * 5);
    EXPECT_TRUE(text.startsWith("SysEx: 0x0a 0x01 "));
    EXPECT_TRUE(text.endsWith("0x7e "));
    EXPECT_FALSE(text.contains("0x7d"));
}

TEST(TextFormatting, FormatBinary)
{
    struct Case
    {
        int value;
        int bits;
        const char* text;
    };
    const Case cases[] = {
        { 0xA5, 8, "1010 0101" },
        { 5, 3, "101" },
        { 0x1F, 6, "01 1111" },
        { 0xFF, 4, "1111" },
        { 0x10, 5, "1 0000" },
        { 1, 0, "" },
        { 1, -3, "" },
        { -1, 32, "1111 1111 1111 1111 1111 1111 1111 1111" },
        { (int) 0x80000000u, 40, "1000 0000 0000 0000 0000 0000 0000 0000" },   // at most 32 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatBinary(c.value, c.bits), juce::String(c.text)) << c.value << "/" << c.bits;
}

TEST(TextFormatting, CodeVerifiersAreLongRandomAndUnreserved)
{
    const juce::String allowed("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    juce::StringArray seen;
    juce::String all;
    for (int i = 0; i < 50; ++i)
    {
        const auto verifier = MakeCodeVerifier();
        EXPECT_EQ(verifier.length(), 64);
        EXPECT_TRUE(verifier.containsOnly(allowed)) << verifier;
        EXPECT_FALSE(seen.contains(verifier));
        seen.add(verifier);
        all << verifier;
    }
    // 3200 draws reach both ends of the alphabet and most of it.
    int distinct = 0;
    for (auto c : allowed)
        distinct += all.containsChar(c) ? 1 : 0;
    EXPECT_GE(distinct, 60);
}

TEST(TextFormatting, TranslateStartupTextUsesTheLoadedTranslations)
{
    EXPECT_EQ(TranslateStartupText("Untranslated text"), "Untranslated text");

    juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(
        "language: Test\n\"Loading content...\" = \"Inhalt wird geladen...\"\n", false));
    EXPECT_EQ(TranslateStartupText("Loading content..."), "Inhalt wird geladen...");
    EXPECT_EQ(TranslateStartupText("Other"), "Other");
    juce::LocalisedStrings::setCurrentMappings(nullptr);
    EXPECT_EQ(TranslateStartupText("Loading content..."), "Loading content...");
}
