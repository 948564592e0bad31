// Reading a song file of 100 tracks holding 10,000 notes: the text parsed and read into a new
// song, as opening a song does (the song-opening job's other work, the audio engine and plug-in
// loading are not part of it). Each track has a rack with an effect chain of two built-in
// processors (sample delay, phase invertor), one clip and a timeline pattern of 100 notes. The
// side steps the reader takes after the tracks (purges of the song folder, lesson, grid) run too.
#include <benchmark/benchmark.h>

#include "hosting/InternalPluginFactory.h"
#include "hosting/StreamProcessorData.h"
#include "core/XmlHelpers.h"
#include "model/ClipPatternData.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "core/Options.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace SongLoadBenchDetail
{
constexpr int trackCount = 100;
constexpr int notesPerTrack = 100;

struct Fixture
{
    Fixture()
    {
        home = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("tessaro-bench", "");
        home.createDirectory();
        setenv("TESSARO_HOME", home.getFullPathName().toRawUTF8(), 1);
        g_options.SetUpLibraries();
        songFile = home.getChildFile("Songs").getChildFile("Big").getChildFile("Big.song");
        songFile.getParentDirectory().createDirectory();
        text = MakeSongText();
        bytes.append(text.toRawUTF8(), text.getNumBytesAsUTF8()); // what the reader gets from the file
    }


    StreamProcessorData::Ptr MakeSlot(int type)
    {
        StreamProcessorData::Ptr slot = new StreamProcessorData();
        slot->SetStreamProcessorType(StreamProcessorData::typeAudioEffect);
        if (auto processor = CreateInternalPlugin(type, nullptr, false))
            slot->SetPluginInstanceAndPrepare(processor.get(), StreamProcessorData::kindInternal, true);
        return slot;
    }

    juce::String MakeSongText()
    {
        auto song = SongData::CreateNewSong();
        for (int t = 0; t < trackCount; ++t)
        {
            RackData::Ptr rack = new RackData(RackData::typeNote);
            rack->LoadChainFile({});
            rack->GetFirstChain()->AddSlot(MakeSlot(49).get(), -1);
            rack->GetFirstChain()->AddSlot(MakeSlot(50).get(), -1);
            song->GetRackBank()->AddRack(rack.get(), -1);

            TrackData::Ptr track = new TrackData(TrackData::instrumentTrackType);
            track->SetName("Track " + juce::String(t + 1), true);
            track->SetRack(rack.get());
            song->InsertTrack(track.get(), -1);

            PatternData::Ptr pattern = new PatternData(PatternData::midiPattern);
            pattern->SetBeatRange(0.0, notesPerTrack * 0.5);
            for (int n = 0; n < notesPerTrack; ++n)
                pattern->AddNewNote(36 + (n * 7 + t) % 48, n * 0.5, n * 0.5 + 0.25);
            track->AddPattern(pattern.get());

            ClipPatternData::Ptr clip = new ClipPatternData(PatternData::midiPattern);
            track->SetClipPattern(0, clip.get(), false);
        }
        auto element = song->CreateXml(songFile);
        return element->toString();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home;
    juce::File songFile;
    juce::String text;
    juce::MemoryBlock bytes;
};

// Made once and never destroyed (the framework's own objects go at exit in an order of their
// own); its scratch home goes at exit.
Fixture& GetFixture()
{
    static Fixture* fixture = []
    {
        auto* made = new Fixture();
        static juce::File home = made->home;
        std::atexit([] { home.deleteRecursively(); });
        return made;
    }();
    return *fixture;
}
} // namespace SongLoadBenchDetail

static void BM_ReadSong100Tracks10kNotes(benchmark::State& state)
{
    auto& fixture = SongLoadBenchDetail::GetFixture();
    int notes = 0;
    for (auto _ : state)
    {
        // As the program reads a song file: the bytes through the one XML reader.
        auto element = ParseXmlBytes(fixture.bytes.getData(), fixture.bytes.getSize());
        SongData::Ptr song = new SongData();
        const bool ok = song->Load(element.get(), fixture.songFile);
        benchmark::DoNotOptimize(ok);
        if (!ok || song->GetNumTracks() != SongLoadBenchDetail::trackCount + 1)
            state.SkipWithError("the song did not read back");
        notes = 0;
        for (int t = 0; t < song->GetNumTracks(); ++t)
            if (auto* pattern = song->GetTrack(t)->GetPattern(0))
                for (int pitch = 0; pitch < 128; ++pitch)
                    notes += pattern->GetNumNotesAtSemitone(pitch);
    }
    state.counters["notes"] = notes;
    state.counters["bytes"] = (double) fixture.bytes.getSize();
}
BENCHMARK(BM_ReadSong100Tracks10kNotes)->Unit(benchmark::kMillisecond);

// The same song written back to its element (what a save builds before the file is written).
static void BM_WriteSong100Tracks10kNotes(benchmark::State& state)
{
    auto& fixture = SongLoadBenchDetail::GetFixture();
    auto element = juce::parseXML(fixture.text);
    SongData::Ptr song = new SongData();
    song->Load(element.get(), fixture.songFile);
    for (auto _ : state)
    {
        auto written = song->CreateXml(fixture.songFile);
        benchmark::DoNotOptimize(written.get());
    }
}
BENCHMARK(BM_WriteSong100Tracks10kNotes)->Unit(benchmark::kMillisecond);

// The parse alone (the share of the read that is XML): the program's reader (expat) on the file's
// bytes and, beside it on the same text, the framework's own parser, which the reader must not be
// slower than. Both trees are checked to be the same first. Run with --benchmark_repetitions: the
// minimum is reported too, the machine being shared.
double Minimum(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

static void BM_ParseSongText(benchmark::State& state)
{
    auto& fixture = SongLoadBenchDetail::GetFixture();
    {
        const auto ours = ParseXmlBytes(fixture.bytes.getData(), fixture.bytes.getSize());
        const auto framework = juce::XmlDocument::parse(fixture.text);
        if (ours == nullptr || framework == nullptr || ! ours->isEquivalentTo(framework.get(), false))
            state.SkipWithError("the two parsers do not read the same tree");
    }
    for (auto _ : state)
    {
        auto element = ParseXmlBytes(fixture.bytes.getData(), fixture.bytes.getSize());
        benchmark::DoNotOptimize(element.get());
    }
    state.counters["bytes"] = (double) fixture.bytes.getSize();
}
BENCHMARK(BM_ParseSongText)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Minimum);

static void BM_ParseSongTextFrameworkParser(benchmark::State& state)
{
    auto& fixture = SongLoadBenchDetail::GetFixture();
    for (auto _ : state)
    {
        auto element = juce::XmlDocument::parse(fixture.text);
        benchmark::DoNotOptimize(element.get());
    }
    state.counters["bytes"] = (double) fixture.bytes.getSize();
}
BENCHMARK(BM_ParseSongTextFrameworkParser)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Minimum);
