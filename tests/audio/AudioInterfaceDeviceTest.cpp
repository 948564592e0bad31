// The audio interface on a real device: the JACK test server's "system" (dummy backend, 48000 Hz,
// 256 frames), opened by the graph server's initialisation through the open timers.
#include <gtest/gtest.h>

#include "JackEngineTest.h"
#include "audio/AudioInterfaceProcessor.h"
#include "common/TestHome.h"
#include "common/TestNotices.h"
#include "core/CustomMessage.h"
#include "core/FolderHelpers.h"
#include "core/Options.h"
#include "core/SessionLogger.h"
#include "model/AudioParticlePool.h"
#include "model/ParticlePools.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"
#include "server/ServerServices.h"

#include <memory>
#include <vector>

namespace AudioInterfaceDeviceTestSupport
{
// The main window as the device open sees it: keeps the custom messages' commands and texts.
class MainWindowStandIn : public juce::MessageListener
{
public:
    void handleMessage(const juce::Message& message) override
    {
        if (auto* custom = dynamic_cast<const CustomMessage*>(&message))
            messages.emplace_back(custom->commandId, custom->text);
    }

    std::vector<std::pair<int, juce::String>> messages;
};
} // namespace AudioInterfaceDeviceTestSupport

//==============================================================================
class AudioInterfaceDeviceTest : public JackEngineTest
{
protected:
    void SetUp() override
    {
        JackEngineTest::SetUp();
        if (HasFatalFailure())
            return;

        // The session log's lines of this test follow this one.
        marker = "test " + juce::String(::testing::UnitTest::GetInstance()->current_test_info()->name());
        LogSessionMessage(marker, "AudioInterfaceDeviceTest");

        graph = std::make_unique<GraphTE>();
        g_graph_server = graph.get();
        graph->GetBroadcaster().AddCallback(&notices);
    }

    void TearDown() override
    {
        if (graph != nullptr)
            graph->GetBroadcaster().RemoveCallback(&notices);
        JackEngineTest::TearDown();
        SetMainWindowViewForTesting(nullptr);
    }

    // Initialises the server with the device in the options; its audio interface.
    AudioInterfaceProcessor* InitializeWith(const juce::String& deviceName)
    {
        g_options.audio_device_name = deviceName;
        graph->Initialize();
        return graph->GetAudioInterface();
    }

    static bool IsRunningAt(const AudioInterfaceProcessor& engine, double rate, int block, int hardwareBlock)
    {
        return engine.IsDeviceRunning() && ! engine.IsSuspended()
               && AudioInterfaceProcessor::GetSampleRate() == rate && AudioInterfaceProcessor::GetBlockSize() == block
               && AudioInterfaceProcessor::GetHardwareBlockSize() == hardwareBlock;
    }

    // "[category] text" of the lines this test wrote in the categories of the device code.
    juce::StringArray DeviceLogLines() const
    {
        juce::StringArray lines;
        lines.addLines(GetLogsFolder().getChildFile("sessionlog_current.txt").loadFileAsString());
        int start = lines.size();
        for (int i = lines.size(); --i >= 0;)
            if (lines[i].endsWith("[AudioInterfaceDeviceTest] " + marker))
            {
                start = i + 1;
                break;
            }
        juce::StringArray texts;
        for (int i = start; i < lines.size(); ++i)
        {
            const auto text = lines[i].fromFirstOccurrenceOf("] ", false, false); // after the time stamp
            if (text.startsWith("[AudioInterfaceProcessor::") || text.startsWith("[Timer:OPEN_AUDIO_DEVICE]"))
                texts.add(text);
        }
        return texts;
    }

    // True when the lines hold the expected ones in this order (others may come between).
    static bool ContainsInOrder(const juce::StringArray& lines, const juce::StringArray& expected)
    {
        int at = 0;
        for (const auto& line : lines)
            if (at < expected.size() && line == expected[at])
                ++at;
        return at == expected.size();
    }

    TestNoticeLog notices;
    juce::String marker;
};

