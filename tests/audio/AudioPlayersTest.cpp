#include <gtest/gtest.h>

#include "audio/AudioMemoryPlayer.h"
#include "audio/AudioStreamPlayer.h"
#include "audio/AudioStreamReaderThread.h"
#include "audio/JumpList.h"
#include "audio/PlayerTestFiles.h"
#include "common/TestHome.h"

#include <vector>

namespace AudioPlayersTestDetail
{
constexpr double rate = 44100.0;
constexpr double tempo = 120.0;            // half a second per beat
constexpr int fadeLength = 59;             // 1/750 s at 44.1 kHz

double BeatsAt(int sample)
{
    return sample * tempo / 60.0 / rate;
}

// Reads blocks of the given size from the player; serviceAfterEach lets an offline reader fill
// the stream player's buffers between blocks.
std::vector<std::vector<float>> Play(BaseAudioPlayer& player, int firstSample, int total, int blockSize,
                                     AudioStreamReaderThread* serviceAfterEach = nullptr)
{
    std::vector<std::vector<float>> out(2);
    juce::AudioBuffer<float> block(2, blockSize);
    for (int done = 0; done < total; done += blockSize)
    {
        block.clear();
        player.Render(juce::AudioSourceChannelInfo(&block, 0, blockSize), BeatsAt(firstSample + done));
        for (int c = 0; c < 2; ++c)
            out[(size_t) c].insert(out[(size_t) c].end(), block.getReadPointer(c), block.getReadPointer(c) + blockSize);
        if (serviceAfterEach != nullptr)
            serviceAfterEach->ServiceAll();
    }
    return out;
}

// The first index in [from, to) where the output is not the signal at fileIndex(i), or -1.
template <typename IndexFn>
int FirstMismatch(const std::vector<std::vector<float>>& out, int from, int to, IndexFn fileIndex, float gainLeft = 1.0f,
                  float gainRight = 1.0f)
{
    for (int i = from; i < to; ++i)
    {
        const auto index = fileIndex(i);
        if (std::abs(out[0][(size_t) i] - gainLeft * PlayerTestFiles::SignalAt(0, index)) > 1.0e-5f
            || std::abs(out[1][(size_t) i] - gainRight * PlayerTestFiles::SignalAt(1, index)) > 1.0e-5f)
            return i;
    }
    return -1;
}

int FirstNonSilent(const std::vector<std::vector<float>>& out, int from, int to)
{
    for (int i = from; i < to; ++i)
        if (out[0][(size_t) i] != 0.0f || out[1][(size_t) i] != 0.0f)
            return i;
    return -1;
}
} // namespace AudioPlayersTestDetail

class AudioPlayersTest : public ::testing::Test
{
protected:
    juce::File MakeWav(const juce::String& name, int frames, int channels = 2, double fileRate = 44100.0)
    {
        auto file = home.GetFolder().getChildFile(name);
        EXPECT_TRUE(PlayerTestFiles::WriteSignalWav(file, frames, channels, fileRate));
        return file;
    }

    // A copy of the file without its last bytes: the header promises more than is there.
    juce::File MakeTruncated(const juce::File& source, int bytesToCut)
    {
        juce::MemoryBlock data;
        source.loadFileAsData(data);
        auto file = source.getSiblingFile("cut-" + source.getFileName());
        file.replaceWithData(data.getData(), data.getSize() - (size_t) bytesToCut);
        return file;
    }

    TestHome home;
    PlayerTestFiles::PlayerEnvironment environment { AudioPlayersTestDetail::rate };
};

