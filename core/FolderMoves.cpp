#include "core/FolderMoves.h"

#include "core/SessionLogger.h"

namespace FolderMovesDetail
{
const char* const category = "MoveFolderContents()";
const char* const leftOutName = "New Song";
const char* const optionsFileName = "options.xml";

bool IsSameOrInside(const juce::File& inner, const juce::File& outer)
{
    return inner == outer || inner.isAChildOf(outer);
}

juce::Array<juce::File> ListEntries(const juce::File& folder, int whatToFind)
{
    return folder.findChildFiles(whatToFind, false, "*", juce::File::FollowSymlinks::no);
}

// Copies a file, a link (as a link) or a folder with everything in it. A folder copy that
// breaks off is removed again.
bool CopyEntry(const juce::File& entry, const juce::File& target)
{
    if (entry.isSymbolicLink())
        return juce::File::createSymbolicLink(target, entry.getNativeLinkedTarget(), false);

    if (!entry.isDirectory())
        return entry.copyFileTo(target);

    if (!target.createDirectory().wasOk())
        return false;
    for (const auto& child : ListEntries(entry, juce::File::findFilesAndDirectories))
    {
        if (!CopyEntry(child, target.getChildFile(child.getFileName())))
        {
            target.deleteRecursively(false);
            return false;
        }
    }
    return true;
}

bool IsKindWanted(const juce::File& entry, FolderMoves::Kinds kinds)
{
    const bool folder = entry.isDirectory() && !entry.isSymbolicLink();
    const auto mask = (int) kinds;
    return folder ? (mask & (int) FolderMoves::Kinds::folders) != 0 : (mask & (int) FolderMoves::Kinds::files) != 0;
}

void LogStayed(const juce::File& entry, const juce::File& target, const juce::String& why)
{
    LogSessionMessage("Could not move " + entry.getFullPathName() + " to " + target.getFullPathName() + ": " + why,
                      category);
}

enum class MoveCheck
{
    proceed,
    nothingToDo, // no source, or every entry is already where it should go
    refused
};

// Checks a move before any entry moves, and creates the destination.
MoveCheck CheckMove(const juce::File& source, const juce::File& destination)
{
    if (!source.isDirectory() || source == destination)
        return MoveCheck::nothingToDo;
    if (destination.isAChildOf(source))
    {
        LogSessionMessage("Not moving " + source.getFullPathName() + " into itself", category);
        return MoveCheck::refused;
    }
    if (!destination.createDirectory().wasOk())
    {
        LogSessionMessage("Could not create " + destination.getFullPathName(), category);
        return MoveCheck::refused;
    }
    return MoveCheck::proceed;
}
} // namespace FolderMovesDetail

bool FolderMoves::MoveEntryWithCopyFallback(const juce::File& entry, const juce::File& target)
{
    using namespace FolderMovesDetail;
    if (IsSameOrInside(target, entry))
    {
        LogStayed(entry, target, "the target lies inside it");
        return false;
    }
    if (target.exists() || target.isSymbolicLink())
    {
        LogStayed(entry, target, "the target exists");
        return false;
    }

    if (!entry.isSymbolicLink() && entry.moveFileTo(target))
        return true;

    if (!CopyEntry(entry, target))
    {
        if (!entry.isDirectory() || entry.isSymbolicLink())
            target.deleteFile();
        LogStayed(entry, target, "neither a move nor a copy succeeded");
        return false;
    }

    const bool removed = entry.isSymbolicLink() || !entry.isDirectory() ? entry.deleteFile()
                                                                         : entry.deleteRecursively(false);
    if (!removed)
        LogSessionMessage("Copied " + entry.getFullPathName() + " but could not delete it", category);
    return true;
}

bool FolderMoves::MoveFolderContents(const juce::File& source, const juce::File& destination, bool replaceExisting,
                                     bool deleteSourceAfterwards, Kinds kinds)
{
    using namespace FolderMovesDetail;
    if (const auto check = CheckMove(source, destination); check != MoveCheck::proceed)
        return check == MoveCheck::nothingToDo;

    bool allMoved = true;
    for (const auto& entry : ListEntries(source, juce::File::findFilesAndDirectories))
    {
        if (!IsKindWanted(entry, kinds) || entry.getFileNameWithoutExtension() == leftOutName)
            continue;

        const auto target = destination.getChildFile(entry.getFileName());
        if (IsSameOrInside(destination, entry))
        {
            LogStayed(entry, target, "the destination lies inside it");
            allMoved = false;
            continue;
        }
        if (target.exists() || target.isSymbolicLink())
        {
            if (!replaceExisting)
            {
                allMoved = false;
                continue;
            }
            if (IsSameOrInside(source, target))
            {
                LogStayed(entry, target, "replacing it would delete the source");
                allMoved = false;
                continue;
            }
            const bool deleted = target.isDirectory() && !target.isSymbolicLink() ? target.deleteRecursively(false)
                                                                                   : target.deleteFile();
            if (!deleted)
            {
                LogStayed(entry, target, "the entry there could not be deleted");
                allMoved = false;
                continue;
            }
        }
        if (!MoveEntryWithCopyFallback(entry, target))
            allMoved = false;
    }

    if (deleteSourceAfterwards && ListEntries(source, juce::File::findFilesAndDirectories).isEmpty())
        source.deleteFile();
    return allMoved;
}

bool FolderMoves::CopyFolderRecursively(const juce::File& source, const juce::File& destination)
{
    return MoveFolderContents(source, destination, true, false, Kinds::both);
}

bool FolderMoves::MoveUserFiles(const juce::File& source, const juce::File& destination)
{
    using namespace FolderMovesDetail;
    if (const auto check = CheckMove(source, destination); check != MoveCheck::proceed)
        return check == MoveCheck::nothingToDo;

    bool allMoved = true;
    bool optionsSuperseded = false;
    for (const auto& file : ListEntries(source, juce::File::findFiles))
    {
        const auto target = destination.getChildFile(file.getFileName());
        if (file.getFileName() == optionsFileName && target.exists())
        {
            optionsSuperseded = true; // the user's own options win
            continue;
        }
        if ((target.existsAsFile() || target.isSymbolicLink()) && !target.deleteFile())
        {
            LogStayed(file, target, "the file there could not be replaced");
            allMoved = false;
            continue;
        }
        if (!MoveEntryWithCopyFallback(file, target))
            allMoved = false;
    }

    const auto left = ListEntries(source, juce::File::findFilesAndDirectories);
    const bool onlySuperseded = left.isEmpty()
                                || (left.size() == 1 && optionsSuperseded && left[0].getFileName() == optionsFileName);
    if (onlySuperseded)
        source.deleteRecursively(false);
    return allMoved;
}
