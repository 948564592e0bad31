#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// Moving the entries of one folder into another, used when content folders change place: the
// library set-up, its migration of older layouts and the move of the user content folder.
//
// An entry is moved by renaming it; when that fails (another volume, a busy file) it is copied
// (a folder with all its contents) and the original is deleted only once the copy is complete;
// a copy that breaks off is removed again, so the original is then the only copy. Links are
// moved or copied as links and never followed. An entry is never moved into itself: an entry
// that is, or holds, the destination folder stays where it is, as does an entry whose
// replacement would delete the source folder. Failures are logged (category
// "MoveFolderContents()") and the entry stays in its old place; the functions return false
// when something that should have moved stayed behind. Any thread, but not two at once on
// the same folders.

class FolderMoves
{
public:
    // Which entries of the source folder are moved.
    enum class Kinds
    {
        folders = 1,
        files = 2,
        both = 3
    };

    // Moves the entries of the chosen kinds directly in the source (not descending) into the
    // destination, which is created when missing; entries whose name without extension is
    // "New Song" are left out and stay. With replaceExisting an entry of the same name in the
    // destination is deleted first (a folder with its contents); without it such an entry stays
    // and the source entry is not moved. With deleteSourceAfterwards the source folder is deleted
    // at the end, but only when nothing is left in it: left-out entries and entries that could
    // not move keep it. A missing source does nothing and gives true.
    static bool MoveFolderContents(const juce::File& source, const juce::File& destination, bool replaceExisting,
                                   bool deleteSourceAfterwards, Kinds kinds);

    // MoveFolderContents with replaceExisting, without deleting the source, for files and
    // folders: it moves the entries, so the source is left empty except for the left-out entries.
    static bool CopyFolderRecursively(const juce::File& source, const juce::File& destination);

    // Moves every file directly in the source into the destination (created when missing),
    // replacing files of the same name, except "options.xml", which moves only when the
    // destination has none. Then deletes the source folder when nothing but a superseded
    // "options.xml" is left in it (a sub-folder or a file that could not move keeps it).
    static bool MoveUserFiles(const juce::File& source, const juce::File& destination);

    // Moves one file, folder or link to the target path (rename, else copy and delete as above).
    // The target must not exist. False when the entry stayed where it was.
    static bool MoveEntryWithCopyFallback(const juce::File& entry, const juce::File& target);
};
