#include "core/SecretProtection.h"

#include "core/SessionLogger.h"
#include "platform/PlatformFolders.h"
#include "platform/PlatformSecurity.h"

#include <juce_cryptography/juce_cryptography.h>

namespace SecretProtectionDetail
{
constexpr size_t nonceSize = 16;
constexpr size_t tagSize = 32;
constexpr const char* encryptionLabel = "Tessaro secret encryption 1";
constexpr const char* authenticationLabel = "Tessaro secret authentication 1";

juce::CriticalSection& GetKeyLock()
{
    static juce::CriticalSection lock;
    return lock;
}

void AppendBigEndian32(juce::MemoryBlock& block, juce::uint32 value)
{
    const juce::uint8 bytes[4] = { (juce::uint8) (value >> 24), (juce::uint8) (value >> 16), (juce::uint8) (value >> 8),
                                   (juce::uint8) value };
    block.append(bytes, sizeof(bytes));
}

juce::MemoryBlock DeriveKey(const juce::MemoryBlock& key, const char* label)
{
    return SecretProtection::HmacSha256(key, label, strlen(label));
}

// XORs the data with the keystream of the encryption key and nonce.
void ApplyKeystream(const juce::MemoryBlock& encryptionKey, const juce::MemoryBlock& nonce, juce::uint8* data, size_t size)
{
    for (size_t offset = 0, block = 0; offset < size; offset += 32, ++block)
    {
        juce::MemoryBlock input(nonce);
        AppendBigEndian32(input, (juce::uint32) block);
        const auto stream = SecretProtection::HmacSha256(encryptionKey, input.getData(), input.getSize());
        const auto* streamBytes = static_cast<const juce::uint8*>(stream.getData());
        for (size_t i = 0; i < 32 && offset + i < size; ++i)
            data[offset + i] ^= streamBytes[i];
    }
}

juce::MemoryBlock ComputeTag(const juce::MemoryBlock& authenticationKey, const juce::String& context,
                             const void* nonceAndCiphertext, size_t size)
{
    juce::MemoryBlock message;
    message.append(SecretProtection::prefix, strlen(SecretProtection::prefix));
    const auto contextBytes = (size_t) context.getNumBytesAsUTF8();
    AppendBigEndian32(message, (juce::uint32) contextBytes);
    message.append(context.toRawUTF8(), contextBytes);
    message.append(nonceAndCiphertext, size);
    return SecretProtection::HmacSha256(authenticationKey, message.getData(), message.getSize());
}

bool EqualInConstantTime(const void* a, const void* b, size_t size)
{
    const auto* x = static_cast<const juce::uint8*>(a);
    const auto* y = static_cast<const juce::uint8*>(b);
    juce::uint8 difference = 0;
    for (size_t i = 0; i < size; ++i)
        difference = (juce::uint8) (difference | (x[i] ^ y[i]));
    return difference == 0;
}
} // namespace SecretProtectionDetail

//==============================================================================
juce::MemoryBlock SecretProtection::HmacSha256(const juce::MemoryBlock& key, const void* message, size_t size)
{
    constexpr size_t blockSize = 64;
    juce::MemoryBlock blockKey(blockSize, true);
    if (key.getSize() > blockSize)
    {
        const auto hashed = juce::SHA256(key).getRawData();
        blockKey.copyFrom(hashed.getData(), 0, hashed.getSize());
    }
    else if (key.getSize() > 0)
    {
        blockKey.copyFrom(key.getData(), 0, key.getSize());
    }

    juce::MemoryBlock inner(blockSize, false), outer(blockSize, false);
    for (size_t i = 0; i < blockSize; ++i)
    {
        inner[i] = (char) (blockKey[i] ^ 0x36);
        outer[i] = (char) (blockKey[i] ^ 0x5c);
    }
    inner.append(message, size);
    const auto innerHash = juce::SHA256(inner).getRawData();
    outer.append(innerHash.getData(), innerHash.getSize());
    return juce::SHA256(outer).getRawData();
}

juce::String SecretProtection::ProtectWithKey(const juce::String& secret, const juce::String& context,
                                              const juce::MemoryBlock& key, const juce::MemoryBlock& nonce)
{
    using namespace SecretProtectionDetail;
    if (secret.isEmpty())
        return {};
    if (key.getSize() != keySize || nonce.getSize() != nonceSize)
        return {};

    juce::MemoryBlock sealed(nonce);
    const auto plainSize = (size_t) secret.getNumBytesAsUTF8();
    sealed.append(secret.toRawUTF8(), plainSize);
    ApplyKeystream(DeriveKey(key, encryptionLabel), nonce, static_cast<juce::uint8*>(sealed.getData()) + nonceSize,
                   plainSize);
    const auto tag = ComputeTag(DeriveKey(key, authenticationLabel), context, sealed.getData(), sealed.getSize());
    sealed.append(tag.getData(), tag.getSize());
    return juce::String(prefix) + juce::Base64::toBase64(sealed.getData(), sealed.getSize());
}