//==============================================================================
TEST(JumpList, NearestJumpWinsAndTiesGoToSongRangeThenSongLoopThenPatternLoop)
{
    JumpList jumps;
    EXPECT_FALSE(jumps.Set(0, 100, 100, 0));               // from == to is no jump
    EXPECT_TRUE(jumps.Set(3, 500, 0, 10));
    EXPECT_FALSE(jumps.Set(3, 500, 0, 10));                // unchanged
    EXPECT_TRUE(jumps.Set(0, 500, 50, 0));
    EXPECT_TRUE(jumps.Set(1, 500, 60, 0));
    EXPECT_TRUE(jumps.Set(2, 400, 70, 0));

    PlaybackJump found;
    ASSERT_TRUE(jumps.FindNext(300, 200, found));
    EXPECT_EQ(found.id, 2);                                // nearest, whatever its id
    ASSERT_TRUE(jumps.FindNext(401, 99, found));           // 500 lies at the window's end
    EXPECT_EQ(found.id, 1);
    ASSERT_TRUE(jumps.Remove(1));
    ASSERT_TRUE(jumps.FindNext(401, 99, found));
    EXPECT_EQ(found.id, 0);
    ASSERT_TRUE(jumps.Remove(0));
    ASSERT_TRUE(jumps.FindNext(401, 99, found));
    EXPECT_EQ(found.id, 3);
    EXPECT_EQ(found.crossfade, 10);
    EXPECT_FALSE(jumps.FindNext(401, 98, found));
    EXPECT_FALSE(jumps.FindNext(401, 0, found));
    EXPECT_FALSE(jumps.Remove(1));
}

TEST_F(AudioPlayersTest, TempoAndPitchLimitsRefuseOutOfRangeValues)
{
    AudioMemoryPlayer player(60.0);
    player.SetFileTempo(120.0);
    EXPECT_DOUBLE_EQ(player.GetStretchRatio(), 2.0);
    player.SetFileTempo(301.0);                            // more than five times the song tempo
    EXPECT_DOUBLE_EQ(player.GetFileTempo(), 120.0);
    EXPECT_DOUBLE_EQ(player.GetStretchRatio(), 2.0);
    player.SetStretchRatio(2.00005);                       // within 0.0001: no change
    EXPECT_DOUBLE_EQ(player.GetStretchRatio(), 2.0);
    player.SetSongTempo(240.0);
    EXPECT_DOUBLE_EQ(player.GetStretchRatio(), 0.5);

    player.SetSongTempo(60.0);
    player.SetPitchRatio(8.0);                             // effective 16 while stretching keeps pitch
    EXPECT_DOUBLE_EQ(player.GetPitchRatio(), 1.0);
    player.SetStretchEnabled(false);
    player.SetPitchRatio(8.0);
    EXPECT_DOUBLE_EQ(player.GetPitchRatio(), 8.0);
    player.SetPitchSemitones(-12.0, false);
    EXPECT_NEAR(player.GetPitchRatio(), 4.0, 1.0e-9);
    player.SetFineTuneSemitones(3.0);                      // held at one semitone
    EXPECT_NEAR(player.GetFineTuneSemitones(), 1.0, 1.0e-9);
    EXPECT_NEAR(player.GetTotalPitchRatio(), 4.0 + std::pow(2.0, 1.0 / 12.0) - 1.0, 1.0e-9);
    player.SetPan(-3.0);
    EXPECT_DOUBLE_EQ(player.GetPan(), -1.0);
}

//==============================================================================
TEST_F(AudioPlayersTest, MemoryPlayerPlaysTheSamplesAtThePatternPositionAndWrapsPastTheEnd)
{
    using namespace AudioPlayersTestDetail;
    const auto file = MakeWav("one second.wav", 44100);
    AudioMemoryPlayer::Ptr player(new AudioMemoryPlayer(tempo));
    ASSERT_TRUE(player->Load(file, tempo, nullptr, nullptr, false));
    EXPECT_TRUE(player->IsActive());
    EXPECT_TRUE(player->HasAudio());
    EXPECT_EQ(player->GetSourceLength(), 44100);
    EXPECT_DOUBLE_EQ(player->GetLengthBeats(tempo, false), 2.0);
    EXPECT_EQ(player->GetFileName(), file);
    EXPECT_FLOAT_EQ(player->GetSample(1, 1234), PlayerTestFiles::SignalAt(1, 1234));

    // Contiguous blocks from beat 0.5; a block whose beats jump back (a pattern loop) re-syncs.
    auto out = Play(*player, 11025, 4096, 512);
    EXPECT_EQ(FirstMismatch(out, 0, 4096, [](int i) { return 11025 + i; }), -1);
    out = Play(*player, 300, 1024, 256);
    EXPECT_EQ(FirstMismatch(out, 0, 1024, [](int i) { return 300 + i; }), -1);

    // Beats past the file's length wrap into it; what a block holds past the end is silence.
    out = Play(*player, 44100 + 700, 512, 512);
    EXPECT_EQ(FirstMismatch(out, 0, 512, [](int i) { return 700 + i; }), -1);
    out = Play(*player, 44100 - 100, 256, 256);
    EXPECT_EQ(FirstMismatch(out, 0, 100, [](int i) { return 44000 + i; }), -1);
    EXPECT_EQ(FirstNonSilent(out, 100, 256), -1);

    // Seeks: a negative position plays from the start, one past the end wraps.
    juce::AudioBuffer<float> block(2, 64);
    for (const auto& [seek, expected] : std::vector<std::pair<int, int>> { { -5, 0 }, { 44100 + 100, 100 }, { 2000, 2000 } })
    {
        player->SetPosition(seek);
        EXPECT_EQ(player->GetPosition(), expected) << seek;
        player->Render(juce::AudioSourceChannelInfo(&block, 0, 64), -1.0);   // negative beats: no re-sync
        EXPECT_FLOAT_EQ(block.getSample(0, 0), PlayerTestFiles::SignalAt(0, expected)) << seek;
    }
}

