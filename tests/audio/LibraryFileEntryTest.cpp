// A catalogued file: its attributes, translations and the search rule; the catalogue's records.
#include <gtest/gtest.h>

#include "audio/library/AudioFileCollection.h"
#include "audio/library/LibraryFileEntry.h"

namespace LibraryFileEntryTestSupport
{
juce::StringArray Words(const juce::String& text)
{
    return juce::StringArray::fromTokens(text, " \n\r\t", "");
}
} // namespace LibraryFileEntryTestSupport

TEST(LibraryFileEntryTest, AttributesAndTheSearchRuleInEnglish)
{
    LibraryFileEntry entry(juce::File("/library/Drum Kits/Kicks/Kick 01.wav"));
    EXPECT_EQ(entry.GetName(), "Kick 01");
    EXPECT_EQ(entry.GetAttribute("FileName"), "Kick 01.wav");
    EXPECT_EQ(entry.GetAttribute("FullPath"), "/library/Drum Kits/Kicks/Kick 01.wav");
    EXPECT_EQ(entry.GetAttribute("Missing"), "");
    EXPECT_FALSE(entry.MatchesText("Kick")) << "the file's own name and path are not searched";

    entry.SetName("Punchy Kick 3");
    entry.SetAttribute("InstrumentType", "Drums");
    entry.SetAttribute("Pack", "Studio");
    EXPECT_FALSE(entry.MatchesText("Studio")) << "the translations are rebuilt only when asked";
    entry.RebuildTranslations();
    EXPECT_EQ(entry.GetAttribute("Name"), "Punchy Kick 3");

    struct Case
    {
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        { "", true },
        { "studio", true },                // any value, ignoring case
        { "kick 3", true },                // the whole text in one value
        { "drums studio", true },          // every word in some value
        { "drums techno", false },         // a word found nowhere
        { "  punchy   drums ", true },     // empty words are skipped
        { "wav", false },
    };
    for (const auto& c : cases)
    {
        const juce::String text(c.text);
        EXPECT_EQ(entry.MatchesSearch(text, LibraryFileEntryTestSupport::Words(text), text,
                                      LibraryFileEntryTestSupport::Words(text)),
                  c.matches)
            << c.text;
    }

    const juce::File moved("/library/Other/Kick.wav");
    entry.SetFile(moved);
    EXPECT_EQ(entry.GetPath(), moved);
    EXPECT_EQ(entry.GetAttribute("FullPath"), moved.getFullPathName());
}

TEST(LibraryFileEntryTest, CollectionKeepsTheFirstRecordOfAPathAndDropsMissingFiles)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("LibraryFileEntryTest", "");
    const auto kept = folder.getChildFile("Kicks").getChildFile("Kick.wav");
    const auto gone = folder.getChildFile("Gone.wav");
    ASSERT_TRUE(kept.create().wasOk());

    AudioFileCollection collection;
    auto first = std::make_unique<LibraryFileEntry>(kept);
    auto* firstRecord = first.get();
    collection.AddEntry(std::move(first));
    collection.AddEntry(std::make_unique<LibraryFileEntry>(kept));
    collection.AddEntry(std::make_unique<LibraryFileEntry>(gone));
    EXPECT_EQ(collection.GetNumEntries(), 2);
    EXPECT_EQ(collection.FindEntry(kept.getFullPathName()), firstRecord) << "the first record of a path stays";
    EXPECT_TRUE(collection.Contains(gone.getFullPathName()));

    // By file name: only a record whose "FileName" is exactly that name, ignoring case.
    EXPECT_EQ(collection.FindFullPathByFileName("C:\\elsewhere\\KICK.WAV"), kept.getFullPathName());
    EXPECT_EQ(collection.FindFullPathByFileName("Snare.wav"), "");

    EXPECT_EQ(collection.RemoveMissingEntries(), 1);
    EXPECT_FALSE(collection.Contains(gone.getFullPathName()));
    EXPECT_EQ(collection.FindEntry(kept.getFullPathName()), firstRecord);

    collection.Clear();
    EXPECT_EQ(collection.GetNumEntries(), 0);
    EXPECT_EQ(collection.GetNumPacks(), 0);
    EXPECT_EQ(collection.GetPack(0), "");
    folder.deleteRecursively();
}
