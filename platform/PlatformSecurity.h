#pragma once
#include <juce_core/juce_core.h>

// The system's cryptographic random source and files that only the user may read. Any thread.
class PlatformSecurity
{
public:
    // Fills the buffer from the system's cryptographic random source. False when the source
    // could not give every byte (the buffer is then zeroed).
    static bool FillRandomBytes(void* buffer, size_t size);

    // Creates the file holding the data, readable and writable by the user only (mode 0600),
    // creating its folder (mode 0700) when missing. The data goes to a private temporary file
    // beside it that takes the file's name only once it is complete. With replaceExisting
    // false an existing file is never replaced: the result is then false and the file stays as
    // it was (two processes that race here end up sharing the first one's file).
    static bool WritePrivateFile(const juce::File& file, const juce::MemoryBlock& data, bool replaceExisting);

    // True when the file is a regular file (not a link) owned by the user that neither the
    // group nor others may read, write or run.
    static bool IsPrivateFile(const juce::File& file);

    // Takes every access of the group and of others away from the file. False on failure or
    // when the file is not the user's own regular file.
    static bool MakeFilePrivate(const juce::File& file);
};
