#pragma once
#include <juce_core/juce_core.h>

#include <atomic>

//==============================================================================
// Whether content that ships apart from the program is in place: the core library content, the
// integrated synthesizer's content folder and the files of the hidden mini game.

// Set by IsCoreContentInstalled when no options file exists yet; the core-content installer reads
// it (a first installation that the user cancels removes its partly copied content).
extern std::atomic<bool> g_fresh_install;

// Icons that a complete core content installation holds in the skins' "icons" folder.
inline constexpr int requiredCoreIconCount = 176;

// The core content counts as installed when the options file ("options.xml" in GetLogsFolder)
// exists and the icons folder (GetIconsFolder) holds at least requiredCoreIconCount files.
// Without an options file g_fresh_install is set and the result is false. A program that runs
// from an app package also needs the options file to record the completed content download
// ("<TEL314_tree_downloaded>1</TEL314_tree_downloaded>"); the caller says whether it does.
// False without setting the flag while the user folder is not placed.
bool IsCoreContentInstalled(bool runsFromAppPackage);

// Keeps the integrated synthesizer's content folder in the shared library equal to the copy
// inside the installation: the program folder's "Tessaro Library/Aurimar" against the same
// folders in the shared documents folder. When the source holds at least one file and the two
// file counts (all files, with sub-folders) differ, the destination is deleted and the source
// copied there. Failures are not reported. The second overload names both folders.
void SyncEngineContentFolder();
void SyncEngineContentFolder(const juce::File& sourceFolder, const juce::File& destinationFolder);

// The files of the mini game in the skins' "About" folder, in the order they are tested.
const juce::StringArray& GetMiniGameFileNames();

// True when a song is open (the caller asks the graph server) and every mini game file exists.
bool IsMiniGameAvailable(bool songIsOpen);
