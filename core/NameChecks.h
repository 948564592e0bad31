#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// Checks and clean-ups of texts that the dialogs, exporters, drop targets and account forms
// share. None keeps state; every function may be called on any thread.

// Checks a name that the user typed for a song, track, preset or file. The first failing check
// fills the message (translated) and gives false; when the name passes, the message is left as
// it was. In order: a character of g_invalid_name_characters (the first of that set, in its order,
// that occurs: "Remove <c> from name"), a start with "..", a start with a blank, an end with ".",
// an end with a blank. An empty name passes: callers that need a name test that themselves.
bool ValidateItemName(const juce::String& name, juce::String& message);

// The text with every double quotation mark, backslash, "/", "?", "^", "|", "*", ",", ";", "@"
// and "#" replaced by "_"; colons and angle brackets stay. A result made of full stops only
// ("." or "..") would name the folder itself or its parent, so its full stops become "_" too.
juce::String SanitiseFileName(const juce::String& text);

// The file exists as a file and its extension is ".mid" or ".midi", ignoring letter case.
bool IsMidiFile(const juce::File& file);

// Whether a path runs through one of the cloud-drive folders ("/CloudSaveMS/", "/CloudLoadMS/"
// for OneDrive, "/CloudSaveGD/", "/CloudLoadGD/" for Google Drive), ignoring letter case;
// backslashes count as "/".
bool IsOneDrivePath(const juce::String& path);
bool IsGoogleDrivePath(const juce::String& path);
bool IsCloudDrivePath(const juce::String& path);

// Drag descriptions ("key;value"). ParseIdAfterPrefix: when the part before the first ";" (the
// whole description when there is none) equals the key exactly, the integer after that ";"
// (0 when it is not a number, -1 when it does not fit 32 bits); otherwise -1.
int ParseIdAfterPrefix(const juce::String& description, const juce::String& key);

// Everything after the first ";" when the part before it is exactly g_drag_audio_file_key,
// otherwise the empty text.
juce::String GetTextAfterPrefix(const juce::String& description);

// A birth date check: the year between 1900 and the current year, the month 0 (January) to 11,
// the day 1 to 31 and within the month (29 February only in years divisible by 4, 1900 excepted).
bool IsValidDate(int year, int month, int day);
