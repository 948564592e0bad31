#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "common/TestHome.h"
#include "core/FolderHelpers.h"
#include "core/Options.h"

// A fresh TESSARO_HOME with a fixture library tree; the option folders the helpers read are
// pointed into it and restored afterwards.
class FolderHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedLibrary = g_options.library_directory;
        savedAudioFiles = g_options.audio_files_directory;
        savedAutoSave = g_options.user_auto_save_directory;
        savedPluginFolders = g_options.plugin_directories;

        root = home.GetFolder().getChildFile("fixture");
        library = root.getChildFile("Tessaro Library");
        library.createDirectory();
        g_options.library_directory = library;
    }

    void TearDown() override
    {
        g_options.library_directory = savedLibrary;
        g_options.audio_files_directory = savedAudioFiles;
        g_options.user_auto_save_directory = savedAutoSave;
        g_options.plugin_directories = savedPluginFolders;
    }

    static juce::File Write(const juce::File& file, const juce::String& text = "x")
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
        return file;
    }

    TestHome home;
    juce::File root, library;
    juce::File savedLibrary, savedAudioFiles, savedAutoSave;
    juce::StringArray savedPluginFolders;
};

TEST(FolderHelpersPaths, SamePathAndDotExtension)
{
    struct SameCase
    {
        const char* a;
        const char* b;
        bool same;
    };
    const SameCase same[] = {
        { "C:\\Songs\\A.song ", "c:/songs/a.song", true },
        { "  /home/x/Song.set", "/HOME/X/song.SET\t", true },
        { "/home/x/a.song", "/home/x/a.son", false },
        { "", "", true },
    };
    for (const auto& c : same)
        EXPECT_EQ(IsSamePath(juce::String(c.a), juce::String(c.b)), c.same) << c.a << " | " << c.b;
    EXPECT_TRUE(IsSamePath(juce::File("/tmp/A/b.wav"), juce::File("/tmp/a/B.WAV")));

    struct ExtensionCase
    {
        const char* name;
        const char* extension;
    };
    const ExtensionCase extensions[] = {
        { "archive.tar.gz", ".gz" }, { "README", "" }, { "song.", "." }, { ".hidden", ".hidden" },
    };
    for (const auto& c : extensions)
        EXPECT_EQ(GetDotExtension(c.name), juce::String(c.extension)) << c.name;
}

TEST_F(FolderHelpersTest, ExistingAbsoluteFilePathAndSkinFolders)
{
    const auto file = Write(root.getChildFile("a.txt"));
    EXPECT_TRUE(IsExistingAbsoluteFilePath(file.getFullPathName()));
    EXPECT_FALSE(IsExistingAbsoluteFilePath(root.getFullPathName()));    // a folder
    EXPECT_FALSE(IsExistingAbsoluteFilePath("a.txt"));                   // relative
    EXPECT_FALSE(IsExistingAbsoluteFilePath(""));
    EXPECT_FALSE(IsExistingAbsoluteFilePath(root.getChildFile("missing").getFullPathName()));

    EXPECT_EQ(GetSkinsFolder(), library.getChildFile("Skins"));
    EXPECT_EQ(GetIconsFolder(), library.getChildFile("Skins").getChildFile("icons"));
    g_options.library_directory = juce::File();
    EXPECT_EQ(GetIconsFolder(), juce::File());
}

TEST_F(FolderHelpersTest, UniqueAudioFileNamesSkipExistingAndHandedOutNames)
{
    const auto audio = root.getChildFile("Recorded Audio");
    audio.createDirectory();
    g_options.audio_files_directory = audio;

    // consecutive calls without writing anything in between still differ
    EXPECT_EQ(MakeUniqueAudioFilePath("recorded_audio", ""), audio.getChildFile("recorded_audio-1.wav"));
    EXPECT_EQ(MakeUniqueAudioFilePath("recorded_audio", ""), audio.getChildFile("recorded_audio-2.wav"));

    // an existing file is skipped as well
    Write(audio.getChildFile("FrozenClip-1.flac"));
    EXPECT_EQ(MakeUniqueAudioFilePath("FrozenClip", ".flac"), audio.getChildFile("FrozenClip-2.flac"));

    // all 1000 numbers taken: a random suffix of eight hexadecimal digits
    const auto full = root.getChildFile("Full");
    for (int n = 1; n <= 1000; ++n)
        Write(full.getChildFile("take-" + juce::String(n) + ".wav"), {});
    const auto fallback = MakeUniqueAudioFilePath(full, "take", "").getFileName();
    EXPECT_TRUE(fallback.startsWith("take-") && fallback.endsWith(".wav")) << fallback;
    const auto suffix = fallback.fromFirstOccurrenceOf("take-", false, false).upToLastOccurrenceOf(".wav", false, false);
    EXPECT_EQ(suffix.length(), 8);
    EXPECT_TRUE(suffix.containsOnly("0123456789abcdef")) << suffix;

    // no folder placed: no path
    g_options.audio_files_directory = juce::File();
    EXPECT_EQ(MakeUniqueAudioFilePath("recorded_audio", ""), juce::File());
}

