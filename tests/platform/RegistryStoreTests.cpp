#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "platform/PlatformFolders.h"
#include "platform/RegistryStore.h"

#include <cstring>
#include <thread>
#include <vector>

namespace
{
const juce::String registryTestKey = "HKEY_CURRENT_USER\\Software\\Tessaro\\Test\\";

juce::File RegistryTestHiveFile(const juce::String& hive)
{
    return PlatformFolders::GetApplicationDataFolder().getChildFile("registry").getChildFile(hive + ".xml");
}
} // namespace

class RegistryStoreTest : public ::testing::Test
{
protected:
    TestHome home;
};

TEST_F(RegistryStoreTest, StringsAndNumbersRoundTrip)
{
    const juce::String strings[] = {
        "",
        "C:\\Tessaro Library\\",
        juce::String::fromUTF8("quotes \" ' & <tags> and \xc3\xa9\xe6\x97\xa5\xf0\x9f\x8e\xb5"),
        "two\r\nlines\tand a tab  ",
    };
    for (const auto& value : strings)
    {
        ASSERT_TRUE(RegistryStore::WriteString(registryTestKey + "Text", value));
        juce::String read;
        ASSERT_TRUE(RegistryStore::ReadString(registryTestKey + "Text", read));
        EXPECT_EQ(read, value);
    }

    for (const juce::uint32 value : { 0u, 1u, 2147483648u, 4294967295u })
    {
        ASSERT_TRUE(RegistryStore::WriteDword(registryTestKey + "Number", value));
        juce::uint32 read = 12345;
        ASSERT_TRUE(RegistryStore::ReadDword(registryTestKey + "Number", read));
        EXPECT_EQ(read, value);
    }

    // Each read wants its own type; a write of the other type replaces the value.
    juce::String text;
    juce::uint32 number = 0;
    EXPECT_FALSE(RegistryStore::ReadString(registryTestKey + "Number", text));
    EXPECT_FALSE(RegistryStore::ReadDword(registryTestKey + "Text", number));
    ASSERT_TRUE(RegistryStore::WriteString(registryTestKey + "Number", "now text"));
    EXPECT_FALSE(RegistryStore::ReadDword(registryTestKey + "Number", number));
    EXPECT_TRUE(RegistryStore::ReadString(registryTestKey + "Number", text));
}

TEST_F(RegistryStoreTest, DefaultValueNamedValuesAndSubkeysAreDistinct)
{
    const juce::String library = "HKEY_CURRENT_USER\\Software\\Tessaro\\Library";
    ASSERT_TRUE(RegistryStore::WriteString(library + "\\", "default of Library"));
    ASSERT_TRUE(RegistryStore::WriteString(library + "\\Path", "value Path of Library"));
    ASSERT_TRUE(RegistryStore::WriteString(library, "value Library of Tessaro"));
    ASSERT_TRUE(RegistryStore::WriteString("HKEY_CURRENT_USER\\Root", "value at the hive's root"));

    const std::pair<juce::String, juce::String> expected[] = {
        { library + "\\", "default of Library" },
        { library + "\\Path", "value Path of Library" },
        { library, "value Library of Tessaro" },
        { "HKEY_CURRENT_USER\\Root", "value at the hive's root" },
    };
    for (const auto& [path, value] : expected)
    {
        juce::String read;
        EXPECT_TRUE(RegistryStore::ReadString(path, read)) << path;
        EXPECT_EQ(read, value) << path;
    }
    EXPECT_FALSE(RegistryStore::ValueExists("HKEY_CURRENT_USER\\Software\\Tessaro\\"));
}

TEST_F(RegistryStoreTest, NamesIgnoreCaseAndKeepOneValue)
{
    ASSERT_TRUE(RegistryStore::WriteDword("HKEY_CURRENT_USER\\Software\\Tessaro\\Update\\BuildNumber", 41));
    ASSERT_TRUE(RegistryStore::WriteDword("hkcu\\SOFTWARE\\tessaro\\UPDATE\\buildnumber", 42));

    juce::uint32 read = 0;
    ASSERT_TRUE(RegistryStore::ReadDword("Hkey_Current_User\\software\\TESSARO\\update\\BuildNumber", read));
    EXPECT_EQ(read, 42u);

    const auto root = juce::XmlDocument::parse(RegistryTestHiveFile("HKEY_CURRENT_USER"));
    ASSERT_NE(root, nullptr);
    int values = 0;
    for (auto* key : root->getChildIterator())
        values += key->getNumChildElements();
    EXPECT_EQ(values, 1);
}

