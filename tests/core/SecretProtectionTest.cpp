#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/SecretProtection.h"
#include "platform/PlatformSecurity.h"

#include <sys/stat.h>

namespace SecretProtectionTestDetail
{
juce::MemoryBlock Bytes(const juce::String& text)
{
    return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::MemoryBlock Filled(size_t size, juce::uint8 value)
{
    juce::MemoryBlock block(size);
    block.fillWith(value);
    return block;
}
} // namespace SecretProtectionTestDetail

TEST(SecretProtection, HmacSha256MatchesThePublishedVectors)
{
    using namespace SecretProtectionTestDetail;
    // RFC 4231, test cases 2 and 6 (a key longer than the block).
    const auto message = Bytes("what do ya want for nothing?");
    EXPECT_EQ(juce::String::toHexString(SecretProtection::HmacSha256(Bytes("Jefe"), message.getData(), message.getSize())
                                            .getData(),
                                        32, 0),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    const auto longMessage = Bytes("Test Using Larger Than Block-Size Key - Hash Key First");
    EXPECT_EQ(juce::String::toHexString(
                  SecretProtection::HmacSha256(Filled(131, 0xaa), longMessage.getData(), longMessage.getSize()).getData(),
                  32, 0),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(SecretProtection, SealedValuesOpenOnlyWithTheirKeyAndContext)
{
    using namespace SecretProtectionTestDetail;
    const auto key = Filled(32, 7);
    const auto nonce = Filled(16, 9);
    const juce::String secret(juce::CharPointer_UTF8("ya29.a0Af-token/with+symbols=and \xc3\xbc" "n\xc3\xaf" "code"));

    const auto sealed = SecretProtection::ProtectWithKey(secret, "google_access_token", key, nonce);
    ASSERT_TRUE(sealed.startsWith("enc1:"));
    EXPECT_FALSE(sealed.contains("ya29"));

    juce::String opened;
    EXPECT_TRUE(SecretProtection::OpenWithKey(sealed, "google_access_token", key, opened));
    EXPECT_EQ(opened, secret);

    struct Tamper
    {
        const char* what;
        juce::String stored, context;
        juce::MemoryBlock key;
    };
    auto flipped = sealed;
    const int at = flipped.length() / 2;
    flipped = flipped.replaceSection(at, 1, flipped[at] == 'A' ? "B" : "A");
    const Tamper cases[] = {
        { "another context", sealed, "google_refresh_token", key },
        { "another key", sealed, "google_access_token", Filled(32, 8) },
        { "a changed character", flipped, "google_access_token", key },
        { "cut short", sealed.dropLastCharacters(8), "google_access_token", key },
        { "not base64", "enc1:!!!!", "google_access_token", key },
        { "too short for a tag", "enc1:AAAA", "google_access_token", key },
    };
    for (const auto& c : cases)
    {
        juce::String result = "unchanged";
        EXPECT_FALSE(SecretProtection::OpenWithKey(c.stored, c.context, c.key, result)) << c.what;
        EXPECT_TRUE(result.isEmpty()) << c.what;
    }
}

TEST(SecretProtection, KeyFileIsPrivateAndNoncesDiffer)
{
    TestHome home;
    const auto first = SecretProtection::Protect("refresh-token", "microsoft_refresh_token");
    const auto second = SecretProtection::Protect("refresh-token", "microsoft_refresh_token");
    ASSERT_TRUE(first.startsWith("enc1:"));
    EXPECT_NE(first, second);

    const auto keyFile = SecretProtection::GetKeyFile();
    EXPECT_EQ(keyFile.getSize(), 32);
    EXPECT_TRUE(PlatformSecurity::IsPrivateFile(keyFile));

    juce::String secret;
    EXPECT_EQ(SecretProtection::Unprotect(second, "microsoft_refresh_token", secret),
              SecretProtection::UnprotectResult::opened);
    EXPECT_EQ(secret, "refresh-token");
    EXPECT_EQ(SecretProtection::Unprotect("older plain token", "microsoft_refresh_token", secret),
              SecretProtection::UnprotectResult::plain);
    EXPECT_EQ(secret, "older plain token");
    EXPECT_TRUE(SecretProtection::Protect("", "microsoft_refresh_token").isEmpty());

    // A key file that others could read is made private again before it is used.
    ASSERT_EQ(::chmod(keyFile.getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_EQ(SecretProtection::Unprotect(first, "microsoft_refresh_token", secret),
              SecretProtection::UnprotectResult::opened);
    EXPECT_TRUE(PlatformSecurity::IsPrivateFile(keyFile));

    // Without the key nothing opens, and nothing is made up.
    ASSERT_TRUE(keyFile.deleteFile());
    EXPECT_EQ(SecretProtection::Unprotect(first, "microsoft_refresh_token", secret),
              SecretProtection::UnprotectResult::failed);
    EXPECT_TRUE(secret.isEmpty());
    EXPECT_FALSE(keyFile.exists());
}