//==============================================================================
// The server's initialisation opens the options' device through the open timer and starts it
// through timer 2: the engine runs at the device's rate and block, the options name the device
// only once it is open, and opening it again only confirms it.
TEST_F(AudioInterfaceDeviceTest, InitializeOpensTheOptionsDeviceAtItsRateAndBlock)
{
    auto* engine = InitializeWith("system");
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(AudioInterfaceProcessor::GetInstance(), engine);
    EXPECT_TRUE(engine->IsSuspended());
    EXPECT_EQ(g_options.audio_device_name, juce::String()) << "no name is saved while the device opens";

    ASSERT_TRUE(RunMessageLoopUntil([engine] { return IsRunningAt(*engine, 48000.0, 256, 256); }, 10000))
        << "rate " << AudioInterfaceProcessor::GetSampleRate() << ", block " << AudioInterfaceProcessor::GetBlockSize();
    EXPECT_EQ(AudioInterfaceProcessor::GetHardwareSampleRate(), 48000.0);
    EXPECT_EQ(engine->GetDeviceTypeName(), "JACK");
    EXPECT_TRUE(AudioInterfaceProcessor::IsNotWindowsAudio());
    EXPECT_EQ(g_options.audio_device_name, "system");
    EXPECT_EQ(g_options.audio_device_buffer_size, 256);
    EXPECT_TRUE(g_options.GetOptionsFile().loadFileAsString().contains("name=\"system\""));
    EXPECT_EQ(engine->GetCachedBufferSize(-1), 256);
    EXPECT_EQ(engine->GetNumAudioInputs(), 2);
    EXPECT_EQ(engine->GetNumAudioOutputs(), 2);
    EXPECT_EQ(engine->GetActiveOutputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ(engine->GetNumInputChannels(), 2);
    EXPECT_EQ(engine->GetInputChannelName(0), "capture_1");
    EXPECT_EQ(AudioInterfaceProcessor::NameChannel({ "", "Right" }, 0, "Input %d"), "Input 1");
    EXPECT_EQ(AudioInterfaceProcessor::NameChannel({ "", "Right" }, 1, "Input %d"), "Right");
    EXPECT_EQ(AudioInterfaceProcessor::NameChannel({}, 2, "Output %d"), "Output 3");
    RunMessageLoopFor(50);
    EXPECT_GE(notices.Count(DT_AUDIO_OUTPUT_DEVICE, DF_LOAD), 2);
    EXPECT_EQ(notices.Count(DT_AUDIO_INPUT_DEVICE, DF_LOAD), 1);

    EXPECT_TRUE(ContainsInOrder(
        DeviceLogLines(),
        { "[AudioInterfaceProcessor::OpenAsync()] device_name = system, buffer_size = 0",
          "[Timer:OPEN_AUDIO_DEVICE] OPEN_AUDIO_DEVICE: audio_device=nullptr",
          "[AudioInterfaceProcessor::Open()] m_audio_device_name = system",
          "[AudioInterfaceProcessor::Open()] About to call m_audio_device_manager.initialise: inputDeviceName = "
          "\"system\", outputDeviceName= \"system\"",
          "[AudioInterfaceProcessor::Open()] About to call m_audio_device_manager.initialise: inputs: 2, outputs: 2",
          "[AudioInterfaceProcessor::CacheBufferSizes()] m_cached_buffer_size=256, m_cached_buffer_sizes=[256]",
          "[AudioInterfaceProcessor::Open()] Audio BEFORE device started : sample rate 48000.0 block size 256" }))
        << DeviceLogLines().joinIntoString("\n");

    // The recording latency is at least two device buffers.
    struct LatencyCase
    {
        int stored, expected;
    };
    for (const auto& c : { LatencyCase { 0, 512 }, LatencyCase { 256, 512 }, LatencyCase { 2000, 2000 } })
    {
        AudioInterfaceProcessor::SetRecordingLatency(c.stored);
        EXPECT_EQ(AudioInterfaceProcessor::GetRecordingLatency(), c.expected) << "stored " << c.stored;
    }
    AudioInterfaceProcessor::SetRecordingLatency(0);

    // The same device, channels and buffer: confirmed without closing it.
    auto* device = engine->GetDeviceManager().getCurrentAudioDevice();
    engine->OpenAsync("system", device->getActiveInputChannels(), device->getActiveOutputChannels(), 256);
    EXPECT_FALSE(engine->IsSuspended());
    EXPECT_EQ(engine->GetDeviceManager().getCurrentAudioDevice(), device);
    EXPECT_TRUE(engine->IsDeviceRunning());
    EXPECT_EQ(g_options.audio_device_name, "system");
    EXPECT_TRUE(DeviceLogLines().contains("[AudioInterfaceProcessor::OpenAsync()] device_already_open = 1"));
    RunMessageLoopFor(50);
    EXPECT_EQ(notices.Count(DT_AUDIO_INPUT_DEVICE, DF_LOAD), 2);

    // The application's suspension stops the device; the resume starts it again.
    ServerSuspendAudio(true);
    EXPECT_TRUE(engine->IsSuspended());
    EXPECT_FALSE(engine->IsDeviceRunning());
    ServerResumeAudio();
    EXPECT_TRUE(IsRunningAt(*engine, 48000.0, 256, 256));
}

// A device that no type lists: both initialisations fail with the framework's reason, the user
// is told naming the device, the engine stays suspended and the options keep no name. Without a
// name in the options the initialisation opens nothing.
TEST_F(AudioInterfaceDeviceTest, ADeviceNoTypeListsFailsAndStaysSuspended)
{
    AudioInterfaceDeviceTestSupport::MainWindowStandIn mainWindow;
    SetMainWindowViewForTesting(&mainWindow);

    auto* engine = InitializeWith({});
    ASSERT_NE(engine, nullptr);
    RunMessageLoopFor(1200);
    EXPECT_EQ(engine->GetDeviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE(DeviceLogLines().contains("[AudioInterfaceProcessor::Open()] m_audio_device_name = "));

    engine->OpenAsync("Missing Interface", {}, {}, 0);
    ASSERT_TRUE(RunMessageLoopUntil(
        [this] { return DeviceLogLines().contains("[Timer:OPEN_AUDIO_DEVICE] Open() failed"); }, 5000))
        << DeviceLogLines().joinIntoString("\n");
    RunMessageLoopFor(50);

    EXPECT_TRUE(ContainsInOrder(
        DeviceLogLines(),
        { "[AudioInterfaceProcessor::Open()] m_audio_device_name = Missing Interface",
          "[AudioInterfaceProcessor::Open()] m_audio_device_manager.initialise failed (try again with no inputs): "
          "No such device: Missing Interface",
          "[AudioInterfaceProcessor::Open()] m_audio_device_manager.initialise failed: "
          "No such device: Missing Interface",
          "[Timer:OPEN_AUDIO_DEVICE] Open() failed" }))
        << DeviceLogLines().joinIntoString("\n");
    EXPECT_TRUE(engine->IsSuspended());
    EXPECT_FALSE(engine->IsDeviceRunning());
    EXPECT_EQ(g_options.audio_device_name, juce::String());
    EXPECT_FALSE(g_options.GetOptionsFile().loadFileAsString().contains("Missing Interface"));
    EXPECT_EQ(notices.Count(DT_AUDIO_INPUT_DEVICE, DF_STOP), 1);
    juce::StringArray alerts;
    for (const auto& [command, text] : mainWindow.messages)
        if (command == 121)
            alerts.add(text);
    ASSERT_EQ(alerts.size(), 1) << "the error reaches the user once";
    EXPECT_TRUE(alerts[0].contains("Missing Interface"));
}

// Changes of the running device go through timer 3 and resume the engine: the forced 44100 Hz
// renders engine blocks that fit the device's, and a period changed by the JACK server makes the
// engine follow (the audio particles follow the engine block, on the message thread).
TEST_F(AudioInterfaceDeviceTest, TheRunningDeviceIsReconfiguredByTimerThree)
{
    const bool madePools = g_audio_particle_pool == nullptr;
    CreateParticlePools();

    auto* engine = InitializeWith("system");
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(RunMessageLoopUntil([engine] { return IsRunningAt(*engine, 48000.0, 256, 256); }, 10000));
    EXPECT_EQ(g_audio_particle_pool->GetEngineBlockSize(), 256);

    // ceil(256 x 44100 / 48000) = 236.
    engine->SetForce44k(true);
    EXPECT_TRUE(g_options.ios_force_44k);
    EXPECT_TRUE(RunMessageLoopUntil([engine] { return IsRunningAt(*engine, 44100.0, 236, 256); }, 10000))
        << "rate " << AudioInterfaceProcessor::GetSampleRate() << ", block " << AudioInterfaceProcessor::GetBlockSize();
    EXPECT_EQ(AudioInterfaceProcessor::GetHardwareSampleRate(), 48000.0);
    EXPECT_EQ(g_audio_particle_pool->GetEngineBlockSize(), 236);
    engine->SetForce44k(false);
    EXPECT_TRUE(RunMessageLoopUntil([engine] { return IsRunningAt(*engine, 48000.0, 256, 256); }, 10000));

    ASSERT_TRUE(server.SetBufferSize(512));
    EXPECT_TRUE(RunMessageLoopUntil([engine] { return IsRunningAt(*engine, 48000.0, 512, 512); }, 10000))
        << "block " << AudioInterfaceProcessor::GetBlockSize() << ", hardware block "
        << AudioInterfaceProcessor::GetHardwareBlockSize() << ", suspended " << engine->IsSuspended();
    EXPECT_EQ(g_audio_particle_pool->GetEngineBlockSize(), 512);
    EXPECT_GE(g_audio_particle_pool->GetBlockSize(), 512);

    graph->GetBroadcaster().RemoveCallback(&notices);
    graph.reset();
    g_graph_server = nullptr;
    if (madePools)
        DestroyParticlePools();
}