TEST_F(RegistryStoreTest, HivesAreKeptApart)
{
    ASSERT_TRUE(RegistryStore::WriteString("HKEY_CURRENT_USER\\Software\\Tessaro\\Where", "user"));
    ASSERT_TRUE(RegistryStore::WriteString("HKEY_LOCAL_MACHINE\\Software\\Tessaro\\Where", "machine"));

    juce::String user, machine;
    ASSERT_TRUE(RegistryStore::ReadString("HKEY_CURRENT_USER\\Software\\Tessaro\\Where", user));
    ASSERT_TRUE(RegistryStore::ReadString("HKLM\\Software\\Tessaro\\Where", machine));
    EXPECT_EQ(user, "user");
    EXPECT_EQ(machine, "machine");
    EXPECT_TRUE(RegistryTestHiveFile("HKEY_CURRENT_USER").existsAsFile());
    EXPECT_TRUE(RegistryTestHiveFile("HKEY_LOCAL_MACHINE").existsAsFile());

    ASSERT_TRUE(RegistryStore::DeleteValue("HKEY_LOCAL_MACHINE\\Software\\Tessaro\\Where"));
    EXPECT_TRUE(RegistryStore::ValueExists("HKEY_CURRENT_USER\\Software\\Tessaro\\Where"));
}

TEST_F(RegistryStoreTest, BadPathsAndUnknownHivesFailWithoutWriting)
{
    const char* paths[] = {
        "",
        "HKEY_CURRENT_USER",
        "\\Software\\Tessaro\\Value",
        "Software\\Tessaro\\Value",
        "HKEY_CLASSES_ROOT\\Software\\Tessaro\\Value",
        "HKEY_CURRENT_USER\\Software\\\\Tessaro\\Value",
    };
    for (const auto* path : paths)
    {
        juce::String text = "unchanged";
        juce::uint32 number = 7;
        EXPECT_FALSE(RegistryStore::WriteString(path, "x")) << path;
        EXPECT_FALSE(RegistryStore::WriteDword(path, 1)) << path;
        EXPECT_FALSE(RegistryStore::ReadString(path, text)) << path;
        EXPECT_FALSE(RegistryStore::ReadDword(path, number)) << path;
        EXPECT_FALSE(RegistryStore::ValueExists(path)) << path;
        EXPECT_FALSE(RegistryStore::DeleteValue(path)) << path;
        EXPECT_EQ(text, "unchanged");
        EXPECT_EQ(number, 7u);
    }
    EXPECT_FALSE(PlatformFolders::GetApplicationDataFolder().getChildFile("registry").exists());
}

TEST_F(RegistryStoreTest, MissingValuesAndDeletion)
{
    const auto path = registryTestKey + "Gone";
    juce::String text;
    EXPECT_FALSE(RegistryStore::ValueExists(path));
    EXPECT_FALSE(RegistryStore::ReadString(path, text));
    EXPECT_FALSE(RegistryStore::DeleteValue(path));
    EXPECT_FALSE(RegistryTestHiveFile("HKEY_CURRENT_USER").exists()) << "only writes make the file";

    ASSERT_TRUE(RegistryStore::WriteString(path, "here"));
    ASSERT_TRUE(RegistryStore::WriteString(registryTestKey + "Kept", "kept"));
    EXPECT_TRUE(RegistryStore::ValueExists(path));
    EXPECT_TRUE(RegistryStore::DeleteValue(path));
    EXPECT_FALSE(RegistryStore::ValueExists(path));
    EXPECT_FALSE(RegistryStore::DeleteValue(path));
    EXPECT_TRUE(RegistryStore::ValueExists(registryTestKey + "Kept"));

    // Every write replaces the file whole: no temporary file is left beside it.
    const auto files = RegistryTestHiveFile("HKEY_CURRENT_USER").getParentDirectory().findChildFiles(juce::File::findFiles, false, "*.tmp*");
    EXPECT_TRUE(files.isEmpty());
}

