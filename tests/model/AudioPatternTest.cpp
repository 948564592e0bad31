#include <gtest/gtest.h>

#include "audio/PlayerTestFiles.h"
#include "common/TestHome.h"
#include "core/MusicalTime.h"
#include "core/WorkerThreadPool.h"
#include "model/PatternData.h"
#include "model/TrackData.h"

#include <vector>

namespace AudioPatternTestDetail
{
constexpr double rate = 44100.0;
constexpr double tempo = 120.0;

juce::String WriteText(const PatternData& pattern, const juce::File& songFolder, juce::Array<juce::File>& files)
{
    return pattern.WritePatternXml(songFolder, files, false)
        ->toString(juce::XmlElement::TextFormat().withoutHeader().singleLine());
}

PatternData::Ptr ReadText(const juce::String& text, const juce::File& songFolder)
{
    PatternData::Ptr pattern = new PatternData(PatternData::audioPattern);
    const auto element = juce::parseXML(text);
    EXPECT_TRUE(pattern->ReadPatternXml(element.get(), songFolder, tempo));
    return pattern;
}

// A pattern at 120 BPM playing the file with gain 0.5, centred, file tempo 96.
PatternData::Ptr LoadPattern(const juce::File& file)
{
    PatternData::Ptr pattern = new PatternData(PatternData::audioPattern);
    pattern->SetBpm(tempo);
    EXPECT_TRUE(pattern->LoadAudioFile(file.getFullPathName(), false, 0.5, 0.0, tempo, false, false, 96.0, 1.0,
                                       0.0, false, false));
    return pattern;
}

double Beats(int samples)
{
    return SamplesToBeats(samples, tempo, rate, rate);
}
} // namespace AudioPatternTestDetail

using namespace AudioPatternTestDetail;