TEST_F(FolderHelpersTest, UniqueAudioFileNamesNeverRepeatAcrossThreads)
{
    const auto folder = root.getChildFile("Threads");
    folder.createDirectory();
    constexpr int threadCount = 8, perThread = 40;
    std::vector<std::vector<juce::String>> results(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                results[(size_t) t].push_back(MakeUniqueAudioFilePath(folder, "freeze", ".flac").getFullPathName());
        });
    for (auto& thread : threads)
        thread.join();

    std::set<juce::String> all;
    for (const auto& list : results)
        all.insert(list.begin(), list.end());
    EXPECT_EQ((int) all.size(), threadCount * perThread);
    EXPECT_EQ(all.count(folder.getChildFile("freeze-" + juce::String(threadCount * perThread) + ".flac").getFullPathName()), 1u);
}

TEST_F(FolderHelpersTest, AutoSaveSongPath)
{
    const auto autoSave = root.getChildFile("Tessaro User").getChildFile("AutoSave Song");
    g_options.user_auto_save_directory = autoSave;
    EXPECT_EQ(GetAutoSaveSongPath(), autoSave.getChildFile("AutoSave.song"));
    g_options.user_auto_save_directory = juce::File();
    EXPECT_EQ(GetAutoSaveSongPath(), juce::File());
}

TEST_F(FolderHelpersTest, SetFileLocations)
{
    const auto sets = library.getChildFile("Sets");
    sets.createDirectory();
    auto setDocument = [](int version) {
        return "<set version=\"" + juce::String(version) + "\"/>";
    };

    // nothing there yet: a folder of the set's own name is made
    EXPECT_EQ(ResolveSetFilePath(sets.getChildFile("Jam")), sets.getChildFile("Jam").getChildFile("Jam.set"));
    EXPECT_TRUE(sets.getChildFile("Jam").isDirectory());
    EXPECT_EQ(ResolveSetFilePath(sets.getChildFile("Live.set")), sets.getChildFile("Live").getChildFile("Live.set"));
    EXPECT_EQ(ResolveSetFilePath(sets.getChildFile("Mix.xml")), sets.getChildFile("Mix").getChildFile("Mix.xml.set"));

    // a new set already in the folder of its name is not nested once more
    const auto inOwnFolder = sets.getChildFile("Jam").getChildFile("Jam.set");
    EXPECT_EQ(ResolveSetFilePath(inOwnFolder), inOwnFolder);
    EXPECT_FALSE(sets.getChildFile("Jam").getChildFile("Jam").exists());

    // an existing folder
    sets.getChildFile("Band").createDirectory();
    EXPECT_EQ(ResolveSetFilePath(sets.getChildFile("Band")), sets.getChildFile("Band").getChildFile("Band.set"));

    // a current set file stays; a file that is no XML too
    const auto current = Write(sets.getChildFile("Now.set"), setDocument(3));
    EXPECT_EQ(ResolveSetFilePath(current), current);
    EXPECT_TRUE(current.existsAsFile());
    const auto notXml = Write(sets.getChildFile("Noise.set"), "not xml at all");
    EXPECT_EQ(ResolveSetFilePath(notXml), notXml);

    // an old set moves aside and gets its folder; its content survives in the backup
    const auto old = Write(sets.getChildFile("Old.set"), setDocument(2));
    EXPECT_EQ(ResolveSetFilePath(old), sets.getChildFile("Old").getChildFile("Old.set"));
    EXPECT_FALSE(old.exists());
    EXPECT_EQ(sets.getChildFile("Old.set.backup").loadFileAsString(), setDocument(2));
    EXPECT_TRUE(sets.getChildFile("Old").isDirectory());

    const auto unversioned = Write(sets.getChildFile("Ancient.set"), "<set/>");
    EXPECT_EQ(ResolveSetFilePath(unversioned), sets.getChildFile("Ancient").getChildFile("Ancient.set"));
    EXPECT_TRUE(sets.getChildFile("Ancient.set.backup").existsAsFile());
}

