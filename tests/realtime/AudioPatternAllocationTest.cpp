#include <gtest/gtest.h>

#include "audio/PlayerTestFiles.h"
#include "common/TestHome.h"
#include "core/MusicalTime.h"
#include "model/PatternData.h"
#include "realtime/AllocationCounter.h"

// What the audio thread does with a playing audio pattern each block: the pattern renders its
// file into the track's buffer through its in-memory player, across the loop seam (declick fades)
// and its pattern envelope. The pattern and its player are loaded before the counter starts.
TEST(AudioPatternAllocation, RenderingBlocksAllocatesNothing)
{
    TestHome home;
    PlayerTestFiles::PlayerEnvironment environment(44100.0);
    const auto file = home.GetFolder().getChildFile("loop.wav");
    ASSERT_TRUE(PlayerTestFiles::WriteSignalWav(file, 44100, 2));   // 2 beats at 120

    PatternData::Ptr pattern = new PatternData(PatternData::audioPattern);
    pattern->SetBpm(120.0);
    ASSERT_TRUE(pattern->LoadAudioFile(file.getFullPathName(), false, 0.8, 0.2, 120.0, false, false, 0.0, 1.0, 0.0,
                                       false, false));
    pattern->MoveStartKeepingLength(0.0, true);
    pattern->SetLengthBeats(16.0);
    pattern->SetFadeInLength(0.25);
    juce::AudioBuffer<float> buffer(2, 512);
    pattern->SetAudioTarget(&buffer);

    const double blockBeats = SamplesToBeats(512, 120.0, 44100.0, 44100.0);
    std::size_t allocations = 0;
    float level = 0.0f;
    for (int i = 0; i < 400; ++i)   // about 9 passes of the loop
    {
        buffer.clear();
        {
            AllocationCounter counter;
            pattern->RenderBlock(nullptr, i * blockBeats, blockBeats, 0.0);
            allocations += counter.GetAllocations();
        }
        level += buffer.getMagnitude(0, 512);
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(level, 100.0f);   // the pattern did play
}
