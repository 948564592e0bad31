#include "core/AppGlobals.h"
#include "core/FolderHelpers.h"
#include "core/Options.h"
#include "core/Profiler.h"
#include "core/SessionLogger.h"
#include "core/WorkerThreadPool.h"
#include "core/XmlHelpers.h"
#include "hosting/StreamProcessorData.h"
#include "model/ClipSceneData.h"
#include "model/GlobalFileFlag.h"
#include "model/LessonData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/GraphRequests.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"

#include <set>
#include <functional>

// Saving.
namespace SongDataSavingDetail
{
std::function<void(const juce::File&)>& ReloadAfterSaveHandler()
{
    static std::function<void(const juce::File&)> handler;
    return handler;
}

// The graph server's lock, when there is a server; model changes of a worker thread go under it.
class ServerLockIfAny
{
public:
    ServerLockIfAny() : lock(g_graph_server != nullptr ? &g_graph_server->GetServerLock() : nullptr)
    {
        if (lock != nullptr)
            lock->enter();
    }
    ~ServerLockIfAny()
    {
        if (lock != nullptr)
            lock->exit();
    }

private:
    juce::CriticalSection* lock;
    JUCE_DECLARE_NON_COPYABLE(ServerLockIfAny)
};

// What a save changes on the song before it knows whether the file was written.
struct SavedState
{
    juce::File file;
    bool hasBeenSaved = false;
    bool modified = false;
};

// The file name of a stored reference (either separator), when it looks like a file name: a
// letter somewhere and an extension. Numbers and plain words are no file references.
juce::String ReferencedFileName(const juce::String& value)
{
    const auto name = value.trim().fromLastOccurrenceOf("/", false, false).fromLastOccurrenceOf("\\", false, false).trim();
    if (name.isEmpty() || name == "." || name == ".." || ! name.containsChar('.') || name.length() > 255)
        return {};
    if (! name.containsAnyOf("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        return {};
    return name;
}

void AddReferencedName(const juce::String& value, std::set<juce::String>& names)
{
    const auto name = ReferencedFileName(value);
    if (name.isNotEmpty())
        names.insert(name);
}

void AddNamesOfElement(const juce::XmlElement& element, std::set<juce::String>& names)
{
    if (element.isTextElement())
    {
        AddReferencedName(element.getText(), names);
        return;
    }
    for (int i = 0; i < element.getNumAttributes(); ++i)
        AddReferencedName(element.getAttributeValue(i), names);
    for (auto* child : element.getChildIterator())
        AddNamesOfElement(*child, names);
}

void AddNamesOfPattern(const PatternData* pattern, std::set<juce::String>& names)
{
    if (pattern == nullptr)
        return;
    AddReferencedName(pattern->GetAudioFileName(), names);
    AddReferencedName(pattern->GetAudioFile().getFileName(), names);
}

// The name without its last extension, lower case.
juce::String StemOf(const juce::String& fileName)
{
    const int dot = fileName.lastIndexOfChar('.');
    return (dot > 0 ? fileName.substring(0, dot) : fileName).toLowerCase();
}
// True when the folder (not a link) holds a file that is not hidden, in it or below it (links not
// followed): the purge's quick check before it gathers the names in use.
bool HoldsFiles(const juce::File& folder)
{
    if (folder == juce::File() || ! folder.isDirectory() || folder.isSymbolicLink())
        return false;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*",
                                                           juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                           juce::File::FollowSymlinks::no))
    {
        juce::ignoreUnused(entry);
        return true;
    }
    return false;
}
} // namespace SongDataSavingDetail

void SongData::SetReloadAfterSaveHandler(std::function<void(const juce::File&)> handler)
{
    SongDataSavingDetail::ReloadAfterSaveHandler() = std::move(handler);
}

void SongData::SaveAsync(const juce::File& targetFolder, const juce::var& picture)
{
    const auto folder = targetFolder != juce::File() ? targetFolder
                        : songFile != juce::File()   ? songFile.getParentDirectory()
                                                     : juce::File();
    if (folder == juce::File())
        return;

    {
        SongDataSavingDetail::ServerLockIfAny lock;
        fileBeforeAsyncSave = songFile;
        songFile = folder.getChildFile(folder.getFileName() + ".song");
        songPicture = picture;
        jobKind = saveWork;
    }

    if (g_worker_thread_pool == nullptr)
    {
        RunSaveJob();
        return;
    }
    g_worker_thread_pool->RunJob(this, "Saving " + songFile.getFileNameWithoutExtension(), false, false);
}

