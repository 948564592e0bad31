#include <gtest/gtest.h>

#include <future>

#include "common/TestHome.h"
#include "core/AppGlobals.h"
#include "core/FolderHelpers.h"
#include "core/LibraryLocations.h"
#include "core/Options.h"
#include "core/ServiceUrls.h"
#include "platform/PlatformEnvironment.h"

namespace LibraryLocationsTestDetail
{
// A one-connection-at-a-time HTTP server on 127.0.0.1 and a free port, for the download tests.
// Every response closes its connection. Bounded: a stalled response waits at most ten seconds.
class LoopbackHttpServer : private juce::Thread
{
public:
    enum class Mode
    {
        body,        // 200 with the body
        stall,       // 200 announcing more than it sends: the first part, then silence
        truncated,   // 200 announcing more than it sends, then the connection closes
        notFound,    // 404 with a small error page
        redirect,    // 302 to another path of this server
    };

    LoopbackHttpServer() : juce::Thread("Loopback HTTP")
    {
        listening = listener.createListener(0, "127.0.0.1");
        if (listening)
            startThread();
    }

    ~LoopbackHttpServer() override
    {
        signalThreadShouldExit();
        release.signal();
        stopThread(10000);
        listener.close();
    }

    bool IsListening() const { return listening; }
    juce::String Address(const juce::String& path) const
    {
        return "http://127.0.0.1:" + juce::String(listener.getBoundPort()) + path;
    }
    juce::String BaseAddress() const { return Address({}); }

    void Serve(Mode newMode, const juce::MemoryBlock& newBody)
    {
        const juce::ScopedLock sl(lock);
        mode = newMode;
        body = newBody;
    }