TEST(AudioPatternTempo, TempoWrittenInTheFileName)
{
    const auto folder = juce::File::getCurrentWorkingDirectory();
    const struct
    {
        const char* name;
        double bpm;
    } cases[] = {
        { "Loop 120bpm.wav", 120.0 },     // number before the marker
        { "Drums bpm 90.wav", 90.0 },     // number after it
        { "Beat_120_bpm.wav", 120.0 },    // separators skipped
        { "Groove-98.5-BPM.aif", 98.5 },  // any letter case, decimals
        { "Loop 300bpm.wav", 0.0 },       // out of 55..250, nothing after
        { "Loop 300bpm 100.wav", 100.0 }, // out of range before, read after
        { "120bpm.wav", 0.0 },            // a number that begins the name is not read
        { "bpm120.wav", 0.0 },            // the marker at the start
        { "Pad.wav", 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(PatternData::ParseBpmFromFileName(folder.getChildFile(c.name)), c.bpm) << c.name;
}

TEST(AudioPatternTempo, EstimateFromTheLength)
{
    const struct
    {
        double lengthBeats, songBpm, beatsPerBar, expected;
    } cases[] = {
        { 10.0, 100.0, 4.0, 80.0 },   // taken as 8 beats
        { 2.0, 100.0, 4.0, 100.0 },   // taken as 4 beats: 200, halved
        { 3.0, 90.0, 3.0, 90.0 },     // one bar of 3/4
        { 33.0, 100.0, 4.0, 97.0 },   // 32 beats: 96.97
        { 0.4, 100.0, 4.0, 0.0 },     // too short
        { 100.0, 100.0, 4.0, 0.0 },   // 24 bars or more
    };
    for (const auto& c : cases)
        EXPECT_NEAR(PatternData::EstimateBpmFromLength(c.lengthBeats, c.songBpm, c.beatsPerBar), c.expected, 0.05)
            << c.lengthBeats;

    // A real file: 6 s is 10 beats at 100 BPM; a tempo in its name wins.
    TestHome home;
    PlayerTestFiles::PlayerEnvironment environment(rate);
    PatternData pattern(PatternData::audioPattern);
    pattern.SetBpm(100.0);
    const auto plain = home.GetFolder().getChildFile("loop.wav");
    const auto named = home.GetFolder().getChildFile("loop 125bpm.wav");
    ASSERT_TRUE(PlayerTestFiles::WriteSignalWav(plain, 6 * 44100, 2));
    ASSERT_TRUE(plain.copyFileTo(named));
    EXPECT_NEAR(pattern.EstimateAudioFileBpm(plain, 100.0, 4.0), 80.0, 1.0e-6);
    EXPECT_DOUBLE_EQ(pattern.EstimateAudioFileBpm(named, 100.0, 4.0), 125.0);
}

TEST(AudioPattern, LoadWriteReadWriteKeepsFileGainFadesAndTempo)
{
    TestHome home;
    PlayerTestFiles::PlayerEnvironment environment(rate);
    const auto songFolder = home.GetFolder().getChildFile("Song");
    const auto ownFolderFile = home.GetFolder().getChildFile("Samples").getChildFile("loop.wav");
    const auto songFile = songFolder.getChildFile("Audio Files").getChildFile("beside.wav");

    // A file in the user's own folder keeps its path; one in the song's audio folder its name.
    const struct
    {
        juce::File file;
        juce::String stored;
        bool referenced;
    } cases[] = { { ownFolderFile, ownFolderFile.getFullPathName(), true }, { songFile, "beside.wav", false } };

    for (const auto& c : cases)
    {
        ASSERT_TRUE(c.file.getParentDirectory().createDirectory());
        ASSERT_TRUE(PlayerTestFiles::WriteSignalWav(c.file, 2 * 44100, 2));   // 4 beats at 120
        auto pattern = LoadPattern(c.file);
        EXPECT_TRUE(pattern->HasAudioPlayer());
        EXPECT_TRUE(pattern->IsAudioInMemory());
        EXPECT_NEAR(pattern->GetAudioFileLengthBeats(), 4.0, 1.0e-6);
        EXPECT_TRUE(pattern->IsLooping());
        EXPECT_NEAR(pattern->GetLoopEndBeat(), 4.0, 1.0e-6);
        EXPECT_GE(pattern->GetLengthBeats(), 4.0 - 1.0e-6);
        pattern->SetAudioPan(-0.25);
        pattern->SetFadeInLength(0.5);
        pattern->SetFadeOutLength(1.0);

        juce::Array<juce::File> referenced;
        const auto first = WriteText(*pattern, songFolder, referenced);
        EXPECT_TRUE(first.contains("audio_file=\"" + c.stored + "\"")) << first;
        EXPECT_TRUE(first.contains("audio_gain=\"0.5\"")) << first;
        EXPECT_TRUE(first.contains("audio_file_original_bpm=\"96")) << first;
        EXPECT_EQ(referenced.contains(c.file), c.referenced);

        const auto reread = ReadText(first, songFolder);
        ASSERT_TRUE(reread->HasAudioPlayer());
        EXPECT_EQ(reread->GetAudioFile(), c.file);
        EXPECT_DOUBLE_EQ(reread->GetAudioGain(), 0.5);
        EXPECT_DOUBLE_EQ(reread->GetAudioPan(), -0.25);
        EXPECT_DOUBLE_EQ(reread->GetFileTempo(), 96.0);
        EXPECT_DOUBLE_EQ(reread->GetFadeInLength(), 0.5);
        EXPECT_DOUBLE_EQ(reread->GetFadeOutLength(), 1.0);
        EXPECT_NEAR(reread->GetAudioFileLengthBeats(), 4.0, 1.0e-6);
        EXPECT_EQ(WriteText(*reread, songFolder, referenced), first);
    }
}

TEST(AudioPattern, MissingFileKeepsTheAttributesAndThePreviousPlayer)
{
    TestHome home;
    PlayerTestFiles::PlayerEnvironment environment(rate);
    const auto songFolder = home.GetFolder().getChildFile("Song");
    const auto gone = home.GetFolder().getChildFile("gone.wav").getFullPathName();
    const juce::String text = "<pattern pattern_type=\"2\" audio_file=\"" + gone + "\" audio_gain=\"0.75\""
                              " audio_pan=\"0.5\" audio_file_original_bpm=\"97\" timestretching=\"1\""
                              " audio_pitch=\"1.5\" reverse_audio=\"1\"/>";
    const auto unread = ReadText(text, songFolder);
    EXPECT_FALSE(unread->HasAudioPlayer());
    juce::Array<juce::File> files;
    const auto written = WriteText(*unread, songFolder, files);
    for (const auto* attribute : { "audio_gain=\"0.75\"", "audio_pan=\"0.5\"", "audio_file_original_bpm=\"97\"",
                                   "timestretching=\"1\"", "audio_pitch=\"1.5\"", "reverse_audio=\"1\"" })
        EXPECT_TRUE(written.contains(attribute)) << attribute;
    EXPECT_TRUE(written.contains("audio_file=\"" + gone + "\""));
    EXPECT_EQ(WriteText(*ReadText(written, songFolder), songFolder, files), written);

    // A failed load leaves the loaded file playing.
    const auto file = home.GetFolder().getChildFile("loop.wav");
    ASSERT_TRUE(PlayerTestFiles::WriteSignalWav(file, 44100, 1));
    auto pattern = LoadPattern(file);
    EXPECT_FALSE(pattern->LoadAudioFile(gone, false, 1.0, 0.0, tempo, false, false, 0.0, 1.0, 0.0, false, false));
    EXPECT_FALSE(pattern->LoadAudioFile({}, false, 1.0, 0.0, tempo, false, false, 0.0, 1.0, 0.0, false, false));
    EXPECT_EQ(pattern->GetAudioFile(), file);
    EXPECT_DOUBLE_EQ(pattern->GetAudioGain(), 0.5);
}

TEST(AudioPattern, RenderedBlockIsTheFileWithGainAtItsOffset)
{
    TestHome home;
    PlayerTestFiles::PlayerEnvironment environment(rate);
    const auto file = home.GetFolder().getChildFile("loop.wav");
    ASSERT_TRUE(PlayerTestFiles::WriteSignalWav(file, 2 * 44100, 2));
    auto pattern = LoadPattern(file);

    juce::AudioBuffer<float> buffer(2, 1024);
    pattern->SetAudioTarget(&buffer);
    pattern->RenderAudioInto(buffer, 0.0, Beats(512), 0.0);   // the gain ramps in over this block

    // The next 512 samples of the file, placed 256 samples into the block; the rest untouched.
    buffer.clear();
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 256; ++i)
            buffer.setSample(channel, i, 9.0f);
    pattern->RenderAudioInto(buffer, Beats(512), Beats(512), Beats(256));
    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_EQ(buffer.getSample(channel, 255), 9.0f);
        for (int i = 0; i < 512; i += 37)
            EXPECT_NEAR(buffer.getSample(channel, 256 + i), 0.5f * PlayerTestFiles::SignalAt(channel, 512 + i), 1.0e-5)
                << channel << " " << i;
        EXPECT_EQ(buffer.getSample(channel, 1000), 0.0f);
    }

    // A block that does not fit the buffer is skipped.
    buffer.clear();
    pattern->RenderAudioInto(buffer, 0.0, Beats(512), Beats(600));
    EXPECT_EQ(buffer.getMagnitude(0, 1024), 0.0f);
}

