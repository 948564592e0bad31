// The graph server's content loading on a real library: the status lines of a full load in
// order, what the content lists find, a reload asked during a load, and the drum-sounds-only load.
#include <gtest/gtest.h>

#include "audio/library/SongStarterLists.h"
#include "common/TestHome.h"
#include "common/TestNotices.h"
#include "core/CustomMessage.h"
#include "core/FolderHelpers.h"
#include "core/Options.h"
#include "core/SessionLogger.h"
#include "core/SplashStatus.h"
#include "library/packs/FilePack.h"
#include "platform/MessagePump.h"
#include "server/ContentAccessors.h"
#include "server/GraphRequests.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"
#include "server/ServerServices.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ContentLoadingTestSupport
{
// The options' content folders that the server's lists read, each with its place below the
// library or the user folder.
struct FolderSetting
{
    juce::File Options::*member;
    bool inLibrary;
    const char* name;
};

const FolderSetting folderSettings[] = {
    { &Options::drum_kits_directory, true, "Drum Kits" },
    { &Options::drum_patterns_directory, true, "Drum Patterns" },
    { &Options::arpeggiator_directory, true, "Arpeggiator" },
    { &Options::lfo_directory, true, "LFO" },
    { &Options::oscillators_directory, true, "Oscillators" },
    { &Options::instrument_samples_directory, true, "Instrument Samples" },
    { &Options::patterns_directory, true, "Patterns" },
    { &Options::tracks_directory, true, "Tracks" },
    { &Options::color_schemes_directory, true, "Color Schemes" },
    { &Options::live_controls_directory, true, "Live Controls" },
    { &Options::visualizers_directory, true, "Visualizers" },
    { &Options::templates_directory, true, "TuneForge/Templates" },
    { &Options::lessons_directory, true, "TuneForge/Tessaro Lessons V3" },
    { &Options::user_drum_kits_directory, false, "Drum Kits" },
    { &Options::user_drum_patterns_directory, false, "Drum Patterns" },
    { &Options::user_arpeggiator_directory, false, "Arpeggiator" },
    { &Options::user_lfo_directory, false, "LFO" },
    { &Options::user_oscillators_directory, false, "Oscillators" },
    { &Options::user_instrument_samples_directory, false, "Instrument Samples" },
    { &Options::user_patterns_directory, false, "Patterns" },
    { &Options::user_tracks_directory, false, "Tracks" },
    { &Options::user_live_controls_directory, false, "Live Controls" },
    { &Options::user_visualizers_directory, false, "Visualizers" },
    { &Options::user_auto_save_directory, false, "AutoSave Song" },
    { &Options::user_temp_directory, false, "temp" },
};

// What the splash screen was shown. The loader may be held at one status until it is asked to
// stop, once: a step that takes as long as the test wants.
struct SplashRecord
{
    std::mutex mutex;
    std::vector<juce::String> texts;
    juce::String holdAt;
    bool held = false;
    std::atomic<bool> holding { false };
};

SplashRecord& Splash()
{
    static SplashRecord record;
    return record;
}

void RecordSplashStatus(const juce::String& text)
{
    auto& splash = Splash();
    bool hold = false;
    {
        const std::lock_guard<std::mutex> lock(splash.mutex);
        splash.texts.push_back(text);
        hold = !splash.held && text == splash.holdAt;
        splash.held = splash.held || hold;
    }
    if (!hold)
        return;

    splash.holding = true;
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (!juce::Thread::currentThreadShouldExit() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep(2);
    splash.holding = false;
}

// Keeps the custom messages that the main window would get.
class MainWindowStandIn : public juce::MessageListener
{
public:
    void handleMessage(const juce::Message& message) override
    {
        if (auto* custom = dynamic_cast<const CustomMessage*>(&message))
            commands.push_back(custom->commandId);
    }

    int Count(int command) const { return (int) std::count(commands.begin(), commands.end(), command); }

    std::vector<int> commands;
};
} // namespace ContentLoadingTestSupport

//==============================================================================
class ContentLoadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using namespace ContentLoadingTestSupport;
        library = home.GetFolder().getChildFile("Library");
        user = home.GetFolder().getChildFile("User");
        for (const auto& setting : folderSettings)
        {
            saved.push_back(g_options.*setting.member);
            auto folder = (setting.inLibrary ? library : user).getChildFile(setting.name);
            folder.createDirectory();
            g_options.*setting.member = folder;
        }
        savedLogs = GetLogsFolder();
        const auto logs = home.GetFolder().getChildFile("Logs");
        logs.createDirectory();
        SetLogsFolder(logs);
        ResetSessionLogForTesting();

        {
            auto& splash = Splash();
            const std::lock_guard<std::mutex> lock(splash.mutex);
            splash.texts.clear();
            splash.holdAt.clear();
            splash.held = false;
        }
        SplashStatus::InstallWriter(&RecordSplashStatus);
        SetMainWindowViewForTesting(&mainWindow);

        server = std::make_unique<GraphTE>();
        g_graph_server = server.get();
        AddGuiCallback(&notices);
    }

    void TearDown() override
    {
        RemoveGuiCallback(&notices);
        server.reset();
        g_graph_server = nullptr;
        SetMainWindowViewForTesting(nullptr);
        SplashStatus::InstallWriter(nullptr);

        using namespace ContentLoadingTestSupport;
        for (size_t i = 0; i < std::size(folderSettings); ++i)
            g_options.*folderSettings[i].member = saved[i];
        SetLogsFolder(savedLogs);
        ResetSessionLogForTesting();
    }

    static void Write(const juce::File& folder, const juce::String& path)
    {
        auto file = folder.getChildFile(path);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE(file.replaceWithText(path));
    }

    void HoldLoaderAt(const juce::String& status)
    {
        auto& splash = ContentLoadingTestSupport::Splash();
        const std::lock_guard<std::mutex> lock(splash.mutex);
        splash.holdAt = status;
    }

    void Initialize()
    {
        std::thread([this] { server->Initialize(); }).join();
    }

    // The start-up thread's wait; the message loop keeps running for timer 4 and the notices.
    bool WaitForLoader()
    {
        const bool idle = PumpMessagesUntil([this] { return !server->IsLoadingContent(); }, 10000);
        PumpMessagesFor(50);
        return idle;
    }

    // The texts of this run's session-log lines of the category, in order.
    static juce::StringArray LogTexts(const juce::String& category)
    {
        juce::StringArray lines, texts;
        lines.addLines(GetLogsFolder().getChildFile("sessionlog_current.txt").loadFileAsString());
        const auto marker = "] [" + category + "] ";
        for (const auto& line : lines)
            if (line.contains(marker))
                texts.add(line.fromFirstOccurrenceOf(marker, false, false));
        return texts;
    }

    static int Count(const juce::StringArray& lines, const char* text)
    {
        return (int) std::count(lines.begin(), lines.end(), juce::String(text));
    }

    static juce::StringArray FileNames(const FilePack& pack)
    {
        juce::StringArray names;
        for (int i = 0; i < pack.GetNumFiles(); ++i)
            names.add(pack.GetFileName(i));
        return names;
    }

    TestHome home;
    juce::File library, user;
    std::vector<juce::File> saved;
    juce::File savedLogs;
    ContentLoadingTestSupport::MainWindowStandIn mainWindow;
    TestNoticeLog notices;
    std::unique_ptr<GraphTE> server;
};