TEST_F(AudioPlayersTest, RenderAppliesGainAndPanRampingFromThePreviousGain)
{
    using namespace AudioPlayersTestDetail;
    AudioMemoryPlayer::Ptr player(new AudioMemoryPlayer(tempo));
    ASSERT_TRUE(player->Load(MakeWav("level.wav", 44100), tempo, nullptr, nullptr, false));

    struct Case { double gain, pan; float left, right; };
    for (const auto& c : { Case { 1.0, -0.5, 1.0f, 0.5f }, Case { 0.5, 0.5, 0.25f, 0.5f }, Case { 2.0, 0.0, 2.0f, 2.0f },
                           Case { 1.0, -1.0, 1.0f, 0.0f } })
    {
        player->SetPan(c.pan);
        player->SetGain(c.gain);
        player->Render(juce::AudioSourceChannelInfo(nullptr, 0, 0), 0.0);   // no buffer: nothing happens
        Play(*player, 0, 256, 256);                                         // the ramp block
        const auto out = Play(*player, 256, 256, 256);
        EXPECT_EQ(FirstMismatch(out, 0, 256, [](int i) { return 256 + i; }, c.left, c.right), -1) << c.gain << " " << c.pan;
    }

    // A gain change ramps over the next block from the old gain to the new one.
    player->SetPan(0.0);
    Play(*player, 0, 256, 256);
    player->SetGain(0.0);
    const auto out = Play(*player, 0, 256, 256);
    EXPECT_NEAR(out[0][0], PlayerTestFiles::SignalAt(0, 0), 1.0e-5f);
    EXPECT_GT(out[0][100], 0.3f * PlayerTestFiles::SignalAt(0, 100));
    EXPECT_LT(out[0][200], 0.3f * PlayerTestFiles::SignalAt(0, 200));
    EXPECT_EQ(FirstNonSilent(Play(*player, 256, 256, 256), 0, 256), -1);
}

TEST_F(AudioPlayersTest, MemoryPlayerPlaysAMonoFileOnBothSidesAtTheEngineRate)
{
    using namespace AudioPlayersTestDetail;
    PlayerTestFiles::PlayerEnvironment engineAt48k(48000.0);
    AudioMemoryPlayer::Ptr player(new AudioMemoryPlayer(tempo));
    ASSERT_TRUE(player->Load(MakeWav("mono.wav", 44100, 1), tempo, nullptr, nullptr, false));
    EXPECT_EQ(player->GetSourceLength(), 48000);
    EXPECT_NEAR(player->GetLengthSeconds(false), 1.0, 1.0e-9);

    juce::AudioBuffer<float> block(2, 512);
    block.clear();
    player->Render(juce::AudioSourceChannelInfo(&block, 0, 512), 0.25);
    float left = 0.0f;
    for (int i = 0; i < 512; ++i)
    {
        EXPECT_EQ(block.getSample(0, i), block.getSample(1, i));
        left += std::abs(block.getSample(0, i));
    }
    EXPECT_GT(left / 512.0f, 0.2f);   // resampled signal, not silence
}