TEST(AudioPattern, LoopSeamFadesOutAndInByTheSignalLevel)
{
    TestHome home;
    PlayerTestFiles::PlayerEnvironment environment(rate);
    const int loopSamples = 44100;   // 2 beats at 120
    const int declickSamples = 1378; // 0.0625 beat

    // A full-scale file fades over 0.0625 beat on both sides of the seam; a silent one not at all
    // (nothing to hear, and nothing to divide by).
    for (const float level : { 1.0f, 0.0f })
    {
        const auto file = home.GetFolder().getChildFile("level.wav");
        juce::WavAudioFormat wav;
        ASSERT_TRUE(TestAudioFiles::WriteAudioFile(file, wav, rate, 2, loopSamples,
                                                   [level](int, int) { return level; }, 32));
        PatternData::Ptr pattern = new PatternData(PatternData::audioPattern);
        pattern->SetBpm(tempo);
        ASSERT_TRUE(pattern->LoadAudioFile(file.getFullPathName(), false, 1.0, 0.0, tempo, false, false, 0.0, 1.0,
                                           0.0, false, false));
        pattern->MoveStartKeepingLength(0.0, true);
        pattern->SetLengthBeats(8.0);

        juce::AudioBuffer<float> block(2, 512);
        pattern->SetAudioTarget(&block);
        std::vector<float> out;
        for (int i = 0; i < 2 * loopSamples / 512; ++i)
        {
            block.clear();
            pattern->RenderBlock(nullptr, Beats(i * 512), Beats(512), 0.0);
            out.insert(out.end(), block.getReadPointer(1), block.getReadPointer(1) + 512);
        }

        EXPECT_NEAR(out[20000], level, 1.0e-4);
        EXPECT_NEAR(out[loopSamples - declickSamples - 10], level, 1.0e-4);
        EXPECT_NEAR(out[loopSamples - declickSamples / 2], level * 0.5f, 0.01f);
        EXPECT_NEAR(out[loopSamples - 1], 0.0f, 0.01f);
        EXPECT_NEAR(out[loopSamples + declickSamples / 2], level * 0.5f, 0.01f);
        EXPECT_NEAR(out[loopSamples + declickSamples + 10], level, 1.0e-4);
    }
}

