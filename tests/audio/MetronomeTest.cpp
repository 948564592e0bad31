#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "audio/device/ControllerValueTable.h"
#include "audio/device/Metronome.h"
#include "common/TestHome.h"
#include "core/Options.h"
#include "core/SharedConstants.h"
#include "model/AudioParticlePool.h"
#include "model/ParticlePools.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double clickRate = 44100.0;
constexpr double clickFrequency = 441.0;
constexpr float clickAmplitude = 0.5f;
constexpr int blockSize = 512;

// A one-second cosine as "click.wav": its first sample is the full amplitude, so the start of a
// click is visible, and its pitch shows in the phase of later samples.
void WriteClickFile(const juce::File& file)
{
    juce::AudioBuffer<float> samples(1, (int) clickRate);
    for (int i = 0; i < samples.getNumSamples(); ++i)
        samples.setSample(0, i, clickAmplitude * (float) std::cos(2.0 * juce::MathConstants<double>::pi * clickFrequency * i / clickRate));
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(file.createOutputStream().release(), clickRate, 1, 24, {}, 0));
    ASSERT_NE(writer, nullptr);
    writer->writeFromAudioSampleBuffer(samples, 0, samples.getNumSamples());
}

// The source's value at (fractional) position p.
double ClickAt(double p)
{
    return clickAmplitude * std::cos(2.0 * juce::MathConstants<double>::pi * clickFrequency * p / clickRate);
}

}

class MetronomeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedLibrary = g_options.library_directory;
        savedOnPlay = g_options.metronome_active_on_play;
        savedOnRecord = g_options.metronome_active_on_record;
        savedVolume = g_options.metronome_volume;
        g_options.library_directory = home.GetFolder().getChildFile("Library");
        previousRate = AudioInterfaceProcessor::GetSampleRate();
        previousBlock = AudioInterfaceProcessor::GetBlockSize();
        AudioInterfaceProcessor::SetSampleRate(clickRate);
        AudioInterfaceProcessor::SetBufferSize(blockSize);
        DestroyParticlePools();
        CreateParticlePools();
        g_audio_particle_pool->PrepareForBlockSize(blockSize);
    }

    void TearDown() override
    {
        DestroyParticlePools();
        AudioInterfaceProcessor::SetSampleRate(previousRate);
        AudioInterfaceProcessor::SetBufferSize(previousBlock);
        g_options.library_directory = savedLibrary;
        g_options.metronome_active_on_play = savedOnPlay;
        g_options.metronome_active_on_record = savedOnRecord;
        g_options.metronome_volume = savedVolume;
    }

    juce::File ClickFile() const { return GetSkinsFolder().getChildFile("click.wav"); }

    static juce::File GetSkinsFolder()
    {
        return g_options.library_directory.getChildFile(g_skins_folder_name);
    }

    // Output jack 0's block, or an empty vector when no particle reached it; both jacks are emptied.
    static std::vector<float> TakeBlock(Metronome& m)
    {
        std::vector<float> result;
        const float* data = nullptr;
        int n = 0;
        m.ReadAudioOutput(0, 0, data, n);
        if (data != nullptr)
            result.assign(data, data + n);
        m.ClearOutputs();
        return result;
    }

    TestHome home;
    juce::File savedLibrary;
    bool savedOnPlay = false, savedOnRecord = false;
    double savedVolume = 1.0;
    double previousRate = 0.0;
    int previousBlock = 0;
};

//==============================================================================
TEST_F(MetronomeTest, WithoutTheClickFileItIsSilentAndRaisesNoError)
{
    Metronome m;
    EXPECT_FALSE(m.IsReady());
    EXPECT_EQ(m.GetNumAudioOutputs(), 0);

    m.SetOnPlay(true);
    m.PlayClick(true, 0);
    m.RenderBlock(true, true, true);
    m.Render(true);     // no graph server: no song either
    EXPECT_EQ(m.GetNumPendingEvents(), 0);
    EXPECT_TRUE(TakeBlock(m).empty());

    // A file that is no WAV file leaves it silent as well.
    ASSERT_TRUE(GetSkinsFolder().createDirectory());
    ASSERT_TRUE(ClickFile().replaceWithText("not a wave file"));
    Metronome unreadable;
    EXPECT_FALSE(unreadable.IsReady());
}