    int Connections() const { return connections.load(); }
    bool WaitForPartSent(int timeoutMs) { return partSent.wait(timeoutMs); }

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            if (listener.waitUntilReady(true, 50) != 1)
                continue;
            std::unique_ptr<juce::StreamingSocket> client(listener.waitForNextConnection());
            if (client == nullptr)
                continue;
            ++connections;
            Handle(*client);
            client->close();
        }
    }

    static bool SendAll(juce::StreamingSocket& socket, const void* data, size_t size)
    {
        // the socket does not block after the request was read: wait while its buffer is full
        auto* bytes = static_cast<const char*>(data);
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (size > 0)
        {
            const int sent = socket.write(bytes, (int) juce::jmin(size, (size_t) 65536));
            if (sent <= 0)
            {
                if (juce::Time::getMillisecondCounter() > deadline || socket.waitUntilReady(false, 100) < 0)
                    return false;
                continue;
            }
            bytes += sent;
            size -= (size_t) sent;
        }
        return true;
    }

    static bool SendText(juce::StreamingSocket& socket, const juce::String& text)
    {
        return SendAll(socket, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    void Handle(juce::StreamingSocket& client)
    {
        // the request head, up to its blank line
        juce::MemoryOutputStream request;
        char buffer[1024];
        for (int i = 0; i < 100 && !request.toString().contains("\r\n\r\n"); ++i)
        {
            if (client.waitUntilReady(true, 100) != 1)
                continue;
            const int got = client.read(buffer, (int) sizeof(buffer), false);
            if (got <= 0)
                return;
            request.write(buffer, (size_t) got);
        }

        Mode m;
        juce::MemoryBlock content;
        {
            const juce::ScopedLock sl(lock);
            m = mode;
            content = body;
        }
        const auto size = content.getSize();
        switch (m)
        {
            case Mode::body:
                SendText(client, "HTTP/1.1 200 OK\r\nContent-Length: " + juce::String((juce::int64) size)
                                     + "\r\nConnection: close\r\n\r\n");
                SendAll(client, content.getData(), size);
                break;
            case Mode::stall:
            case Mode::truncated:
                SendText(client, "HTTP/1.1 200 OK\r\nContent-Length: " + juce::String((juce::int64) size * 4)
                                     + "\r\nConnection: close\r\n\r\n");
                SendAll(client, content.getData(), size);
                partSent.signal();
                if (m == Mode::stall)
                    release.wait(10000);
                break;
            case Mode::notFound:
                SendText(client, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
                break;
            case Mode::redirect:
                SendText(client, "HTTP/1.1 302 Found\r\nLocation: " + Address("/elsewhere")
                                     + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                break;
        }
    }

    juce::StreamingSocket listener;
    bool listening = false;
    juce::CriticalSection lock;
    Mode mode = Mode::body;
    juce::MemoryBlock body;
    std::atomic<int> connections { 0 };
    juce::WaitableEvent partSent, release;
};

juce::MemoryBlock Bytes(const juce::String& text)
{
    return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::MemoryBlock Pattern(size_t size)
{
    juce::MemoryBlock block(size);
    auto* p = static_cast<juce::uint8*>(block.getData());
    for (size_t i = 0; i < size; ++i)
        p[i] = (juce::uint8) (i * 31 + 7);
    return block;
}
} // namespace LibraryLocationsTestDetail

//==============================================================================
TEST(ServiceUrlTest, ParsedHostSchemeAndPortDecide)
{
    const auto previous = GetServiceBaseAddresses();
    SetServiceBaseAddresses({ "https://content.example.com", "https://api.example.com", "https://site.example.com/store/" });

    struct Case
    {
        const char* address;
        bool service;
    };
    const Case cases[] = {
        { "", false },
        { "https://api.example.com", true },
        { "https://api.example.com/", true },
        { "https://api.example.com/downloads/pack.zip?id=3", true },
        { "https://API.Example.COM/x", true },
        { "https://api.example.com:443/x", true },
        { "http://api.example.com/x", false },                    // plain HTTP
        { "https://api.example.com:8443/x", false },              // another port
        { "https://api.example.com.evil.test/x", false },         // a longer host
        { "https://api.example.comx/", false },
        { "https://api.example.com@evil.test/x", false },         // user information
        { "https://api.example.com:443@evil.test/x", false },
        { "https://evil.test/https://api.example.com/", false },  // the base inside the path
        { "https://evil.test/?u=https://api.example.com", false },
        { "https://api.example.com\\@evil.test/", false },
        { "https://api.example.com%2eevil.test/", false },
        { " https://api.example.com/x", false },
        { "https://api.example.com:/x", false },
        { "https://api.example.com:99999/x", false },
        { "ftp://api.example.com/x", false },
        { "file:///etc/passwd", false },
        { "api.example.com/x", false },
        { "https://site.example.com/store", true },
        { "https://site.example.com/store/item/7", true },
        { "https://site.example.com/storefront", false },
        { "https://site.example.com/other", false },
        { "https://site.example.com/store/../admin", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsServiceUrl(c.address), c.service) << c.address;

    SetServiceBaseAddresses({});
    EXPECT_FALSE(IsServiceUrl("https://api.example.com/x")); // nothing configured: nothing is the service's
    SetServiceBaseAddresses(previous);
}

//==============================================================================
// Downloads against the loopback server, into a target folder under a fresh TESSARO_HOME.
class DownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.IsListening());
        previousBases = GetServiceBaseAddresses();
        previousNoProxy = PlatformEnvironment::Get("no_proxy");
        PlatformEnvironment::Set("no_proxy", "127.0.0.1,localhost"); // loopback stays loopback
        folder = home.GetFolder().getChildFile("DownloadTemp");
        folder.createDirectory();
        target = folder.getChildFile("pack.zip");
        g_abort_downloads = false;
    }

    void TearDown() override
    {
        g_abort_downloads = false;
        SetServiceBaseAddresses(previousBases);
        if (previousNoProxy.isEmpty())
            PlatformEnvironment::Unset("no_proxy");
        else
            PlatformEnvironment::Set("no_proxy", previousNoProxy);
    }

    void TrustServer() { SetServiceBaseAddresses({ "https://content.example.com", server.BaseAddress() }); }

    // Nothing but the expected files in the folder: no temporary leftovers.
    juce::StringArray FolderContent() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, false))
            names.add(f.getFileName());
        names.sort(false);
        return names;
    }

    static juce::MemoryBlock Content(const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData(data);
        return data;
    }

    TestHome home;
    LibraryLocationsTestDetail::LoopbackHttpServer server;
    juce::File folder, target;
    juce::StringArray previousBases;
    juce::String previousNoProxy;
};