TEST(AudioPattern, TempoChangesFollowTheUnstretchedFile)
{
    TestHome home;
    PlayerTestFiles::PlayerEnvironment environment(rate);
    const auto file = home.GetFolder().getChildFile("loop.wav");
    ASSERT_TRUE(PlayerTestFiles::WriteSignalWav(file, 2 * 44100, 2));

    // Twice the tempo: the file spans twice the beats.
    auto pattern = LoadPattern(file);
    pattern->SetBpm(240.0);
    EXPECT_NEAR(pattern->GetLoopEndBeat(), 8.0, 1.0e-6);
    EXPECT_NEAR(pattern->GetAudioFileLengthBeats(), 8.0, 1.0e-6);
    EXPECT_NEAR(pattern->GetAudioLengthBeats(false), 8.0, 1.0e-6);

    // The ratio stays within 0.25..4; the file tempo is the first one over the ratio, and the loop
    // region scales with the file's length at that tempo (3.2 beats at 96, 12.8 at 384).
    pattern->SetPlayBackRatio(0.1);
    EXPECT_DOUBLE_EQ(pattern->GetPlayBackRatio(), 0.25);
    EXPECT_DOUBLE_EQ(pattern->GetFileTempo(), 96.0 / 0.25);
    EXPECT_NEAR(pattern->GetLoopEndBeat(), 32.0, 1.0e-6);
    pattern->SetPlayBackRatio(8.0);
    EXPECT_DOUBLE_EQ(pattern->GetPlayBackRatio(), 4.0);

    // Without a player nothing changes.
    PatternData bare(PatternData::audioPattern);
    bare.SetPlayBackRatio(2.0);
    EXPECT_DOUBLE_EQ(bare.GetPlayBackRatio(), 1.0);
}

// A real worker pool stands in for the program's.
class AudioPatternJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = std::exchange(g_worker_thread_pool, &pool);
    }
    void TearDown() override
    {
        g_worker_thread_pool = previous;
    }
    bool WaitForPool()
    {
        for (int i = 0; i < 1000 && pool.IsBusy(); ++i)
            juce::Thread::sleep(5);
        return ! pool.IsBusy();
    }
    // Block 1 (samples 512..1023) of the pattern, after a block that lets the gain ramp in.
    static juce::AudioBuffer<float> SecondBlock(PatternData& pattern)
    {
        juce::AudioBuffer<float> buffer(2, 512);
        pattern.SetAudioTarget(&buffer);
        buffer.clear();
        pattern.RenderAudio(0.0, Beats(512), 0.0);
        buffer.clear();
        pattern.RenderAudio(Beats(512), Beats(512), 0.0);
        pattern.SetAudioTarget(nullptr);
        return buffer;
    }

    TestHome home;
    PlayerTestFiles::PlayerEnvironment environment { rate };
    WorkerThreadPool pool { "AudioPatternTestPool", false };
    WorkerThreadPool* previous = nullptr;
};