void SongData::SaveThenRender(int target, const juce::File& targetFolder)
{
    // The freeze that follows the save arrives with the song's freezing; until then the save runs
    // and the flag stays for it.
    freezeAfterSave = true;
    freezeTarget = target;
    SaveAsync(targetFolder, {});
    SendGraphRequest(DT_GLOBAL, DF_CLOSE_PLUGIN_WINDOWS, DataVar::FromInt(target));
}

void SongData::SaveThenReload(const juce::File& targetFolder)
{
    reloadAfterSave = true;
    SaveAsync(targetFolder, {});
}

void SongData::RunSaveJob()
{
    // Stopping a playing transport before the write comes with the transport.
    if (playing)
        juce::Thread::sleep(100);
    if (! Save(songFile))
    {
        // A song that could not be written keeps the file it had before.
        SongDataSavingDetail::ServerLockIfAny lock;
        songFile = fileBeforeAsyncSave;
    }
    jobKind = 0;
}

bool SongData::Save(const juce::File& file)
{
    if (file == juce::File())
        return false;

    SongDataSavingDetail::SavedState before;
    std::unique_ptr<juce::XmlElement> element;
    const auto folder = file.getParentDirectory();
    {
        SongDataSavingDetail::ServerLockIfAny lock;
        before = { songFile, hasBeenSaved, modified };
        songFile = file;

        const auto testFile = folder.getChildFile("auto_test.xml");
        if (testFile.existsAsFile())
            testFile.deleteFile();
        folder.createDirectory();

        LogSessionMessage(file.getFullPathName(), "Saving song");
        element = CreateXml(songFile);
    }

    if (element == nullptr || ! WriteXmlFileWithBackup(*element, file, true))
    {
        SongDataSavingDetail::ServerLockIfAny lock;
        songFile = before.file;
        hasBeenSaved = before.hasBeenSaved;
        modified = before.modified;
        freezeAfterSave = false;
        reloadAfterSave = false;
        LogSessionMessage("could not write the song " + file.getFullPathName(), "SongData::Save()");
        return false;
    }

    // The picture replaces "cover.png" only once the new one is complete.
    if (const auto* png = songPicture.getBinaryData(); png != nullptr && png->getSize() > 0)
    {
        const auto cover = folder.getChildFile("cover.png");
        juce::TemporaryFile temporary(cover);
        bool written = false;
        {
            juce::FileOutputStream out(temporary.getFile(), 16384);
            written = out.openedOk() && out.write(png->getData(), png->getSize());
            out.flush();
            written = written && out.getStatus().wasOk();
        }
        if (! written || ! temporary.overwriteTargetFileWithTemporary())
            LogSessionMessage("could not write " + cover.getFullPathName(), "SongData::Save()");
    }

    DeleteAutoSaveCopyOf(file);
    PostGuiNotice(DT_SONG, DF_SAVE);

    if (freezeAfterSave)
    {
        // The freeze itself (and the save-done event it signals) comes with the song's freezing.
        freezeStartedBySave = true;
        freezeAfterSave = false;
    }

    LogSessionMessage(file.getFullPathName(), "Save song success");

    if (reloadAfterSave)
    {
        reloadAfterSave = false;
        if (auto& handler = SongDataSavingDetail::ReloadAfterSaveHandler())
            handler(file);
    }
    else if (file.getFileNameWithoutExtension() == "New Song")
    {
        SongDataSavingDetail::ServerLockIfAny lock;
        hasBeenSaved = false;
        songFile = juce::File();
    }
    return true;
}

bool SongData::SaveOnSuspend()
{
    if (! songFile.existsAsFile())
        return false;

    const auto file = songFile;
    LogSessionMessage(file.getFullPathName(), "Saving song on suspend");

    SongDataSavingDetail::SavedState before;
    std::unique_ptr<juce::XmlElement> element;
    {
        SongDataSavingDetail::ServerLockIfAny lock;
        before = { songFile, hasBeenSaved, modified };
        element = CreateXml(file);
    }

    if (element == nullptr || ! WriteXmlFileWithBackup(*element, file, true))
    {
        SongDataSavingDetail::ServerLockIfAny lock;
        songFile = before.file;
        hasBeenSaved = before.hasBeenSaved;
        modified = before.modified;
        LogSessionMessage("could not write the song " + file.getFullPathName(), "SongData::SaveOnSuspend()");
        return false;
    }

    DeleteAutoSaveCopyOf(file);
    LogSessionMessage(file.getFullPathName(), "Save song on suspend success", true);
    return true;
}

