#pragma once
#include <juce_core/juce_core.h>

#include <memory>

class LibraryFileEntry;

//==============================================================================
// A catalogue of library files: one record (LibraryFileEntry) per file, keyed by its full path,
// and three sorted lists that the browsers' filters offer: the packs, the instrument types per
// pack ("All:" + type for every type, pack + ":" + type), and the sub-types per instrument type
// (type + ":" + sub-type). The lists are sorted in natural order ignoring case and hold no two
// texts that compare equal that way.
//
// The collection's own thread ("AudioFileCollection thread") only translates every record again
// after the interface language changed: starting it runs ResetTranslations once.
//
// Locks: entriesLock around every change and walk of the records (before the map's own lock);
// packsLock around the reads of the pack list from other threads.
class AudioFileCollection : private juce::Thread
{
public:
    AudioFileCollection();

    // Asks the thread to stop, waits up to 1000 ms, then deletes every record.
    ~AudioFileCollection() override;

    //==============================================================================
    // Records.

    // Stores the record under its full path. Callers add only paths that Contains does not hold;
    // a second record for a path already held is dropped, so that no pointer handed out to the
    // first one is left dangling.
    void AddEntry(std::unique_ptr<LibraryFileEntry> entry);

    // The record of the full path, or null.
    LibraryFileEntry* FindEntry(const juce::String& fullPath) const;
    bool Contains(const juce::String& fullPath) const { return FindEntry(fullPath) != nullptr; }

    // The "FullPath" of the first record (in map order) whose "FileName" equals the last part of
    // the path (after the last "/" or backslash), ignoring case; empty when none does.
    juce::String FindFullPathByFileName(const juce::String& path) const;

    int GetNumEntries() const;

    // Calls the visitor for every record in the map's order, under the records' lock: the visitor
    // must not wait for another thread that uses this collection.
    template <typename Visitor>
    void VisitEntries(Visitor&& visitor) const
    {
        const juce::ScopedLock sl(entriesLock);
        for (juce::HashMap<juce::String, LibraryFileEntry*>::Iterator it(entries); it.next();)
            visitor(*it.getValue());
    }

    // Deletes every record and empties the three lists.
    void Clear();

    // Deletes the records whose files no longer exist (renamed or deleted since they were
    // catalogued); the lists stay. The number deleted.
    int RemoveMissingEntries();

    //==============================================================================
    // The filter lists.

    int GetNumPacks() const;
    juce::String GetPack(int index) const; // empty when out of range

    // Direct access for the filters; they read under their own load lock, which the loads hold.
    const juce::StringArray& GetPackInstruments() const { return packInstruments; }
    const juce::StringArray& GetInstrumentSubTypes() const { return instrumentSubTypes; }

    //==============================================================================
    // Translates every record again (the thread's work), under the records' lock.
    void ResetTranslations();

    // Starts the thread, which runs ResetTranslations once and ends.
    void StartRetranslation();

    static constexpr int initialSlots = 101;
    static constexpr int stopTimeoutMs = 1000;

private:
    void run() override; // "AudioFileCollection thread"

    //==============================================================================
    juce::HashMap<juce::String, LibraryFileEntry*> entries { initialSlots }; // owned records
    juce::CriticalSection entriesLock;
    juce::StringArray packs, packInstruments, instrumentSubTypes;
    juce::CriticalSection packsLock;

    JUCE_DECLARE_NON_COPYABLE(AudioFileCollection)
};
