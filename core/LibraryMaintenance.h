#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// Upkeep of the user library: removal of folders that earlier content versions left behind,
// single-file deletion, copying a song's sampler material and the platform form of stored paths.
// Everything runs on the caller's thread and reports no failure: what cannot be deleted or
// copied stays. Emptying a scratch folder is EmptyFolder (shell/FolderHelpers.h).
//
// The overloads without folders read the library folder and the colour-scheme folder of the
// options (g_options); they do nothing while the library folder is not placed.

// Deletes the content folders and files of earlier versions, in this order: the "Core" folders
// of the audio samples and of the drum kits (with the kits' "Core Kits", "Drum Wideo",
// "Drum Wideo 2" and "Demo Kits"), the "- Core" preset folders of the Voltan instruments (the
// composer's is "Core"), the files (not the sub-folders) of the drum-pattern folder, the skins'
// "share*.png" files, the colour schemes "Pulsegrid" and "RapidLanes", the old lesson and demo
// folders of "TuneForge", and "Plugin Presets/QX7/Free" when "Free Collection" exists beside it.
void RemoveObsoleteContentFolders();
void RemoveObsoleteContentFolders(const juce::File& libraryFolder, const juce::File& colorSchemesFolder);

// Deletes the "Splash" folders of the English locale skin ("Locales/en/Skins/Splash") and of the
// library skins ("Skins/Splash").
void RemoveOldSplashFolders();
void RemoveOldSplashFolders(const juce::File& libraryFolder);

// Deletes one file or empty folder. True when nothing is there afterwards (also when nothing
// was there before); false when the delete failed, for example on a folder that is not empty.
bool RemoveFile(const juce::File& file);

// Copies a song folder's sampler material into another song folder: the "Drum Sampler Files"
// folder with everything in it, and every sample-bank package directly in the source, replacing
// files of the same name. An empty source does nothing; the target is created when missing.
// A failed copy does not stop the others.
void CopyDrumSamplerFiles(const juce::File& sourceFolder, const juce::File& targetFolder);

// A stored path in the platform's form: both "/" and "\" become this system's separator, so a
// relative path written on another system (a sample reference of an SFZ file or a sample bank,
// imported content, the cache of prepared audio) resolves here. MakeDisplayPath is the same; it
// is the form in which such paths are shown. Pure.
juce::String ToNativeSeparators(const juce::String& path);
juce::String MakeDisplayPath(const juce::String& path);