bool SongData::AutoSave()
{
    // An integrated device's binding arrives with the device; until then no song is bound to one.
    if (g_options.kiosk_mode || ! modified || ! ready || autoSavedSinceChange)
        return false;

    Profiler profiler("AutoSaving", true);

    const auto folder = g_options.user_auto_save_directory;
    const auto target = GetAutoSaveSongPath();
    if (folder == juce::File() || target == juce::File())
        return false;

    const auto file = songFile;
    if (file == juce::File() || ! juce::File::isAbsolutePath(file.getFullPathName()) || ! file.existsAsFile())
        return false;

    folder.createDirectory();
    LogSessionMessage(target.getFullPathName(), "SongData::AutoSave() start");

    std::unique_ptr<juce::XmlElement> element;
    {
        SongDataSavingDetail::ServerLockIfAny lock;
        const SongDataSavingDetail::SavedState before { songFile, hasBeenSaved, modified };
        SetGlobalFileFlag(true);
        element = CreateXml(file);
        SetGlobalFileFlag(false);
        // The copy is no save of the song: its file and state stay as they were.
        songFile = before.file;
        hasBeenSaved = before.hasBeenSaved;
        modified = before.modified;
    }

    if (element == nullptr)
    {
        LogSessionMessage("could not build the auto-save copy of " + file.getFullPathName(), "SongData::AutoSave()");
        return false;
    }
    element->setAttribute("auto_save_song_file", file.getFullPathName());

    if (! WriteXmlFileWithBackup(*element, target, false))
    {
        LogSessionMessage("could not write the auto-save copy " + target.getFullPathName(), "SongData::AutoSave()");
        return false;
    }

    autoSavedSinceChange = true;
    LogSessionMessage(target.getFullPathName(), "SongData::AutoSave() end");
    return true;
}

void SongData::ForgetFile()
{
    songFile = juce::File();
    SetName({}, false);
    hasBeenSaved = false;
    newSong = true;
}

void SongData::DeleteAutoSaveCopyOf(const juce::File& file)
{
    const auto copy = GetAutoSaveSongPath();
    if (copy == juce::File() || ! copy.existsAsFile() || copy.isSymbolicLink())
        return;

    // Only the outer element is read: the attribute is all that counts.
    const auto outer = ReadXmlFile(copy);
    if (outer == nullptr || ! IsSamePath(outer->getStringAttribute("auto_save_song_file"), file.getFullPathName()))
        return;

    if (! copy.deleteFile())
    {
        LogSessionMessage("could not delete " + copy.getFullPathName(), "SongData::DeleteAutoSaveCopyOf()");
        return;
    }

    const auto folder = copy.getParentDirectory();
    if (folder.isDirectory() && ! folder.isSymbolicLink()
        && folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).isEmpty())
        folder.deleteFile();
}

void SongData::SetLesson(std::unique_ptr<LessonData> newLesson)
{
    lesson = std::move(newLesson);
}

bool SongData::SaveLesson()
{
    if (! g_options.lesson_editor_mode || songFile == juce::File() || lesson == nullptr)
        return false;
    return lesson->SaveFile(songFile.withFileExtension(".lesson2"));
}

bool SongData::LoadLesson()
{
    if (songFile == juce::File())
        return false;

    auto files = songFile.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*.lesson2",
                                                              juce::File::FollowSymlinks::no);
    files.sort();
    for (const auto& file : files)
    {
        auto loaded = std::make_unique<LessonData>();
        if (! loaded->LoadFile(file))
            return false;
        lesson = std::move(loaded);
        return true;
    }
    return false;
}

