#include "audio/library/SongStarterLists.h"

#include "core/Options.h"
#include "core/SharedConstants.h"

#include <algorithm>

SongStarterLists::SongStarterLists()
{
    ResetTexts();
}

void SongStarterLists::ResetTexts()
{
    static constexpr const char* tileTexts[numTexts] = { "",      "Lessons",          "Learn to Create", "Demo Lessons",
                                                         "Learn to Create", "Play",   "Create and Share", "Store",
                                                         "Get More Sounds", "Play",   "Create and Share", "" };
    const juce::ScopedLock sl(lock);
    texts.clear();
    for (const auto* text : tileTexts)
        texts.add(text);
}

void SongStarterLists::Refresh()
{
    // The folders are read without the lock; only the swap is made under it.
    auto newLessons = ReadFolder(g_options.lessons_directory);
    auto newTemplates = ReadFolder(g_options.templates_directory);

    const juce::ScopedLock sl(lock);
    lessons = std::move(newLessons);
    templates = std::move(newTemplates);
}

std::vector<SongStarterLists::Item> SongStarterLists::ReadFolder(const juce::File& folder)
{
    std::vector<Item> items;
    if (folder == juce::File() || !folder.isDirectory())
        return items;

    auto subFolders = folder.findChildFiles(juce::File::findDirectories, false);
    std::sort(subFolders.begin(), subFolders.end(), [](const juce::File& a, const juce::File& b) {
        return a.getFileName().compareNatural(b.getFileName()) < 0;
    });

    for (const auto& subFolder : subFolders)
    {
        const auto song = subFolder.getChildFile(subFolder.getFileName() + g_song_extension);
        if (song.existsAsFile())
            items.push_back({ juce::translate(subFolder.getFileName()), song.getFullPathName() });
    }
    return items;
}

juce::String SongStarterLists::GetText(int index) const
{
    const juce::ScopedLock sl(lock);
    return texts[index];
}

std::vector<SongStarterLists::Item> SongStarterLists::GetItems(List list) const
{
    const juce::ScopedLock sl(lock);
    return list == List::lessons ? lessons : templates;
}

int SongStarterLists::GetNumItems(List list) const
{
    const juce::ScopedLock sl(lock);
    return (int) (list == List::lessons ? lessons.size() : templates.size());
}
