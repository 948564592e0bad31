#include "audio/library/AudioFileCollection.h"

#include "audio/library/LibraryFileEntry.h"
#include "core/Profiler.h"

AudioFileCollection::AudioFileCollection() : juce::Thread("AudioFileCollection thread") {}

AudioFileCollection::~AudioFileCollection()
{
    stopThread(stopTimeoutMs);
    Clear();
}

void AudioFileCollection::AddEntry(std::unique_ptr<LibraryFileEntry> entry)
{
    if (entry == nullptr)
        return;

    const auto key = entry->GetPath().getFullPathName();
    const juce::ScopedLock sl(entriesLock);
    if (entries.contains(key))
        return; // the first record of a path stays
    entries.set(key, entry.release());
}

LibraryFileEntry* AudioFileCollection::FindEntry(const juce::String& fullPath) const
{
    const juce::ScopedLock sl(entriesLock);
    return entries[fullPath];
}

juce::String AudioFileCollection::FindFullPathByFileName(const juce::String& path) const
{
    const auto normalised = path.replaceCharacter('\\', '/');
    const auto fileName = normalised.fromLastOccurrenceOf("/", false, false);

    const juce::ScopedLock sl(entriesLock);
    for (juce::HashMap<juce::String, LibraryFileEntry*>::Iterator it(entries); it.next();)
        if (it.getValue()->GetAttribute("FileName").equalsIgnoreCase(fileName))
            return it.getValue()->GetAttribute("FullPath");
    return {};
}

int AudioFileCollection::GetNumEntries() const
{
    const juce::ScopedLock sl(entriesLock);
    return entries.size();
}

void AudioFileCollection::Clear()
{
    {
        const juce::ScopedLock sl(entriesLock);
        for (juce::HashMap<juce::String, LibraryFileEntry*>::Iterator it(entries); it.next();)
            delete it.getValue();
        entries.clear();
    }

    const juce::ScopedLock sl(packsLock);
    packs.clear();
    packInstruments.clear();
    instrumentSubTypes.clear();
}

int AudioFileCollection::RemoveMissingEntries()
{
    const juce::ScopedLock sl(entriesLock);
    juce::StringArray missing;
    for (juce::HashMap<juce::String, LibraryFileEntry*>::Iterator it(entries); it.next();)
        if (!it.getValue()->GetPath().existsAsFile())
            missing.add(it.getKey());
    for (const auto& key : missing)
    {
        delete entries[key];
        entries.remove(key);
    }
    return missing.size();
}

int AudioFileCollection::GetNumPacks() const
{
    const juce::ScopedLock sl(packsLock);
    return packs.size();
}

juce::String AudioFileCollection::GetPack(int index) const
{
    const juce::ScopedLock sl(packsLock);
    return packs[index];
}

void AudioFileCollection::ResetTranslations()
{
    Profiler profiler("AudioFileCollection::ResetTranslations", true);
    const juce::ScopedLock sl(entriesLock);
    for (juce::HashMap<juce::String, LibraryFileEntry*>::Iterator it(entries); it.next();)
        it.getValue()->RebuildTranslations();
}

void AudioFileCollection::StartRetranslation()
{
    startThread();
}

void AudioFileCollection::run()
{
    ResetTranslations();
}
