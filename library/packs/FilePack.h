#pragma once
#include <juce_core/juce_core.h>

#include "audio/library/AudioFileCollection.h"

//==============================================================================
// The browsable catalogue of one kind of content file: the files of a factory content folder and
// of the user's own folder that match a wildcard, described by the catalogue index files that ship
// with the content, grouped into packs ("All", "User", then the content's folders), instrument
// types and sub-types, filtered by a search text and kept in one list sorted by name (natural
// order, case ignored). Owners step through the list, look entries up by name, rename and delete
// user files, and update the pack when folders change.
//
// Made empty by its owner; SetFolders and Update make it usable. Every operation takes the pack's
// re-entrant lock; index arguments out of range give an empty text, -1 or nothing. Owners call
// from the message thread, the graph server's threads and loader threads.
//
// The pack's own thread ("FilePack thread") applies search requests: it starts with the first
// Search, coalesces requests typed in quick succession to the latest text, rebuilds the list and
// posts (notice data type, DF_SEARCH) so that the views read it again. Destruction stops it,
// waiting up to 100 ms.
class FilePack : private juce::Thread
{
public:
    FilePack();
    ~FilePack() override;

    //==============================================================================
    // Stores the folders and patterns. Both file wildcards (and the index-file wildcard) are
    // trimmed, and one that begins with "." gets "*" in front (".ppd" is "*.ppd"). A data type of
    // 0 means that no catalogue index files are read.
    void SetFolders(const juce::File& factoryFolder, const juce::String& factoryWildcard, const juce::File& userFolder,
                    const juce::String& userWildcard, const juce::String& metadataWildcard, int dataType);

    // Whether files are searched in sub-folders (on by default); owners set it before the first
    // update.
    void SetSearchFilesInSubFolders(bool search);
    bool GetSearchFilesInSubFolders() const;

    // Rescans: the index files (when a data type and an index wildcard are set and the thread, when
    // given, is not asked to stop), then the factory folder for the factory wildcard and, when the
    // user wildcard differs, for that one too, then the user folder for the user wildcard only;
    // files of size 0 and files already catalogued are skipped, and entries whose files have gone
    // are dropped; then the packs and the list. The label names the update in the timing log line.
    void Update(const juce::String& label, juce::Thread* thread);

    //==============================================================================
    // The list.
    int GetNumFiles() const;
    juce::String GetFilePath(int index) const;       // full path
    juce::String GetFileName(int index) const;       // file name without extension
    bool IsUserFile(int index) const;                // lies below the user folder
    int IndexOfFile(const juce::File& file) const;   // first equal file, or -1
    // The path of the first file whose name with extension equals the name exactly, else empty.
    juce::String FindPathByFileName(const juce::String& name) const;
    // Binary search in natural order (case ignored) down to four entries, then an exact match of
    // the name without extension among them; -1 when none.
    int IndexOfName(const juce::String& name) const;

    // The owner's current file: -1 after every rebuild. SelectNext goes to current + 1 (0 after
    // the last), SelectPrevious to current - 1 (the last after 0); each returns the new index.
    void SetCurrentIndex(int index);
    int GetCurrentIndex() const;
    int SelectNext();
    int SelectPrevious();

    // Moves the file to one in the same folder named after the new name (made legal for a file
    // name) with the old extension, then updates; the move's result.
    bool RenameFile(int index, const juce::String& newName);
    // Deletes the file, then updates with the label "Remove " + index.
    void DeleteFile(int index);

    //==============================================================================
    // Packs: 0 "All", 1 "User", then folder names. An index of -1 means the selected entry.
    int GetNumPacks() const;
    juce::String GetPackName(int index) const;
    void SelectPack(int index); // type and sub-type back to "All", the list rebuilt
    int GetSelectedPack() const;

    // Instrument types ("pack:type", index 0 "All:All"): the part after the first ":".
    int GetNumInstrumentTypes() const;
    juce::String GetInstrumentType(int index) const;
    void SelectInstrumentType(int index); // sub-type back to "All", rebuilt without search text
    int GetSelectedInstrumentType() const;

    // Sub-types of the selected type ("type:sub-type").
    int GetNumSubTypes() const;
    juce::String GetSubType(int index) const;
    void SelectSubType(int index);
    int GetSelectedSubType() const;

    // Rebuilds the list for the pack and search text (the pack's filters as they are).
    void BuildFileList(int packIndex, const juce::String& search);

    //==============================================================================
    // Hands the text to the pack's thread, which rebuilds the list and posts (dataType, DF_SEARCH).
    void Search(const juce::String& text, int dataType);

    //==============================================================================
    // The catalogue behind the list.
    AudioFileCollection& GetCollection() { return collection; }

    juce::File GetFactoryFolder() const;
    juce::File GetUserFolder() const;
    juce::String GetFactoryWildcard() const;
    juce::String GetUserWildcard() const;
    juce::String GetMetadataWildcard() const;
    int GetDataType() const;

    //==============================================================================
    // The sound browser's favourites filter, installed by the interface: whether the browser is
    // open with its favourites filter on, and whether a file is among the favourites. Without them
    // (and in programs without an interface) every file passes.
    struct FavouritesHooks
    {
        bool (*favouritesOnly)() = nullptr;
        bool (*isFavourite)(const juce::String& fullPath) = nullptr;
    };
    static void InstallFavouritesHooks(const FavouritesHooks& hooks);

    static constexpr int allPackIndex = 0;
    static constexpr int userPackIndex = 1;
    static constexpr int stopTimeoutMs = 100;
    static constexpr int searchWaitMs = 1000;

private:
    void run() override; // "FilePack thread"
    void ApplyPendingSearch();
    void BuildPackList();
    void InsertSorted(const juce::File& file);

    // The part of "key:display" after the first ":", empty when there is no ":" after the first
    // character.
    static juce::String DisplayPart(const juce::String& entry);

    //==============================================================================
    juce::CriticalSection lock; // guards everything below
    juce::File factoryFolder, userFolder;
    juce::String factoryWildcard, userWildcard, metadataWildcard;
    int dataType = 0;
    AudioFileCollection collection;
    juce::StringArray instrumentTypes;
    int selectedInstrumentType = 0;
    juce::StringArray subTypes;
    int selectedSubType = 0;
    juce::Array<juce::File> files;
    int currentIndex = -1;
    juce::StringArray packs;
    int selectedPack = 0;
    juce::String pendingSearch;
    bool searchPending = false;
    int noticeDataType = 0;
    int noticeFunction = 0;
    bool searchFilesInSubFolders = true;
    bool searchPacksInSubFolders = false;

    JUCE_DECLARE_NON_COPYABLE(FilePack)
};

// Sorts files by their names with extension in natural order (digit runs compare as numbers,
// case ignored).
void SortFilesByName(juce::Array<juce::File>& files);