TEST_F(AudioPatternJobTest, ReverseReloadsTheFileBackwardsAndSurvivesTheSong)
{
    const int frames = 44100;
    const auto songFolder = home.GetFolder().getChildFile("Song");
    const auto file = songFolder.getChildFile("Audio Files").getChildFile("loop.wav");
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(PlayerTestFiles::WriteSignalWav(file, frames, 2));
    auto pattern = LoadPattern(file);
    pattern->SetAudioPan(0.25);

    pattern->SetReverseAudioAsync(true);
    EXPECT_EQ(pattern->GetPendingJob(), PatternData::reverseAudioJob);
    ASSERT_TRUE(WaitForPool());
    EXPECT_EQ(pattern->GetPendingJob(), PatternData::noJob);
    EXPECT_TRUE(pattern->IsReverseAudio());

    // The reloaded player keeps the settings and plays the file from its end.
    const auto expectReversed = [frames](PatternData& p, const char* where)
    {
        ASSERT_TRUE(p.HasAudioPlayer()) << where;
        EXPECT_DOUBLE_EQ(p.GetAudioGain(), 0.5) << where;
        EXPECT_DOUBLE_EQ(p.GetAudioPan(), 0.25) << where;
        EXPECT_DOUBLE_EQ(p.GetFileTempo(), 96.0) << where;
        const auto block = SecondBlock(p);
        const float side[] = { 0.5f * 0.75f, 0.5f };   // the pan lowers the left side
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; i += 29)
                EXPECT_NEAR(block.getSample(channel, i),
                            side[channel] * PlayerTestFiles::SignalAt(channel, frames - 1 - (512 + i)), 1.0e-4)
                    << where << " " << channel << " " << i;
    };
    expectReversed(*pattern, "reversed");

    juce::Array<juce::File> files;
    const auto written = WriteText(*pattern, songFolder, files);
    EXPECT_TRUE(written.contains("reverse_audio=\"1\"")) << written;
    const auto reread = ReadText(written, songFolder);
    EXPECT_TRUE(reread->IsReverseAudio());
    expectReversed(*reread, "read back");
    EXPECT_EQ(WriteText(*reread, songFolder, files), written);

    // The same state queues nothing; back to forwards plays the file as it is.
    pattern->SetReverseAudioAsync(true);
    EXPECT_EQ(pattern->GetPendingJob(), PatternData::noJob);
    pattern->SetReverseAudioAsync(false);
    ASSERT_TRUE(WaitForPool());
    EXPECT_FALSE(pattern->IsReverseAudio());
    EXPECT_NEAR(SecondBlock(*pattern).getSample(1, 100), -0.5f * PlayerTestFiles::SignalAt(0, 612), 1.0e-4);

    // A file gone before the job runs: the audio that stays plays forwards, and so says the flag.
    ASSERT_TRUE(file.deleteFile());
    pattern->ApplyReverseAudio(true);
    EXPECT_FALSE(pattern->IsReverseAudio());
    EXPECT_TRUE(WriteText(*pattern, songFolder, files).contains("reverse_audio=\"0\""));
}

