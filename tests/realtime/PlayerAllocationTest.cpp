#include <gtest/gtest.h>

#include "audio/AudioMemoryPlayer.h"
#include "audio/AudioStreamPlayer.h"
#include "audio/AudioStreamReaderThread.h"
#include "audio/PlayerTestFiles.h"
#include "common/TestHome.h"
#include "realtime/AllocationCounter.h"

// What the audio thread does with clip players each block: render at the pattern's position
// (re-syncs, wraps, gain and pan ramps, buffer swaps, jumps). The players are loaded before the
// counter starts, as they are before playback. The stream player's reader runs between blocks
// outside the counted scope: it is another thread's work.
TEST(PlayerAllocation, RenderingAllocatesNothing)
{
    TestHome home;
    PlayerTestFiles::PlayerEnvironment environment(44100.0);
    const auto file = home.GetFolder().getChildFile("clip.wav");
    ASSERT_TRUE(PlayerTestFiles::WriteSignalWav(file, 120000, 2));

    AudioMemoryPlayer::Ptr memory(new AudioMemoryPlayer(120.0));
    ASSERT_TRUE(memory->Load(file, 120.0, nullptr, nullptr, false));
    AudioStreamReaderThread offline(false);
    AudioStreamPlayer::Ptr stream(new AudioStreamPlayer(120.0, &offline));
    ASSERT_TRUE(stream->Load(file, 120.0, nullptr, nullptr, false));
    stream->SetJump(3, 100000, 20000, 0);
    offline.ServiceAll();
    ASSERT_TRUE(stream->IsReady());

    juce::AudioBuffer<float> block(2, 512);
    std::size_t allocations = 0;
    float level = 0.0f;
    for (int i = 0; i < 600; ++i)
    {
        const double beats = (i % 300) * 512 * 2.0 / 44100.0;     // wraps past the file's end, then back
        if (i % 50 == 0)
        {
            memory->SetGain(0.5 + (i % 100) / 200.0);
            stream->SetPan(i % 100 == 0 ? -0.5 : 0.5);
        }
        {
            AllocationCounter counter;
            memory->Render(juce::AudioSourceChannelInfo(&block, 0, 512), beats);
            level += std::abs(block.getSample(0, 100));
            stream->Render(juce::AudioSourceChannelInfo(&block, 0, 512), beats);
            level += std::abs(block.getSample(1, 100));
            allocations += counter.GetAllocations();
        }
        offline.ServiceAll();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(level, 100.0f);   // the players did play
}

// A take recorded into memory, block by block, into the buffer handed over beforehand.
TEST(PlayerAllocation, RecordingIntoMemoryAllocatesNothing)
{
    PlayerTestFiles::PlayerEnvironment environment(44100.0);
    AudioMemoryPlayer::Ptr player(new AudioMemoryPlayer(120.0));
    player->SetRecordingBuffer(new RefAudioSampleBuffer(2, 44100));
    juce::AudioBuffer<float> input(2, 512);
    for (int i = 0; i < 512; ++i)
        input.setSample(0, i, PlayerTestFiles::SignalAt(0, i));

    AllocationCounter counter;
    player->BeginRecording(2, 100);
    for (int block = 0; block < 100; ++block)   // past the capacity
        player->RecordBlock(juce::AudioSourceChannelInfo(&input, 0, 512), true);
    player->EndRecording(100 * 512 - 100);
    EXPECT_EQ(counter.GetAllocations(), 0u);
    EXPECT_TRUE(player->IsRecordingBufferFull());
    EXPECT_EQ(player->GetSourceLength(), 100 * 512 - 100);
}
