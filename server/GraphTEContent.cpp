// The graph server's content: the eleven file lists of the library, the home screen's lists, and
// the loads of the content loader thread "VivUvaruz".
#include "server/GraphTE.h"

#include "audio/library/SongStarterLists.h"
#include "core/CustomMessage.h"
#include "core/Options.h"
#include "core/Profiler.h"
#include "core/SessionLogger.h"
#include "core/SharedConstants.h"
#include "core/SplashStatus.h"
#include "library/packs/FilePack.h"
#include "server/DataVar.h"
#include "server/RequestVocabulary.h"

namespace GraphTEContentDetail
{
// Main window message: content loading is over (closes the progress window when one shows).
constexpr int loadingFinishedMessage = 58;

// The visualizers' data type, which has no name of its own.
constexpr int visualizersDataType = 133;

constexpr const char* loadCategory = "GraphTE::Load()";

using ContentList = GraphTE::ContentList;

// One list's configuration. The core folder lies in the library, the user folder in the user's
// content folder (both placed by the library folder settings).
struct ListSetting
{
    ContentList list;
    juce::File Options::*coreFolder;
    juce::File Options::*userFolder;
    const char* filePattern;
    const char* secondFilePattern;
    const char* indexFilePattern;
    int dataType;             // 0: no catalogue index files
    bool searchSubFolders;
    const char* loadName;     // the update's name in the timing log; null: not loaded by the thread
    const char* statusText;
    int requestDataType;      // the data type through which requests reach the list
};

// In the order in which the lists are made.
const ListSetting listSettings[GraphTE::numContentLists] = {
    { ContentList::drumKits, &Options::drum_kits_directory, &Options::user_drum_kits_directory, g_drum_kit_extension,
      g_drum_kit_zip_extension, "*.dkd", DT_DRUM_KIT, true, "drum kits", "Loading drum kits...", DT_DRUM_KIT },
    { ContentList::drumPatterns, &Options::drum_patterns_directory, &Options::user_drum_patterns_directory,
      g_drum_pattern_extension, g_drum_pattern_extension, "*.dpd", DT_DRUM_PATTERN, true, "drum patterns",
      "Loading drum patterns...", DT_DRUM_PATTERN },
    { ContentList::phraseArpPresets, &Options::arpeggiator_directory, &Options::user_arpeggiator_directory,
      g_arp_preset_extension, g_arp_preset_extension, "", 0, true, "phrase ARP presets", "Loading ARP presets...",
      DT_PHRASE_ARP_PRESET },
    { ContentList::lfoPresets, &Options::lfo_directory, &Options::user_lfo_directory, g_lfo_preset_extension,
      g_lfo_preset_extension, "", 0, true, "LFO presets", "Loading LFO presets...", DT_LFO_PRESET },
    { ContentList::oscillatorPresets, &Options::oscillators_directory, &Options::user_oscillators_directory,
      g_osc_preset_extension, g_osc_preset_extension, "", 0, true, "OSC presets", "Loading OSC presets...",
      DT_OSC_PRESET },
    { ContentList::instrumentSamples, &Options::instrument_samples_directory,
      &Options::user_instrument_samples_directory, g_instrument_samples_extension, g_instrument_samples_extension, "",
      0, true, "instrument samples", "Loading instrument samples...", DT_INSTRUMENT_SAMPLE_BANK },
    { ContentList::patterns, &Options::patterns_directory, &Options::user_patterns_directory, g_pattern_extension,
      g_pattern_extension, "", 0, true, "patterns", "Loading patterns...", DT_MIDI_PATTERN },
    { ContentList::trackTemplates, &Options::tracks_directory, &Options::user_tracks_directory,
      g_track_template_extension, g_track_template_extension, "", 0, true, "track templates",
      "Loading track templates...", DT_TRACK_TEMPLATE },
    // The colour-scheme folder of the settings is both: the schemes the program ships and those
    // the user saves lie there. Its area sub-folders hold other sets and are not searched.
    { ContentList::colorSchemes, &Options::color_schemes_directory, &Options::color_schemes_directory,
      g_color_scheme_extension, g_color_scheme_extension, "", 0, false, "color schemes", "Loading color schemes...",
      DT_COLOR_SCHEME },
    { ContentList::liveControlSurfaces, &Options::live_controls_directory, &Options::user_live_controls_directory,
      g_surface_extension, g_surface_extension, "", 0, true, nullptr, nullptr, DT_LIVE_CONTROL_SURFACE },
    { ContentList::visualizers, &Options::visualizers_directory, &Options::user_visualizers_directory,
      g_visualizer_set_extension, g_visualizer_set_extension, "", 0, true, nullptr, nullptr, visualizersDataType },
};

// The lists in the order in which a full load fills them.
constexpr ContentList loadOrder[] = { ContentList::patterns,          ContentList::drumKits,
                                      ContentList::drumPatterns,      ContentList::instrumentSamples,
                                      ContentList::colorSchemes,      ContentList::trackTemplates,
                                      ContentList::lfoPresets,        ContentList::oscillatorPresets,
                                      ContentList::phraseArpPresets };

const ListSetting& SettingOf(ContentList list)
{
    return listSettings[(int) list];
}
} // namespace GraphTEContentDetail