bool SecretProtection::OpenWithKey(const juce::String& stored, const juce::String& context,
                                   const juce::MemoryBlock& key, juce::String& secret)
{
    using namespace SecretProtectionDetail;
    secret.clear();
    if (!IsProtectedForm(stored) || key.getSize() != keySize)
        return false;

    juce::MemoryOutputStream decoded;
    if (!juce::Base64::convertFromBase64(decoded, stored.substring((int) strlen(prefix))))
        return false;
    if (decoded.getDataSize() < nonceSize + tagSize)
        return false;

    const auto bodySize = decoded.getDataSize() - tagSize;
    const auto* bytes = static_cast<const juce::uint8*>(decoded.getData());
    const auto tag = ComputeTag(DeriveKey(key, authenticationLabel), context, bytes, bodySize);
    if (!EqualInConstantTime(tag.getData(), bytes + bodySize, tagSize))
        return false;

    juce::MemoryBlock plain(bytes + nonceSize, bodySize - nonceSize);
    const juce::MemoryBlock nonce(bytes, nonceSize);
    ApplyKeystream(DeriveKey(key, encryptionLabel), nonce, static_cast<juce::uint8*>(plain.getData()), plain.getSize());

    if (!juce::CharPointer_UTF8::isValidString(static_cast<const char*>(plain.getData()), (int) plain.getSize()))
        return false;
    secret = juce::String::fromUTF8(static_cast<const char*>(plain.getData()), (int) plain.getSize());
    return true;
}

bool SecretProtection::IsProtectedForm(const juce::String& stored)
{
    return stored.startsWith(prefix);
}

juce::File SecretProtection::GetKeyFile()
{
    return PlatformFolders::GetApplicationDataFolder().getChildFile("secrets.key");
}

bool SecretProtection::GetKey(juce::MemoryBlock& key, bool create)
{
    const juce::ScopedLock sl(SecretProtectionDetail::GetKeyLock());
    const juce::String category("SecretProtection::GetKey()");
    const auto file = GetKeyFile();
    key.reset();

    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (file.existsAsFile())
        {
            if (!PlatformSecurity::IsPrivateFile(file))
            {
                // Readable by others, or not a plain file of this user: never trust it blindly.
                if (!PlatformSecurity::MakeFilePrivate(file))
                {
                    LogSessionMessage("The key file is not the user's own plain file and is not used: "
                                          + file.getFullPathName(),
                                      category);
                    return false;
                }
                LogSessionMessage("The key file could be read by others; its access is now the user's only", category);
            }
            if (file.loadFileAsData(key) && key.getSize() == keySize)
                return true;
            key.reset();
            if (!create)
                return false;
            LogSessionMessage("The key file is damaged and is replaced; stored secrets must be entered again", category);
            juce::MemoryBlock fresh(keySize, true);
            if (PlatformSecurity::FillRandomBytes(fresh.getData(), fresh.getSize())
                && PlatformSecurity::WritePrivateFile(file, fresh, true))
            {
                key = fresh;
                return true;
            }
            break;
        }

        if (!create)
            return false;
        juce::MemoryBlock fresh(keySize, true);
        if (!PlatformSecurity::FillRandomBytes(fresh.getData(), fresh.getSize()))
            break;
        if (PlatformSecurity::WritePrivateFile(file, fresh, false))
        {
            key = fresh;
            return true;
        }
        // Another process may have made it at the same moment: read theirs.
    }

    LogSessionMessage("No key for stored secrets could be made at " + file.getFullPathName(), category);
    return false;
}

juce::String SecretProtection::Protect(const juce::String& secret, const juce::String& context)
{
    if (secret.isEmpty())
        return {};

    juce::MemoryBlock key;
    if (!GetKey(key, true))
        return {};

    juce::MemoryBlock nonce(SecretProtectionDetail::nonceSize, true);
    if (!PlatformSecurity::FillRandomBytes(nonce.getData(), nonce.getSize()))
    {
        LogSessionMessage("No random numbers for " + context + "; it is not stored", "SecretProtection::Protect()");
        return {};
    }
    return ProtectWithKey(secret, context, key, nonce);
}

SecretProtection::UnprotectResult SecretProtection::Unprotect(const juce::String& stored, const juce::String& context,
                                                              juce::String& secret)
{
    if (!IsProtectedForm(stored))
    {
        secret = stored;
        return UnprotectResult::plain;
    }

    juce::MemoryBlock key;
    if (GetKey(key, false) && OpenWithKey(stored, context, key, secret))
        return UnprotectResult::opened;

    secret.clear();
    LogSessionMessage("The stored value of " + context + " could not be opened and is dropped",
                      "SecretProtection::Unprotect()");
    return UnprotectResult::failed;
}
