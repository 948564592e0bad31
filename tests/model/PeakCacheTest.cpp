#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "common/TestAudioFiles.h"
#include "common/TestHome.h"
#include "core/AppGlobals.h"
#include "core/SharedConstants.h"
#include "model/PeakData.h"
#include "model/PeakScanner.h"

namespace PeakCacheTestDetail
{
constexpr double sampleRate = 44100.0;

// Left: a different shape in every run of 32 samples, with a clipped stretch; right: silence, so
// that every right peak has equal minimum and maximum.
float LeftSample(int i)
{
    if (i >= 320 && i < 352)
        return 1.5f;
    const int run = i / 32;
    return (float) std::sin(i * 0.37) * (float) ((run % 7) + 1) / 8.0f;
}

bool WriteFloatWav(const juce::File& file, int numFrames, int numChannels)
{
    juce::WavAudioFormat wav;
    return TestAudioFiles::WriteAudioFile(file, wav, sampleRate, numChannels, numFrames,
                                          [](int channel, int i) { return channel == 0 ? LeftSample(i) : 0.0f; }, 32);
}

// The stored pair of one run of samples.
std::pair<int, int> ExpectedPeak(const std::vector<float>& samples)
{
    float low = samples.front(), high = samples.front();
    for (auto s : samples)
    {
        low = std::min(low, s);
        high = std::max(high, s);
    }
    int a = juce::jlimit(-128, 127, juce::roundToInt(low * 127.0f));
    int b = juce::jlimit(-128, 127, juce::roundToInt(high * 127.0f));
    if (a == b)
        (b == 127 ? a : b) += (b == 127 ? -1 : 1);
    return { a, b };
}

juce::MemoryBlock ReadAll(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}
} // namespace PeakCacheTestDetail

class PeakCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        formats.registerBasicFormats();
        previous = std::exchange(g_audio_format_manager, &formats);
        folder = home.GetFolder().getChildFile("Samples");
        folder.createDirectory();
    }
    void TearDown() override { g_audio_format_manager = previous; }

    juce::File MakeWav(const juce::String& name, int frames, int channels = 2)
    {
        auto file = folder.getChildFile(name);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE(PeakCacheTestDetail::WriteFloatWav(file, frames, channels));
        return file;
    }

    TestHome home;
    juce::File folder;
    juce::AudioFormatManager formats;
    juce::AudioFormatManager* previous = nullptr;
};

TEST_F(PeakCacheTest, RenderedPeakFileHasTheHeaderAndPeaksOfTheAudio)
{
    using namespace PeakCacheTestDetail;
    constexpr int frames = 5000; // more than one 4096-sample block; the last peak is partial
    const auto wav = MakeWav("kick.wav", frames);
    PeakData::Ptr peaks = new PeakData();
    ASSERT_TRUE(peaks->RenderFromFile(wav, true));

    const auto peakFile = folder.getChildFile("kick.wav.lhpeak");
    ASSERT_TRUE(peakFile.existsAsFile());
    const auto data = ReadAll(peakFile);
    const int numPeaks = 1 + frames / 32;
    ASSERT_EQ((int) data.getSize(), 52 + numPeaks * 2 * 2);

    const auto* bytes = static_cast<const char*>(data.getData());
    EXPECT_EQ(juce::String(bytes, 4), "jatm");
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), 32);
    EXPECT_EQ((juce::int64) juce::ByteOrder::littleEndianInt64(bytes + 8), frames);
    EXPECT_EQ((juce::int64) juce::ByteOrder::littleEndianInt64(bytes + 16), frames);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 24), numPeaks);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 28), 2);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 32), 44100);
    for (int i = 36; i < 52; ++i)
        EXPECT_EQ(bytes[i], 0) << "byte " << i;

    int mismatches = 0;
    for (int peak = 0; peak < numPeaks; ++peak)
    {
        std::vector<float> left, right;
        for (int i = peak * 32; i < std::min(frames, peak * 32 + 32); ++i)
        {
            left.push_back(LeftSample(i));
            right.push_back(0.0f);
        }
        const auto* at = reinterpret_cast<const juce::int8*>(bytes + 52 + peak * 4);
        if (left.empty())
        {
            EXPECT_EQ(at[0] | at[1] | at[2] | at[3], 0) << "the peak after the end stays empty";
            continue;
        }
        const auto l = ExpectedPeak(left), r = ExpectedPeak(right);
        mismatches += (at[0] != l.first) + (at[1] != l.second) + (at[2] != r.first) + (at[3] != r.second);
    }
    EXPECT_EQ(mismatches, 0);
    // The clipped run (samples 320..351) is limited to 127 and, with equal ends, its minimum lowered.
    const auto* clipped = reinterpret_cast<const juce::int8*>(bytes + 52 + 10 * 4);
    EXPECT_EQ(clipped[0], 126);
    EXPECT_EQ(clipped[1], 127);
    // Silence: 0 and 1.
    EXPECT_EQ(clipped[2], 0);
    EXPECT_EQ(clipped[3], 1);

    EXPECT_TRUE(peaks->IsFullyLoaded());
    EXPECT_EQ(peaks->GetNumChannels(), 2);
    EXPECT_NEAR(peaks->GetTotalLength(), frames / sampleRate, 1e-9);
}

