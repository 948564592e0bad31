#include "library/packs/FilePack.h"

#include "audio/library/LibraryFileEntry.h"
#include "core/LibraryMaintenance.h"
#include "core/Options.h"
#include "core/Profiler.h"
#include "core/SessionLogger.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

#include <algorithm>
#include <atomic>

namespace FilePackDetail
{
constexpr const char* allText = "All";
constexpr const char* userText = "User";

std::atomic<bool (*)()> favouritesOnlyHook { nullptr };
std::atomic<bool (*)(const juce::String&)> isFavouriteHook { nullptr };

juce::String NormaliseWildcard(const juce::String& wildcard)
{
    const auto trimmed = wildcard.trim();
    return trimmed.startsWithChar('.') ? "*" + trimmed : trimmed;
}

// The list's order: names without extension, natural order, case ignored.
int CompareListNames(const juce::String& a, const juce::String& b)
{
    return a.compareNatural(b, false);
}

// "a:b" translated part by part.
juce::String TranslateParts(const juce::String& entry)
{
    const int colon = entry.indexOfChar(1, ':');
    if (colon < 0)
        return juce::translate(entry);
    return juce::translate(entry.substring(0, colon)) + ":" + juce::translate(entry.substring(colon + 1));
}
} // namespace FilePackDetail

void SortFilesByName(juce::Array<juce::File>& files)
{
    std::stable_sort(files.begin(), files.end(), [](const juce::File& a, const juce::File& b) {
        return a.getFileName().compareNatural(b.getFileName(), false) < 0;
    });
}

//==============================================================================
FilePack::FilePack() : juce::Thread("FilePack thread") {}

FilePack::~FilePack()
{
    stopThread(stopTimeoutMs);
}

void FilePack::SetFolders(const juce::File& newFactoryFolder, const juce::String& newFactoryWildcard,
                          const juce::File& newUserFolder, const juce::String& newUserWildcard,
                          const juce::String& newMetadataWildcard, int newDataType)
{
    using FilePackDetail::NormaliseWildcard;
    const juce::ScopedLock sl(lock);
    factoryFolder = newFactoryFolder;
    factoryWildcard = NormaliseWildcard(newFactoryWildcard);
    userFolder = newUserFolder;
    userWildcard = NormaliseWildcard(newUserWildcard);
    metadataWildcard = NormaliseWildcard(newMetadataWildcard);
    dataType = newDataType;
}

void FilePack::SetSearchFilesInSubFolders(bool search)
{
    const juce::ScopedLock sl(lock);
    searchFilesInSubFolders = search;
}

bool FilePack::GetSearchFilesInSubFolders() const
{
    const juce::ScopedLock sl(lock);
    return searchFilesInSubFolders;
}

//==============================================================================
void FilePack::Update(const juce::String& label, juce::Thread* thread)
{
    Profiler profiler("FilePack::Update: " + label, true);
    const juce::ScopedLock sl(lock);

    // The content's catalogue index files are read into the collection here (which empties it
    // first) once the collection has its index-file reader.
    juce::ignoreUnused(thread);

    // Files renamed or deleted since the last update leave the list: otherwise a renamed file
    // would be listed under both names and a deleted one would stay.
    collection.RemoveMissingEntries();

    constexpr auto followLinks = juce::File::FollowSymlinks::noCycles;
    juce::Array<juce::File> found;
    if (factoryFolder != juce::File())
    {
        found.addArray(factoryFolder.findChildFiles(juce::File::findFiles, searchFilesInSubFolders, factoryWildcard,
                                                    followLinks));
        if (userWildcard != factoryWildcard)
            found.addArray(factoryFolder.findChildFiles(juce::File::findFiles, searchFilesInSubFolders, userWildcard,
                                                        followLinks));
    }
    if (userFolder != juce::File())
        found.addArray(
            userFolder.findChildFiles(juce::File::findFiles, searchFilesInSubFolders, userWildcard, followLinks));

    for (const auto& file : found)
    {
        if (file.getSize() <= 0 || collection.Contains(file.getFullPathName()) || !file.existsAsFile())
            continue;

        auto entry = std::make_unique<LibraryFileEntry>(file);
        const auto folder = file.getParentDirectory();
        if (folder != factoryFolder)
            entry->SetAttribute("Pack", folder.getFileName());
        collection.AddEntry(std::move(entry));

        if (g_options.debug_startup_output)
            LogSessionMessage(file.getFullPathName(), "FilePack::Update: " + label + ": Added file that is not in metadata");
    }

    BuildPackList();
    BuildFileList(selectedPack, {});
}

