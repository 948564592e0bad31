#pragma once
#include <juce_core/juce_core.h>

#include <atomic>

//==============================================================================
// The notch setting: screen space kept free beside a display cut-out. It lives outside the
// options, in "NotchOptions.xml" in the "Skins" folder of the default library folder (not the
// current one): root "notch_options", child "general" with the key element "notch_setting".
// Start-up does not load it, so it stays 0 unless something calls LoadNotchOptions.

// 0 "None", 1 "Left Side", 2 "Right Side", 3 "Both Sides". Any thread.
extern std::atomic<int> g_notch_setting;

// Writes the file with the current setting (through a temporary file); false on failure.
bool SaveNotchOptions();

// Reads the setting from every "general" child of the file, keeping the current value where the
// key is missing or is not one of the four settings; a file that is missing, does not parse or
// has another root changes nothing.
void LoadNotchOptions();

juce::File GetNotchOptionsFile();