// A click queued at offset k starts k samples into the block, at the click's own pitch for an
// ordinary beat and two semitones higher for an accent.
TEST_F(MetronomeTest, ClickStartsAtItsOffsetAndAnAccentIsTwoSemitonesHigher)
{
    WriteClickFile(ClickFile());
    struct Case { bool accent; int offset; double ratio; };
    const Case cases[] = {
        { false, 0,   1.0 },
        { false, 100, 1.0 },
        { true,  37,  std::pow(2.0, 2.0 / 12.0) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "accent " << c.accent << " offset " << c.offset);
        g_options.metronome_active_on_play = true;
        Metronome m;
        ASSERT_TRUE(m.IsReady());
        ASSERT_EQ(m.GetNumAudioOutputs(), 2);
        m.SetVolume(0.8);   // unity

        m.PlayClick(c.accent, c.offset);
        EXPECT_EQ(m.GetNumPendingEvents(), 3);
        m.RenderBlock(true, false, false);
        EXPECT_EQ(m.GetNumPendingEvents(), 0);

        const float* right = nullptr;
        int rightCount = 0;
        m.ReadAudioOutput(1, 0, right, rightCount);
        const auto block = TakeBlock(m);
        ASSERT_EQ((int) block.size(), blockSize);
        ASSERT_EQ(rightCount, blockSize);

        for (int i = 0; i < c.offset; ++i)
            ASSERT_EQ(block[(size_t) i], 0.0f) << i;
        for (int n = 0; c.offset + n < blockSize; n += 7)
            ASSERT_NEAR(block[(size_t) (c.offset + n)], ClickAt(n * c.ratio), 2e-3) << n;
        // The wrong pitch is far off within the block.
        const int late = blockSize - c.offset - 1;
        const double otherRatio = c.ratio > 1.0 ? 1.0 : std::pow(2.0, 2.0 / 12.0);
        EXPECT_GT(std::abs(block[(size_t) (c.offset + late)] - ClickAt(late * otherRatio)), 0.05);
    }
}

