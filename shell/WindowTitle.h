#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// What the program runs as: the text of its window titles, whether it runs from a Store
// package, whether that package carries its own copy of the content library, the operating
// system and the store switch. Pure queries, computed again on every call; any thread (the
// options they read are changed only on the message thread).

// The service endpoints the program knows. The first four carry the index by which the options
// offer them and the crash report names them; the acceptance service is recognised but not
// offered; any other address is `other`.
enum class ServiceEndpoint
{
    production = 0,
    test = 1,
    development = 2,
    externalDevelopment = 3,
    acceptance = 4,
    other = 5
};

// The base addresses of the endpoints, settings of the build.
struct ServiceAddresses
{
    juce::String production, test, development, externalDevelopment, acceptance;
};

// The endpoint whose address equals the given one exactly (letter case and a trailing "/"
// count); `other` for an empty or unknown address.
ServiceEndpoint GetServiceEndpoint(const juce::String& address, const ServiceAddresses& addresses);

// "Dev", "Test" or "UAT" for the development, test and acceptance endpoints; "" for the others.
juce::String GetServiceLabel(ServiceEndpoint endpoint);

// The window title: "Keldor Editor" in editor mode, otherwise g_product_full_name; with the
// service label asked for and a labelled endpoint in use, " (Dev)", " (Test)" or " (UAT)" is
// appended. Window and dialog captions pass false; the main window view passes true where it
// shows the program title. The caller passes the endpoint of the service address in use.
juce::String GetApplicationTitle(bool withServiceLabel, ServiceEndpoint endpointInUse);

// The option "hide_store".
bool IsStoreHidden();

// The path of the content library inside a Store package: the running program file's path with
// the program file's name replaced by "VFS/Users/Public/Documents/Tessaro Library". When the
// program file has another name than the program's, its own path comes back unchanged (a file,
// so HasPackagedLibrary is false). The second form takes the program file.
juce::String GetPackagedLibraryPath();
juce::String GetPackagedLibraryPath(const juce::File& programFile);

// The packaged library path is not empty and names an existing folder.
bool HasPackagedLibrary();
bool HasPackagedLibrary(const juce::String& packagedLibraryPath);

// The packaged library path is not empty and lies on the same drive as the library root folder
// (g_options.library_directory in the first form). With HasPackagedLibrary, start-up opens the
// content copier; otherwise the content updater.
bool IsPackagedLibraryOnLibraryDrive();
bool IsPackagedLibraryOnLibraryDrive(const juce::String& packagedLibraryPath, const juce::File& libraryRoot);

// The running program file's full path contains "WindowsApps", ignoring letter case: the program
// runs from a Store package. The second form takes the path.
bool IsPackagedApp();
bool IsPackagedApp(const juce::String& programPath);

// The operating system's name, as the framework reports it, contains "Windows 10", ignoring
// letter case. The second form takes the name.
bool IsWindows10();
bool IsWindows10(const juce::String& operatingSystemName);