TEST(AudioPattern, TimestretchingScalesThePatternTimesByTheStretchRatio)
{
    TestHome home;
    PlayerTestFiles::PlayerEnvironment environment(rate);
    const auto file = home.GetFolder().getChildFile("loop.wav");
    ASSERT_TRUE(PlayerTestFiles::WriteSignalWav(file, 2 * 44100, 2));   // 4 beats at 120

    // File tempo 240 at song tempo 120: stretch ratio 2.
    PatternData::Ptr pattern = new PatternData(PatternData::audioPattern);
    pattern->SetBpm(tempo);
    ASSERT_TRUE(pattern->LoadAudioFile(file.getFullPathName(), false, 1.0, 0.0, tempo, false, false, 240.0, 1.0,
                                       0.0, false, false));
    ASSERT_DOUBLE_EQ(pattern->GetTimestretchRatio(), 2.0);
    pattern->SetLoopStartBeat(1.0, true);

    const auto times = [&pattern]
    {
        return std::vector<double> { pattern->GetLoopStartBeat(), pattern->GetLoopEndBeat(), pattern->GetEnd(),
                                     pattern->GetUpperBound(), pattern->GetAudioFileLengthBeats() };
    };
    const auto before = times();
    pattern->SetTimestretching(true);
    EXPECT_TRUE(pattern->IsTimestretching());
    const auto on = times();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(on[i], 2.0 * before[i], 1.0e-6) << i;
    pattern->SetTimestretching(true);   // no change, no scaling
    EXPECT_NEAR(pattern->GetLoopEndBeat(), on[1], 1.0e-6);

    juce::Array<juce::File> files;
    EXPECT_TRUE(WriteText(*pattern, {}, files).contains("timestretching=\"1\""));

    pattern->SetTimestretching(false);
    const auto off = times();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(off[i], before[i], 1.0e-6) << i;

    // Without a player nothing changes.
    PatternData bare(PatternData::audioPattern);
    bare.SetTimestretching(true);
    EXPECT_FALSE(bare.IsTimestretching());
}

TEST(AudioPattern, TwoPatternsOfATrackAddIntoTheSameBlock)
{
    TestHome home;
    PlayerTestFiles::PlayerEnvironment environment(rate);
    const int previousBlockSize = AudioInterfaceProcessor::GetBlockSize();
    AudioInterfaceProcessor::SetBufferSize(512);
    TrackData::Ptr track = new TrackData(TrackData::audioTrackType);
    AudioInterfaceProcessor::SetBufferSize(previousBlockSize);
    track->SetTempo(tempo);

    const auto signalFile = home.GetFolder().getChildFile("signal.wav");
    const auto levelFile = home.GetFolder().getChildFile("level.wav");
    ASSERT_TRUE(PlayerTestFiles::WriteSignalWav(signalFile, 44100, 2));
    juce::WavAudioFormat wav;
    ASSERT_TRUE(TestAudioFiles::WriteAudioFile(levelFile, wav, rate, 2, 44100, [](int, int) { return 0.125f; }, 32));

    auto first = LoadPattern(signalFile);
    auto second = LoadPattern(levelFile);
    first->MoveStartKeepingLength(0.0, true);
    second->MoveStartKeepingLength(8.0, true);
    track->AddPattern(first.get());
    track->AddPattern(second.get());
    ASSERT_EQ(track->GetNumChildren(), 2);
    const auto* block = &track->GetBlockBuffer();
    ASSERT_EQ(first->GetAudioTarget(), block);
    ASSERT_EQ(second->GetAudioTarget(), block);

    const auto renderBlock = [&track](std::initializer_list<PatternData*> patterns, double beat)
    {
        track->ClearBlockBuffer();
        for (auto* p : patterns)
            p->RenderAudio(beat, Beats(512), 0.0);
    };
    renderBlock({ first.get(), second.get() }, 0.0);   // the gains ramp in
    renderBlock({ first.get(), second.get() }, Beats(512));
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 512; i += 31)
            EXPECT_NEAR(block->getSample(channel, i),
                        0.5f * PlayerTestFiles::SignalAt(channel, 512 + i) + 0.5f * 0.125f, 1.0e-5)
                << channel << " " << i;

    // A removed pattern no longer reaches the track's block.
    track->RemovePatternObject(second.get());
    EXPECT_EQ(second->GetAudioTarget(), nullptr);
    EXPECT_EQ(first->GetAudioTarget(), block);
    renderBlock({ first.get(), second.get() }, Beats(1024));
    EXPECT_NEAR(block->getSample(0, 7), 0.5f * PlayerTestFiles::SignalAt(0, 1031), 1.0e-5);
}

