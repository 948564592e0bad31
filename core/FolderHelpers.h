#pragma once
#include <juce_core/juce_core.h>

// The program's own folders, path comparison, plug-in files, names for new audio files and the
// rule that gives every set document a folder of its own. The library folders are the ones the
// options have placed (g_options); a helper whose folder is not placed yet does nothing and
// returns an empty File.

// The folder that holds the running program file.
juce::File GetApplicationFolder();

// The user folder that holds the options file and the session logs; empty until the library
// set-up has placed it. Any thread.
juce::File GetLogsFolder();
void SetLogsFolder(const juce::File& folder);

// The library's "Skins" folder and its "icons" sub-folder; empty before the library is placed.
juce::File GetSkinsFolder();
juce::File GetIconsFolder();

// True when both paths are equal after turning every "\" into "/", lower-casing and trimming
// white space at both ends. The File overload compares the full paths. Pure; any thread.
bool IsSamePath(const juce::String& a, const juce::String& b);
bool IsSamePath(const juce::File& a, const juce::File& b);

// The text is not empty, is an absolute path and names an existing file (not a folder).
bool IsExistingAbsoluteFilePath(const juce::String& text);

// The name from its last "." to the end, the dot included; empty when it has none. Pure.
juce::String GetDotExtension(const juce::String& name);

// A plug-in file by name: an existing absolute file path is returned as it is; otherwise the
// name (the file name alone when it is an absolute path) is matched as a wildcard against the
// files and folders of each existing plug-in folder, in order and with their sub-folders, then
// against the files of the library's "Plugins" folder. The first match, else an empty File.
// The first overload takes the options' plug-in folder list and library folder.
juce::File FindPluginFile(const juce::String& name);
juce::File FindPluginFile(const juce::String& name, const juce::StringArray& pluginFolders,
                          const juce::File& libraryFolder);

// The machine field of the file's PE header (332 i386, 34404 AMD64), read from the DOS and PE
// headers of the file itself; 0 for a file that cannot be read or is no PE image. Any thread.
int GetPeFileMachine(const juce::File& file);
bool IsPeFile32Bit(const juce::File& file);
bool IsPeFile64Bit(const juce::File& file);

// A path for a new audio file in the options' audio-files folder: name + "-" + n + extension
// (".wav" when empty) for the first n from 1 to 1000 that names no existing file and was not
// handed out before in this run, else name + "-" + eight hexadecimal digits of a new UUID +
// extension. Every path handed out is remembered for the whole run, so two callers never get
// the same one. An empty File when the folder is not placed. Any thread (recording and
// freezing jobs call it); the check and the reservation happen under one lock.
juce::File MakeUniqueAudioFilePath(const juce::String& name, const juce::String& extension);
juce::File MakeUniqueAudioFilePath(const juce::File& folder, const juce::String& name,
                                   const juce::String& extension);

// "AutoSave.song" in the options' auto-save folder; empty before the user folder is placed.
juce::File GetAutoSaveSongPath();

// Deletes every file and sub-folder inside the folder, hidden ones included; the folder itself
// stays, a missing folder stays missing. Links inside are removed, never followed. Failures are
// not reported: what cannot be deleted stays.
void EmptyFolder(const juce::File& folder);

// Deletes the program's temporary folder with all its content when it exists.
void DeleteTempFolder();

// The file in which a set document is to be saved, so that every set lies in a folder of its
// own named after it:
// - an existing set file of version 3 or later (or one that is not XML) stays where it is; an
//   older one moves aside to its name + ".backup" and the result is <folder>/<name>/<file name>;
// - an existing folder <name> gives <name>/<name>.set;
// - a path where nothing exists gives <folder>/<name>/<file name> (".set" appended when missing),
//   unless the path already lies in a folder of its name; the folder is created.
// Failures to create the folder or to move the old file aside are not reported.
juce::File ResolveSetFilePath(const juce::File& path);
