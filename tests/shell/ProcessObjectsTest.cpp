#include <gtest/gtest.h>

#include "audio/EngineProcessObjects.h"
#include "common/TestHome.h"
#include "core/CpuBenchmark.h"
#include "core/Options.h"
#include "platform/PlatformEnvironment.h"
#include "platform/PlatformTabletMode.h"
#include "server/RequestVocabulary.h"

#include <algorithm>
#include <vector>

namespace ProcessObjectsTestDetail
{
const char* const helperVariable = "TESSARO_PROCESS_OBJECTS_TEST_HELPER";

// The marks of ProcessObjects.cpp in their order of definition: one before each row that exists,
// and the last.
const std::vector<int> marks { 1, 2, 3, 6, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                               ProcessObjects::kEndMark };
} // namespace ProcessObjectsTestDetail

TEST(ProcessObjectsTest, AllObjectsAreBuiltInTheirOrderBeforeTheMainFunction)
{
    std::vector<int> events;
    for (int i = 0; i < ProcessObjects::GetOrderEventCount(); ++i)
        events.push_back(ProcessObjects::GetOrderEvent(i));
    EXPECT_EQ(events, ProcessObjectsTestDetail::marks);
}

// Runs in a fresh helper process only: the objects as they are when the main function starts.
TEST(ProcessObjectsHelper, ObjectsStartInTheirInitialState)
{
    if (PlatformEnvironment::Get(ProcessObjectsTestDetail::helperVariable).isEmpty())
        GTEST_SKIP() << "runs only as a helper process";

    EXPECT_TRUE(g_update_prompt_text.isEmpty());
    EXPECT_TRUE(g_update_change_log.isEmpty());
    EXPECT_EQ(g_color_scheme_editor_file, juce::File());
    EXPECT_TRUE(g_integrated_device_input_name.isEmpty() && g_integrated_device_output_name.isEmpty());
    EXPECT_TRUE(g_band_limited_step_table.isEmpty() && g_band_limited_ramp_table.isEmpty());
    EXPECT_EQ(DataTypeName(DT_PATTERN), "DT_PATTERN");
    EXPECT_TRUE(g_loaded_sample_buffers.isEmpty() && g_prepared_sample_buffers.isEmpty());
    EXPECT_EQ(g_options.splash_screen_duration, 5000);
    EXPECT_EQ(g_notch_setting.load(), 0);
    EXPECT_TRUE(g_system_info_query.isEmpty());
    EXPECT_EQ(g_launch_store_page, "Home");
    EXPECT_TRUE(g_cpu_analysis_text.isEmpty());
    EXPECT_TRUE(g_cpu_list.isEmpty());

    EXPECT_FALSE(g_tablet_mode_state.inTabletMode);
    EXPECT_FALSE(g_tablet_mode_state.secondFlag);
    EXPECT_EQ(g_tablet_mode_state.savedX + g_tablet_mode_state.savedY + g_tablet_mode_state.savedWidth
                  + g_tablet_mode_state.savedHeight,
              0);
    EXPECT_EQ(g_tablet_mode_state.savedScale, 1.0);
    EXPECT_EQ(g_tablet_mode_state.lastSlateMode, PlatformTabletMode::IsConvertibleSlateMode());

    EXPECT_EQ(g_midi_driver_interface_count, 0);
    for (const auto& driver : g_midi_driver_interfaces)
        EXPECT_FALSE(driver.IsConnected());
    CloseMidiDriverInterfaces();
    EXPECT_EQ(g_midi_driver_interface_count, 0);
    EXPECT_FALSE(g_midi_driver_interface.IsConnected());

    // The helper runs with block names of its own, so both blocks are new here and all zero.
    for (auto* block : { &g_fxb_shared_memory, &g_startup_shared_memory })
    {
        ASSERT_TRUE(block->IsMapped()) << block->GetName() << ": " << block->GetOpenError();
        EXPECT_TRUE(block->GetBlock().WasCreated()) << block->GetName();
        const auto* bytes = block->GetBlock().GetData();
        EXPECT_TRUE(std::all_of(bytes, bytes + block->GetBlock().GetSize(), [](uint8_t b) { return b == 0; }));
    }
    EXPECT_EQ(g_fxb_shared_memory.GetBlock().GetSize(), g_fxb_shared_memory_size);
    EXPECT_EQ(g_startup_shared_memory.GetBlock().GetSize(), g_startup_shared_memory_size);

    for (const auto& message : g_rewire_channel_messages)
    {
        ASSERT_EQ(message.messageCode, 210);
        ASSERT_EQ(message.channel, 0);
        ASSERT_EQ(message.sampleCount, 0);
        ASSERT_EQ(message.samples[0], 0.0f);
        ASSERT_EQ(message.samples[RewireChannelMessage::kMaxSamples - 1], 0.0f);
    }
}

TEST(ProcessObjectsTest, AFreshProcessStartsWithInitialStateAndDestroysInReverseOrder)
{
    TestHome home;
    const auto record = home.GetFolder().getChildFile("exit-order.txt");
    PlatformEnvironment::Set(ProcessObjects::kExitRecordVariable, record.getFullPathName());
    PlatformEnvironment::Set(ProcessObjectsTestDetail::helperVariable, "1");
    PlatformEnvironment::Set("TESSARO_SHM_PREFIX", "tessaro_test_" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()) + "_");
    const auto program = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    const auto result = RunProgram({ program, "--gtest_filter=ProcessObjectsHelper.*" }, 60000);
    PlatformEnvironment::Unset(ProcessObjects::kExitRecordVariable);
    PlatformEnvironment::Unset(ProcessObjectsTestDetail::helperVariable);
    PlatformEnvironment::Unset("TESSARO_SHM_PREFIX");

    ASSERT_EQ(result.exitCode, 0) << result.output;
    ASSERT_TRUE(result.output.contains("[  PASSED  ] 1 test")) << result.output;

    // Every mark built in order, then every mark destroyed in the reverse order, after the main
    // function returned.
    std::vector<int> expected = ProcessObjectsTestDetail::marks;
    for (auto it = ProcessObjectsTestDetail::marks.rbegin(); it != ProcessObjectsTestDetail::marks.rend(); ++it)
        expected.push_back(-*it);
    juce::StringArray lines;
    lines.addLines(record.loadFileAsString().trim());
    std::vector<int> events;
    for (const auto& line : lines)
        events.push_back(line.getIntValue());
    EXPECT_EQ(events, expected) << record.loadFileAsString();
}
