#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "audio/RecordingCalibrationProcessor.h"
#include "common/TestNotices.h"
#include "core/NumericCompare.h"
#include "platform/MessagePump.h"
#include "server/DataVar.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"

#include <memory>

// The latency tester's requests (DT_RECORDING_CALIBRATION) through the command table.
class GraphServerCalibrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = std::make_unique<GraphTE>();
        server->Initialize();
        ASSERT_TRUE(PumpMessagesUntil([this] { return ! server->IsLoadingContent(); }, 10000));
        server->GetBroadcaster().AddCallback(&notices);
    }

    void TearDown() override
    {
        server->GetBroadcaster().RemoveCallback(&notices);
        server.reset();
    }

    DataVar Request(int dataFunction, const DataVar& value2 = {})
    {
        return server->HandleRequest(DT_RECORDING_CALIBRATION, dataFunction, {}, value2, {});
    }

    std::unique_ptr<GraphTE> server;
    TestNoticeLog notices;
};

TEST_F(GraphServerCalibrationTest, RequestsStartStopAndSetTheLatencyTester)
{
    // Without an audio interface processor every request answers empty.
    std::unique_ptr<AudioInterfaceProcessor> ownProcessor;
    if (AudioInterfaceProcessor::GetInstance() == nullptr)
    {
        for (int id : { DF_PLAY, DF_STOP, DF_DESCRIPTION, DF_LATENCY, DF_POST_GAIN, DF_SENSITIVITY })
            EXPECT_TRUE(Request(id, DataVar::FromDouble(0.5)).IsEmpty()) << id;
        ownProcessor = std::make_unique<AudioInterfaceProcessor>();
    }
    auto* box = AudioInterfaceProcessor::GetInstance();
    ASSERT_NE(box, nullptr);
    auto& calibration = box->GetCalibrationProcessor();

    // Queries answer without changing anything.
    EXPECT_FALSE(Request(DF_PLAY).GetBool());
    EXPECT_TRUE(Request(DF_STOP).GetBool());
    EXPECT_EQ(Request(DF_DESCRIPTION).GetString(), "Calibrate");
    EXPECT_EQ(Request(DF_LATENCY).GetKind(), DataVar::kindInt);
    EXPECT_EQ(Request(DF_LATENCY).GetInt(), calibration.GetResult());

    // Play with true starts and is announced; the description follows the state.
    const auto started = Request(DF_PLAY, DataVar::FromBool(true));
    EXPECT_TRUE(started.GetBool());
    EXPECT_TRUE(calibration.IsRunning());
    EXPECT_EQ(Request(DF_DESCRIPTION).GetString(), "Detecting Noise Floor");
    EXPECT_EQ(server->HandleQuery(DT_RECORDING_CALIBRATION, DF_DESCRIPTION, {}, {}, {}).GetString(), "Detecting Noise Floor");
    EXPECT_TRUE(PumpMessagesUntil([this] { return notices.Count(DT_RECORDING_CALIBRATION, DF_PLAY) == 1; }, 5000));

    // Stop with any flag stops; play with false does too (and is announced again).
    EXPECT_TRUE(Request(DF_STOP, DataVar::FromInt(1)).GetBool());
    EXPECT_FALSE(calibration.IsRunning());
    Request(DF_PLAY, DataVar::FromInt(1));
    EXPECT_TRUE(calibration.IsRunning());
    EXPECT_FALSE(Request(DF_PLAY, DataVar::FromBool(false)).GetBool());
    EXPECT_FALSE(calibration.IsRunning());
    EXPECT_TRUE(PumpMessagesUntil([this] { return notices.Count(DT_RECORDING_CALIBRATION, DF_PLAY) == 3; }, 5000));
    // A string is no flag.
    EXPECT_FALSE(Request(DF_PLAY, DataVar::FromString("1")).GetBool());
    EXPECT_FALSE(calibration.IsRunning());

    // The tone level: the knob's top (1.0) is unity gain; only a double sets it.
    EXPECT_NEAR(Request(DF_POST_GAIN, DataVar::FromDouble(1.0)).GetDouble(), 1.0, 1.0e-9);
    EXPECT_NEAR(calibration.GetToneAmplitude(), 1.0, 1.0e-9);
    EXPECT_NEAR(Request(DF_POST_GAIN, DataVar::FromDouble(0.5)).GetDouble(), 0.5, 1.0e-9);
    EXPECT_NEAR(calibration.GetToneAmplitude(), FaderPositionToGain(0.4, 0.8, -50.0), 1.0e-9);
    Request(DF_POST_GAIN, DataVar::FromInt(1));
    EXPECT_NEAR(calibration.GetToneAmplitude(), FaderPositionToGain(0.4, 0.8, -50.0), 1.0e-9);

    // The noise floor as a fader position: 0.8 is unity, 0 silence.
    EXPECT_NEAR(Request(DF_SENSITIVITY, DataVar::FromDouble(0.8)).GetDouble(), 0.8, 1.0e-9);
    EXPECT_NEAR(calibration.GetSensitivity(), 1.0, 1.0e-9);
    EXPECT_NEAR(Request(DF_SENSITIVITY, DataVar::FromDouble(0.0)).GetDouble(), 0.0, 1.0e-9);
    EXPECT_DOUBLE_EQ(calibration.GetSensitivity(), 0.0);

    // Other data types are not served by these handlers yet.
    EXPECT_TRUE(server->HandleRequest(DT_RACK, DF_SENSITIVITY, {}, DataVar::FromDouble(0.5), {}).IsEmpty());
}
