#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// Keeps small secrets (sign-in tokens) in settings files without storing them in clear.
//
// Stored form: "enc1:" followed by the standard base64 form (with padding) of
//     nonce (16 random bytes) | ciphertext (as long as the UTF-8 secret) | tag (32 bytes)
// - The key is 32 random bytes in the per-user key file (GetKeyFile), which only the user may
//   read; it is made on the first Protect. Two keys are derived from it with HMAC-SHA256: the
//   encryption key (message "Tessaro secret encryption 1") and the authentication key (message
//   "Tessaro secret authentication 1").
// - Ciphertext: the secret XOR a keystream whose block i (i = 0, 1, ...) is
//   HMAC-SHA256(encryption key, nonce | i as 4 bytes big-endian).
// - Tag: HMAC-SHA256(authentication key, "enc1:" | length of the context as 4 bytes big-endian
//   | context | nonce | ciphertext). The context (the settings key's name) binds a stored value
//   to its place: a value copied under another key does not open.
// A stored text without the prefix is a plain value of an older file. Nothing here logs a
// secret or a key. Any thread.
class SecretProtection
{
public:
    static constexpr const char* prefix = "enc1:";
    static constexpr size_t keySize = 32;

    // The stored form of the secret; an empty secret stays empty. Empty (with a log line) when
    // no key could be had or made: the secret is then not stored at all.
    static juce::String Protect(const juce::String& secret, const juce::String& context);

    enum class UnprotectResult
    {
        plain,      // no prefix: the text itself is the secret (older files)
        opened,     // decrypted and authenticated
        failed      // the prefix, but no key, a damaged value or another key or context
    };

    // The secret of a stored text. On failure the secret is empty and a line is logged.
    static UnprotectResult Unprotect(const juce::String& stored, const juce::String& context, juce::String& secret);

    static bool IsProtectedForm(const juce::String& stored);

    // The key file: "secrets.key" in the application-data folder, mode 0600.
    static juce::File GetKeyFile();

    //==============================================================================
    // The scheme with a given key and nonce (pure; for tests and for the two calls above).
    static juce::String ProtectWithKey(const juce::String& secret, const juce::String& context,
                                       const juce::MemoryBlock& key, const juce::MemoryBlock& nonce);
    static bool OpenWithKey(const juce::String& stored, const juce::String& context, const juce::MemoryBlock& key,
                            juce::String& secret);

    // HMAC-SHA256 (RFC 2104) of the message with the key.
    static juce::MemoryBlock HmacSha256(const juce::MemoryBlock& key, const void* message, size_t size);

private:
    // Reads the key file; with create set, makes the key when there is none (or it is damaged).
    static bool GetKey(juce::MemoryBlock& key, bool create);
};
