#include "shell/WindowTitle.h"

#include "core/ModeFlags.h"
#include "core/Options.h"
#include "core/SharedConstants.h"
#include "platform/PlatformFolders.h"
#include "platform/PlatformInstallation.h"

namespace WindowTitleDetail
{
const char* const editorTitle = "Keldor Editor";
const char* const packagedAppsFolderName = "WindowsApps";
} // namespace WindowTitleDetail

ServiceEndpoint GetServiceEndpoint(const juce::String& address, const ServiceAddresses& addresses)
{
    if (address.isEmpty())
        return ServiceEndpoint::other;

    const std::pair<const juce::String*, ServiceEndpoint> table[] = {
        { &addresses.production, ServiceEndpoint::production },
        { &addresses.test, ServiceEndpoint::test },
        { &addresses.development, ServiceEndpoint::development },
        { &addresses.externalDevelopment, ServiceEndpoint::externalDevelopment },
        { &addresses.acceptance, ServiceEndpoint::acceptance },
    };
    for (const auto& entry : table)
        if (*entry.first == address)
            return entry.second;
    return ServiceEndpoint::other;
}

juce::String GetServiceLabel(ServiceEndpoint endpoint)
{
    switch (endpoint)
    {
        case ServiceEndpoint::development: return "Dev";
        case ServiceEndpoint::test: return "Test";
        case ServiceEndpoint::acceptance: return "UAT";
        case ServiceEndpoint::production:
        case ServiceEndpoint::externalDevelopment:
        case ServiceEndpoint::other:
            break;
    }
    return {};
}

juce::String GetApplicationTitle(bool withServiceLabel, ServiceEndpoint endpointInUse)
{
    if (IsEditorMode())
        return WindowTitleDetail::editorTitle;

    juce::String title(g_product_full_name);
    const auto label = GetServiceLabel(endpointInUse);
    if (withServiceLabel && label.isNotEmpty())
        title << " (" << label << ")";
    return title;
}

bool IsStoreHidden()
{
    return g_options.hide_store;
}

juce::String GetPackagedLibraryPath()
{
    return GetPackagedLibraryPath(PlatformInstallation::GetExecutableFile());
}

juce::String GetPackagedLibraryPath(const juce::File& programFile)
{
    const auto programFileName = juce::String(g_product_name) + PlatformFolders::GetExecutableSuffix();
    if (!programFile.getFileName().equalsIgnoreCase(programFileName))
        return programFile.getFullPathName();

    return programFile.getParentDirectory()
        .getChildFile("VFS")
        .getChildFile("Users")
        .getChildFile("Public")
        .getChildFile("Documents")
        .getChildFile("Tessaro Library")
        .getFullPathName();
}

bool HasPackagedLibrary()
{
    return HasPackagedLibrary(GetPackagedLibraryPath());
}

bool HasPackagedLibrary(const juce::String& packagedLibraryPath)
{
    return packagedLibraryPath.isNotEmpty() && juce::File::isAbsolutePath(packagedLibraryPath)
        && juce::File(packagedLibraryPath).isDirectory();
}

bool IsPackagedLibraryOnLibraryDrive()
{
    return IsPackagedLibraryOnLibraryDrive(GetPackagedLibraryPath(), g_options.library_directory);
}

bool IsPackagedLibraryOnLibraryDrive(const juce::String& packagedLibraryPath, const juce::File& libraryRoot)
{
    return packagedLibraryPath.isNotEmpty()
        && PlatformInstallation::AreOnSameVolume(packagedLibraryPath, libraryRoot.getFullPathName());
}

bool IsPackagedApp()
{
    return IsPackagedApp(PlatformInstallation::GetExecutableFile().getFullPathName());
}

bool IsPackagedApp(const juce::String& programPath)
{
    return programPath.containsIgnoreCase(WindowTitleDetail::packagedAppsFolderName);
}

bool IsWindows10()
{
    return IsWindows10(juce::SystemStats::getOperatingSystemName());
}

bool IsWindows10(const juce::String& operatingSystemName)
{
    return operatingSystemName.containsIgnoreCase("Windows 10");
}
