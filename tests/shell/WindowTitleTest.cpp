#include <gtest/gtest.h>

#include "common/TestHome.h"
#include "core/Options.h"
#include "shell/WindowTitle.h"

// Keeps the options that these queries read, and puts them back afterwards.
class WindowTitleOptions : public ::testing::Test
{
protected:
    void TearDown() override
    {
        g_options.editor_mode = savedEditorMode;
        g_options.hide_store = savedHideStore;
    }

    const bool savedEditorMode = g_options.editor_mode;
    const bool savedHideStore = g_options.hide_store;
};

TEST(WindowTitle, ServiceEndpointByExactAddress)
{
    ServiceAddresses addresses;
    addresses.production = "https://live.example.test";
    addresses.test = "https://test.example.test";
    addresses.development = "https://dev.example.test";
    addresses.externalDevelopment = "https://ext.example.test";
    addresses.acceptance = "https://uat.example.test";

    struct Case
    {
        const char* address;
        ServiceEndpoint endpoint;
    };
    const Case cases[] = {
        { "https://live.example.test", ServiceEndpoint::production },
        { "https://test.example.test", ServiceEndpoint::test },
        { "https://dev.example.test", ServiceEndpoint::development },
        { "https://ext.example.test", ServiceEndpoint::externalDevelopment },
        { "https://uat.example.test", ServiceEndpoint::acceptance },
        { "https://uat.example.test/", ServiceEndpoint::other },   // exact: a trailing slash counts
        { "https://UAT.example.test", ServiceEndpoint::other },    // exact: letter case counts
        { "", ServiceEndpoint::other },
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetServiceEndpoint(c.address, addresses), c.endpoint) << c.address;

    // An endpoint whose address is not configured is never matched by an empty address.
    EXPECT_EQ(GetServiceEndpoint("", ServiceAddresses {}), ServiceEndpoint::other);
}

TEST_F(WindowTitleOptions, TitleLabelsByEndpoint)
{
    g_options.editor_mode = false;
    struct Case
    {
        ServiceEndpoint endpoint;
        const char* labelled;
    };
    const Case cases[] = {
        { ServiceEndpoint::production, "Keldor Tessaro" },
        { ServiceEndpoint::development, "Keldor Tessaro (Dev)" },
        { ServiceEndpoint::test, "Keldor Tessaro (Test)" },
        { ServiceEndpoint::acceptance, "Keldor Tessaro (UAT)" },
        { ServiceEndpoint::externalDevelopment, "Keldor Tessaro" },
        { ServiceEndpoint::other, "Keldor Tessaro" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(GetApplicationTitle(true, c.endpoint), juce::String(c.labelled)) << (int) c.endpoint;
        EXPECT_EQ(GetApplicationTitle(false, c.endpoint), "Keldor Tessaro") << (int) c.endpoint;
    }

    g_options.editor_mode = true;
    EXPECT_EQ(GetApplicationTitle(true, ServiceEndpoint::development), "Keldor Editor");
    EXPECT_EQ(GetApplicationTitle(false, ServiceEndpoint::production), "Keldor Editor");
}

TEST_F(WindowTitleOptions, StoreHiddenFollowsTheOption)
{
    g_options.hide_store = false;
    EXPECT_FALSE(IsStoreHidden());
    g_options.hide_store = true;
    EXPECT_TRUE(IsStoreHidden());
}

TEST(WindowTitle, PackagedLibrary)
{
    TestHome home;
    const auto package = home.GetFolder().getChildFile("Package");
    const auto program = package.getChildFile("Tessaro");
    ASSERT_TRUE(program.create().wasOk());

    const auto library = package.getChildFile("VFS/Users/Public/Documents/Tessaro Library");
    EXPECT_EQ(GetPackagedLibraryPath(program), library.getFullPathName());
    EXPECT_FALSE(HasPackagedLibrary(GetPackagedLibraryPath(program))); // not there yet
    ASSERT_TRUE(library.createDirectory().wasOk());
    EXPECT_TRUE(HasPackagedLibrary(GetPackagedLibraryPath(program)));

    // The program file's name is matched ignoring letter case; only the name is replaced.
    const auto upper = home.GetFolder().getChildFile("Tessaro/TESSARO");
    EXPECT_EQ(GetPackagedLibraryPath(upper),
              home.GetFolder().getChildFile("Tessaro/VFS/Users/Public/Documents/Tessaro Library").getFullPathName());

    // Another program file name: its own path comes back, which is a file, not a library.
    const auto other = package.getChildFile("Tessaro Dadaduv64");
    ASSERT_TRUE(other.create().wasOk());
    EXPECT_EQ(GetPackagedLibraryPath(other), other.getFullPathName());
    EXPECT_FALSE(HasPackagedLibrary(GetPackagedLibraryPath(other)));
    EXPECT_FALSE(HasPackagedLibrary(""));
    EXPECT_FALSE(HasPackagedLibrary("relative/folder"));

    // The library root on the same drive as the packaged library; an empty path is on none.
    const auto libraryRoot = home.GetFolder().getChildFile("shared/Tessaro Library");
    EXPECT_TRUE(IsPackagedLibraryOnLibraryDrive(library.getFullPathName(), libraryRoot));
    EXPECT_FALSE(IsPackagedLibraryOnLibraryDrive("", libraryRoot));
    EXPECT_FALSE(IsPackagedLibraryOnLibraryDrive(library.getFullPathName(), juce::File()));
}

TEST(WindowTitle, RunningProgramIsNoPackage)
{
    // The test program is neither "Tessaro" nor installed as a Store package.
    EXPECT_FALSE(IsPackagedApp());
    EXPECT_FALSE(HasPackagedLibrary());
}

TEST(WindowTitle, PackagedAppAndWindowsVersion)
{
    struct Case
    {
        const char* path;
        bool packaged;
    };
    const Case cases[] = {
        { "C:\\Program Files\\WindowsApps\\Keldor.Tessaro_3.1\\Tessaro.exe", true },
        { "c:\\program files\\windowsapps\\keldor\\tessaro.exe", true },
        { "/opt/WINDOWSAPPS/Tessaro", true },
        { "C:\\Program Files\\Tessaro\\Tessaro.exe", false },
        { "C:\\Windows Apps\\Tessaro.exe", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPackagedApp(juce::String(c.path)), c.packaged) << c.path;

    EXPECT_TRUE(IsWindows10(juce::String("Windows 10")));
    EXPECT_TRUE(IsWindows10(juce::String("WINDOWS 10 Pro")));
    EXPECT_FALSE(IsWindows10(juce::String("Windows 11")));
    EXPECT_FALSE(IsWindows10(juce::String("Linux")));
    EXPECT_EQ(IsWindows10(), juce::SystemStats::getOperatingSystemName().containsIgnoreCase("Windows 10"));
}