bool SongData::DoesRequestMarkModified(int dataType, int dataFunction)
{
    static const int neverMarking[] = {
        DF_GRID_SIZE, DF_DESELECT_ALL, DF_FOCUS, DF_VIEWPORT_NOTE_UPPER_BOUND, DF_VIEWPORT_NOTE_LOWER_BOUND,
        DF_VIEWPORT_NOTE_LOW, DF_VIEWPORT_NOTE_HIGH, DF_SHOW_PATTERN_EDITOR, DF_SHOW_PLUGIN_EDITOR,
        DF_SHOW_SOUND_BROWSER, DF_SHOW_INSPECTOR, DF_VIEWPORT_START, DF_VIEWPORT_END, DF_PLAY, DF_PAUSE, DF_STOP,
        DF_COMMIT_CHANGE, DF_FIRST_VISIBLE_TRACK_INDEX, DF_SHOW_TRACKS, DF_PASTE_MARKER, DF_VIEWPORT_MOVE,
        DF_VIEWPORT_NOTE_MOVE, DF_MIDI_INPUT_MESSAGE, DF_HEIGHT, DF_SHOW_ONSCREEN_MIDI_INPUT,
        DF_SHOW_SCENE_EDITOR, DF_SHOW_SINGLE_SCENE, DF_SHOW_LOOP_RECORDER, DF_SHOW_MASTER_EFFECTS, DF_ZOOM_IN,
        DF_ZOOM_OUT, DF_ZOOM_IN_PIANO_ROLL, DF_ZOOM_OUT_PIANO_ROLL, DF_STEP_SEQUENCER_VIEWPORT_START,
        DF_STEP_SEQUENCER_VIEWPORT_END, DF_SHOW_CURVE_EDITOR, DF_SHOW_NOTE_AUTOMATION_EDITOR,
        DF_SHOW_BEAT_DETECT_EDITOR, DF_SHOW_CLIP_VIEW, DF_SHOW_TIMELINE_VIEW, DF_SHOW_TRACK_HEADER_WIDE,
        DF_SHOW_LAST_ROW, DF_SHOW_CHANNEL_STRIP, DF_SHOW_SIGNAL_CHAIN, DF_SHOW_SENDS_INSPECTOR,
        DF_SHOW_STEP_SEQUENCER, DF_SHOW_OPTIONS, DF_SHOW_MIXER_VIEW, DF_SHOW_EXTENDED_TRANSPORT,
        DF_SHOW_PERFORMANCES_MIXES, DF_TOUCH_MODE, DF_SINGLE_SELECT_MODE, DF_MULTI_SELECT_MODE, DF_PAINT_MODE,
        DF_SCROLL_MODE, DF_PASTE_MODE, DF_SPLIT_MODE, DF_GLUE_MODE, DF_SHOW_MINI_TIMELINE, DF_SHOW_STORE,
        DF_SHOW_SEND_TRACKS, DF_SHOW_MASTER_TRACK, DF_SHOW_ARPEGGIATOR, DF_INIT_DELAY_QUEUE
    };
    static const int documentTypes[] = {
        DT_SONG, DT_TRACK, DT_PATTERN, DT_NOTE, DT_RACK, DT_SIGNAL_CHAIN, DT_STREAM_PROCESSOR, DT_PLUGIN,
        DT_PATTERN_AUTOMATION_POINT, DT_RACK_AUTOMATION_POINT, DT_PATTERN_AUTOMATION_CURVE,
        DT_RACK_AUTOMATION_CURVE, DT_DRUM_SAMPLER, DT_DRUM_SOUND, DT_CLIP_SCENE, DT_DRUM_SOUND_AUTOMATION_CURVE,
        DT_DRUM_SOUND_AUTOMATION_POINT, DT_SEND_TRACK
    };

    for (const int id : neverMarking)
        if (id == dataFunction)
            return false;
    if (dataFunction == DF_LOAD)
        return true;
    if (dataFunction == DF_SELECT)
        return dataType == DT_DRUM_KIT;
    for (const int type : documentTypes)
        if (type == dataType)
            return true;
    return false;
}

void SongData::MarkModified(int dataType, int dataFunction)
{
    if (! DoesRequestMarkModified(dataType, dataFunction))
        return;
    modified = true;
    autoSavedSinceChange = false;
}

void SongData::SetModified(bool on)
{
    modified = on;
    if (on)
        autoSavedSinceChange = false;
}

