// Opening a song file into the set, or a new song from a template name.
#include "model/SetData.h"

#include "core/AppGlobals.h"
#include "core/CustomMessage.h"
#include "core/FolderHelpers.h"
#include "core/ModeFlags.h"
#include "core/Options.h"
#include "core/SessionLogger.h"
#include "core/WorkerThreadPool.h"
#include "core/XmlHelpers.h"
#include "model/LessonData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SongData.h"
#include "server/DataVar.h"
#include "server/GraphRequests.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"

namespace SetDataOpenDetail
{
constexpr int kStartDelayMs = 500;
constexpr int kJobStartSleepMs = 50;
constexpr int kLoadEventSliceMs = 50;

const char* const kIntegratedDevice = "QV-3";
const char* const kLoopBuilder = "LoopBuilder";
const char* const kTimeline = "Timeline";
const char* const kRecordAudio = "Record Audio";
const char* const kDrumSampler = "QD5 Drum Sampler";
const char* const kSynthesizer = "QX7 Synthesizer";
const char* const kSampler = "Sonavale";
const char* const kInstrumentTrack = "Instrument Track";
const char* const kStarhold = "Starhold";

// Main window messages that open the view of the instrument a new song was made for.
constexpr int kShowSynthesizerMessage = 176;
constexpr int kShowSamplerMessage = 178;
constexpr int kShowInstrumentMessage = 179;

// The graph server's lock while the set changes from the job's thread; nothing without a server.
class ServerLockIfAny
{
public:
    ServerLockIfAny() : server(g_graph_server)
    {
        if (server != nullptr)
            server->LockForAudio();
    }
    ~ServerLockIfAny()
    {
        if (server != nullptr)
            server->UnlockForAudio();
    }

private:
    GraphTE* server;
    JUCE_DECLARE_NON_COPYABLE(ServerLockIfAny)
};

void Request(int dataType, int dataFunction, const DataVar& value2, const DataVar& value1 = {})
{
    SendGraphRequest(dataType, dataFunction, value1, value2);
}

bool IsInsideFolder(const juce::File& file, const juce::File& folder)
{
    return folder != juce::File() && file.isAChildOf(folder);
}
} // namespace SetDataOpenDetail

//==============================================================================
bool SetData::IsTemplateName(const juce::String& text)
{
    using namespace SetDataOpenDetail;
    static const char* const names[] = { kIntegratedDevice, kLoopBuilder, kTimeline, kRecordAudio, kDrumSampler,
                                         kSynthesizer, kSampler, kInstrumentTrack, kStarhold };
    if (text.isEmpty())
        return true;
    for (const auto* name : names)
        if (text == name)
            return true;
    return false;
}

void SetData::StartOpenSong(const juce::String& text, bool immediate)
{
    openPending = true;
    pendingName = text;

    if (auto* first = GetSongAt(0))
    {
        first->HideSoundBrowser();
        if (auto* bank = first->GetRackBank())
            if (auto* masterRack = bank->GetRack(bank->GetNumRacks() - 1))
                masterRack->Clear();
        first->SetMixerViewShown(false);
    }

    Clear();

    if (immediate)
        timerCallback();
    else
        startTimer(SetDataOpenDetail::kStartDelayMs);
}

void SetData::timerCallback()
{
    stopTimer();

    juce::String title;
    if (IsExistingAbsoluteFilePath(pendingName))
        title = TRANS("Loading") + " " + juce::translate(juce::File(pendingName).getFileNameWithoutExtension());
    else if (pendingName.isNotEmpty())
        title = juce::translate("New " + pendingName + " Song");
    else
        title = TRANS("New Song");

    if (g_worker_thread_pool == nullptr)
        return;

    // For the integrated device's template the main window switches to the device's layout
    // here, once the main window has that layout.
    g_worker_thread_pool->RunJob(this, title, false, false);
}

juce::ThreadPoolJob::JobStatus SetData::runJob()
{
    juce::Thread::sleep(SetDataOpenDetail::kJobStartSleepMs);
    OpenOrCreateSong(pendingName);
    return jobHasFinished;
}

void SetData::handleAsyncUpdate()
{
    {
        SetDataOpenDetail::ServerLockIfAny lock;
        Clear();
    }
    loadEvent.signal();
}