TEST_F(PeakCacheTest, ValidCacheIsUsedAndADamagedOneIsRenderedAgain)
{
    using namespace PeakCacheTestDetail;
    const auto wav = MakeWav("snare.wav", 3000);
    const auto peakFile = GetPeakFileFor(wav);
    {
        PeakData::Ptr first = new PeakData();
        ASSERT_TRUE(first->RenderFromFile(wav, true));
    }
    const auto good = ReadAll(peakFile);

    // With a valid cache the audio is not read again: junk in its place changes nothing.
    const auto audio = ReadAll(wav);
    ASSERT_TRUE(wav.replaceWithText("not audio any more"));
    {
        PeakData::Ptr cached = new PeakData();
        ASSERT_TRUE(cached->RenderFromFile(wav, true));
        EXPECT_EQ(cached->GetNumPeaks(), 1 + 3000 / 32);
        juce::int8 lo = 0, hi = 0;
        ASSERT_TRUE(cached->GetPeak(0, 10, lo, hi));
        EXPECT_EQ((int) lo, 126);
    }
    ASSERT_TRUE(wav.replaceWithData(audio.getData(), audio.getSize()));

    // A wrong magic, a header promising more peaks than the file holds, an absurd channel count
    // and a file too short for a header are all rendered again into a good cache.
    auto withMagic = good;
    memcpy(withMagic.getData(), "JATM", 4);
    auto truncated = good;
    truncated.setSize(good.getSize() - 40);
    auto manyChannels = good;
    static_cast<juce::uint8*>(manyChannels.getData())[31] = 0x7f; // channel count near 2^31
    juce::MemoryBlock shortHeader(good.getData(), 20);
    for (const auto* damaged : { &withMagic, &truncated, &manyChannels, &shortHeader })
    {
        ASSERT_TRUE(peakFile.replaceWithData(damaged->getData(), damaged->getSize()));
        PeakData::Ptr loader = new PeakData();
        EXPECT_FALSE(loader->LoadPeakFile(peakFile));
        PeakData::Ptr render = new PeakData();
        EXPECT_TRUE(render->RenderFromFile(wav, true));
        EXPECT_EQ(ReadAll(peakFile), good);
    }
}

TEST_F(PeakCacheTest, BadAndTruncatedAudioFilesNeverCrashTheRendererOrScanner)
{
    using namespace PeakCacheTestDetail;
    const auto valid = ReadAll(MakeWav("valid.wav", 9000));

    struct Case
    {
        const char* name;
        juce::MemoryBlock content;
    };
    std::vector<Case> cases;
    cases.push_back({ "empty.wav", {} });
    cases.push_back({ "text.wav", juce::MemoryBlock("hello, not a wave file at all", 29) });
    cases.push_back({ "header-cut.wav", juce::MemoryBlock(valid.getData(), 30) });
    cases.push_back({ "data-cut.wav", juce::MemoryBlock(valid.getData(), valid.getSize() / 3) });
    cases.push_back({ "junk.ogg", juce::MemoryBlock(valid.getData(), 200) });
    cases.push_back({ "junk.mp3", juce::MemoryBlock(valid.getData(), valid.getSize() / 2) });
    {
        // A wave header that claims 300 channels.
        juce::MemoryBlock many(valid);
        auto* b = static_cast<juce::uint8*>(many.getData());
        for (size_t i = 12; i + 10 < many.getSize(); ++i)
            if (memcmp(b + i, "fmt ", 4) == 0)
            {
                b[i + 10] = 300 & 0xff;
                b[i + 11] = 300 >> 8;
                break;
            }
        cases.push_back({ "channels.wav", many });
    }

    PeakScanner scanner;
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile(c.name);
        ASSERT_TRUE(file.replaceWithData(c.content.getData(), c.content.getSize()));
        PeakData::Ptr peaks = new PeakData();
        peaks->RenderFromFile(file, true);
        scanner.ScanFile(file);

        // Whatever came out must be a complete peak file or nothing.
        const auto peakFile = GetPeakFileFor(file);
        if (peakFile.existsAsFile())
        {
            PeakData::Ptr check = new PeakData();
            EXPECT_TRUE(check->LoadPeakFile(peakFile)) << c.name;
        }
    }
    EXPECT_FALSE(GetPeakFileFor(folder.getChildFile("empty.wav")).existsAsFile());
    EXPECT_FALSE(GetPeakFileFor(folder.getChildFile("text.wav")).existsAsFile());

    // Shapes a damaged header could ask for are refused.
    PeakData::Ptr peaks = new PeakData();
    EXPECT_FALSE(peaks->Reset(0, 100, sampleRate, 0));
    EXPECT_FALSE(peaks->Reset(PeakData::maxChannels + 1, 100, sampleRate, 0));
    EXPECT_FALSE(peaks->Reset(2, -1, sampleRate, 0));
    EXPECT_FALSE(peaks->Reset(2, 100, 0.0, 0));
    EXPECT_FALSE(peaks->Reset(64, (juce::int64) 1 << 40, sampleRate, 0));
    // Blocks beyond the announced length, or beyond the buffer, are dropped.
    ASSERT_TRUE(peaks->Reset(1, 64, sampleRate, 0));
    juce::AudioBuffer<float> block(1, 4096);
    block.clear();
    peaks->AddBlock(block, 0, 4096);
    peaks->AddBlock(block, 4000, 4096);
    EXPECT_EQ(peaks->GetNumPeaks(), 3);
}