TEST_F(ContentLoadingTest, AFullLoadShowsItsStepsInOrderAndFillsTheLists)
{
    // Kits: the library's both kinds, the user's packages only.
    Write(library, "Drum Kits/Core Kit.drumkit");
    Write(library, "Drum Kits/Pack/Pack Kit.drumkitzip");
    Write(user, "Drum Kits/Mine.drumkitzip");
    Write(user, "Drum Kits/Old Style.drumkit");
    // Colour schemes: the folder itself, not its area folders.
    Write(library, "Color Schemes/Storm.tec");
    Write(library, "Color Schemes/QX7/Default.tec");
    Write(library, "Patterns/Groove.pattern");
    Write(user, "Patterns/Sub/My Groove.pattern");
    Write(library, "Live Controls/Panel.surface");
    Write(library, "Visualizers/Bars.visualizers");
    Write(library, "TuneForge/Templates/Rock/Rock.song");

    Initialize();
    ASSERT_TRUE(WaitForLoader());
    ASSERT_TRUE(PumpMessagesUntil([this] { return mainWindow.Count(58) == 1; }, 2000));

    const juce::StringArray steps { "Loading drum sounds...",     "Loading audio files...",      "Loading plugin info...",
                                    "Loading patterns...",        "Loading drum kits...",        "Loading drum patterns...",
                                    "Loading instrument samples...", "Loading color schemes...", "Loading track templates...",
                                    "Loading LFO presets...",     "Loading OSC presets...",      "Loading ARP presets..." };
    auto logged = steps;
    logged.add("Loading preset collection...");
    EXPECT_EQ(LogTexts("GraphTE::Load()"), logged);
    auto shown = steps;
    shown.add("Updating preset collection...");
    {
        auto& splash = ContentLoadingTestSupport::Splash();
        const std::lock_guard<std::mutex> lock(splash.mutex);
        EXPECT_EQ(juce::StringArray(splash.texts.data(), (int) splash.texts.size()), shown);
    }
    EXPECT_EQ(notices.Count(DT_GLOBAL, DF_SHOW_SOUND_BROWSER), 1);
    EXPECT_EQ(mainWindow.commands, (std::vector<int> { 58 }));

    auto* kits = server->GetFilePack(DT_DRUM_KIT);
    ASSERT_NE(kits, nullptr);
    EXPECT_EQ(FileNames(*kits), juce::StringArray({ "Core Kit", "Mine", "Pack Kit" }));
    EXPECT_EQ(kits->GetDataType(), DT_DRUM_KIT);
    EXPECT_EQ(kits->GetMetadataWildcard(), "*.dkd");
    EXPECT_EQ(ServerGetDrumKitCollection(), &kits->GetCollection());
    EXPECT_EQ(ServerGetDrumPatternCollection(), &server->GetFilePack(DT_DRUM_PATTERN)->GetCollection());

    EXPECT_EQ(FileNames(*server->GetFilePack(DT_COLOR_SCHEME)), juce::StringArray({ "Storm" }));
    EXPECT_EQ(FileNames(*server->GetFilePack(DT_MIDI_PATTERN)), juce::StringArray({ "Groove", "My Groove" }));
    EXPECT_EQ(server->GetFilePack(DT_LIVE_CONTROL_SURFACE)->GetNumFiles(), 0) << "configured, never loaded";
    EXPECT_EQ(server->GetFilePack(133)->GetNumFiles(), 0) << "configured, never loaded";
    EXPECT_EQ(server->GetFilePack(133)->GetFactoryWildcard(), "*.visualizers");
    EXPECT_EQ(server->GetFilePack(DT_SONG), nullptr);
    EXPECT_EQ(server->GetHomeScreenContent()->GetNumItems(SongStarterLists::List::templates), 1);
}