TEST_F(DownloadTest, ServiceAddressDownloadsAndReplacesTheFile)
{
    TrustServer();
    const auto first = LibraryLocationsTestDetail::Pattern(200000); // more than three blocks
    server.Serve(LibraryLocationsTestDetail::LoopbackHttpServer::Mode::body, first);
    ASSERT_TRUE(DownloadURLToFile(server.Address("/packs/a.zip"), target, false));
    EXPECT_EQ(Content(target), first);

    // a second download replaces the file; nothing is appended
    const auto second = LibraryLocationsTestDetail::Bytes("short");
    server.Serve(LibraryLocationsTestDetail::LoopbackHttpServer::Mode::body, second);
    ASSERT_TRUE(DownloadURLToFile(server.Address("/packs/a.zip"), target, false));
    EXPECT_EQ(Content(target), second);
    EXPECT_EQ(FolderContent(), juce::StringArray("pack.zip"));
    EXPECT_EQ(server.Connections(), 2);
}

TEST_F(DownloadTest, NonServiceAddressIsRefusedWithoutConnecting)
{
    SetServiceBaseAddresses({ "https://content.example.com" });
    server.Serve(LibraryLocationsTestDetail::LoopbackHttpServer::Mode::body, LibraryLocationsTestDetail::Bytes("data"));
    const auto port = juce::String(juce::URL(server.BaseAddress()).getPort());

    const juce::String refused[] = {
        server.Address("/a.zip"),
        "http://content.example.com@127.0.0.1:" + port + "/a.zip",
        "file://" + target.getFullPathName(),
    };
    for (const auto& address : refused)
        EXPECT_FALSE(DownloadURLToFile(address, target, false)) << address;
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_TRUE(FolderContent().isEmpty());

    // an existing file stays as it was
    target.replaceWithText("kept");
    EXPECT_FALSE(DownloadURLToFile(server.Address("/a.zip"), target, false));
    EXPECT_EQ(target.loadFileAsString(), "kept");

    // forcing lifts the service check, not the scheme check
    EXPECT_FALSE(DownloadURLToFile("file://" + target.getFullPathName(), folder.getChildFile("copy"), true));
    EXPECT_TRUE(DownloadURLToFile(server.Address("/a.zip"), target, true));
    EXPECT_EQ(target.loadFileAsString(), "data");
}

TEST_F(DownloadTest, AbortDuringTransferLeavesNoFile)
{
    TrustServer();
    target.replaceWithText("old version");
    // the server sends part of the body and then waits: the download sits in a read
    server.Serve(LibraryLocationsTestDetail::LoopbackHttpServer::Mode::stall, LibraryLocationsTestDetail::Pattern(100000));
    auto result = std::async(std::launch::async, [this] { return DownloadURLToFile(server.Address("/big.zip"), target, false); });

    ASSERT_TRUE(server.WaitForPartSent(10000));
    juce::Thread::sleep(200);
    const auto abortedAt = juce::Time::getMillisecondCounter();
    g_abort_downloads = true;
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_LT(juce::Time::getMillisecondCounter() - abortedAt, 5000u); // not left to a time-out
    EXPECT_FALSE(result.get());
    EXPECT_TRUE(FolderContent().isEmpty()) << FolderContent().joinIntoString(",");
}

TEST_F(DownloadTest, AbortBeforeTheTransferTouchesNothing)
{
    TrustServer();
    target.replaceWithText("old version");
    server.Serve(LibraryLocationsTestDetail::LoopbackHttpServer::Mode::body, LibraryLocationsTestDetail::Bytes("new"));
    g_abort_downloads = true;
    EXPECT_FALSE(DownloadURLToFile(server.Address("/a.zip"), target, false));
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_EQ(target.loadFileAsString(), "old version");
}

TEST_F(DownloadTest, FailedResponsesAreNotReportedAsDownloads)
{
    using Mode = LibraryLocationsTestDetail::LoopbackHttpServer::Mode;
    TrustServer();

    // a short transfer (the connection ends before the announced length) leaves no file
    server.Serve(Mode::truncated, LibraryLocationsTestDetail::Pattern(5000));
    EXPECT_FALSE(DownloadURLToFile(server.Address("/cut.zip"), target, false));
    EXPECT_TRUE(FolderContent().isEmpty());

    // an empty body is no download
    server.Serve(Mode::body, {});
    EXPECT_FALSE(DownloadURLToFile(server.Address("/empty.zip"), target, false));
    EXPECT_TRUE(FolderContent().isEmpty());

    // an error page is not saved as the file, and an existing file stays
    target.replaceWithText("kept");
    server.Serve(Mode::notFound, {});
    EXPECT_FALSE(DownloadURLToFile(server.Address("/missing.zip"), target, false));
    EXPECT_EQ(target.loadFileAsString(), "kept");

    // a redirect is not followed (it could lead off the service)
    const int before = server.Connections();
    server.Serve(Mode::redirect, {});
    EXPECT_FALSE(DownloadURLToFile(server.Address("/moved.zip"), target, false));
    EXPECT_EQ(server.Connections(), before + 1);
    EXPECT_EQ(target.loadFileAsString(), "kept");
    EXPECT_EQ(FolderContent(), juce::StringArray("pack.zip"));
}

