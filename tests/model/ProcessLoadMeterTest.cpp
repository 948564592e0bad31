#include <gtest/gtest.h>

#include "model/ProcessLoadMeter.h"

namespace ProcessLoadMeterTestDetail
{
// Runs `blocks` blocks of `ms` each on the meter's clock, starting at *clock.
void RunBlocks(ProcessLoadMeter& meter, double& clock, int blocks, double ms, double rate, int blockSize)
{
    for (int i = 0; i < blocks; ++i)
    {
        meter.BeginBlockAt(clock);
        clock += ms;
        EXPECT_DOUBLE_EQ(meter.EndBlockAt(clock, rate, blockSize), ms);
        clock += 1.0;   // time between blocks is not counted
    }
}
} // namespace ProcessLoadMeterTestDetail

// 48 kHz with 480-sample blocks (10 ms): a period closes on block 51.
TEST(ProcessLoadMeter, LoadIsTheMeanOfEachClosedPeriod)
{
    using namespace ProcessLoadMeterTestDetail;
    ProcessLoadMeter meter;
    double clock = 1000.0;
    EXPECT_EQ(meter.GetLoadPercent(48000.0, 480), 0.0);

    RunBlocks(meter, clock, 50, 5.0, 48000.0, 480);
    EXPECT_EQ(meter.GetLoadPercent(48000.0, 480), 0.0);   // no period closed yet

    RunBlocks(meter, clock, 1, 5.0, 48000.0, 480);
    EXPECT_NEAR(meter.GetLoadPercent(48000.0, 480), 50.0, 1.0);

    // From the second period on each period holds exactly its own 51 blocks.
    RunBlocks(meter, clock, 51, 2.0, 48000.0, 480);
    EXPECT_NEAR(meter.GetLoadPercent(48000.0, 480), (5.0 + 50 * 2.0) / 51 * 10.0, 1e-9);
    RunBlocks(meter, clock, 51, 2.0, 48000.0, 480);
    EXPECT_NEAR(meter.GetLoadPercent(48000.0, 480), 20.0, 1e-9);

    // The same mean against a block twice as long is half the load.
    EXPECT_NEAR(meter.GetLoadPercent(48000.0, 960), 10.0, 1e-9);
}

TEST(ProcessLoadMeter, OverloadIsLimitedAndDisabledOrUnsetEnginesCountNothing)
{
    using namespace ProcessLoadMeterTestDetail;
    ProcessLoadMeter meter;
    double clock = 0.0;
    RunBlocks(meter, clock, 60, 30.0, 48000.0, 480);   // three times the block duration
    EXPECT_EQ(meter.GetLoadPercent(48000.0, 480), 110.0);
    EXPECT_EQ(meter.GetLoadPercent(0.0, 0), 0.0);

    ProcessLoadMeter idle;
    for (int i = 0; i < 200; ++i)
    {
        idle.BeginBlockAt(clock);
        clock += 5.0;
        idle.EndBlockAt(clock, 48000.0, 0);   // no device yet: nothing to measure against
    }
    EXPECT_EQ(idle.GetLoadPercent(48000.0, 480), 0.0);

    idle.SetEnabled(false);
    idle.BeginBlockAt(clock);
    EXPECT_EQ(idle.EndBlockAt(clock + 5.0, 48000.0, 480), 0.0);
    for (int i = 0; i < 100; ++i)
        idle.EndBlockAt(clock + 5.0, 48000.0, 480);
    EXPECT_EQ(idle.GetLoadPercent(48000.0, 480), 0.0);

    // The engine's own values and clock: the meter runs on them.
    ProcessLoadMeter live;
    live.BeginBlock();
    EXPECT_GE(live.EndBlock(), 0.0);
}