// Which blocks sound: the flags gate everything, the options and the song's recording decide
// whether the queued clicks sound now or wait.
TEST_F(MetronomeTest, FlagsOptionsAndRecordingDecideWhetherClicksSoundOrWait)
{
    WriteClickFile(ClickFile());
    struct Case
    {
        const char* name;
        bool onPlay, onRecord, songRuns, songRecords, force;
        bool particles, sounds;
    };
    const Case cases[] = {
        { "both flags off",              false, false, true,  true,  false, false, false },
        { "song stopped",                true,  true,  false, true,  false, false, false },
        { "on play",                     true,  false, true,  false, false, true,  true  },
        { "on record, not recording",    false, true,  true,  false, false, true,  false },
        { "on record, recording",        false, true,  true,  true,  false, true,  true  },
        { "force, recording",            false, false, true,  true,  true,  true,  true  },
        { "force, not recording",        false, false, true,  false, true,  true,  false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_options.metronome_active_on_play = false;
        g_options.metronome_active_on_record = false;
        Metronome m;
        ASSERT_TRUE(m.IsReady());
        m.SetOnPlay(c.onPlay);
        m.SetOnRecord(c.onRecord);
        EXPECT_EQ(g_options.metronome_active_on_play, c.onPlay);
        EXPECT_EQ(g_options.metronome_active_on_record, c.onRecord);

        m.PlayClick(false, 10);
        m.RenderBlock(c.songRuns, c.songRecords, c.force);
        const auto block = TakeBlock(m);
        EXPECT_EQ(!block.empty(), c.particles);
        EXPECT_EQ(m.GetNumPendingEvents(), c.sounds ? 0 : 3);
        if (!block.empty())
            EXPECT_EQ(block[10] != 0.0f, c.sounds);
    }
}

// A click waits while it cannot sound, then sounds at its offset in the next block that can.
TEST_F(MetronomeTest, WaitingClickSoundsInTheNextBlockThatPasses)
{
    WriteClickFile(ClickFile());
    g_options.metronome_active_on_play = false;
    Metronome m;
    m.SetOnRecord(true);
    m.PlayClick(false, 64);
    m.RenderBlock(true, false, false);
    ASSERT_EQ(m.GetNumPendingEvents(), 3);
    EXPECT_EQ(TakeBlock(m)[64], 0.0f);

    m.RenderBlock(true, true, false);
    const auto block = TakeBlock(m);
    EXPECT_EQ(block[63], 0.0f);
    EXPECT_NEAR(block[64], clickAmplitude, 1e-3);
}

// The level is a fader position: 0 silence, 0.8 unity, 1.0 +10 dB.
TEST_F(MetronomeTest, VolumeFollowsTheFaderLaw)
{
    WriteClickFile(ClickFile());
    g_options.metronome_active_on_play = true;
    struct Case { double volume; double gain; };
    const Case cases[] = { { 0.0, 0.0 }, { 0.8, 1.0 }, { 1.0, std::pow(10.0, 10.0 / 20.0) } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.volume);
        Metronome m;
        EXPECT_DOUBLE_EQ(m.GetVolume(), 1.0);
        m.SetVolume(c.volume);
        EXPECT_DOUBLE_EQ(m.GetVolume(), c.volume);
        EXPECT_DOUBLE_EQ(g_options.metronome_volume, c.volume);
        m.PlayClick(false, 0);
        m.RenderBlock(true, false, false);
        const auto block = TakeBlock(m);
        ASSERT_FALSE(block.empty());
        EXPECT_NEAR(block[0], clickAmplitude * c.gain, 1e-3);
    }
}

// Clicks queued while none can sound are capped, so the queue never grows on the audio thread.
TEST_F(MetronomeTest, PendingClicksAreCapped)
{
    WriteClickFile(ClickFile());
    g_options.metronome_active_on_play = false;
    g_options.metronome_active_on_record = false;
    Metronome m;
    for (int i = 0; i < Metronome::maxPendingClicks + 50; ++i)
        m.PlayClick(i % 2 == 0, i % blockSize);
    EXPECT_EQ(m.GetNumPendingEvents(), Metronome::maxPendingClicks * 3);
}

//==============================================================================
TEST(ControllerValueTable, UnreportedValuesAndGrowth)
{
    ControllerValueTable table;
    EXPECT_EQ(table.Size(), ControllerValueTable::initialSize);
    for (int i : { 0, 1, 1000, 2047 })
        EXPECT_DOUBLE_EQ(table.Get(i), -1.0) << i;
    for (int i : { -1, 2048, 100000 })
        EXPECT_DOUBLE_EQ(table.Get(i), 0.0) << i;

    table.Set(5, 0.25);
    EXPECT_DOUBLE_EQ(table.Get(5), 0.25);
    table.Set(-3, 0.5);
    EXPECT_EQ(table.Size(), 2048);

    // An index past the end appends at the end, whatever the index.
    table.Set(5000, 0.75);
    EXPECT_EQ(table.Size(), 2049);
    EXPECT_DOUBLE_EQ(table.Get(2048), 0.75);
    EXPECT_DOUBLE_EQ(table.Get(5000), 0.0);

    table.EnsureCapacity(4096);
    EXPECT_EQ(table.Size(), 2049);
    EXPECT_DOUBLE_EQ(table.Get(2048), 0.75);
}

TEST(ControllerValueTable, GlobalTableAnswersThroughTheFreeFunctions)
{
    const double before = GetControllerValue(17);
    SetControllerValue(17, 0.125);
    EXPECT_DOUBLE_EQ(GetControllerValue(17), 0.125);
    EXPECT_DOUBLE_EQ(GetControllerValueTable().Get(17), 0.125);
    EXPECT_DOUBLE_EQ(GetControllerValue(-1), 0.0);
    SetControllerValue(17, before);
}