//==============================================================================
// The unzip-failure log in the user folder of a fresh TESSARO_HOME.
class UnzipFailureLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousLogs = GetLogsFolder();
        userFolder = home.GetFolder().getChildFile("User");
        userFolder.createDirectory();
        SetLogsFolder(userFolder);
        SetUnzipFailureSender({});
    }

    void TearDown() override
    {
        SetUnzipFailureSender({});
        SetLogsFolder(previousLogs);
    }

    juce::StringArray LogLines() const
    {
        juce::StringArray lines;
        lines.addTokens(GetUnzipFailuresFile().loadFileAsString(), "\n", "");
        lines.removeEmptyStrings();
        return lines;
    }

    TestHome home;
    juce::File userFolder, previousLogs;
};

TEST_F(UnzipFailureLogTest, KeepsFiveEntriesPerReportOneLineEach)
{
    EXPECT_EQ(GetUnzipFailuresFile(), userFolder.getChildFile("UnzipFails.txt"));
    ReportUnzipFailures("Pack.zip", { "1.wav", "2.wav", "3.wav", "4.wav", "5.wav", "6.wav", "7.wav" });
    EXPECT_EQ(GetUnzipFailuresFile().loadFileAsString(),
              "Pack.zip\t1.wav\r\nPack.zip\t2.wav\r\nPack.zip\t3.wav\r\nPack.zip\t4.wav\r\nPack.zip\t5.wav\r\n");

    // a later report appends; names with tabs or line breaks cannot add lines
    ReportUnzipFailures("Odd\tPack.zip", { "evil\r\nInjected\tline.wav" });
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[5], "Odd Pack.zip\tevil  Injected line.wav\r");

    ReportUnzipFailures("Pack.zip", {});
    EXPECT_EQ(LogLines().size(), 6);
}

TEST_F(UnzipFailureLogTest, SenderTakesReportsAndTheResentLog)
{
    juce::StringArray sent;
    auto sender = [&sent](const juce::String& archive, const juce::String& entry) { sent.add(archive + "|" + entry); };

    // without a sender the log stays for later
    GetUnzipFailuresFile().replaceWithText("A.zip\tone.wav\r\nno tab here\r\n\tstarts with tab\r\n\r\nB.zip\ttwo\tthree\r\n");
    ResendUnzipFailures();
    EXPECT_TRUE(GetUnzipFailuresFile().existsAsFile());

    SetUnzipFailureSender(sender);
    ResendUnzipFailures();
    EXPECT_EQ(sent, juce::StringArray("A.zip|one.wav", "B.zip|two\tthree"));
    EXPECT_FALSE(GetUnzipFailuresFile().exists());

    sent.clear();
    ReportUnzipFailures("C.zip", { "1", "2", "3", "4", "5", "6" });
    EXPECT_EQ(sent.size(), 5);
    EXPECT_EQ(sent[4], "C.zip|5");
    EXPECT_FALSE(GetUnzipFailuresFile().exists());
}