void FilePack::BuildPackList()
{
    const juce::ScopedLock sl(lock);
    packs.clear();

    juce::Array<juce::File> folders;
    for (const auto& root : { factoryFolder, userFolder })
        if (root != juce::File())
            folders.addArray(root.findChildFiles(juce::File::findDirectories, searchPacksInSubFolders, "*",
                                                 juce::File::FollowSymlinks::noCycles));
    SortFilesByName(folders);

    packs.add(juce::translate(FilePackDetail::allText));
    packs.add(juce::translate(FilePackDetail::userText));
    for (const auto& folder : folders)
        if (folder.getNumberOfChildFiles(juce::File::findFiles) > 0 && !packs.contains(folder.getFileName()))
            packs.add(folder.getFileName());
}

void FilePack::BuildFileList(int packIndex, const juce::String& search)
{
    using namespace FilePackDetail;
    const juce::ScopedLock sl(lock);

    currentIndex = -1;
    files.clearQuick();
    if (packIndex == userPackIndex)
    {
        selectedInstrumentType = 0;
        selectedSubType = 0;
    }

    // The names chosen before this rebuild.
    const auto typeName = GetInstrumentType(-1);
    const auto subTypeName = GetSubType(-1);
    instrumentTypes.clear();
    subTypes.clear();

    const auto packName = packs[packIndex];
    const bool showAll = packIndex == allPackIndex;

    const auto favouritesOnlyReader = favouritesOnlyHook.load();
    const auto isFavourite = isFavouriteHook.load();
    const bool favouritesOnly = favouritesOnlyReader != nullptr && isFavourite != nullptr && favouritesOnlyReader();

    const auto words = juce::StringArray::fromTokens(search, " \n\r\t", "");
    juce::StringArray translatedWords;
    for (const auto& word : words)
        translatedWords.add(word.isNotEmpty() ? juce::translate(word) : juce::String());
    const auto translatedSearch = juce::translate(search);

    if (packIndex != userPackIndex)
    {
        const auto all = juce::translate(allText);
        instrumentTypes.add(all + ":" + all);
        for (const auto& entry : collection.GetPackInstruments())
        {
            if (entry.indexOfChar(1, ':') < 0)
                continue;
            const auto translated = TranslateParts(entry);
            const auto pack = translated.upToFirstOccurrenceOf(":", false, false);
            if (pack == packName || (packName.isEmpty() && pack == all))
                instrumentTypes.add(translated);
        }

        if (selectedInstrumentType != 0 && typeName.isNotEmpty())
        {
            subTypes.add(typeName + ":" + all);
            for (const auto& entry : collection.GetInstrumentSubTypes())
            {
                if (entry.indexOfChar(1, ':') < 0)
                    continue;
                const auto translated = TranslateParts(entry);
                if (translated.upToFirstOccurrenceOf(":", false, false) == typeName)
                    subTypes.add(translated);
            }
        }
    }

    collection.VisitEntries([&](const LibraryFileEntry& entry) {
        const auto& file = entry.GetPath();

        if (!showAll)
        {
            if (packIndex == userPackIndex)
            {
                if (userFolder == juce::File() || !file.isAChildOf(userFolder))
                    return;
            }
            else if (entry.GetAttribute("Pack") != packName && file.getParentDirectory().getFileName() != packName)
            {
                return;
            }
        }

        if (selectedInstrumentType != 0 && juce::translate(entry.GetAttribute("InstrumentType")) != typeName)
            return;
        if (selectedSubType != 0 && juce::translate(entry.GetAttribute("SubType")) != subTypeName)
            return;

        if (!entry.MatchesSearch(search, words, translatedSearch, translatedWords)
            && !(search.isNotEmpty() && file.getFileNameWithoutExtension().containsIgnoreCase(search)))
            return;

        if (favouritesOnly && !isFavourite(file.getFullPathName()))
            return;

        InsertSorted(file);
    });
}