TEST_F(AudioPlayersTest, MemoryPlayerRefusesWhatItCannotPlayAndKeepsThePreviousAudio)
{
    using namespace AudioPlayersTestDetail;
    const auto good = MakeWav("good.wav", 44100);
    const auto threeChannels = MakeWav("three.wav", 1000, 3);
    const auto notAudio = home.GetFolder().getChildFile("text.wav");
    notAudio.replaceWithText("not a wave file");

    for (const auto& bad : { home.GetFolder().getChildFile("missing.wav"), threeChannels, notAudio })
    {
        AudioMemoryPlayer::Ptr fresh(new AudioMemoryPlayer(tempo));
        EXPECT_FALSE(fresh->Load(bad, tempo, nullptr, nullptr, false)) << bad.getFileName();
        EXPECT_FALSE(fresh->HasAudio());
        juce::AudioBuffer<float> block(2, 64);
        block.clear();
        block.setSample(0, 0, 0.5f);
        fresh->Render(juce::AudioSourceChannelInfo(&block, 0, 64), 0.0);
        EXPECT_EQ(block.getSample(0, 0), 0.5f);            // left untouched

        AudioMemoryPlayer::Ptr loaded(new AudioMemoryPlayer(tempo));
        ASSERT_TRUE(loaded->Load(good, tempo, nullptr, nullptr, false));
        EXPECT_FALSE(loaded->Load(bad, tempo, nullptr, nullptr, false));
        EXPECT_TRUE(loaded->IsActive());
        EXPECT_EQ(loaded->GetSourceLength(), 44100);
        EXPECT_EQ(loaded->GetFileName(), good);
        const auto out = Play(*loaded, 1000, 256, 256);
        EXPECT_EQ(FirstMismatch(out, 0, 256, [](int i) { return 1000 + i; }), -1) << bad.getFileName();
    }

    // A file cut short plays what it holds; the part that is not there is silence.
    const auto cut = MakeTruncated(good, 4 * 2 * 4000);
    AudioMemoryPlayer::Ptr player(new AudioMemoryPlayer(tempo));
    ASSERT_TRUE(player->Load(cut, tempo, nullptr, nullptr, false));
    {
        const auto out = Play(*player, 30000, 2048, 512);
        EXPECT_EQ(FirstMismatch(out, 0, 2048, [](int i) { return 30000 + i; }), -1);
        EXPECT_EQ(player->GetSample(0, 42000), 0.0f);     // past the samples the file holds
    }
}

TEST_F(AudioPlayersTest, MemoryPlayerPlaysAFileRange)
{
    using namespace AudioPlayersTestDetail;
    AudioMemoryPlayer::Ptr player(new AudioMemoryPlayer(tempo));
    ASSERT_TRUE(player->LoadRange(MakeWav("range.wav", 44100), tempo, tempo, nullptr, 10000, 20000, false, true, 1.0, 0.0));
    EXPECT_TRUE(player->IsFileRange());
    const auto out = Play(*player, 10000, 1024, 512);
    EXPECT_EQ(FirstMismatch(out, 0, 1024, [](int i) { return 10000 + i; }), -1);
}

//==============================================================================
TEST_F(AudioPlayersTest, StreamPlayerStreamsAcrossRefillsToTheEndOfTheFile)
{
    using namespace AudioPlayersTestDetail;
    constexpr int frames = 130000;                          // more than two buffers
    AudioStreamReaderThread offline(false);
    AudioStreamPlayer::Ptr player(new AudioStreamPlayer(tempo, &offline));
    ASSERT_TRUE(player->Load(MakeWav("long.wav", frames), tempo, nullptr, nullptr, false));
    EXPECT_TRUE(player->IsStreaming());
    EXPECT_EQ(player->GetSourceLength(), frames);
    EXPECT_FALSE(player->IsReady());
    EXPECT_FALSE(player->IsStretchEnabled());

    offline.ServiceAll();
    ASSERT_TRUE(player->IsReady());
    const int total = frames + 3 * 512 + 512 - frames % 512;
    const auto out = Play(*player, 0, total, 512, &offline);

    // A 1/750 s fade-in after the start, then the file sample for sample, then silence.
    EXPECT_LT(std::abs(out[0][0]), 0.05f);
    EXPECT_GT(out[0][fadeLength / 2], 0.3f * PlayerTestFiles::SignalAt(0, fadeLength / 2));
    EXPECT_EQ(FirstMismatch(out, fadeLength, frames, [](int i) { return i; }), -1);
    EXPECT_EQ(FirstNonSilent(out, frames, total), -1);
    EXPECT_EQ(player->GetPosition(), total);
}

