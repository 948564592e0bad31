#include <gtest/gtest.h>

#include "core/AppGlobals.h"
#include "core/CustomMessage.h"
#include "shell/CommandLine.h"

TEST(CommandLine, ScanPluginPath)
{
    struct Case
    {
        const char* line;
        const char* path;
    };
    const Case cases[] = {
        { "ScanPlugin /usr/lib/vst/a.so", "/usr/lib/vst/a.so" },
        { "ScanPlugin    /usr/lib/vst/a.so", "/usr/lib/vst/a.so" },
        { "ScanPlugin \"/my plugins/a b.so\" -more words", "/my plugins/a b.so" },
        { "ScanPlugin /my plugins/a.so", "/my" },              // unquoted ends at the first blank
        { "ScanPlugin \"/unterminated path", "/unterminated path" },
        { "ScanPlugin    ", "" },
        { "ScanPlugin \"   \"", "" },
        { "ScanPlugin", "" },
        { "scanplugin /a.so", "" },                             // the switch is case-sensitive
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CommandLine::GetScanPluginPath(c.line), juce::String(c.path)) << c.line;
        EXPECT_EQ(CommandLine::IsScanMode(c.line), juce::String(c.line).startsWith("ScanPlugin")) << c.line;
    }
}

TEST(CommandLine, SongPath)
{
    struct Case
    {
        const char* line;
        bool hasSong;
        const char* path;
    };
    const Case cases[] = {
        { "/songs/My Song.song", true, "/songs/My Song.song" },
        { "\"/songs/My Song.song\"", true, "/songs/My Song.song" },
        { "/songs/a.song -LaunchStore -Cart", true, "/songs/a.song" },
        { "\"/songs/a b.song\" -AutoTest", true, "/songs/a b.song" },
        { "/songs/a.SONG", false, "" },
        { "-AutoTest", false, "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CommandLine::HasSongPath(c.line), c.hasSong) << c.line;
        if (c.hasSong)
            EXPECT_EQ(CommandLine::GetSongPath(c.line), juce::String(c.path)) << c.line;
    }
}

TEST(CommandLine, StorePages)
{
    struct Case
    {
        const char* line;
        bool launch;
        const char* page;
    };
    const Case cases[] = {
        { "-LaunchStore -Bundles", true, "Features" }, { "-LaunchStore -Features", true, "Features" },
        { "-launchstore -mystuff", true, "My Stuff" }, { "-LaunchStore -Loops", true, "Loops" },
        { "-LaunchStore -Cart", true, "Cart" },        { "-LaunchStore -Home", true, "Home" },
        { "-LaunchStore", true, "" },                  { "-Home", false, "" },
        { "-LaunchStore -Unknown", true, "" },
    };
    for (const auto& c : cases)
    {
        const auto request = CommandLine::GetStoreRequest(c.line);
        EXPECT_EQ(request.launchStore, c.launch) << c.line;
        EXPECT_EQ(request.page, juce::String(c.page)) << c.line;
    }
    EXPECT_TRUE(CommandLine::IsAutoTest("x -autotest"));
    EXPECT_FALSE(CommandLine::IsAutoTest("-RescanPlugins"));
}

namespace
{
struct RecordingListener : public juce::MessageListener
{
    void handleMessage(const juce::Message& message) override
    {
        if (const auto* custom = dynamic_cast<const CustomMessage*>(&message))
            received.add(juce::String(custom->commandId) + "/" + juce::String(custom->value) + "/" + custom->text
                         + (custom->data != nullptr ? "/data" : ""));
    }
    juce::StringArray received;
};
} // namespace

TEST(CustomMessage, DeliveredInOrderOnTheMessageThreadAndDroppedForGoneListeners)
{
    RecordingListener listener;
    int payload = 0;
    std::thread poster([&] {
        PostCustomMessage(&listener, 49, 1, {});
        PostCustomMessage(&listener, 167, 0, "Loading presets...");
        PostCustomMessageWithData(&listener, 58, &payload);
        PostCustomMessage(nullptr, 1, 2, "dropped"); // a null listener: nothing happens
    });
    poster.join();

    auto gone = std::make_unique<RecordingListener>();
    PostCustomMessage(gone.get(), 5, 0, "never seen");
    gone.reset(); // deleted before the loop reaches the message

    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(listener.received, juce::StringArray({ "49/1/", "167/0/Loading presets...", "58/0//data" }));
}

TEST(CustomMessage, MainWindowViewIsOutOfReachWhileShuttingDown)
{
    RecordingListener view;
    SetMainWindowViewForTesting(&view);
    EXPECT_EQ(GetActiveMainWindowView(), &view);
    g_shutting_down = true;
    EXPECT_EQ(GetActiveMainWindowView(), nullptr);
    g_shutting_down = false;
    SetMainWindowViewForTesting(nullptr);
    EXPECT_EQ(GetActiveMainWindowView(), nullptr);
}