void FilePack::InsertSorted(const juce::File& file)
{
    // After any entry of an equal name: the first position whose name compares greater.
    const auto name = file.getFileNameWithoutExtension();
    int lo = 0, hi = files.size();
    while (lo < hi)
    {
        const int mid = (lo + hi) / 2;
        if (FilePackDetail::CompareListNames(files.getReference(mid).getFileNameWithoutExtension(), name) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    files.insert(lo, file);
}

//==============================================================================
int FilePack::GetNumFiles() const
{
    const juce::ScopedLock sl(lock);
    return files.size();
}

juce::String FilePack::GetFilePath(int index) const
{
    const juce::ScopedLock sl(lock);
    return juce::isPositiveAndBelow(index, files.size()) ? files.getReference(index).getFullPathName() : juce::String();
}

juce::String FilePack::GetFileName(int index) const
{
    const juce::ScopedLock sl(lock);
    return juce::isPositiveAndBelow(index, files.size()) ? files.getReference(index).getFileNameWithoutExtension()
                                                         : juce::String();
}

bool FilePack::IsUserFile(int index) const
{
    const juce::ScopedLock sl(lock);
    return juce::isPositiveAndBelow(index, files.size()) && userFolder != juce::File()
        && files.getReference(index).isAChildOf(userFolder);
}

int FilePack::IndexOfFile(const juce::File& file) const
{
    const juce::ScopedLock sl(lock);
    return files.indexOf(file);
}

juce::String FilePack::FindPathByFileName(const juce::String& name) const
{
    const juce::ScopedLock sl(lock);
    for (const auto& file : files)
        if (file.getFileName() == name)
            return file.getFullPathName();
    return {};
}

int FilePack::IndexOfName(const juce::String& name) const
{
    const juce::ScopedLock sl(lock);
    int lo = 0;
    int hi = files.size() - 1;
    int mid = (lo + hi) / 2;
    while (hi - lo > 3)
    {
        const int order = FilePackDetail::CompareListNames(files.getReference(mid).getFileNameWithoutExtension(), name);
        if (order == 0)
            return mid;
        if (order > 0)
            hi = mid;
        else
            lo = mid;
        mid = (lo + hi) / 2;
    }
    for (int i = std::max(lo, 0); i <= hi; ++i)
        if (files.getReference(i).getFileNameWithoutExtension() == name)
            return i;
    return -1;
}

void FilePack::SetCurrentIndex(int index)
{
    const juce::ScopedLock sl(lock);
    currentIndex = index;
}

int FilePack::GetCurrentIndex() const
{
    const juce::ScopedLock sl(lock);
    return currentIndex;
}

int FilePack::SelectNext()
{
    const juce::ScopedLock sl(lock);
    if (++currentIndex >= files.size())
        currentIndex = 0;
    return currentIndex;
}

int FilePack::SelectPrevious()
{
    const juce::ScopedLock sl(lock);
    if (--currentIndex < 0)
        currentIndex = files.size() - 1;
    return currentIndex;
}

bool FilePack::RenameFile(int index, const juce::String& newName)
{
    const juce::ScopedLock sl(lock);
    if (!juce::isPositiveAndBelow(index, files.size()))
        return false;

    const auto file = files.getReference(index);
    const auto target =
        file.getParentDirectory().getChildFile(juce::File::createLegalFileName(newName) + file.getFileExtension());
    const bool moved = file.moveFileTo(target);
    Update(newName, nullptr);
    return moved;
}

void FilePack::DeleteFile(int index)
{
    const juce::ScopedLock sl(lock);
    if (!juce::isPositiveAndBelow(index, files.size()))
        return;

    RemoveFile(files.getReference(index));
    Update("Remove " + juce::String(index), nullptr);
}

//==============================================================================
int FilePack::GetNumPacks() const
{
    const juce::ScopedLock sl(lock);
    return packs.size();
}

juce::String FilePack::GetPackName(int index) const
{
    const juce::ScopedLock sl(lock);
    return packs[index < 0 ? selectedPack : index];
}

void FilePack::SelectPack(int index)
{
    const juce::ScopedLock sl(lock);
    if (!juce::isPositiveAndBelow(index, packs.size()))
        return;
    selectedPack = index;
    selectedInstrumentType = 0;
    selectedSubType = 0;
    BuildFileList(index, {});
}

int FilePack::GetSelectedPack() const
{
    const juce::ScopedLock sl(lock);
    return selectedPack;
}

juce::String FilePack::DisplayPart(const juce::String& entry)
{
    const int colon = entry.indexOfChar(1, ':');
    return colon > 0 ? entry.substring(colon + 1) : juce::String();
}

int FilePack::GetNumInstrumentTypes() const
{
    const juce::ScopedLock sl(lock);
    return instrumentTypes.size();
}

juce::String FilePack::GetInstrumentType(int index) const
{
    const juce::ScopedLock sl(lock);
    return DisplayPart(instrumentTypes[index < 0 ? selectedInstrumentType : index]);
}

void FilePack::SelectInstrumentType(int index)
{
    const juce::ScopedLock sl(lock);
    if (!juce::isPositiveAndBelow(index, instrumentTypes.size()))
        return;
    selectedInstrumentType = index;
    selectedSubType = 0;
    BuildFileList(selectedPack, {});
}

int FilePack::GetSelectedInstrumentType() const
{
    const juce::ScopedLock sl(lock);
    return selectedInstrumentType;
}

int FilePack::GetNumSubTypes() const
{
    const juce::ScopedLock sl(lock);
    return subTypes.size();
}

juce::String FilePack::GetSubType(int index) const
{
    const juce::ScopedLock sl(lock);
    return DisplayPart(subTypes[index < 0 ? selectedSubType : index]);
}

void FilePack::SelectSubType(int index)
{
    const juce::ScopedLock sl(lock);
    if (!juce::isPositiveAndBelow(index, subTypes.size()))
        return;
    selectedSubType = index;
    BuildFileList(selectedPack, {});
}

int FilePack::GetSelectedSubType() const
{
    const juce::ScopedLock sl(lock);
    return selectedSubType;
}

//==============================================================================
void FilePack::Search(const juce::String& text, int newDataType)
{
    {
        const juce::ScopedLock sl(lock);
        pendingSearch = text;
        searchPending = true;
        dataType = newDataType;
        noticeDataType = newDataType;
        noticeFunction = DF_SEARCH;
    }

    if (isThreadRunning())
        notify();
    else
        startThread();
}

void FilePack::run()
{
    while (!threadShouldExit())
    {
        bool pending = false;
        {
            const juce::ScopedLock sl(lock);
            pending = searchPending;
        }
        if (pending)
            ApplyPendingSearch();
        wait(searchWaitMs);
    }
}

void FilePack::ApplyPendingSearch()
{
    // The text is taken and the flag cleared before the rebuild, so that a request arriving
    // meanwhile is served by the next turn.
    juce::String text;
    int type = 0, function = 0;
    {
        const juce::ScopedLock sl(lock);
        text = pendingSearch;
        pendingSearch.clear();
        searchPending = false;
        type = noticeDataType;
        function = noticeFunction;
        BuildFileList(selectedPack, text);
    }
    PostGuiNotice(type, function, {}, {}, {});
}

//==============================================================================
juce::File FilePack::GetFactoryFolder() const
{
    const juce::ScopedLock sl(lock);
    return factoryFolder;
}

juce::File FilePack::GetUserFolder() const
{
    const juce::ScopedLock sl(lock);
    return userFolder;
}

juce::String FilePack::GetFactoryWildcard() const
{
    const juce::ScopedLock sl(lock);
    return factoryWildcard;
}

juce::String FilePack::GetUserWildcard() const
{
    const juce::ScopedLock sl(lock);
    return userWildcard;
}

juce::String FilePack::GetMetadataWildcard() const
{
    const juce::ScopedLock sl(lock);
    return metadataWildcard;
}

int FilePack::GetDataType() const
{
    const juce::ScopedLock sl(lock);
    return dataType;
}

void FilePack::InstallFavouritesHooks(const FavouritesHooks& hooks)
{
    FilePackDetail::favouritesOnlyHook.store(hooks.favouritesOnly);
    FilePackDetail::isFavouriteHook.store(hooks.isFavourite);
}
