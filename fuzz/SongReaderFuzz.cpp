// libFuzzer target: every input is the text of a song file, read into a new song.
#include <juce_gui_basics/juce_gui_basics.h>

#include "core/XmlHelpers.h"
#include "model/SongData.h"
#include "core/Options.h"

#include <cstdint>
#include <cstdlib>

namespace SongReaderFuzzDetail
{
const char* const scratchHome = "/tmp/tessaro-fuzz-home";

struct Environment
{
    Environment()
    {
        juce::File home(scratchHome);
        home.createDirectory();
        setenv("TESSARO_HOME", scratchHome, 1);
        g_options.SetUpLibraries();

        songFile = home.getChildFile("Songs").getChildFile("Fuzz").getChildFile("Fuzz.song");
        songFile.getParentDirectory().createDirectory();
        // Media the purge could take: a used-looking and an unused-looking recording.
        auto audio = songFile.getParentDirectory().getChildFile("Audio Files");
        audio.createDirectory();
        audio.getChildFile("Take 1.wav").replaceWithText("not audio");
        audio.getChildFile("Take 2.wav").replaceWithText("not audio");
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File songFile;
};

// Made once and never destroyed: the framework's own objects go at exit in an order of their own.
Environment& GetEnvironment()
{
    static Environment* environment = new Environment();
    return *environment;
}
} // namespace SongReaderFuzzDetail

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SongReaderFuzzDetail::GetEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& environment = SongReaderFuzzDetail::GetEnvironment();
    // As the program reads a song file: the bytes through the one XML file reader.
    auto root = ParseXmlBytes(data, size);
    if (root == nullptr || !root->hasTagName("song"))
        return 0;

    SongData::Ptr song = new SongData();
    song->Load(root.get(), environment.songFile);
    // What was read must also write without fault.
    auto written = song->CreateXml(environment.songFile);
    (void) written;
    return 0;
}