TEST_F(FolderHelpersTest, PeHeaderMachine)
{
    // a minimal image: "MZ", e_lfanew at 0x3c, "PE\0\0" and the machine field there
    auto image = [](int peOffset, juce::uint16 machine, const char* signature, size_t size) {
        juce::MemoryBlock bytes(size, true);
        auto* p = static_cast<juce::uint8*>(bytes.getData());
        p[0] = 'M';
        p[1] = 'Z';
        for (int i = 0; i < 4; ++i)
            p[0x3c + i] = (juce::uint8) ((juce::uint32) peOffset >> (8 * i));
        if ((size_t) peOffset + 6 <= size)
        {
            memcpy(p + peOffset, signature, 4);
            p[peOffset + 4] = (juce::uint8) (machine & 0xff);
            p[peOffset + 5] = (juce::uint8) (machine >> 8);
        }
        return bytes;
    };
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        int machine;
    };
    const Case cases[] = {
        { "x86.dll", image(0x80, 332, "PE\0\0", 0x200), 332 },
        { "x64.dll", image(0x80, 34404, "PE\0\0", 0x200), 34404 },
        { "arm.dll", image(0x80, 0xaa64, "PE\0\0", 0x200), 0xaa64 },
        { "noSignature.dll", image(0x80, 34404, "NE\0\0", 0x200), 0 },
        { "offsetPastEnd.dll", image(0x1000, 34404, "PE\0\0", 0x200), 0 },
        { "offsetInsideDosHeader.dll", image(0x10, 34404, "PE\0\0", 0x200), 0 },
        { "truncated.dll", juce::MemoryBlock("MZ", 2), 0 },
        { "text.dll", juce::MemoryBlock("plain text, no image at all, long enough to pass 64 bytes.........", 66), 0 },
    };
    for (const auto& c : cases)
    {
        const auto file = root.getChildFile(c.name);
        root.createDirectory();
        file.replaceWithData(c.bytes.getData(), c.bytes.getSize());
        EXPECT_EQ(GetPeFileMachine(file), c.machine) << c.name;
        EXPECT_EQ(IsPeFile32Bit(file), c.machine == 332) << c.name;
        EXPECT_EQ(IsPeFile64Bit(file), c.machine == 34404) << c.name;
    }
    EXPECT_FALSE(IsPeFile64Bit(root.getChildFile("missing.dll")));
    EXPECT_FALSE(IsPeFile32Bit(root)); // a folder
}

TEST_F(FolderHelpersTest, EmptyFolderRemovesEverythingInsideButNothingOutside)
{
    const auto scratch = library.getChildFile("ImportedFiles");
    Write(scratch.getChildFile("a.wav"));
    Write(scratch.getChildFile(".hidden"));
    Write(scratch.getChildFile("deep").getChildFile("deeper").getChildFile("b.wav"));
    const auto outside = Write(root.getChildFile("Keep").getChildFile("precious.song"));
    ASSERT_TRUE(root.getChildFile("Keep").createSymbolicLink(scratch.getChildFile("link-to-keep"), true));

    EmptyFolder(scratch);
    EXPECT_TRUE(scratch.isDirectory());
    EXPECT_EQ(scratch.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE(outside.existsAsFile()); // the link went, not what it pointed to

    const auto missing = library.getChildFile("DownloadTemp");
    EmptyFolder(missing);
    EXPECT_FALSE(missing.exists());
}

TEST_F(FolderHelpersTest, FindPluginFileSearchesFoldersInOrderThenLibraryPlugins)
{
    const auto first = root.getChildFile("VST3");
    const auto second = root.getChildFile("VST");
    const auto bundle = first.getChildFile("Maker").getChildFile("Synth.vst3");
    bundle.getChildFile("Contents").createDirectory();
    const auto inSecond = Write(second.getChildFile("Synth.vst3.dll"));
    const auto effect = Write(second.getChildFile("deep").getChildFile("Echo.dll"));
    const auto libraryPlugin = Write(library.getChildFile("Plugins").getChildFile("sub").getChildFile("Only.dll"));
    library.getChildFile("Plugins").getChildFile("Folder.vst3").createDirectory();

    const juce::StringArray folders { root.getChildFile("Missing").getFullPathName(), "relative/ignored",
                                      first.getFullPathName(), second.getFullPathName() };
    g_options.plugin_directories = folders;

    EXPECT_EQ(FindPluginFile("Synth.vst3"), bundle);                      // a folder in the first folder wins
    EXPECT_EQ(FindPluginFile("Echo.dll"), effect);                        // found in a sub-folder
    EXPECT_EQ(FindPluginFile("/old/machine/path/Echo.dll"), effect);     // only the file name counts
    EXPECT_EQ(FindPluginFile(inSecond.getFullPathName()), inSecond);      // an existing path as it is
    EXPECT_EQ(FindPluginFile("Only.dll"), libraryPlugin);                 // the library's plug-ins, files only
    EXPECT_EQ(FindPluginFile("Folder.vst3"), juce::File());
    EXPECT_EQ(FindPluginFile("Nowhere.dll"), juce::File());
    EXPECT_EQ(FindPluginFile(""), juce::File());
}
