#pragma once
#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
// The home screen's content: twelve tile texts and two lists of songs to start from, the lessons
// ("TuneForge/Tessaro Lessons V3" of the library) and the templates ("TuneForge/Templates").
// Each list holds one item per sub-folder X of its folder (not recursive, in natural order of
// the folder names) that holds the song "X/X.song": the translated folder name and that file.
//
// The graph server makes one at construction and refreshes it at the start of every full content
// load (loader thread); the views read it on the message thread. Every operation takes the
// record's lock.
class SongStarterLists
{
public:
    struct Item
    {
        juce::String displayName;
        juce::String songPath;
    };

    enum class List
    {
        lessons,
        templates
    };

    static constexpr int numTexts = 12;

    SongStarterLists();

    // The twelve tile texts again (the locale changed).
    void ResetTexts();

    // Rebuilds both lists from the library's folders (the options' lessons and templates folders).
    void Refresh();

    juce::String GetText(int index) const; // empty outside 0..11
    std::vector<Item> GetItems(List list) const;
    int GetNumItems(List list) const;

private:
    static std::vector<Item> ReadFolder(const juce::File& folder);

    mutable juce::CriticalSection lock;
    juce::StringArray texts;
    std::vector<Item> lessons, templates;

    JUCE_DECLARE_NON_COPYABLE(SongStarterLists)
};