//==============================================================================
void GraphTE::MakeContentLists()
{
    homeScreenContent = std::make_unique<SongStarterLists>();
    for (auto& list : contentLists)
        list = std::make_unique<FilePack>();
}

void GraphTE::ConfigureContentLists()
{
    for (const auto& setting : GraphTEContentDetail::listSettings)
    {
        auto& list = *contentLists[(size_t) setting.list];
        list.SetFolders(g_options.*setting.coreFolder, setting.filePattern, g_options.*setting.userFolder,
                        setting.secondFilePattern, setting.indexFilePattern, setting.dataType);
        list.SetSearchFilesInSubFolders(setting.searchSubFolders);
    }
}

FilePack* GraphTE::GetContentList(ContentList list) const
{
    const auto index = (size_t) list;
    return index < contentLists.size() ? contentLists[index].get() : nullptr;
}

FilePack* GraphTE::GetFilePack(int dataType) const
{
    for (const auto& setting : GraphTEContentDetail::listSettings)
        if (setting.requestDataType == dataType)
            return GetContentList(setting.list);
    return nullptr;
}

//==============================================================================
void GraphTE::ShowLoadStatus(const juce::String& splashText, const juce::String& logText)
{
    SplashStatus::Show(splashText);
    LogSessionMessage(logText, GraphTEContentDetail::loadCategory);
}

void GraphTE::Load()
{
    using namespace GraphTEContentDetail;
    Profiler profiler("Server::Load()", true);

    // Every step is skipped once the thread is asked to end; the last one runs all the same.
    if (!LoaderShouldStop())
        homeScreenContent->Refresh();

    if (!LoaderShouldStop())
    {
        ShowLoadStatus("Loading drum sounds...", "Loading drum sounds...");
        // The drum-sound catalogue (an AudioFileManager) is loaded here once the server holds one.
    }

    if (!LoaderShouldStop())
    {
        ShowLoadStatus("Loading audio files...", "Loading audio files...");
        // The audio-sample catalogue (an AudioFileManager) is loaded here once the server holds one.
    }

    if (!LoaderShouldStop())
    {
        ShowLoadStatus("Loading plugin info...", "Loading plugin info...");
        // The plug-in manager reads its plug-in information here once the server holds one.
    }

    for (const auto list : loadOrder)
    {
        if (LoaderShouldStop())
            break;
        const auto& setting = SettingOf(list);
        ShowLoadStatus(setting.statusText, setting.statusText);
        GetContentList(list)->Update(setting.loadName, this);
    }

    if (!LoaderShouldStop())
    {
        ShowLoadStatus("Updating preset collection...", "Loading preset collection...");
        // The built-in processors' preset lists (their collection) are updated here once it exists.
    }

    if (!LoaderShouldStop())
        PostGuiNotice(DT_GLOBAL, DF_SHOW_SOUND_BROWSER, {}, {}, {});

    // Also after a stop request, so that a progress window is never left open. (The store's
    // package list, once there is one, drops its busy flag and status text here too.)
    if (auto* view = GetActiveMainWindowView())
        PostCustomMessage(view, loadingFinishedMessage, 0, {});
}

void GraphTE::LoadDrumSounds()
{
    Profiler profiler("Server::LoadDrumSounds()", true);
    if (LoaderShouldStop())
        return;
    LogSessionMessage("Loading drum sounds...", "GraphTE::LoadDrumSounds()");
    // The drum-sound catalogue (an AudioFileManager) is loaded here once the server holds one.
}

void GraphTE::LoadAudioSamples()
{
    Profiler profiler("Server::LoadAudioSamples()", true);
    if (LoaderShouldStop())
        return;
    LogSessionMessage("Loading audio files...", "GraphTE::LoadAudioSamples()");
    // The audio-sample catalogue (an AudioFileManager) is loaded here once the server holds one.
}
