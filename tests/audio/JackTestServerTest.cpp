#include <gtest/gtest.h>

#include "JackTestServer.h"

#include <cmath>

// The test server runs real cycles of one period, a client's output connected back to its own
// input arrives unchanged, and jack_bufsize changes the period while the client runs.
TEST_F(JackServerTest, CyclesOfAPeriodALoopbackArrivesAndThePeriodCanChange)
{
    JackTestClient client("tessaro_loopback");
    ASSERT_TRUE(client.IsOpen());
    EXPECT_EQ(client.GetSampleRate(), 48000);
    EXPECT_EQ(client.GetBufferSize(), 256);
    EXPECT_TRUE(client.FindPorts("system:", true).contains("system:capture_1"));

    const int in = client.AddInput("in_1");
    const int out = client.AddOutput("out_1");
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    // An impulse every 4800 samples.
    std::vector<float> pulses(4800, 0.0f);
    pulses[0] = 1.0f;
    client.SetOutputLoop(out, pulses);
    ASSERT_TRUE(client.Activate());
    ASSERT_TRUE(client.Connect(client.GetOutputName(out), client.GetInputName(in)));

    client.StartRecording(48000);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return client.GetNumRecordedFrames() >= 24000; }, 5000));
    client.StopRecording();

    const auto recorded = client.GetRecorded(in);
    const auto cycles = client.GetCycles();
    ASSERT_FALSE(cycles.empty());
    // Frame times advance by whole periods (a loaded machine may make the server skip one).
    for (size_t i = 0; i < cycles.size(); ++i)
    {
        EXPECT_EQ(cycles[i].numFrames, 256) << "cycle " << i;
        if (i > 0)
        {
            EXPECT_GE(cycles[i].frameTime, cycles[i - 1].frameTime) << "cycle " << i;
            EXPECT_EQ((cycles[i].frameTime - cycles[i - 1].frameTime) % 256u, 0u) << "cycle " << i;
        }
    }

    // Every pulse arrives, 4800 frames after the one before.
    std::vector<juce::int64> arrivals;
    for (size_t i = 0; i < recorded.size(); ++i)
        if (recorded[i] > 0.5f)
            arrivals.push_back((juce::int64) i);
    ASSERT_GE(arrivals.size(), 3u);
    for (size_t i = 1; i < arrivals.size(); ++i)
        EXPECT_EQ(arrivals[i] - arrivals[i - 1], 4800);

    EXPECT_TRUE(server.SetBufferSize(512));
    EXPECT_TRUE(RunMessageLoopUntil([&] { return client.GetBufferSize() == 512; }, 5000));
}
