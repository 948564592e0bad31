#pragma once
#include <juce_core/juce_core.h>

// The program's own folders, as start-up has placed them.

// The folder that holds the running program file.
juce::File GetApplicationFolder();

// The user folder that holds the options file and the session logs; empty until the library
// set-up has placed it. Any thread.
juce::File GetLogsFolder();
void SetLogsFolder(const juce::File& folder);

// Deletes every file and sub-folder inside the folder; the folder itself stays, a missing folder
// stays missing. Failures are not reported: what cannot be deleted stays.
void EmptyFolder(const juce::File& folder);

// Deletes the program's temporary folder with all its content when it exists.
void DeleteTempFolder();