juce::StringArray SongData::GetUsedMediaNames() const
{
    using namespace SongDataSavingDetail;
    std::set<juce::String> names;
    const auto folder = songFile != juce::File() ? songFile.getParentDirectory() : juce::File();

    for (int t = 0; t < GetNumTracks(); ++t)
    {
        const auto* track = GetTrack(t);
        if (track == nullptr)
            continue;

        for (int i = 0; i < track->GetNumChildren(); ++i)
            AddNamesOfPattern(track->GetPattern(i), names);
        for (int i = 0; i < track->GetNumFrozenPatterns(); ++i)
            AddNamesOfPattern(track->GetFrozenPattern(i).get(), names);
        for (int i = 0; i < track->GetNumClipSlots(); ++i)
        {
            const auto clip = track->GetClip(i);
            if (clip == nullptr)
                continue;
            AddNamesOfPattern(clip.get(), names);
            AddReferencedName(clip->GetFrozenAudioFile().getFileName(), names);
        }

        // Whatever else the track's element names (kept content of parts not built yet included).
        juce::Array<juce::File> files;
        if (const auto element = track->WriteElement(folder, files, true, false))
            AddNamesOfElement(*element, names);
        for (const auto& file : files)
            AddReferencedName(file.getFileName(), names);
    }

    // Slots keep their element as read: a drum sampler's sounds and a slot's file list are in it.
    if (rackBank != nullptr)
        for (int r = 0; r < rackBank->GetNumRacks(); ++r)
            if (const auto* rack = rackBank->GetRack(r))
                for (int c = 0; c < rack->GetNumChildren(); ++c)
                    if (const auto* chain = rack->GetChain(c))
                        for (int s = 0; s < chain->GetNumChildren(); ++s)
                            if (const auto* slot = chain->GetSlot(s))
                                if (const auto* kept = slot->GetKeptElement())
                                    AddNamesOfElement(*kept, names);

    juce::StringArray result;
    for (const auto& name : names)
        result.add(name);
    return result;
}

juce::StringArray SongData::GetUsedMediaNamesOfSet() const
{
    juce::StringArray names = GetUsedMediaNames();
    if (const auto* set = dynamic_cast<const SetData*>(GetParent()))
        for (int i = 0; i < set->GetNumChildren(); ++i)
            if (const auto* other = set->GetSongAt(i); other != nullptr && other != this)
                names.addArray(other->GetUsedMediaNames());
    return names;
}

bool SongData::MayPurgeAfterLoad() const
{
    if (GetGlobalFileFlag())
        return false;
    if (! DidLastLoadResolveAllReferences())
    {
        LogSessionMessage("a reference of the song was not resolved: no files are removed", "SongData::PurgeUnusedMediaFiles()");
        return false;
    }
    return true;
}

int SongData::PurgeFolder(const juce::File& folder, const juce::StringArray& usedNames) const
{
    using namespace SongDataSavingDetail;
    if (folder == juce::File() || ! folder.isDirectory() || folder.isSymbolicLink())
        return 0;

    std::set<juce::String> stems, namesLower;
    for (const auto& name : usedNames)
    {
        stems.insert(StemOf(name));
        namesLower.insert(name.toLowerCase());
    }

    int deleted = 0;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, true, "*",
                                                  juce::File::FollowSymlinks::no))
    {
        // A link is neither followed nor removed; nor is anything reached through one.
        if (file.isSymbolicLink() || ! file.isAChildOf(folder) || file.getLinkedTarget() != file)
            continue;
        bool linkedParent = false;
        for (auto parent = file.getParentDirectory(); parent != folder && parent.isAChildOf(folder);
             parent = parent.getParentDirectory())
            linkedParent = linkedParent || parent.isSymbolicLink();
        if (linkedParent)
            continue;

        const auto name = file.getFileName();
        const auto lower = name.toLowerCase();
        bool used = stems.count(StemOf(name)) > 0;
        if (! used && lower.endsWith(".lhpeak"))
            used = namesLower.count(lower.dropLastCharacters(7)) > 0;
        if (! used && file.deleteFile())
            ++deleted;
    }
    return deleted;
}

int SongData::PurgeUnusedMediaFiles()
{
    if (! HasBeenSaved() || ! MayPurgeAfterLoad())
        return 0;

    const auto folder = songFile.getParentDirectory();
    const auto audioFiles = folder.getChildFile("Audio Files");
    const auto drumFiles = folder.getChildFile("Drum Sampler Files");
    // Naming the used files writes every track's element: only when there is something to weigh.
    if (! SongDataSavingDetail::HoldsFiles(audioFiles) && ! SongDataSavingDetail::HoldsFiles(drumFiles))
        return 0;

    const auto used = GetUsedMediaNamesOfSet();
    return PurgeFolder(audioFiles, used) + PurgeFolder(drumFiles, used);
}

int SongData::PurgeTemporaryFiles()
{
    if (IsSamePath(songFile, GetAutoSaveSongPath()) || ! MayPurgeAfterLoad()
        || ! SongDataSavingDetail::HoldsFiles(g_options.audio_files_directory))
        return 0;
    return PurgeFolder(g_options.audio_files_directory, GetUsedMediaNamesOfSet());
}