//==============================================================================
// Folder moves, renames, zips and scratch folders in a fixture tree under a fresh TESSARO_HOME.
class FolderOperationsTest : public ::testing::Test
{
protected:
    juce::File Make(const juce::String& relativePath, const juce::String& text = "x") const
    {
        const auto file = home.GetFolder().getChildFile(relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
        return file;
    }

    juce::File At(const juce::String& relativePath) const { return home.GetFolder().getChildFile(relativePath); }

    TestHome home;
};

TEST_F(FolderOperationsTest, MoveFolderFilesKeepsTheTargetsOptions)
{
    Make("old/User/options.xml", "old options");
    Make("old/User/global_midi_map.xml", "new map");
    Make("old/User/.hidden", "hidden");
    Make("old/User/Sub/inner.txt");
    Make("new/User/options.xml", "new options");
    Make("new/User/global_midi_map.xml", "old map");

    MoveFolderFiles(At("old/User"), At("new/User"));
    EXPECT_EQ(At("new/User/options.xml").loadFileAsString(), "new options");
    EXPECT_EQ(At("new/User/global_midi_map.xml").loadFileAsString(), "new map");
    EXPECT_EQ(At("new/User/.hidden").loadFileAsString(), "hidden");
    // files only move: the sub-folder keeps the old folder, so nothing of it is lost
    EXPECT_TRUE(At("old/User/Sub/inner.txt").existsAsFile());
    EXPECT_FALSE(At("old/User/global_midi_map.xml").exists());

    // without an options file in the target, the source's moves
    Make("a/options.xml", "a options");
    MoveFolderFiles(At("a"), At("b"));
    EXPECT_EQ(At("b/options.xml").loadFileAsString(), "a options");

    // a folder moved into itself loses nothing
    Make("c/keep.txt");
    MoveFolderFiles(At("c"), At("c"));
    MoveFolderFiles(At("c"), At("c/inner"));
    EXPECT_TRUE(At("c/keep.txt").existsAsFile());
}

TEST_F(FolderOperationsTest, MoveFolderContents)
{
    Make("src/New Song/New Song.song");
    Make("src/New Song.song");
    Make("src/A/A.song", "new A");
    Make("src/B.txt", "new B");
    Make("src/C/c.txt");
    Make("dst/A/A.song", "old A");
    Make("dst/A/extra.txt");
    Make("dst/B.txt", "old B");

    // without replacing: the target's entries stay, and so do the source's and its folder
    MoveFolderContents(At("src"), At("dst"), false, true, FolderContent::both);
    EXPECT_EQ(At("dst/A/A.song").loadFileAsString(), "old A");
    EXPECT_EQ(At("dst/B.txt").loadFileAsString(), "old B");
    EXPECT_TRUE(At("dst/C/c.txt").existsAsFile());
    EXPECT_FALSE(At("src/C").exists());
    EXPECT_EQ(At("src/A/A.song").loadFileAsString(), "new A");

    // replacing: a folder of the same name goes with its content
    MoveFolderContents(At("src"), At("dst"), true, true, FolderContent::both);
    EXPECT_EQ(At("dst/A/A.song").loadFileAsString(), "new A");
    EXPECT_FALSE(At("dst/A/extra.txt").exists());
    EXPECT_EQ(At("dst/B.txt").loadFileAsString(), "new B");
    EXPECT_FALSE(At("dst/New Song").exists());     // "New Song" never moves …
    EXPECT_FALSE(At("dst/New Song.song").exists());
    EXPECT_TRUE(At("src/New Song.song").exists()); // … and keeps the source folder
    EXPECT_FALSE(At("src/A").exists());

    // folders only, keeping the source folder
    Make("Mixdowns/Stem Set/s.wav");
    Make("Mixdowns/mix.wav");
    MoveFolderContents(At("Mixdowns"), At("Stems"), false, false, FolderContent::folders);
    EXPECT_TRUE(At("Stems/Stem Set/s.wav").existsAsFile());
    EXPECT_TRUE(At("Mixdowns/mix.wav").existsAsFile());
    EXPECT_FALSE(At("Stems/mix.wav").exists());

    // a target inside the source is refused
    MoveFolderContents(At("Stems"), At("Stems/inner"), true, true, FolderContent::both);
    EXPECT_TRUE(At("Stems/Stem Set/s.wav").existsAsFile());

    // replacing never deletes the folder that holds the source
    Make("p/q/q/deep.txt");
    MoveFolderContents(At("p/q"), At("p"), true, true, FolderContent::both);
    EXPECT_TRUE(At("p/q/q/deep.txt").existsAsFile());
}

TEST_F(FolderOperationsTest, CopyFolderRecursivelyMovesTheContentAndKeepsTheFolder)
{
    Make("lib/Songs/One/One.song", "one");
    Make("user/Songs/One/old.txt");
    CopyFolderRecursively(At("lib/Songs"), At("user/Songs"));
    EXPECT_EQ(At("user/Songs/One/One.song").loadFileAsString(), "one");
    EXPECT_FALSE(At("user/Songs/One/old.txt").exists());
    EXPECT_TRUE(At("lib/Songs").isDirectory());
    EXPECT_EQ(At("lib/Songs").getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
}

TEST_F(FolderOperationsTest, RenameFilesByExtension)
{
    Make("r/a.tmp", "a");
    Make("r/sub/b.tmp", "b");
    Make("r/c.tmp", "new c");
    Make("r/c.wav", "old c");
    Make("r/d.tmp.txt");

    RenameFilesByExtension(At("r"), ".tmp", ".wav");
    EXPECT_EQ(At("r/a.wav").loadFileAsString(), "a");
    EXPECT_EQ(At("r/sub/b.wav").loadFileAsString(), "b");
    EXPECT_EQ(At("r/c.tmp").loadFileAsString(), "new c"); // the name was taken: both stay
    EXPECT_EQ(At("r/c.wav").loadFileAsString(), "old c");
    EXPECT_TRUE(At("r/d.tmp.txt").existsAsFile());

    // a compound extension is cut as a whole
    Make("r/e.tar.gz");
    RenameFilesByExtension(At("r"), ".tar.gz", ".tgz");
    EXPECT_TRUE(At("r/e.tgz").existsAsFile());
}

TEST_F(FolderOperationsTest, ZipFolderStoresRelativePaths)
{
    Make("song/My Song.song", "song text");
    Make("song/Audio Files/take.wav", "wave");
    const auto zip = At("out/deeper/song.zip");
    Make("out/deeper/song.zip", "an older zip");

    ASSERT_TRUE(ZipFolder(At("song"), zip));
    juce::ZipFile archive(zip);
    ASSERT_EQ(archive.getNumEntries(), 2);
    juce::StringArray names;
    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        names.add(archive.getEntry(i)->filename);
        EXPECT_FALSE(archive.getEntry(i)->isSymbolicLink);
    }
    names.sort(false);
    EXPECT_EQ(names, juce::StringArray("Audio Files/take.wav", "My Song.song"));
    std::unique_ptr<juce::InputStream> entry(archive.createStreamForEntry(archive.getIndexOfFileName("My Song.song")));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->readEntireStreamAsString(), "song text");