TEST_F(ContentLoadingTest, AReloadDuringALoadEndsItAndLoadsExactlyOnceMore)
{
    HoldLoaderAt("Loading drum kits...");
    Initialize();
    ASSERT_TRUE(PumpMessagesUntil([] { return ContentLoadingTestSupport::Splash().holding.load(); }, 5000));

    // The held step ends as soon as the reload asks the load to end.
    std::thread([] { ServerReloadContent(); }).join();
    ASSERT_TRUE(WaitForLoader());
    PumpMessagesFor(200); // room for a wrong third load

    const auto lines = LogTexts("GraphTE::Load()");
    EXPECT_EQ(Count(lines, "Loading drum sounds..."), 2) << "the stopped load and one more";
    EXPECT_EQ(Count(lines, "Loading drum kits..."), 2);
    EXPECT_EQ(Count(lines, "Loading drum patterns..."), 1) << "the stopped load skipped its later steps";
    EXPECT_EQ(Count(lines, "Loading preset collection..."), 1);
    EXPECT_EQ(notices.Count(DT_GLOBAL, DF_SHOW_SOUND_BROWSER), 1) << "only the load that ran through";
    EXPECT_EQ(mainWindow.Count(58), 2) << "the stopped load still closes the progress window";
}

TEST_F(ContentLoadingTest, ADrumSoundsOnlyLoadRunsThatStepAndPostsNothing)
{
    Initialize();
    ASSERT_TRUE(WaitForLoader());
    const int fullLoadLines = LogTexts("GraphTE::Load()").size();
    const int messages = (int) mainWindow.commands.size();

    server->ReloadContent(true, false);
    ASSERT_TRUE(WaitForLoader());
    PumpMessagesFor(50);

    EXPECT_EQ(LogTexts("GraphTE::LoadDrumSounds()"), juce::StringArray({ "Loading drum sounds..." }));
    EXPECT_EQ(LogTexts("GraphTE::Load()").size(), fullLoadLines);
    EXPECT_EQ(LogTexts("GraphTE::LoadAudioSamples()").size(), 0);
    EXPECT_EQ(notices.Count(DT_GLOBAL, DF_SHOW_SOUND_BROWSER), 1) << "the first load's only";
    EXPECT_EQ((int) mainWindow.commands.size(), messages);
}
