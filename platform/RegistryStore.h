#pragma once
#include <juce_core/juce_core.h>

// A small per-user store of named values, addressed the way the program addresses its
// registry values:
//
//     "HKEY_CURRENT_USER\\Software\\Tessaro\\Update\\BuildNumber"
//      hive              key                       value name
//
// The text before the first backslash is the hive (HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE,
// or HKCU / HKLM), the text after the last backslash is the value name, and what lies between
// is the key. A path that ends in a backslash names the key's default (unnamed) value. Hive,
// key and value names are compared ignoring case.
//
// Each hive is one XML file in <application data>/registry/<hive>.xml, created on the first
// write and replaced atomically on every write. Every call reads the file again, so values
// written by another process are seen at once; writers of all processes take turns through a
// lock file. A file that cannot be read as a store is treated as empty and replaced by the
// next write. All calls are thread-safe. Failures (bad path, unknown hive, missing value,
// wrong type, disk errors) return false.
class RegistryStore
{
public:
    static bool ValueExists(const juce::String& path);

    // False when the value is missing or is not a string.
    static bool ReadString(const juce::String& path, juce::String& result);
    static bool WriteString(const juce::String& path, const juce::String& value);

    // False when the value is missing or is not a 32-bit number.
    static bool ReadDword(const juce::String& path, juce::uint32& result);
    static bool WriteDword(const juce::String& path, juce::uint32 value);

    // False when there was no such value.
    static bool DeleteValue(const juce::String& path);
};
