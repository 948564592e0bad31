#include <gtest/gtest.h>

#include "audio/AudioMemoryPlayer.h"
#include "audio/PlayerTestFiles.h"
#include "common/TestHome.h"
#include "realtime/AllocationCounter.h"
#include "server/GraphTE.h"
#include "server/PostRenderClient.h"

namespace
{
class QuietClient : public PostRenderClient
{
public:
    void PostRender() override { ++calls; }
    int calls = 0;
};
} // namespace

// What the audio block asks of the graph server after rendering: the clients after the render
// and the audition player's block. Registration and loading happen before, off the audio thread.
TEST(ServerAuditionAllocation, PostRenderClientsAndTheAuditionAllocateNothing)
{
    TestHome home;
    PlayerTestFiles::PlayerEnvironment environment(44100.0);
    const auto file = home.GetFolder().getChildFile("audition.wav");
    ASSERT_TRUE(PlayerTestFiles::WriteSignalWav(file, 30000, 2));

    GraphTE server;
    QuietClient first, second;
    server.AddPostRenderClient(&first);
    server.AddPostRenderClient(&second);

    AudioMemoryPlayer::Ptr player(new AudioMemoryPlayer(120.0));
    ASSERT_TRUE(player->Load(file, 120.0, nullptr, nullptr, false));
    player->SetActive(true);
    server.SetAuditionPlayer(player.get());

    juce::AudioBuffer<float> block(2, 512);
    std::size_t allocations = 0;
    float level = 0.0f;
    for (int i = 0; i < 200; ++i)
    {
        AllocationCounter counter;
        if (server.HasAuditionPlayer())
            server.RenderAudition(block);
        level += std::abs(block.getSample(0, 7));
        server.CallPostRenderClients();
        allocations += counter.GetAllocations();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(level, 10.0f);    // the player did play
    EXPECT_EQ(first.calls, 200);
    EXPECT_EQ(second.calls, 200);

    server.RemovePostRenderClient(&first);
    server.RemovePostRenderClient(&second);
    server.SetAuditionPlayer(nullptr);
}