TEST_F(AudioPlayersTest, StreamPlayerKeepsUpWithItsReaderThread)
{
    using namespace AudioPlayersTestDetail;
    constexpr int frames = 100000;
    AudioStreamReaderThread reader(true);
    AudioStreamPlayer::Ptr player(new AudioStreamPlayer(tempo, &reader));
    ASSERT_TRUE(player->Load(MakeWav("threaded.wav", frames), tempo, nullptr, nullptr, false));
    EXPECT_TRUE(reader.IsRegistered(player.get()));
    ASSERT_TRUE(WaitUntil([&] { return player->IsReady(); }));

    std::vector<std::vector<float>> out(2);
    juce::AudioBuffer<float> block(2, 1000);
    for (int done = 0; done < frames; done += 1000)
    {
        player->Render(juce::AudioSourceChannelInfo(&block, 0, 1000), 0.0);
        for (int c = 0; c < 2; ++c)
            out[(size_t) c].insert(out[(size_t) c].end(), block.getReadPointer(c), block.getReadPointer(c) + 1000);
        ASSERT_TRUE(WaitUntil([&] { return player->IsFilledAhead(); }));
    }
    EXPECT_EQ(FirstMismatch(out, fadeLength, frames, [](int i) { return i; }), -1);

    player = nullptr;                                      // unregisters before the thread goes
}

TEST_F(AudioPlayersTest, StreamPlayerSeeksAndFollowsJumps)
{
    using namespace AudioPlayersTestDetail;
    AudioStreamReaderThread offline(false);
    AudioStreamPlayer::Ptr player(new AudioStreamPlayer(tempo, &offline));
    ASSERT_TRUE(player->Load(MakeWav("jumps.wav", 100000), tempo, nullptr, nullptr, false));
    offline.ServiceAll();

    // A seek plays silence until the reader has refilled, then the new position with a fade-in.
    player->SetPosition(30000);
    EXPECT_FALSE(player->IsReady());
    auto out = Play(*player, 0, 512, 512);
    EXPECT_EQ(FirstNonSilent(out, 0, 512), -1);
    player->SetPosition(30000);
    offline.ServiceAll();
    out = Play(*player, 0, 2048, 512, &offline);
    EXPECT_EQ(FirstMismatch(out, fadeLength, 2048, [](int i) { return 30000 + i; }), -1);

    // A loop from 40000 back to 35000: out before it, in after it, on both sides of the player.
    player->SetJump(PlaybackJumpId::patternLoop, 40000, 35000, 0);
    player->SetPosition(39000);
    offline.ServiceAll();
    out = Play(*player, 0, 4096, 512, &offline);
    EXPECT_EQ(FirstMismatch(out, fadeLength, 1000 - fadeLength, [](int i) { return 39000 + i; }), -1);
    EXPECT_LT(std::abs(out[0][999]), 0.05f);               // faded out at the jump
    EXPECT_LT(std::abs(out[0][1000]), 0.05f);              // faded in after it
    EXPECT_EQ(FirstMismatch(out, 1000 + fadeLength, 4096, [](int i) { return 35000 + i - 1000; }), -1);
    EXPECT_EQ(player->GetPosition(), 35000 + 4096 - 1000);

    player->RemoveJump(PlaybackJumpId::patternLoop);
    player->SetPosition(1000000);                          // held at the end of the file
    EXPECT_EQ(player->GetPosition(), 100000);
}