TEST_F(PeakCacheTest, ScannerListsMissingCachesAndWritesThem)
{
    MakeWav("a.WAV", 2000);
    const auto b = MakeWav("b.wav", 2000);
    PeakData::Ptr existing = new PeakData();
    ASSERT_TRUE(existing->RenderFromFile(b, true));
    folder.getChildFile("d.flac").replaceWithText("x");
    folder.getChildFile("c.ogg").replaceWithText("not a vorbis stream");
    MakeWav("deeper/e.wav", 6000, 1);

    PeakScanner scanner;
    EXPECT_EQ(scanner.getThreadName(), "Peak Scanner");
    scanner.AddPath(folder);
    scanner.AddPath(folder.getChildFile("missing.wav"));
    auto listed = scanner.GetPaths();
    listed.sort(true);
    juce::StringArray expected;
    for (auto* name : { "a.WAV", "c.ogg", "deeper/e.wav" })
        expected.add(folder.getChildFile(name).getFullPathName());
    EXPECT_EQ(listed, expected);

    scanner.startThread();
    for (int i = 0; i < 200 && scanner.isThreadRunning(); ++i)
        juce::Thread::sleep(10);
    ASSERT_FALSE(scanner.isThreadRunning());
    EXPECT_TRUE(folder.getChildFile("a.WAV.lhpeak").existsAsFile());
    EXPECT_TRUE(folder.getChildFile("deeper/e.wav.lhpeak").existsAsFile());
    EXPECT_FALSE(folder.getChildFile("c.ogg.lhpeak").existsAsFile());

    PeakData::Ptr loaded = new PeakData();
    ASSERT_TRUE(loaded->LoadPeakFile(folder.getChildFile("deeper/e.wav.lhpeak")));
    EXPECT_EQ(loaded->GetNumChannels(), 1);
    EXPECT_TRUE(loaded->IsFullyLoaded());
}

TEST_F(PeakCacheTest, HeldMouseButtonPausesTheScannerUntilReleased)
{
    const auto wav = MakeWav("long.wav", 20000);
    PeakScanner scanner;
    scanner.AddPath(wav);
    scanner.MouseButtonDown();
    EXPECT_TRUE(scanner.ShouldPause());
    scanner.startThread();
    juce::Thread::sleep(300);
    EXPECT_TRUE(scanner.isThreadRunning());
    EXPECT_FALSE(GetPeakFileFor(wav).existsAsFile());

    scanner.MouseButtonUp();
    EXPECT_FALSE(scanner.ShouldPause());
    for (int i = 0; i < 200 && scanner.isThreadRunning(); ++i)
        juce::Thread::sleep(10);
    EXPECT_FALSE(scanner.isThreadRunning());
    EXPECT_TRUE(GetPeakFileFor(wav).existsAsFile());
}

TEST_F(PeakCacheTest, DeletingAPausedScannerEndsItsThreadWithoutWritingHalfACache)
{
    const auto wav = MakeWav("paused.wav", 20000);
    auto scanner = std::make_unique<PeakScanner>();
    scanner->AddPath(wav);
    scanner->MouseButtonDown();
    scanner->startThread();
    juce::Thread::sleep(100);
    const auto start = juce::Time::getMillisecondCounter();
    scanner.reset();
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 1000u);
    EXPECT_FALSE(GetPeakFileFor(wav).existsAsFile());
}