TEST_F(RegistryStoreTest, CorruptFileReadsAsEmptyAndIsReplacedByTheNextWrite)
{
    const auto file = RegistryTestHiveFile("HKEY_CURRENT_USER");
    ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());

    const char* corruptContents[] = {
        "<TessaroRegistry><Key name=\"Software\\Tessaro\\Test\"><Value name=\"A\" type=\"REG_SZ\" da",
        "\x01\x02 not xml at all \xff\xfe",
        "<SomethingElse><Key name=\"Software\\Tessaro\\Test\"><Value name=\"A\" type=\"REG_SZ\" data=\"x\"/></Key></SomethingElse>",
    };
    for (const auto* contents : corruptContents)
    {
        ASSERT_TRUE(file.replaceWithData(contents, std::strlen(contents)));
        EXPECT_FALSE(RegistryStore::ValueExists(registryTestKey + "A"));

        ASSERT_TRUE(RegistryStore::WriteString(registryTestKey + "B", "fresh"));
        juce::String read;
        EXPECT_TRUE(RegistryStore::ReadString(registryTestKey + "B", read));
        EXPECT_EQ(read, "fresh");
        EXPECT_FALSE(RegistryStore::ValueExists(registryTestKey + "A"));
    }
}

TEST_F(RegistryStoreTest, ChangesMadeByAnotherProcessAreSeenAtOnce)
{
    ASSERT_TRUE(RegistryStore::WriteDword(registryTestKey + "Counter", 1));

    // Another process replaces the file as a whole, just as the store itself does.
    const auto file = RegistryTestHiveFile("HKEY_CURRENT_USER");
    const auto writeFile = [&file](const char* data) {
        const juce::String xml = juce::String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                              "<TessaroRegistry hive=\"HKEY_CURRENT_USER\">"
                                              "<Key name=\"Software\\Tessaro\\Test\">")
                               + data + "</Key></TessaroRegistry>";
        const auto temporary = file.getSiblingFile("elsewhere.tmp");
        ASSERT_TRUE(temporary.replaceWithText(xml));
        ASSERT_TRUE(temporary.moveFileTo(file));
    };

    juce::uint32 number = 0;
    writeFile("<Value name=\"Counter\" type=\"REG_DWORD\" data=\"2\"/>");
    ASSERT_TRUE(RegistryStore::ReadDword(registryTestKey + "Counter", number));
    EXPECT_EQ(number, 2u);

    writeFile("<Value name=\"counter\" type=\"REG_DWORD\" data=\"3\"/><Value name=\"Name\" type=\"REG_SZ\" data=\"x\"/>");
    ASSERT_TRUE(RegistryStore::ReadDword(registryTestKey + "Counter", number));
    EXPECT_EQ(number, 3u);
    EXPECT_TRUE(RegistryStore::ValueExists(registryTestKey + "Name"));

    // A number that is no 32-bit number is not read as one.
    for (const auto* data : { "-1", "4294967296", "12abc", "" })
    {
        writeFile((juce::String("<Value name=\"Counter\" type=\"REG_DWORD\" data=\"") + data + "\"/>").toRawUTF8());
        EXPECT_FALSE(RegistryStore::ReadDword(registryTestKey + "Counter", number)) << data;
    }
}

TEST_F(RegistryStoreTest, WritesFromManyThreadsAreAllKept)
{
    constexpr int threads = 8, valuesPerThread = 10;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < valuesPerThread; ++i)
                RegistryStore::WriteDword(registryTestKey + "T" + juce::String(t) + "_" + juce::String(i), (juce::uint32) (t * 100 + i));
        });
    for (auto& writer : writers)
        writer.join();

    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < valuesPerThread; ++i)
        {
            juce::uint32 number = 0;
            EXPECT_TRUE(RegistryStore::ReadDword(registryTestKey + "T" + juce::String(t) + "_" + juce::String(i), number));
            EXPECT_EQ(number, (juce::uint32) (t * 100 + i));
        }
}
