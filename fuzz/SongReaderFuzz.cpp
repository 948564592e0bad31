// libFuzzer target: every input is the text of a song file, read into a new song. Each input finds
// the song folder as the first did (media files the load-time purges weigh, used-looking and
// unused-looking), so every input can reach the purges.
//
// With TESSARO_FUZZ_WRITE_SEEDS=<folder> it writes its seed songs there instead and ends (see
// fuzz/README.md): small songs made by the song writer, naming the media of the fixture.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "audio/AudioInterfaceProcessor.h"
#include "core/AppGlobals.h"
#include "core/Options.h"
#include "core/XmlHelpers.h"
#include "hosting/InternalPluginFactory.h"
#include "hosting/StreamProcessorData.h"
#include "model/ClipPatternData.h"
#include "model/ClipSceneData.h"
#include "model/ClipSceneListData.h"
#include "model/KeyChangeList.h"
#include "model/PatternData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/ScaleLockData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/SwingPreset.h"
#include "model/TrackData.h"
#include "tests/common/TestSongs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace SongReaderFuzzDetail
{
// One scratch home per process (parallel workers must not purge each other's fixture); it goes at
// exit, unless the process dies on a fault.
juce::File MakeScratchHome()
{
    static juce::File home("/tmp/tessaro-fuzz-home-" + juce::String((int) getpid()));
    home.deleteRecursively();
    home.createDirectory();
    std::atexit([] { home.deleteRecursively(); });
    return home;
}

struct Environment
{
    Environment()
    {
        home = MakeScratchHome();
        setenv("TESSARO_HOME", home.getFullPathName().toRawUTF8(), 1);
        g_options.SetUpLibraries();
        // Audio patterns read their files as in the program.
        formats.registerBasicFormats();
        if (g_audio_format_manager == nullptr)
            g_audio_format_manager = &formats;
        AudioInterfaceProcessor::SetSampleRate(44100.0);

        songFolder = home.getChildFile("Songs").getChildFile("Fuzz");
        songFile = songFolder.getChildFile("Fuzz.song");
        // The temporary audio folder (new recordings) lies in the scratch home; never purge or
        // rebuild one outside it.
        if (g_options.audio_files_directory == juce::File())
            g_options.audio_files_directory = home.getChildFile("Temp Audio");
        temporaryAudio = g_options.audio_files_directory.isAChildOf(home) ? g_options.audio_files_directory : juce::File();

        juce::WavAudioFormat wavFormat;
        juce::AudioBuffer<float> samples(1, 64);
        for (int i = 0; i < samples.getNumSamples(); ++i)
            samples.setSample(0, i, (float) (i % 16) / 32.0f);
        auto* stream = new juce::MemoryOutputStream(wav, false);
        std::unique_ptr<juce::AudioFormatWriter> writer(wavFormat.createWriterFor(stream, 44100.0, 1, 16, {}, 0));
        if (writer == nullptr)
            delete stream;
        else
            writer->writeFromAudioSampleBuffer(samples, 0, samples.getNumSamples());
    }

    // The song folder and the temporary audio folder as every input finds them: a used-looking
    // recording with its peak file, an unused one, a drum sample and a temporary recording.
    void Refresh() const
    {
        songFolder.deleteRecursively();
        const auto audioFiles = songFolder.getChildFile("Audio Files");
        for (const auto& file : { audioFiles.getChildFile("Take 1.wav"), audioFiles.getChildFile("Take 2.wav"),
                                  songFolder.getChildFile("Drum Sampler Files").getChildFile("Kick.wav") })
        {
            file.getParentDirectory().createDirectory();
            file.replaceWithData(wav.getData(), wav.getSize());
        }
        audioFiles.getChildFile("Take 1.wav.lhpeak").replaceWithText("peaks");

        if (temporaryAudio != juce::File())
        {
            temporaryAudio.deleteRecursively();
            temporaryAudio.createDirectory();
            temporaryAudio.getChildFile("Temp 1.wav").replaceWithData(wav.getData(), wav.getSize());
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioFormatManager formats;
    juce::File home;
    juce::File songFolder;
    juce::File songFile;
    juce::File temporaryAudio;
    juce::MemoryBlock wav;
};

// Made once and never destroyed: the framework's own objects go at exit in an order of their own.
Environment& GetEnvironment()
{
    static Environment* environment = new Environment();
    return *environment;
}

void AddNotes(TrackData& track, int kind, double startBeat, int pitch)
{
    PatternData::Ptr pattern = new PatternData(kind);
    pattern->SetBeatRange(startBeat, startBeat + 4.0);
    pattern->AddNewNote(pitch, 0.5, 1.5);
    pattern->AddNewNote(pitch + 7, 2.0, 3.0);
    track.AddPattern(pattern.get());
}

void WriteSeedSongs(const juce::File& folder)
{
    auto& environment = GetEnvironment();
    folder.createDirectory();
    int written = 0;
    const auto keep = [&](SongData& song, const juce::String& name)
    {
        environment.Refresh();
        for (int i = 0; i < song.GetNumTracks(); ++i)
        {
            song.GetTrack(i)->DeselectAll();
            song.GetTrack(i)->DeselectAllClips();
        }
        if (song.Save(environment.songFile) && environment.songFile.copyFileTo(folder.getChildFile(name + ".song")))
            ++written;
        else
            std::fprintf(stderr, "seed %s was not written\n", name.toRawUTF8());
    };

    {
        auto song = SongData::CreateNewSong();
        keep(*song, "empty");
    }
    {
        auto song = SongData::CreateNewSong();
        song->SetTempoValue(97.5);
        song->SetTimeSignatureNumerator(3);
        song->SetPlayStartMarker(2.25);
        auto* lead = TestSongs::AddTrack(*song, TrackData::instrumentTrackType, "Lead", RackData::typeNote, 0);
        AddNotes(*lead, PatternData::midiPattern, 0.0, 60);
        AddNotes(*lead, PatternData::midiPattern, 8.0, 62);
        keep(*song, "notes");
    }
    {
        auto song = SongData::CreateNewSong();
        auto* drums = TestSongs::AddTrack(*song, TrackData::drumTrackType, "Drums", RackData::typeNote, 0);
        AddNotes(*drums, PatternData::drumPattern, 0.0, 36);
        song->GetKeyChanges()->Insert(2, 1, 0.0);
        song->GetKeyChanges()->Insert(9, 0, 16.0);
        song->GetSwingPreset()->SetLength(4.0);
        song->GetSwingPreset()->AddBeat(1.0, 0.125);
        song->GetScaleLock()->SetActive(true);
        song->GetScaleLock()->SetRootKey(2);
        song->GetScaleLock()->SetMode(3);
        keep(*song, "drums-keys-swing");
    }
    {
        // The audio pattern names the fixture's "Take 1.wav": the purge keeps it and its peaks.
        environment.Refresh();
        auto song = SongData::CreateNewSong();
        auto* loop = TestSongs::AddTrack(*song, TrackData::audioTrackType, "Loop", RackData::typeAudio, 49);
        PatternData::Ptr audio = new PatternData(PatternData::audioPattern);
        const auto take = environment.songFolder.getChildFile("Audio Files").getChildFile("Take 1.wav");
        if (audio->LoadAudioFile(take.getFullPathName(), false, 1.0, 0.0, 97.5, false, false, 97.5, 1.0, 0.0, false, false))
        {
            audio->SetBeatRange(4.0, 4.0 + audio->GetEndBeat() - audio->GetStartBeat());
            loop->AddPattern(audio.get());
        }
        keep(*song, "audio");
    }
    {
        auto song = SongData::CreateNewSong();
        auto* lead = TestSongs::AddTrack(*song, TrackData::instrumentTrackType, "Lead", RackData::typeNote, 0);
        auto* bus = TestSongs::AddTrack(*song, TrackData::groupTrackType, "Bus", RackData::typeAudio, 50);
        auto* echo = TestSongs::AddTrack(*song, TrackData::sendTrackType, "Echo", RackData::typeAudio, 49);
        juce::ignoreUnused(bus);
        ClipPatternData::Ptr clip = new ClipPatternData(PatternData::midiPattern);
        clip->SetName("Riff", true);
        clip->AddNewNote(67, 0.0, 1.0);
        lead->SetClipPattern(1, clip.get(), false);
        lead->GetRack()->SetSend(echo, 0.5);
        song->GetClipScenes()->GetChild(1)->SetName("Chorus", true);
        keep(*song, "sends-clips");
    }
    std::fprintf(stderr, "%d seed songs written to %s\n", written, folder.getFullPathName().toRawUTF8());
}
} // namespace SongReaderFuzzDetail

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SongReaderFuzzDetail::GetEnvironment();
    if (const char* seeds = std::getenv("TESSARO_FUZZ_WRITE_SEEDS"); seeds != nullptr && juce::File::isAbsolutePath(seeds))
    {
        SongReaderFuzzDetail::WriteSeedSongs(juce::File(seeds));
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& environment = SongReaderFuzzDetail::GetEnvironment();
    // As the program reads a song file: the bytes through the one XML file reader.
    auto root = ParseXmlBytes(data, size);
    if (root == nullptr || ! root->hasTagName("song"))
        return 0;

    environment.Refresh();
    SongData::Ptr song = new SongData();
    song->Load(root.get(), environment.songFile);
    // What was read must also write without fault.
    auto written = song->CreateXml(environment.songFile);
    (void) written;
    return 0;
}