TEST_F(AudioPlayersTest, StreamPlayerWithoutAFileStaysSilentAndACutFileEndsInSilence)
{
    using namespace AudioPlayersTestDetail;
    AudioStreamReaderThread offline(false);
    AudioStreamPlayer::Ptr missing(new AudioStreamPlayer(tempo, &offline));
    EXPECT_FALSE(missing->Load(home.GetFolder().getChildFile("missing.wav"), tempo, nullptr, nullptr, false));
    EXPECT_FALSE(missing->HasAudio());
    offline.ServiceAll();
    juce::AudioBuffer<float> block(2, 64);
    block.clear();
    block.setSample(1, 3, 0.5f);
    missing->Render(juce::AudioSourceChannelInfo(&block, 0, 64), 0.0);
    EXPECT_EQ(block.getSample(1, 3), 0.5f);

    const auto cut = MakeTruncated(MakeWav("whole.wav", 60000), 4 * 2 * 20000);
    AudioStreamPlayer::Ptr player(new AudioStreamPlayer(tempo, &offline));
    ASSERT_TRUE(player->Load(cut, tempo, nullptr, nullptr, false));
    {
        offline.ServiceAll();
        const auto out = Play(*player, 0, 60000, 500, &offline);
        EXPECT_EQ(FirstMismatch(out, fadeLength, 39000, [](int i) { return i; }), -1);
        EXPECT_EQ(FirstNonSilent(out, 40100, 60000), -1);
    }
}

//==============================================================================
TEST_F(AudioPlayersTest, MemoryPlayerRecordsAfterTheLatencyAndPlaysAMonoTakeOnBothSides)
{
    using namespace AudioPlayersTestDetail;
    // The device input: the signal's left side, one sample index after another.
    int inputIndex = 0;
    juce::AudioBuffer<float> input(1, 512);
    auto feed = [&](BaseAudioPlayer& player, int count) {
        for (int i = 0; i < count; ++i)
            input.setSample(0, i, PlayerTestFiles::SignalAt(0, inputIndex++));
        player.RecordBlock(juce::AudioSourceChannelInfo(&input, 0, count), false);
    };

    AudioMemoryPlayer::Ptr player(new AudioMemoryPlayer(tempo));
    player->SetRecordingBuffer(new RefAudioSampleBuffer(2, 10000));
    player->BeginRecording(1, 300);
    feed(*player, 200);                                    // inside the latency: nothing recorded
    EXPECT_EQ(player->GetSamplesRecorded(), 0);
    for (int block = 0; block < 5; ++block)
        feed(*player, 512);
    EXPECT_EQ(player->GetSamplesRecorded(), 5 * 512 - 100);
    EXPECT_FALSE(player->IsRecordingBufferFull());
    player->EndRecording(3000);                            // the rest is padded with silence

    EXPECT_TRUE(player->IsActive());
    EXPECT_EQ(player->GetSourceLength(), 3000);
    const auto out = Play(*player, 0, 3072, 512);
    for (int i = 0; i < 2460; ++i)
    {
        ASSERT_FLOAT_EQ(out[0][(size_t) i], PlayerTestFiles::SignalAt(0, 300 + i)) << i;
        ASSERT_FLOAT_EQ(out[1][(size_t) i], out[0][(size_t) i]) << i;
    }
    EXPECT_EQ(FirstNonSilent(out, 2460, 3072), -1);

    // A take longer than the buffer keeps its first samples and reports the buffer full.
    AudioMemoryPlayer::Ptr full(new AudioMemoryPlayer(tempo));
    full->SetRecordingBuffer(new RefAudioSampleBuffer(2, 1000));
    full->BeginRecording(1, 0);
    inputIndex = 0;
    for (int block = 0; block < 3; ++block)
        feed(*full, 512);
    EXPECT_TRUE(full->IsRecordingBufferFull());
    full->EndRecording(1536);
    EXPECT_FLOAT_EQ(full->GetSample(0, 999), PlayerTestFiles::SignalAt(0, 999));
    EXPECT_FLOAT_EQ(full->GetSample(1, 999), 0.0f);       // mono take: channel 1 unused
    const auto fullOut = Play(*full, 990, 8, 8);
    EXPECT_FLOAT_EQ(fullOut[1][5], PlayerTestFiles::SignalAt(0, 995));

    // Without a recording buffer nothing is recorded (and nothing allocated).
    AudioMemoryPlayer::Ptr none(new AudioMemoryPlayer(tempo));
    none->BeginRecording(2, 0);
    feed(*none, 512);
    EXPECT_FALSE(none->HasAudio());
}