    At("empty").createDirectory();
    ASSERT_TRUE(ZipFolder(At("empty"), At("empty.zip")));
    EXPECT_EQ(juce::ZipFile(At("empty.zip")).getNumEntries(), 0);
    EXPECT_GT(At("empty.zip").getSize(), 0);
}

TEST_F(FolderOperationsTest, DefaultPlacesAndRandomTempFolders)
{
    EXPECT_EQ(GetDefaultLibraryFolder(), home.GetFolder().getChildFile("shared").getChildFile("Tessaro Library"));
    EXPECT_EQ(GetUserFolderName(), "Tessaro User");
    EXPECT_EQ(GetHomeUserFolder(), home.GetFolder().getChildFile("home").getChildFile("Tessaro User"));

    const auto temp = At("Tessaro User/temp");
    const auto a = MakeRandomTempFolder(temp);
    const auto b = MakeRandomTempFolder(temp);
    EXPECT_TRUE(a.isDirectory() && b.isDirectory());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.getParentDirectory(), temp);
    EXPECT_EQ(a.getFileName().length(), 8);
    EXPECT_TRUE(a.getFileName().containsOnly("0123456789abcdef"));
    EXPECT_EQ(MakeRandomTempFolder(juce::File()), juce::File());
}

TEST_F(FolderOperationsTest, ClearPreviewsFolderDeletesOnlyItsFiles)
{
    const auto saved = g_options.previews_directory;
    g_options.previews_directory = At("lib/Previews");
    Make("lib/Previews/a.ogg");
    Make("lib/Previews/.b.ogg");
    Make("lib/Previews/Sub/c.ogg");
    ClearPreviewsFolder();
    EXPECT_FALSE(At("lib/Previews/a.ogg").exists());
    EXPECT_FALSE(At("lib/Previews/.b.ogg").exists());
    EXPECT_TRUE(At("lib/Previews/Sub/c.ogg").existsAsFile());
    g_options.previews_directory = saved;
}