//==============================================================================
bool SetData::OpenOrCreateSong(const juce::String& text)
{
    using namespace SetDataOpenDetail;

    // The engine is bypassed while the song changes; what the views were told of the old song no
    // longer matters.
    Request(DT_GLOBAL, DF_BYPASS, DataVar::FromBool(true));
    ClearGuiNotices();

    bool ok = false;
    if (IsExistingAbsoluteFilePath(text))
    {
        const juce::File file(text);
        LogSessionMessage(juce::String::repeatedString("-", 60), "Opening Song");
        LogSessionMessage(text, "Opening Song", true);

        if (auto root = ReadXmlFile(file))
        {
            ok = ReadSongIntoSet(*root, file);

            // A song may ask to be read several times (load tests of the song reader).
            const auto* song = GetSongAt(-1);
            const int loadCount = ok && song != nullptr ? song->GetLoadCount() : 0;
            const int loadDelay = song != nullptr ? song->GetLoadDelay() : 0;
            for (int n = 0; ok && n < loadCount && ! shouldExit(); ++n)
            {
                juce::Thread::sleep(loadDelay);
                loadEvent.reset();
                triggerAsyncUpdate();
                while (! loadEvent.wait(kLoadEventSliceMs))
                    if (shouldExit())
                        break;
                if (shouldExit())
                    break;
                if (g_worker_thread_pool != nullptr)
                    g_worker_thread_pool->SetProgressText("loading " + file.getFileNameWithoutExtension() + "  #"
                                                          + juce::String(n + 2) + " / " + juce::String(loadCount));
                ok = ReadSongIntoSet(*root, file);
            }
        }
    }
    else
    {
        ok = CreateSongFromTemplate(text);
    }

    if (ok)
    {
        // The server client hears of the opened song here once the program has one.
        if (text.isNotEmpty())
            LogSessionMessage(text, "Open Song Success", true);
    }
    else
    {
        LogSessionMessage(text, "Open Song Failed");
    }

    if (! SendGraphQuery(DT_AUTO_TEST, DF_ACTIVE).GetBool())
        Request(DT_GLOBAL, DF_BYPASS, DataVar::FromBool(false));

    if (ok)
    {
        PostGuiNotice(DT_SONG, DF_LOAD);
        const int message = text == kSynthesizer ? kShowSynthesizerMessage
                            : text == kSampler   ? kShowSamplerMessage
                            : text == kInstrumentTrack ? kShowInstrumentMessage
                                                       : 0;
        if (message != 0)
            PostCustomMessage(GetActiveMainWindowView(), message, 0, {});
    }
    PostGuiNotice(DT_SONG, DF_LOAD);
    PostGuiNotice(DT_SONG, DF_STOP);
    openPending = false;
    return ok;
}

bool SetData::ReadSongIntoSet(const juce::XmlElement& element, const juce::File& file)
{
    if (! element.hasTagName("song"))
        return false;

    SongData::Ptr song;
    {
        SetDataOpenDetail::ServerLockIfAny lock;
        loadingBpm = element.getDoubleAttribute("bpm", loadingBpm);
        loadingNumerator = element.getIntAttribute("time_signature_numerator", loadingNumerator);
        loadingDenominator = element.getIntAttribute("time_signature_denominator", loadingDenominator);

        song = new SongData();
        SetGuiNoticesEnabled(false);
        Clear();
        song->Load(&element, file);
        song->SetUid(juce::Uuid());
        AddSong(song.get(), -1);
        SelectSong(song.get());
        SetGuiNoticesEnabled(true);

        // A song read from the auto-save folder is a new, unsaved song.
        if (SetDataOpenDetail::IsInsideFolder(file, g_options.user_auto_save_directory))
            song->ForgetFile();

        // In loop-builder mode an empty master chain gets the default loop-builder effect, and
        // the song's view is restored, once racks and the song view have them.
    }

    SetDataOpenDetail::Request(DT_ABLETON_LINK, DF_ACTIVE, DataVar::FromBool(song->IsLinkEnabled()));
    // With Link on, the play-on-transport and delay-compensation settings follow once the song
    // keeps them.

    if (auto* lesson = song->GetLesson())
        lesson->GoToStep(0);
    return true;
}

bool SetData::CreateSongFromTemplate(const juce::String& text)
{
    using namespace SetDataOpenDetail;
    if (! IsTemplateName(text))
        return false;

    // The tracks each template starts with (a drum track with a drum clip, an audio track armed
    // for recording, an instrument track with a note clip, the integrated device's tracks, the
    // alternate layout's song) are made here once songs can create tracks; until then every
    // template gives a song with its main track.
    const bool loopBuilderTemplate = text == kLoopBuilder;
    const bool timelineTemplate = text == kTimeline;
    const bool savedClipView = g_options.show_clip_view_on_new_song;
    if (loopBuilderTemplate || timelineTemplate)
        g_options.show_clip_view_on_new_song = loopBuilderTemplate;
    auto song = SongData::CreateNewSong();
    g_options.show_clip_view_on_new_song = savedClipView;

    {
        ServerLockIfAny lock;
        if (text != kStarhold)
            song->SetName(MakeUniqueChildName("Song 1"), false);
        AddSong(song.get(), -1);
        if (text != kStarhold)
            SelectSong(song.get());
    }

    const auto yes = DataVar::FromBool(true);
    const auto no = DataVar::FromBool(false);
    Request(DT_SONG, DF_SHOW_TRACKS, yes);
    if (text == kStarhold)
    {
        LogSessionMessage(juce::String::repeatedString("-", 64), "New " + text + " Song");
        return true;
    }

    if (text == kIntegratedDevice)
    {
        // Binding the integrated device to the new song comes with the device; until then the
        // song is not bound and the template reports no success.
        return false;
    }

    if (text.isEmpty() || loopBuilderTemplate || timelineTemplate)
    {
        if (g_options.new_song_open_editor && (text.isNotEmpty() || ! IsLoopBuilderMode()))
            Request(DT_PATTERN, DF_SHOW_PATTERN_EDITOR, yes);
        Request(DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT, DataVar::FromBool(g_options.show_onscreen_midi_keyboard));
    }
    else if (text == kRecordAudio)
    {
        Request(DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT, no);
    }
    else
    {
        // The drum sampler's template also opens the pattern editor when the main view has room
        // for it beside the on-screen input, once the window scheme gives those sizes.
        Request(DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT, yes);
    }
    Request(DT_GLOBAL, DF_SHOW_SONG_LIST_VIEW, no);

    LogSessionMessage(juce::String::repeatedString("-", 64), text.isEmpty() ? juce::String("New Song")
                                                                            : "New " + text + " Song");
    return true;
}
