#include "model/SongData.h"

#include "hosting/StreamProcessorData.h"
#include "model/AutoTestData.h"
#include "model/ClipSceneData.h"
#include "model/ClipSceneListData.h"
#include "model/AutomationSet.h"
#include "model/KeyChangeList.h"
#include "model/GlobalFileFlag.h"
#include "model/LessonData.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/MidiEventRecord.h"
#include "model/MidiParticle.h"
#include "model/ParticlePools.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/ScaleLockData.h"
#include "model/SwingPreset.h"
#include "model/TrackData.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"
#include "server/GraphTE.h"
#include "core/XmlHelpers.h"
#include "core/FolderHelpers.h"
#include "core/NameChecks.h"
#include "core/Profiler.h"
#include "core/AppGlobals.h"
#include "core/SessionLogger.h"
#include "core/WorkerThreadPool.h"
#include "core/Options.h"

#include <algorithm>
#include <cmath>
#include <set>

std::atomic<int> SongData::initialClipSceneCount { 8 };

int SongData::GetInitialClipSceneCount()
{
    return initialClipSceneCount.load();
}

void SongData::SetInitialClipSceneCount(int count)
{
    initialClipSceneCount.store(juce::jmax(0, count));
}

SongData::SongData()
    : juce::ThreadPoolJob("SongDataJob"),
      juce::Thread("SongData")
{
    // Options-derived starting values.
    initialSceneCount = GetInitialClipSceneCount();
    defaultPatternSize = g_options.default_pattern_size;
    patternLaunchBeat = g_options.loop_builder_mode ? 0 : 1;
    trackViewState = g_options.show_clip_view_on_new_song ? 2 : 1;
    showOnscreenMidiInput = g_options.show_onscreen_midi_keyboard;
    overdubMidi = g_options.overdub_midi;
    auditionDucking = g_options.audition_ducking_db;
    pendingPairs.reserve((size_t) maxPendingPairs);

    // Owned objects, in order.
    scaleLock = new ScaleLockData();
    swingPreset = new SwingPreset();
    keyChanges = MakeKeyChangeList();

    SetTypeTag(DT_SONG);
    tempoCopy = (float) bpm;
    CreateMidiInputJacks(1);
    CreateMidiOutputJacks(1);
    CreateAudioInputJacks(64);
    CreateAudioOutputJacks(64);

    rackBank = new RackBankData();
    rackBank->SetParent(this);

    clipScenes = new ClipSceneListData();
    for (int i = 0; i < initialSceneCount; ++i)
        clipScenes->AddScene(new ClipSceneData(), -1);

    AlignGridToBars();
}

SongData::Ptr SongData::CreateNewSong()
{
    Ptr song = new SongData();
    song->CreateMainTrack();
    return song;
}

TrackData* SongData::CreateMainTrack()
{
    juce::ReferenceCountedObjectPtr<TrackData> track = new TrackData(TrackData::mainTrackType);

    if (auto* master = rackBank->GetMasterRack())
    {
        track->SetRack(master);
        master->SetGain(std::pow(10.0, g_options.default_main_track_gain * 0.05));
    }

    track->SetName("Main Track", true);
    AddChild(track.get(), -1);
    return track.get();
}

SongData::~SongData()
{
    if (g_worker_thread_pool != nullptr)
        g_worker_thread_pool->RemoveJob(this);

    stopTimer(0);
    stopTimer(1);
    stopTimer(2);
    stopThread(-1);

    // The tracks go before the objects they point into (racks, scenes). A track that someone
    // else still holds must not keep pointing at the song that is going away.
    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* child = GetChild(i))
            child->SetParent(nullptr);

    ChildListData::Clear();

    clipScenes = nullptr;
    rackBank = nullptr;
    keyChanges.reset();
    swingPreset = nullptr;
    scaleLock = nullptr;
}

int SongData::GetDataType() const
{
    return DT_SONG;
}

juce::String SongData::GetName() const
{
    if (songFile == juce::File())
        return {};

    return songFile.getParentDirectory().getFileName();
}

juce::ThreadPoolJob::JobStatus SongData::runJob()
{
    if (jobKind == saveWork)
        RunSaveJob();
    return jobHasFinished;
}

void SongData::run()
{
}

void SongData::timerCallback(int timerId)
{
    stopTimer(timerId);

    // A read finished 6 seconds ago without a crash: its marker has done its work.
    if (timerId == 2)
        DeleteBadSongMarker();
}

TrackData* SongData::GetTrack(int index) const
{
    return dynamic_cast<TrackData*>(GetChild(index));
}

int SongData::IndexOfTrack(const TrackData* track) const
{
    return IndexOfChildObject(track);
}

void SongData::RenumberTracks()
{
    int visible = 0;

    for (int i = 0; i < GetNumTracks(); ++i)
    {
        if (auto* track = GetTrack(i))
        {
            track->SetIndex(i);

            if (track->IsRowVisible())
                ++visible;
        }
    }

    visibleTrackCount = visible;
}

void SongData::AddChild(GraphTEObject* child, int index)
{
    ChildListData::AddChild(child, index);

    if (auto* track = dynamic_cast<TrackData*>(child))
        if (IndexOfTrack(track) >= 0)
            track->SetTempo(bpm);

    RenumberTracks();
}

void SongData::RemoveChildAt(int index, bool keepPlace)
{
    ChildListData::RemoveChildAt(index, keepPlace);
    RenumberTracks();
}

bool SongData::MoveChild(int from, int to)
{
    const bool moved = ChildListData::MoveChild(from, to);
    RenumberTracks();
    return moved;
}

bool SongData::SwapChildren(int a, int b)
{
    const bool swapped = ChildListData::SwapChildren(a, b);
    RenumberTracks();
    return swapped;
}

void SongData::Clear()
{
    ChildListData::Clear();
    RenumberTracks();
}

void SongData::SortChildren()
{
    ChildListData::SortChildren();
    RenumberTracks();
}

void SongData::SelectChild(int index, bool exclusive)
{
    juce::ignoreUnused(exclusive);

    if (index < 0 || index >= GetNumTracks())
        return;

    ChildListData::SelectChild(index, true);

    auto* track = GetTrack(index);
    if (track == nullptr)
        return;

    if (track->IsMainTrack() && showPatternEditor)
        showPatternEditor = false;

    // A drum-sound track stands for its drum track.
    auto* owner = track;
    if (track->IsDrumSoundTrack())
        if (auto* master = track->GetSubTrackMaster())
            owner = master;

    const int rackIndex = owner->GetRack() != nullptr ? rackBank->FindChildIndex(owner->GetRack()) : -1;

    if (rackIndex >= 0)
        rackBank->SetSelectedIndex(rackIndex, true);
    else
        rackBank->DeselectAll();
}

void SongData::CopyFrom(const GraphTEObject* other)
{
    auto* source = dynamic_cast<const SongData*>(other);
    if (source == nullptr || source == this)
        return;

    ChildListData::CopyFrom(source);
    ViewportData::CopyFrom(*source);
    rackBank->CopyFrom(source->rackBank.get());

    readOnly = source->readOnly;
    hasBeenSaved = source->hasBeenSaved;
    SetTempoValue(source->bpm);
    tempoCopy = source->tempoCopy;
    playStartMarker = source->playStartMarker;
    gridSize = source->gridSize;
    loopStart = source->loopStart;
    loopEnd = source->loopEnd;
    trackViewState = source->trackViewState;
    showCurveEditor = source->showCurveEditor;
    loop = source->loop;
    defaultPatternSize = source->defaultPatternSize;
    patternLaunchBeat = source->patternLaunchBeat;
    trackHeightIndex = source->trackHeightIndex;
    showBeatTime = source->showBeatTime;
    playing = false;
    gain = source->gain;
    gridColumn = source->gridColumn;
    gridRow = source->gridRow;

    Clear();

    for (int i = 0; i < source->GetNumTracks(); ++i)
    {
        auto* sourceTrack = source->GetTrack(i);
        if (sourceTrack == nullptr)
            continue;

        juce::ReferenceCountedObjectPtr<TrackData> track = new TrackData(sourceTrack->GetType());
        track->CopyTrackFrom(sourceTrack);

        if (auto* sourceRack = sourceTrack->GetRack())
            track->SetRack(rackBank->GetRack(source->rackBank->FindChildIndex(sourceRack)));

        AddChild(track.get(), i);
    }

    SetPlayStartMarker(playStartMarker);
    SelectChild(source->GetStoredSelectedIndex(), true);
}

void SongData::SetOutputProgramChange(int program, int channel)
{
    programChangeOut = juce::jmax(-1, program);
    programChangeOutChannel = channel;
}

bool SongData::GetOutputProgramChangeBytes(juce::uint8& status, juce::uint8& program) const
{
    if (programChangeOut < 0)
        return false;

    status = (juce::uint8) (0xC0 | juce::jlimit(0, 15, programChangeOutChannel - 1));
    program = (juce::uint8) (programChangeOut & 0x7F);
    return true;
}

bool SongData::HasNoSignalChains() const
{
    for (int i = 0; i < rackBank->GetNumRacks(); ++i)
        if (auto* rack = rackBank->GetRack(i))
            if (rack->GetNumChildren() > 0)
                return false;

    return true;
}

void SongData::SetSendTracksShown(bool shown)
{
    showSendTracks = shown;
    RenumberTracks();
}

void SongData::SetTempoValue(double newBpm)
{
    if (! std::isfinite(newBpm) || newBpm <= 0.0)
    {
        LogSessionMessage("Refused tempo " + juce::String(newBpm), "SongData::SetTempoValue()");
        return;
    }

    bpm = newBpm;
    tempoCopy = (float) newBpm;
    PushTempoToTracks();
}

void SongData::PushTempoToTracks()
{
    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            track->SetTempo(bpm);
}

void SongData::SetSongMouseMode(int id)
{
    if (id == songMouseMode)
        return;

    songMouseMode = id;
    PostGuiNotice(DT_SONG, id);
}

void SongData::SetPatternMouseMode(int id)
{
    patternMouseMode = id;
    PostGuiNotice(DT_PATTERN, id);
}

void SongData::SetInspectorPanel(int panel, bool show)
{
    if (panel < 0 || panel > 2)
    {
        LogSessionMessage("Refused inspector panel " + juce::String(panel), "SongData::SetInspectorPanel()");
        return;
    }

    inspectorPanel = panel;

    if (show)
        showTrackInspector = true;

    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            track->SetInspectorPanel(panel);
}

bool SongData::QueuePair(int first, int second)
{
    const juce::ScopedLock sl(eventQueueLock);

    if ((int) pendingPairs.size() >= maxPendingPairs)
        return false;

    pendingPairs.emplace_back(first, second);
    return true;
}

int SongData::GetNumPendingPairs() const
{
    const juce::ScopedLock sl(eventQueueLock);
    return (int) pendingPairs.size();
}

void SongData::PrepareRacks(double sampleRate, int blockSize)
{
    if (! (sampleRate > 0.0) || blockSize <= 0)
        return;

    for (int i = 0; i < rackBank->GetNumRacks(); ++i)
        if (auto* rack = rackBank->GetRack(i))
            rack->PrepareFirstChain(sampleRate, blockSize);
}

void SongData::SetPlayStartMarker(double beats)
{
    playStartMarker = beats;

    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            track->SetPlayStartMarker(beats);
}

//==============================================================================
RackData* SongData::GetRackAt(int index) const
{
    return rackBank->GetRack(index);
}

TrackData* SongData::FindDeviceTrack(const StreamProcessorData* slot) const
{
    if (slot == nullptr)
        return nullptr;

    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            if (track->IsSubTrackMaster() && track->GetSelectedSlot() == slot)
                return track;

    return nullptr;
}

//==============================================================================
bool SongData::IsTrackSoloed(const TrackData* track)
{
    if (track == nullptr)
        return false;

    auto* rack = track->GetRack();
    return track->IsSoloed() || (rack != nullptr && rack->GetSolo());
}

void SongData::SetTrackSolo(int index, bool on)
{
    auto* track = GetTrack(index);
    if (track == nullptr)
        return;

    // A drum track, a drum-sound track (its drum sound lives in the drum machine, which this
    // program does not hold yet, so the rack stands for it) and a track inside a group solo alone.
    auto* instrument = track->GetSelectedSlot();

    if (track->IsDrumTrack() || track->IsDrumSoundTrack() || track->IsInGroupTrack())
    {
        ApplySolo(track, on);
    }
    else if (track->IsSubTrackMaster() && instrument != nullptr)
    {
        // The tracks right after the master that its instrument feeds go with it.
        for (int i = IndexOfTrack(track) + 1; i < GetNumTracks(); ++i)
        {
            auto* follower = GetTrack(i);
            if (follower == nullptr || ! follower->HasSubTrackMaster()
                || follower->GetSubTrackMasterInstrument() != instrument)
                break;

            ApplySolo(follower, on);
        }

        ApplySolo(track, on);
    }
    else if (track->HasSubTrackMaster())
    {
        // An instrument sub track: the master whose instrument drives it goes with it.
        ApplySolo(track, on);

        if (auto* device = FindDeviceTrack(track->GetSubTrackMasterInstrument()))
            ApplySolo(device, on);
    }
    else
    {
        ApplySolo(track, on);
    }

    UpdateMuteBySolo();
}

void SongData::ApplySolo(TrackData* track, bool on)
{
    if (track == nullptr || track->GetRack() == nullptr)
        return;

    if (track->IsMainTrack())
        rackBank->SetRackSolo(rackBank->GetMasterRack(), on);
    else
        rackBank->SetRackSolo(track->GetRack(), on);

    PostGuiNotice(DT_TRACK, DF_SOLO);
}

void SongData::ClearTrackSolo(int index)
{
    if (auto* track = GetTrack(index))
    {
        if (IsTrackSoloed(track))
        {
            ApplySolo(track, false);
            track->SetSolo(false);
        }
    }

    UpdateMuteBySolo();
}

void SongData::UpdateMuteBySolo()
{
    bool anySoloed = false;

    for (int i = 0; i < GetNumTracks() && ! anySoloed; ++i)
        if (auto* track = GetTrack(i))
            anySoloed = ! track->IsMainTrack() && IsTrackSoloed(track);

    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            if (! track->IsMainTrack())
                track->SetMutedBySolo(anySoloed && ! IsTrackSoloed(track));
}

// Rows and housekeeping.
namespace SongDataRowsDetail
{
// Nearest integer, halves to the even one.
double RoundHalfToEven(double x)
{
    const double lower = std::floor(x);
    const double fraction = x - lower;

    if (std::abs(fraction - 0.5) < 1.0e-9)
        return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;

    return std::round(x);
}

double LimitToUnit(double x)
{
    return std::isfinite(x) ? juce::jlimit(0.0, 1.0, x) : 0.0;
}

bool IsPowerOfTwoUpTo32(int x)
{
    return x >= 1 && x <= 32 && (x & (x - 1)) == 0;
}
} // namespace SongDataRowsDetail

//==============================================================================
int SongData::GetDefaultTrackIndex(const TrackData* track) const
{
    juce::ignoreUnused(track);

    for (int i = GetNumTracks(); --i >= 0;)
        if (auto* other = GetTrack(i))
            if (! other->IsSendTrack() && ! other->IsMainTrack())
                return i + 1;

    return 0;
}

void SongData::InsertTrack(TrackData* track, int index)
{
    if (track == nullptr || IndexOfTrack(track) >= 0)
        return;

    // 1. A name the user did not give follows what the track holds now.
    if (! track->GetNameSetByUser())
        track->SetName(track->GetName(), false);

    // 2. The place. Nothing but the main track goes after a trailing main track.
    const int count = GetNumTracks();
    auto* last = GetTrack(count - 1);
    const int beforeMain = (last != nullptr && last->IsMainTrack()) ? count - 1 : count;
    int place = 0;

    if (track->IsMainTrack())
        place = count;
    else if (track->IsSendTrack())
        place = beforeMain;
    else if (index < 0)
        place = GetDefaultTrackIndex(track);
    else
        place = juce::jmin(index, beforeMain);

    // 3 - 4. Parent and tempo come with the child list.
    AddChild(track, place);
    track->SelectClip(0, true);

    // 5. Colour from the track palette.
    if (track->GetColorIndex() < 0)
    {
        auto* palette = TrackData::GetColourSource();
        const int size = palette != nullptr ? palette->GetTrackPaletteSize() : 0;
        track->SetColorIndex(GetNumTracks() % (size < 2 ? 1 : size));
    }

    // 6.
    RenumberTracks();
}

//==============================================================================
int SongData::FindTrackRow(int index) const
{
    if (GetTrack(index) == nullptr || index < 0)
        return -1;

    int visible = 0;

    for (int i = 0; i <= index; ++i)
        if (auto* track = GetTrack(i))
            if (track->IsRowVisible())
                ++visible;

    return visible - 1;
}

int SongData::FindVisibleTrackRow(int row) const
{
    if (row < 0 || row > 1023)
        return -1;

    int visible = 0;

    for (int i = 0; i < GetNumTracks(); ++i)
    {
        if (auto* track = GetTrack(i))
        {
            if (track->IsRowVisible())
            {
                if (visible == row)
                    return i;

                ++visible;
            }
        }
    }

    return GetNumTracks();
}

int SongData::GetVisibleRowCount()
{
    if (visibleTrackCount == 0)
        return CountVisibleRows();

    return visibleTrackCount;
}

int SongData::CountVisibleRows()
{
    int visible = 0;

    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            if (track->IsRowVisible())
                ++visible;

    visibleTrackCount = visible;
    return visible;
}

int SongData::CountPlayableTracks() const
{
    // A drum track adds its drum sampler's sounds once the song holds drum samplers.
    int count = 0;

    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            if (track->IsPlainTrack())
                ++count;

    return count;
}

int SongData::CountTopLevelTracks() const
{
    int count = 0;

    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            if (track->IsPlainTrack() && ! track->HasSubTrackMaster())
                ++count;

    return count;
}

int SongData::GetTopLevelIndex(int index) const
{
    if (index < 0 || GetTrack(index) == nullptr)
        return -1;

    int count = 0;

    for (int i = 0; i < index; ++i)
        if (auto* track = GetTrack(i))
            if (track->IsPlainTrack() && ! track->HasSubTrackMaster())
                ++count;

    return count;
}

int SongData::CountSendTracks() const
{
    int count = 0;

    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            if (track->IsSendTrack())
                ++count;

    return count;
}

int SongData::GetSendIndex(int index) const
{
    if (index < 0 || GetTrack(index) == nullptr)
        return -1;

    int count = 0;

    for (int i = 0; i < index; ++i)
        if (auto* track = GetTrack(i))
            if (track->IsSendTrack())
                ++count;

    return count;
}

int SongData::CountInstrumentRows() const
{
    int count = 0;

    for (int i = 0; i < GetNumTracks(); ++i)
    {
        auto* track = GetTrack(i);
        if (track == nullptr || ! track->IsInstrumentTrack())
            continue;

        auto* master = track->GetSubTrackMaster();
        if (master == nullptr || master->AreSubTracksShown())
            ++count;
    }

    return count;
}

int SongData::GetInstrumentRowTrack(int n) const
{
    if (n < 0)
        return -1;

    int count = 0;

    for (int i = 0; i < GetNumTracks(); ++i)
    {
        auto* track = GetTrack(i);
        if (track == nullptr || ! track->IsInstrumentTrack())
            continue;

        bool shown = true;

        if (track->IsSubTrackMaster())
            shown = ! track->AreSubTracksShown();
        else if (auto* master = track->GetSubTrackMaster())
            shown = master->AreSubTracksShown();

        if (shown && count++ == n)
            return i;
    }

    return -1;
}

//==============================================================================
void SongData::SetTrackMute(int index, bool on)
{
    auto* track = GetTrack(index);
    if (track == nullptr)
        return;

    // A drum-sound track's sound lives in the drum sampler; until the song holds drum samplers
    // the track's rack, which carries the sound's output, stands for it.
    auto* instrument = track->GetSelectedSlot();

    if (track->IsSubTrackMaster() && ! track->IsDrumTrack() && ! track->IsGroupTrack()
        && instrument != nullptr)
    {
        for (int i = index + 1; i < GetNumTracks(); ++i)
        {
            auto* follower = GetTrack(i);
            if (follower == nullptr || ! follower->HasSubTrackMaster()
                || follower->GetSubTrackMasterInstrument() != instrument)
                break;

            if (auto* rack = follower->GetRack())
                rack->SetMute(on);
        }
    }

    if (auto* rack = track->GetRack())
        rack->SetMute(on);

    PostGuiNotice(DT_TRACK, DF_MUTE);
}

bool SongData::HasSoloedSubTrack(const TrackData* track) const
{
    const int index = IndexOfTrack(track);
    if (index < 0)
        return false;

    // A drum track asks its drum sampler once there is one; until then the drum-sound tracks'
    // racks stand for the sounds.
    auto* instrument = track->GetSelectedSlot();

    if (! track->IsDrumTrack() && (! track->IsSubTrackMaster() || instrument == nullptr))
        return false;

    for (int i = index + 1; i < GetNumTracks(); ++i)
    {
        auto* follower = GetTrack(i);
        if (follower == nullptr || follower->GetSubTrackMaster() != track)
            break;

        if (! track->IsDrumTrack() && follower->GetSubTrackMasterInstrument() != instrument)
            break;

        if (auto* rack = follower->GetRack())
            if (rack->GetSolo())
                return true;
    }

    return false;
}

bool SongData::HasSelectedSubTrack(const TrackData* track) const
{
    const int index = IndexOfTrack(track);
    if (index < 0 || ! (track->IsDrumTrack() || track->IsSubTrackMaster()))
        return false;

    for (int i = index + 1; i < GetNumTracks(); ++i)
    {
        auto* follower = GetTrack(i);
        if (follower == nullptr || follower->GetSubTrackMaster() != track)
            break;

        if (follower->IsSelected())
            return true;
    }

    return false;
}

//==============================================================================
void SongData::MoveLoopStart(double x)
{
    if (timelineRecording || ! std::isfinite(x))
        return;

    const double length = loopEnd - loopStart;
    loopStart = juce::jmax(x, 0.0);
    loopEnd = loopStart + length;
    PostGuiNotice(DT_SONG, DF_START_REGION);
}

void SongData::SetLoopStart(double x)
{
    if (timelineRecording || ! std::isfinite(x))
        return;

    if (x < 0.0)
    {
        loopEnd = juce::jmax(loopEnd + x, 0.0);
        x = 0.0;
    }

    loopStart = juce::jmin(loopEnd, x);
    PostGuiNotice(DT_SONG, DF_START_REGION);
}

void SongData::SetLoopEnd(double x)
{
    if (timelineRecording || ! std::isfinite(x))
        return;

    if (x > GetUpperBound())
        SetUpperBound(x);

    loopEnd = juce::jmax(x, loopStart);
    PostGuiNotice(DT_SONG, DF_END_REGION);
}

//==============================================================================
juce::ReferenceCountedArray<PatternData> SongData::GetSelectedTimelinePatterns(TrackData* track) const
{
    juce::ReferenceCountedArray<PatternData> selected;

    if (track != nullptr)
        for (int i = 0; i < track->GetNumChildren(); ++i)
            if (auto* pattern = track->GetPattern(i))
                if (pattern->IsSelected())
                    selected.add(pattern);

    return selected;
}

void SongData::SetSelectedPatternsColour(int colourIndex)
{
    for (int i = 0; i < GetNumTracks(); ++i)
    {
        auto* track = GetTrack(i);
        if (track == nullptr)
            continue;

        for (auto* pattern : GetSelectedTimelinePatterns(track))
            pattern->SetColorIndex(colourIndex);

        for (int slot = 0; slot < track->GetNumClipSlots(); ++slot)
            if (auto clip = track->GetClip(slot))
                if (clip->IsSelected())
                    clip->SetColorIndex(colourIndex);
    }
}

void SongData::QuantizeSelectedStarts()
{
    const double grid = gridSize;
    if (! (grid > 0.0) || ! std::isfinite(grid))
        return;

    for (int i = 0; i < GetNumTracks(); ++i)
        for (auto* pattern : GetSelectedTimelinePatterns(GetTrack(i)))
            pattern->MoveStartKeepingLength(std::round(pattern->GetStartBeat() / grid) * grid, true);

    PostGuiNotice(DT_SONG, DF_QUANTIZE);
    PostGuiNotice(DT_PATTERN, DF_START_POSITION);
}

juce::ReferenceCountedArray<PatternData> SongData::SplitSelectedPatterns()
{
    juce::ReferenceCountedArray<PatternData> parts;
    const double marker = pasteMarker;

    for (int i = 0; i < GetNumTracks(); ++i)
    {
        for (auto* pattern : GetSelectedTimelinePatterns(GetTrack(i)))
        {
            if (! (pattern->GetStartBeat() < marker && marker < pattern->GetEndBeat()))
                continue;

            if (auto right = PatternData::SplitTrackPatternAt(pattern, marker))
                parts.add(right.get());
        }
    }

    return parts;
}

void SongData::GlueSelectedPatterns()
{
    bool glued = false;

    for (int i = 0; i < GetNumTracks(); ++i)
    {
        auto* track = GetTrack(i);
        if (track == nullptr || ! track->IsInstrumentTrack())
            continue;

        auto selected = GetSelectedTimelinePatterns(track);
        if (selected.size() < 2)
            continue;

        std::stable_sort(selected.begin(), selected.end(), [] (const PatternData* a, const PatternData* b)
                         { return a->GetStartBeat() < b->GetStartBeat(); });

        auto* first = selected.getUnchecked(0).get();

        for (int k = 1; k < selected.size(); ++k)
        {
            auto* other = selected.getUnchecked(k).get();
            first->AppendPattern(other);
            track->RemovePatternObject(other);
        }

        glued = true;
    }

    if (glued)
    {
        PostGuiNotice(DT_PATTERN, DF_GLUE);
        PostGuiNotice(DT_PATTERN, DF_REMOVE);
    }
}

void SongData::ZoomToSelectedPatterns()
{
    bool any = false;
    double from = 0.0, to = 0.0;

    for (int i = 0; i < GetNumTracks(); ++i)
    {
        for (auto* pattern : GetSelectedTimelinePatterns(GetTrack(i)))
        {
            from = any ? juce::jmin(from, pattern->GetStartBeat()) : pattern->GetStartBeat();
            to = any ? juce::jmax(to, pattern->GetEndBeat()) : pattern->GetEndBeat();
            any = true;
        }
    }

    if (! any || ! (to > from))
        return;

    if (to > GetUpperBound())
        SetUpperBound(to);

    // The end first when the range moves right, so that the start is not held back by it.
    if (from >= GetEnd())
    {
        SetEnd(to);
        SetStart(from);
    }
    else
    {
        SetStart(from);
        SetEnd(to);
    }
}

void SongData::RemoveAutomationOf(const StreamProcessorData* slot)
{
    if (slot == nullptr)
        return;

    const juce::ScopedLock sl(renderLock);

    for (int i = 0; i < GetNumTracks(); ++i)
    {
        auto* track = GetTrack(i);
        if (track == nullptr)
            continue;

        if (auto* rack = track->GetRack())
            if (auto* automation = rack->GetAutomationSet())
                automation->RemoveCurvesOfTarget(slot);

        for (int k = 0; k < track->GetNumChildren(); ++k)
            if (auto* pattern = track->GetPattern(k))
                pattern->RemoveCurvesOfTarget(slot);

        for (int k = 0; k < track->GetNumClipSlots(); ++k)
            if (auto clip = track->GetClip(k))
                clip->RemoveCurvesOfTarget(slot);
    }
}

//==============================================================================
int SongData::GetCountdown() const
{
    return GetCountdownAt(juce::Time::currentTimeMillis());
}

int SongData::GetCountdownAt(juce::int64 nowMilliseconds) const
{
    return juce::roundToInt(20.0 - (double) (nowMilliseconds - padCountdownStart) / 1000.0);
}

void SongData::ShowSoundBrowser(int kind, int dataType, int listSize, int searchKind)
{
    browserState1 = kind;
    browserState2 = dataType;
    browserState3 = listSize;
    browserState4 = searchKind;
    soundBrowserShown = true;
    PostGuiNotice(DT_GLOBAL, DF_SHOW_SOUND_BROWSER, DataVar::FromInt(kind));
}

void SongData::HideSoundBrowser()
{
    soundBrowserShown = false;
    PostGuiNotice(DT_GLOBAL, DF_HIDE_SOUND_BROWSER, DataVar::FromInt(browserState1));
}

void SongData::RefreshRackNames()
{
    for (int i = 0; i < GetNumTracks(); ++i)
    {
        auto* track = GetTrack(i);
        auto* rack = track != nullptr ? track->GetRack() : nullptr;
        if (rack == nullptr || rack->GetNameSetByUser())
            continue;

        for (int c = 0; c < rack->GetNumChildren(); ++c)
        {
            auto* chain = rack->GetChain(c);
            if (chain == nullptr || chain->IsSoloSafe())
                continue;

            if (chain->GetName().isNotEmpty())
                rack->SetName(chain->GetName(), false);

            break;
        }
    }
}

void SongData::SetScenesFollow(bool on)
{
    for (int i = 0; i < clipScenes->GetNumScenes(); ++i)
        if (auto* scene = clipScenes->GetScene(i))
            scene->SetFollowActive(on);
}

bool SongData::AnySceneFollows() const
{
    for (int i = 0; i < clipScenes->GetNumScenes(); ++i)
        if (auto* scene = clipScenes->GetScene(i))
            if (scene->GetFollowActive())
                return true;

    return false;
}

//==============================================================================
double SongData::SetPitchWheel(double x)
{
    pitchWheel = SongDataRowsDetail::LimitToUnit(x);
    return pitchWheel;
}

double SongData::SetModulation(double x)
{
    modulation = SongDataRowsDetail::LimitToUnit(x);
    return modulation;
}

double SongData::SetExpression(double x)
{
    expression = SongDataRowsDetail::LimitToUnit(x);
    return expression;
}

double SongData::SetSustain(double x)
{
    sustain = SongDataRowsDetail::LimitToUnit(x);
    return sustain;
}

double SongData::SetAftertouch(double x)
{
    aftertouch = SongDataRowsDetail::LimitToUnit(x);
    return aftertouch;
}

void SongData::TrackMidiControls(MidiParticle* first)
{
    for (auto* particle = first; particle != nullptr; particle = GetNextMidiParticle(particle))
    {
        const auto* message = particle->GetMessage().GetMessage();
        if (message == nullptr)
            continue;

        if (message->isPitchWheel())
        {
            SetPitchWheel(message->getPitchWheelValue() / 16383.0);
        }
        else if (message->isController())
        {
            const double value = message->getControllerValue() / 127.0;

            switch (message->getControllerNumber())
            {
                case 1:  SetModulation(value); break;
                case 11: SetExpression(value); break;
                case 64: SetSustain(value); break;
                default: break;
            }
        }
        else if (message->isAftertouch())
        {
            SetAftertouch(message->getAfterTouchValue() / 127.0);
        }
    }
}

//==============================================================================
void SongData::AddOutputTap(SongOutputTap* tap)
{
    if (tap == nullptr)
        return;

    juce::WeakReference<SongOutputTap> reference(tap);
    const juce::SpinLock::ScopedLockType sl(outputTapLock);

    // Entries of taps that are gone are dropped here rather than kept for ever.
    outputTaps.erase(std::remove_if(outputTaps.begin(), outputTaps.end(),
                                    [] (const juce::WeakReference<SongOutputTap>& entry) { return entry.get() == nullptr; }),
                     outputTaps.end());

    for (const auto& entry : outputTaps)
        if (entry.get() == tap)
            return;

    outputTaps.push_back(std::move(reference));
}

void SongData::RemoveOutputTap(SongOutputTap* tap)
{
    if (tap == nullptr)
        return;

    const juce::SpinLock::ScopedLockType sl(outputTapLock);

    for (auto it = outputTaps.begin(); it != outputTaps.end(); ++it)
    {
        if (it->get() == tap)
        {
            outputTaps.erase(it);
            return;
        }
    }
}

int SongData::GetNumOutputTaps() const
{
    const juce::SpinLock::ScopedLockType sl(outputTapLock);
    int live = 0;

    for (const auto& entry : outputTaps)
        if (entry.get() != nullptr)
            ++live;

    return live;
}

void SongData::CallOutputTaps(const float* left, const float* right, int numSamples)
{
    if (left == nullptr || right == nullptr || numSamples <= 0)
        return;

    const juce::SpinLock::ScopedTryLockType sl(outputTapLock);
    if (! sl.isLocked())
        return;

    for (const auto& entry : outputTaps)
        if (auto* tap = entry.get())
            tap->TakeSongOutput(left, right, 0, numSamples);
}

//==============================================================================
void SongData::AlignGridToBars()
{
    if (! std::isfinite(gridSize) || gridSize <= 1.0 + 1.0e-4)
        return;

    const double bar = (4.0 / timeSignatureDenominator) * timeSignatureNumerator;
    if (! (bar > 0.0))
        return;

    // At least one bar: a grid that rounds to no bars would switch the grid off.
    const double bars = juce::jmax(1.0, SongDataRowsDetail::RoundHalfToEven(gridSize / bar));
    gridSize = bars * bar;
}

void SongData::SetTimeSignatureNumerator(int numerator)
{
    if (numerator < 1 || numerator > 64)
    {
        LogSessionMessage("Refused time signature numerator " + juce::String(numerator),
                          "SongData::SetTimeSignatureNumerator()");
        return;
    }

    timeSignatureNumerator = numerator;
    AlignGridToBars();
}

void SongData::SetTimeSignatureDenominator(int denominator)
{
    if (! SongDataRowsDetail::IsPowerOfTwoUpTo32(denominator))
    {
        LogSessionMessage("Refused time signature denominator " + juce::String(denominator),
                          "SongData::SetTimeSignatureDenominator()");
        return;
    }

    timeSignatureDenominator = denominator;
    AlignGridToBars();
}

//==============================================================================
int SongData::CountAllRows() const
{
    int rows = 0;

    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            rows += track->GetRowCount();

    return rows;
}

void SongData::HideDrumSubTracks()
{
    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            if (track->IsDrumTrack())
                track->SetShowSubTracksFlag(false);

    RenumberTracks();
}

void SongData::ClearMuteAll()
{
    for (int i = 0; i < GetNumTracks(); ++i)
    {
        auto* track = GetTrack(i);
        if (track == nullptr || track->IsMainTrack())
            continue;

        track->SetMute(false);

        if (auto* rack = track->GetRack())
            rack->SetMute(false);
    }

    PostGuiNotice(DT_TRACK, DF_MUTE);
}

void SongData::ClearSoloAll()
{
    for (int i = 0; i < GetNumTracks(); ++i)
    {
        auto* track = GetTrack(i);
        if (track == nullptr || track->IsMainTrack())
            continue;

        track->SetSolo(false);

        if (auto* rack = track->GetRack())
            if (rack->GetSolo())
                rackBank->SetRackSolo(rack, false);
    }

    UpdateMuteBySolo();
    PostGuiNotice(DT_TRACK, DF_SOLO);
}

bool SongData::AnyRackSolo() const
{
    return rackBank->IsAnySoloed();
}

bool SongData::AnyRackMuted() const
{
    return rackBank->IsAnyMuted();
}

void SongData::SetMonitorByArmAll(bool on)
{
    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            if (track->IsPlainTrack())
                track->SetMonitorByArm(on);
}

bool SongData::AnyMonitorByArm() const
{
    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            if (track->IsPlainTrack() && track->IsMonitorByArm())
                return true;

    return false;
}

bool SongData::IsInspectorVisible(const SongData* currentSong)
{
    if (currentSong == nullptr || ! currentSong->showInspector || currentSong->showMixerView)
        return false;

    bool anySelected = false;

    for (int i = 0; i < currentSong->GetNumTracks() && ! anySelected; ++i)
        if (auto* track = currentSong->GetTrack(i))
            anySelected = track->IsSelected();

    return ! anySelected || currentSong->showTrackInspector || currentSong->showPatternInspector;
}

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

// Song file.
namespace SongDataFileDetail
{
// The song's own attributes, written and read.
const char* const songAttributes[] = {
    "load_count", "load_delay", "ableton_link_enabled", "ableton_link_play_on_transport",
    "ableton_link_latency_comp_ms", "read_only", "grid_size", "track_view_state", "show_mixer_view",
    "show_track_inspector", "selected_stream_processor_uid", "show_pattern_inspector",
    "show_onscreen_midi_input", "show_track_header_wide", "show_track_header_wide_track_inpector_open", "gain",
    "bpm", "x", "y", "show_curve_editor", "loop", "loop_start", "loop_end", "viewport_start", "viewport_end",
    "viewport_lower_bound", "viewport_upper_bound", "input_program_change", "input_program_change_channel",
    "output_program_change", "output_program_change_channel", "play_start_marker", "show_beat_time",
    "time_signature_numerator", "time_signature_denominator", "default_pattern_size", "pattern_launch_beat",
    "swing_active", "track_height_index", "scheme_name",
    // The base attributes.
    "version", "build_number", "name", "name_set_by_user", "description", "color", "uid", "selected_child",
    "selected",
    // Read only: older forms and the auto-save copy's pointer to its song.
    "auto_save_song_file", "pack_filter", "show_clip_view", "clip_scene_follow", "clip_scene_follow_start_index",
    "clip_scene_follow_end_index",
};

// Children the song reads itself; every other child is kept as read.
bool IsSongChild(const juce::XmlElement& child)
{
    return child.hasTagName("scale_lock") || child.hasTagName("track") || child.hasTagName("bank")
        || child.hasTagName("clip_scene_list") || child.hasTagName("swing_preset")
        || child.hasTagName("key_change_list");
}

void SetBool(juce::XmlElement& element, const char* name, bool value)
{
    element.setAttribute(name, value ? 1 : 0);
}

void SetDouble(juce::XmlElement& element, const char* name, double value)
{
    element.setAttribute(name, FormatXmlDouble(value));
}

// The "read as an integer" rule of a few flags: true when the number is above 0.
bool ReadIntFlag(const juce::XmlElement& element, const char* name, bool current)
{
    return element.hasAttribute(name) ? element.getIntAttribute(name) > 0 : current;
}

double ReadFiniteDouble(const juce::XmlElement& element, const char* name, double current)
{
    const double value = element.getDoubleAttribute(name, current);
    return std::isfinite(value) ? value : current;
}
} // namespace SongDataFileDetail

int SongData::TrackViewStateFromText(const juce::String& text)
{
    if (text == "CLIP_GRID_VIEW")
        return 2;
    if (text == "TIMELINE_VIEW")
        return 1;
    return 0;
}

juce::String SongData::TrackViewStateToText(int state)
{
    if (state == 1)
        return "TIMELINE_VIEW";
    if (state == 2)
        return "CLIP_GRID_VIEW";
    return {};
}

void SongData::SetAutoTest(std::unique_ptr<AutoTestData> record)
{
    autoTest = std::move(record);
}

bool SongData::IsKnownSongAttribute(const juce::Identifier& name)
{
    for (auto* known : SongDataFileDetail::songAttributes)
        if (name == juce::Identifier(known))
            return true;

    return false;
}

void SongData::DeleteBadSongMarker()
{
    const auto marker = g_options.bad_song_file;

    if (marker != juce::File() && marker.existsAsFile() && ! marker.deleteFile())
        LogSessionMessage("Could not delete " + marker.getFullPathName(), "SongData::DeleteBadSongMarker()");
}

juce::File SongData::AcceptAutoSaveTarget(const juce::String& path)
{
    // Only a full path to an existing song file in a folder of its own name: the text comes from
    // a file, and nothing is ever created or deleted through it.
    if (path.isEmpty() || ! juce::File::isAbsolutePath(path))
        return {};

    const juce::File target(path);
    const auto folder = target.getParentDirectory();

    if (! target.existsAsFile() || ! target.hasFileExtension(".song")
        || target.getFileNameWithoutExtension() != folder.getFileName() || folder.getFileName().isEmpty())
        return {};

    return target;
}

//==============================================================================
GraphTEObject* SongData::FindObjectByUid(const juce::String& uidText, bool select)
{
    if (uidText.isEmpty())
        return nullptr;

    if (GetUidText() == uidText)
        return this;

    for (int j = 0; j < GetNumTracks(); ++j)
    {
        auto* track = GetTrack(j);
        if (track == nullptr)
            continue;

        if (track->GetUidText() == uidText)
        {
            if (select)
                SelectChild(j, true);
            return track;
        }

        for (int k = 0; k < track->GetNumChildren(); ++k)
        {
            if (auto* pattern = track->GetPattern(k))
            {
                if (auto* found = pattern->FindObjectByUid(uidText, select))
                {
                    if (select)
                    {
                        SelectChild(j, true);
                        track->DeselectAll();
                        track->SelectPattern(k, true, true);
                    }
                    return found;
                }
            }
        }

        for (int i = 0; i < track->GetNumClipSlots(); ++i)
        {
            if (auto clip = track->GetClip(i))
            {
                if (auto* found = clip->FindObjectByUid(uidText, select))
                {
                    if (select)
                    {
                        SelectChild(j, true);
                        track->DeselectAllClips();
                        track->SelectClip(i, true);
                    }
                    return found;
                }
            }
        }
    }

    for (int r = 0; r < rackBank->GetNumRacks(); ++r)
    {
        auto* rack = rackBank->GetRack(r);
        if (rack == nullptr)
            continue;

        if (auto* found = rack->FindByUid(uidText, select))
        {
            if (select)
            {
                // A drum sound being edited stays selected.
                auto* selected = GetTrack(-1);
                const bool keepDrumSound = selected != nullptr && selected->IsDrumSoundTrack() && selected->IsDrumTrack();

                if (! keepDrumSound)
                    for (int j = 0; j < GetNumTracks(); ++j)
                        if (auto* track = GetTrack(j))
                            if (track->GetRack() == rack)
                            {
                                SelectChild(j, true);
                                break;
                            }
            }
            return found;
        }
    }

    for (int j = 0; j < clipScenes->GetNumScenes(); ++j)
    {
        if (auto* scene = clipScenes->GetChild(j))
        {
            if (scene->GetUidText() == uidText)
            {
                if (select)
                    clipScenes->SelectChild(j, true);
                return scene;
            }
        }
    }

    // The live control surface's controls are searched once the song holds one.
    return nullptr;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> SongData::CreateXml(const juce::File& file)
{
    using namespace SongDataFileDetail;

    SendGraphRequest(DT_GLOBAL, DF_BYPASS, {}, DataVar::FromBool(true));

    // The lesson file beside the song is written by the lessons' own writer.
    hasBeenSaved = true;
    modified = false;

    if (file != juce::File())
        SetName(file.getFileNameWithoutExtension(), true);

    const auto songFolder = file != juce::File() ? file.getParentDirectory() : juce::File();
    auto element = std::make_unique<juce::XmlElement>("song");
    auto& e = *element;

    ChildListData::WriteXml(element.get());

    // The name is the file's, also on the first save of a song that had no file yet.
    if (file != juce::File())
        e.setAttribute("name", file.getFileNameWithoutExtension());
    else if (GetName().isEmpty())
        e.setAttribute("name", GetRawName());

    if (loadCount > 0)
    {
        e.setAttribute("load_count", loadCount);
        e.setAttribute("load_delay", loadDelay);
    }

    scaleLock->WriteXml(element.get());

    if (linkEnabled)
    {
        SetBool(e, "ableton_link_enabled", linkEnabled);
        SetBool(e, "ableton_link_play_on_transport", linkPlayOnTransport);
        SetDouble(e, "ableton_link_latency_comp_ms", linkLatencyCompensation);
    }

    SetBool(e, "read_only", readOnly);
    SetDouble(e, "grid_size", gridSize);
    e.setAttribute("track_view_state", TrackViewStateToText(trackViewState));
    SetBool(e, "show_mixer_view", showMixerView);
    SetBool(e, "show_track_inspector", showTrackInspector);
    // "selected_stream_processor_uid" is written while the integrated device's editor is open.
    SetBool(e, "show_pattern_inspector", showPatternInspector);
    SetBool(e, "show_onscreen_midi_input", showOnscreenMidiInput);
    SetBool(e, "show_track_header_wide", showWideTrackHeaders);
    SetBool(e, "show_track_header_wide_track_inpector_open", wideTrackHeadersWithInspector);
    SetDouble(e, "gain", (double) gain);
    SetDouble(e, "bpm", bpm);
    e.setAttribute("x", gridColumn);
    e.setAttribute("y", gridRow);
    SetBool(e, "show_curve_editor", showCurveEditor);
    SetBool(e, "loop", loop);
    SetDouble(e, "loop_start", loopStart);
    SetDouble(e, "loop_end", loopEnd);
    ViewportData::WriteXml(element.get());
    e.setAttribute("input_program_change", programChangeIn);
    e.setAttribute("input_program_change_channel", programChangeInChannel);
    e.setAttribute("output_program_change", programChangeOut);
    e.setAttribute("output_program_change_channel", programChangeOutChannel);
    SetDouble(e, "play_start_marker", playStartMarker);
    SetBool(e, "show_beat_time", showBeatTime);
    e.setAttribute("time_signature_numerator", timeSignatureNumerator);
    e.setAttribute("time_signature_denominator", timeSignatureDenominator);
    e.setAttribute("default_pattern_size", defaultPatternSize);
    e.setAttribute("pattern_launch_beat", patternLaunchBeat);
    SetBool(e, "swing_active", swingActive);
    e.setAttribute("track_height_index", trackHeightIndex);

    // A colour scheme of the song's own is kept as read (a "scheme" child); otherwise the name of
    // the global scheme, for readers that show it.
    bool ownScheme = false;
    for (auto* kept : keptLeadingChildren)
        ownScheme = ownScheme || kept->hasTagName("scheme");
    if (! ownScheme && g_options.color_scheme_name.isNotEmpty())
        e.setAttribute("scheme_name", g_options.color_scheme_name);

    for (int i = 0; i < keptSongAttributes.size(); ++i)
    {
        const auto name = keptSongAttributes.getName(i);
        if (! e.hasAttribute(name.toString()))
            e.setAttribute(name, keptSongAttributes.getValueAt(i).toString());
    }

    for (auto* kept : keptLeadingChildren)
        e.addChildElement(new juce::XmlElement(*kept));

    // Every track, in track order; a kept device element goes back after as many tracks as
    // preceded it when it was read.
    juce::Array<juce::File> files;
    int written = 0;
    auto writeDevicesAt = [this, &e](int position)
    {
        for (int d = 0; d < keptDeviceTracks.size(); ++d)
            if (keptDeviceTrackPositions[d] == position)
                e.addChildElement(new juce::XmlElement(*keptDeviceTracks[d]));
    };

    for (int i = 0; i < GetNumTracks(); ++i)
    {
        if (auto* track = GetTrack(i))
        {
            writeDevicesAt(written);
            e.addChildElement(track->WriteElement(songFolder, files, true, false).release());
            ++written;
        }
    }

    for (int d = 0; d < keptDeviceTracks.size(); ++d)
        if (keptDeviceTrackPositions[d] >= written)
            e.addChildElement(new juce::XmlElement(*keptDeviceTracks[d]));

    rackBank->WriteXml(e.createNewChildElement("bank"), songFolder);
    clipScenes->WriteXml(e.createNewChildElement("clip_scene_list"));
    keyChanges->WriteXml(element.get());
    swingPreset->WriteXml(e.createNewChildElement("swing_preset"));

    // The live control surface, the controller map and anything newer, as read.
    for (auto* kept : keptTrailingChildren)
        e.addChildElement(new juce::XmlElement(*kept));

    if (autoTest != nullptr && songFolder != juce::File() && ! GetGlobalFileFlag())
        autoTest->WriteFile(songFolder.getChildFile(AutoTestData::fileName));

    SendGraphRequest(DT_GLOBAL, DF_BYPASS, {}, DataVar::FromBool(false));
    return element;
}

//==============================================================================
// Reading runs in these steps: the bad-song marker; not ready; file, tracks and kept elements
// emptied; the base attributes (a failure goes straight to the closing steps); load count and
// delay and the auto-save pointer; the name from the folder; progress; the song's attributes,
// key changes, swing preset, clip scenes (with the older follow range), the rack bank, the
// tracks; linking; tempo, marker and swing again, the test record; the closing steps (drum sub
// tracks hidden, clips deselected, track 0 selected, grid on whole bars); template songs lose
// their file; rows counted, ready, timers.
bool SongData::Load(const juce::XmlElement* element, const juce::File& file)
{
    // 1. The marker names the template song while it is read, so that a crash while reading it
    // is found at the next start.
    DeleteBadSongMarker();

    const bool isTemplateFile = g_options.new_song_template_mode == 2 && file != juce::File()
                             && file == g_options.new_song_template_file;

    if (isTemplateFile && g_options.bad_song_file != juce::File())
    {
        juce::XmlElement marker("bad_song");
        marker.setAttribute("file", file.getFullPathName());
        if (! WriteXmlFileWithBackup(marker, g_options.bad_song_file, false))
            LogSessionMessage("Could not write " + g_options.bad_song_file.getFullPathName(), "SongData::Load()");
    }

    // 2.
    ready = false;
    Profiler profiler("SongData::Load", true);

    // 3.
    songFile = file;
    Clear();
    processorToReopen.clear();
    keptSongAttributes.clear();
    keptLeadingChildren.clear();
    keptTrailingChildren.clear();
    keptDeviceTracks.clear();
    keptDeviceTrackPositions.clear();
    lastLoadResolvedAll = false;

    // 4.
    bool baseRead = element != nullptr && element->hasTagName("song");
    if (! baseRead)
        LogSessionMessage("Not a song element: " + file.getFullPathName(), "SongData::Load()");
    else
        baseRead = ChildListData::ReadXml(element);

    if (baseRead)
    {
        const auto& e = *element;

        // 5.
        loadCount = juce::jlimit(0, 1000000, e.getIntAttribute("load_count", 0));
        loadDelay = juce::jlimit(0, 30000, e.getIntAttribute("load_delay", 0));

        if (e.hasAttribute("auto_save_song_file"))
        {
            const auto target = AcceptAutoSaveTarget(e.getStringAttribute("auto_save_song_file"));
            if (target != juce::File())
                songFile = target;
            else
                LogSessionMessage("Ignored auto_save_song_file " + e.getStringAttribute("auto_save_song_file"),
                                  "SongData::Load()");
        }

        // 6. The song is named after its folder.
        if (songFile != juce::File())
            SetName(songFile.getParentDirectory().getFileName(), GetNameSetByUser());

        // 7.
        if (g_worker_thread_pool != nullptr)
        {
            int steps = 0;
            for (auto* child : e.getChildWithTagNameIterator("track"))
            {
                juce::ignoreUnused(child);
                ++steps;
            }
            if (auto* bank = e.getChildByName("bank"))
                for (auto* child : bank->getChildIterator())
                    steps += (child->hasTagName("rack") || child->hasTagName("master_rack")) ? 1 : 0;
            g_worker_thread_pool->BeginProgress(juce::jmax(1, steps));
        }

        // 8. The view state is applied again by the transport's view switch; the curve editor is
        // hidden.
        hasBeenSaved = true;
        showCurveEditor = false;

        // 9. to 13.
        ReadSongAttributes(e);
        ReadSongChildren(e);
        ReadTracks(e);

        // 14.
        LinkLoadedTracks();

        // 15. The plug-in delay compensation and the controller map (kept as read) come with
        // their subsystems.
        SetTempoValue(bpm);
        SetPlayStartMarker(playStartMarker);
        swingActive = e.getBoolAttribute("swing_active", swingActive);

        // A file older than version 5 has its note tracks' sub-track state refreshed by the
        // track list housekeeping (RefreshNoteTracks) once it is there.

        if (file != juce::File())
        {
            const auto testFile = file.getParentDirectory().getChildFile(AutoTestData::fileName);
            if (testFile.existsAsFile())
            {
                auto record = std::make_unique<AutoTestData>();
                if (record->ReadFile(testFile))
                    autoTest = std::move(record);
            }
        }
    }
    else
    {
        // A song always ends with its main track, also when nothing could be read.
        CreateMainTrack();
    }

    FinishLoad();

    // 17. A template or an untitled song asks for a name at its next save.
    if (isTemplateFile || (songFile != juce::File() && songFile.getFileNameWithoutExtension() == "New Song"))
    {
        hasBeenSaved = false;
        songFile = juce::File();
    }

    // 18.
    CountVisibleRows();
    ready = true;

    // 19.
    if (processorToReopen.isNotEmpty())
        startTimer(1, 50);
    startTimer(2, 6000);

    return baseRead;
}

void SongData::ReadSongAttributes(const juce::XmlElement& e)
{
    using namespace SongDataFileDetail;

    scaleLock->ReadXml(&e);

    gridSize = ReadFiniteDouble(e, "grid_size", gridSize);
    gridColumn = e.getIntAttribute("x", gridColumn);
    gridRow = e.getIntAttribute("y", gridRow);

    // A song in a cloud-drive folder is never read-only.
    readOnly = e.getBoolAttribute("read_only", readOnly);
    if (songFile != juce::File() && IsCloudDrivePath(songFile.getFullPathName()))
        readOnly = false;

    packFilter = e.getStringAttribute("pack_filter", packFilter);
    showTrackInspector = e.getBoolAttribute("show_track_inspector", showTrackInspector);
    processorToReopen = e.getStringAttribute("selected_stream_processor_uid");
    showOnscreenMidiInput = e.getBoolAttribute("show_onscreen_midi_input", showOnscreenMidiInput);

    if (e.hasAttribute("show_clip_view"))
        trackViewState = e.getBoolAttribute("show_clip_view") ? 2 : 1;
    else if (e.hasAttribute("track_view_state"))
        trackViewState = TrackViewStateFromText(e.getStringAttribute("track_view_state"));

    showMixerView = e.getBoolAttribute("show_mixer_view", showMixerView);
    showWideTrackHeaders = e.getBoolAttribute("show_track_header_wide", showWideTrackHeaders);
    wideTrackHeadersWithInspector =
        e.getBoolAttribute("show_track_header_wide_track_inpector_open", wideTrackHeadersWithInspector);

    if (e.hasAttribute("bpm"))
        SetTempoValue(e.getDoubleAttribute("bpm"));

    const double readGain = ReadFiniteDouble(e, "gain", (double) gain);
    gain = (float) juce::jmax(0.0, readGain);
    loop = ReadIntFlag(e, "loop", loop);
    loopStart = ReadFiniteDouble(e, "loop_start", loopStart);
    loopEnd = ReadFiniteDouble(e, "loop_end", loopEnd);
    ViewportData::ReadXml(&e);
    programChangeIn = e.getIntAttribute("input_program_change", programChangeIn);
    programChangeInChannel = e.getIntAttribute("input_program_change_channel", programChangeInChannel);
    programChangeOut = e.getIntAttribute("output_program_change", programChangeOut);
    programChangeOutChannel = e.getIntAttribute("output_program_change_channel", programChangeOutChannel);
    SetPlayStartMarker(ReadFiniteDouble(e, "play_start_marker", playStartMarker));
    showBeatTime = e.getBoolAttribute("show_beat_time", showBeatTime);
    if (e.hasAttribute("time_signature_numerator"))
        SetTimeSignatureNumerator(e.getIntAttribute("time_signature_numerator"));
    if (e.hasAttribute("time_signature_denominator"))
        SetTimeSignatureDenominator(e.getIntAttribute("time_signature_denominator"));
    defaultPatternSize = e.getIntAttribute("default_pattern_size", defaultPatternSize);
    patternLaunchBeat = e.getIntAttribute("pattern_launch_beat", patternLaunchBeat);
    showCurveEditor = ReadIntFlag(e, "show_curve_editor", showCurveEditor);
    trackHeightIndex = e.getIntAttribute("track_height_index", 1);
    linkEnabled = e.getBoolAttribute("ableton_link_enabled", linkEnabled);
    linkPlayOnTransport = e.getBoolAttribute("ableton_link_play_on_transport", linkPlayOnTransport);
    linkLatencyCompensation = ReadFiniteDouble(e, "ableton_link_latency_comp_ms", linkLatencyCompensation);

    // Attributes of newer or other writers go back into the file as they were.
    for (int i = 0; i < e.getNumAttributes(); ++i)
    {
        const juce::Identifier name(e.getAttributeName(i));
        if (! IsKnownSongAttribute(name))
            keptSongAttributes.set(name, e.getAttributeValue(i));
    }
}

void SongData::ReadSongChildren(const juce::XmlElement& e)
{
    using namespace SongDataFileDetail;

    // 10.
    keyChanges->ReadXml(&e);

    // 11.
    if (auto* swing = e.getChildByName("swing_preset"))
        swingPreset->ReadXml(swing, {});

    if (auto* scenes = e.getChildByName("clip_scene_list"))
    {
        clipScenes->ReadXml(scenes);

        // The older form of scene follow: a range of scenes that follow.
        const int first = e.getIntAttribute("clip_scene_follow_start_index", 0);
        const int last = e.getIntAttribute("clip_scene_follow_end_index", 0);

        if (e.getBoolAttribute("clip_scene_follow", false) && first <= last)
        {
            for (int i = first; i <= last; ++i)
            {
                const int index = i < 0 ? clipScenes->GetSelectedIndex() : i;
                if (auto* scene = dynamic_cast<ClipSceneData*>(clipScenes->GetChild(index)); scene != nullptr && index >= 0)
                    scene->SetFollowActive(true);
            }
        }
    }

    // 12.
    if (auto* bank = e.getChildByName("bank"))
    {
        const auto songFolder = songFile != juce::File() ? songFile.getParentDirectory() : juce::File();
        rackBank->ReadXml(bank, songFolder);

        if (g_worker_thread_pool != nullptr)
            for (int i = 0; i < rackBank->GetNumRacks(); ++i)
                g_worker_thread_pool->AdvanceProgress();
    }

    // Everything else is kept: before the first track (a scheme of the song's own) or after.
    bool beforeTracks = true;
    for (auto* child : e.getChildIterator())
    {
        if (IsSongChild(*child))
        {
            if (! child->hasTagName("scale_lock"))
                beforeTracks = false;
            continue;
        }

        (beforeTracks ? keptLeadingChildren : keptTrailingChildren).add(new juce::XmlElement(*child));
    }
}

void SongData::ReadTracks(const juce::XmlElement& e)
{
    // 13.
    Clear();
    const auto songFolder = songFile != juce::File() ? songFile.getParentDirectory() : juce::File();

    for (auto* child : e.getChildWithTagNameIterator("track"))
    {
        if (child->hasAttribute("integrated_device"))
        {
            // No integrated device is connected while its subsystem is missing: the element is
            // kept in its place and no track is made.
            keptDeviceTracks.add(new juce::XmlElement(*child));
            keptDeviceTrackPositions.add(GetNumTracks());
            LogSessionMessage("Integrated device not connected: " + child->getStringAttribute("integrated_device"),
                              "SongData::Load()");
            continue;
        }

        TrackData::Ptr track = new TrackData(0);
        track->ReadElement(child, songFolder, bpm);
        InsertTrack(track.get(), -1);

        if (g_worker_thread_pool != nullptr)
            g_worker_thread_pool->AdvanceProgress();
    }
}

TrackData* SongData::FindTrackByUid(const juce::String& uidText) const
{
    // Only an exact match: GetTrack would answer the selected track for -1.
    const int index = uidText.isNotEmpty() ? FindChildIndexByUid(uidText) : -1;
    return index >= 0 ? GetTrack(index) : nullptr;
}

void SongData::LinkLoadedTracks()
{
    bool resolved = true;

    // 14.1
    auto* last = GetTrack(GetNumTracks() - 1);
    if (last == nullptr || ! last->IsMainTrack())
        CreateMainTrack();

    // 14.2 Racks, sub-track masters, output tracks, frozen racks.
    for (int i = 0; i < GetNumTracks(); ++i)
    {
        auto* track = GetTrack(i);
        if (track == nullptr)
            continue;

        const auto rackUid = track->GetPendingRackUid();
        auto* rack = dynamic_cast<RackData*>(FindObjectByUid(rackUid, false));

        if (rack == nullptr)
        {
            if (rackUid.isNotEmpty())
            {
                resolved = false;
                LogSessionMessage("Track " + track->GetUidText() + " names no rack " + rackUid, "SongData::Load()");
            }

            const int bankIndex = track->GetRack() != nullptr ? rackBank->FindChildIndex(track->GetRack()) : -1;
            rack = bankIndex >= 0 ? rackBank->GetRack(bankIndex) : dynamic_cast<RackData*>(rackBank->GetChild(-1));
        }

        if (rack != nullptr)
            track->SetRack(rack);

        const auto masterUid = track->GetPendingMasterUid();
        if (masterUid.isNotEmpty())
        {
            if (auto* master = FindTrackByUid(masterUid); master != nullptr && master != track)
                track->SetSubTrackMaster(master);
            else
                resolved = false;
        }

        const auto outputUid = track->GetPendingOutputTrackUid();
        if (outputUid.isNotEmpty())
        {
            if (auto* target = FindTrackByUid(outputUid))
            {
                track->SetOutputTrack(target);
                if (! target->IsSubTrackMaster())
                    target->MakeSubTrackMaster();
            }
            else
            {
                resolved = false;
            }
        }

        if (track->IsFrozen())
            if (auto* frozenRack = track->GetRack())
                frozenRack->BeginFreeze();
    }

    // 14.3 Side chains: an instrument sub track's first chain finds its master's instrument.
    // (The clip ranges of frozen sub-track masters are set again by the clip code.)
    for (int i = 0; i < GetNumTracks(); ++i)
    {
        auto* track = GetTrack(i);
        if (track == nullptr || ! track->HasSubTrackMaster() || track->IsSubTrackMaster() || track->GetRack() == nullptr)
            continue;

        auto* chain = track->GetRack()->GetFirstChain();
        if (chain == nullptr || chain->GetSubTrackMasterInstrument() != nullptr)
            continue;

        const auto slotUid = chain->GetSubTrackMasterUid();
        if (auto* slot = dynamic_cast<StreamProcessorData*>(FindObjectByUid(slotUid, false)))
            chain->SetSubTrackMasterInstrument(slot);
    }

    // 14.4 Sends (drum sounds' sends come with the drum sampler).
    for (int i = 0; i < GetNumTracks(); ++i)
    {
        auto* track = GetTrack(i);
        auto* rack = track != nullptr ? track->GetRack() : nullptr;
        if (rack == nullptr || track->IsSendTrack())
            continue;

        for (int s = 0; s < rack->GetSendCount(); ++s)
        {
            if (rack->GetSendTarget(s) != nullptr)
                continue;

            if (auto* target = FindTrackByUid(rack->GetSendTargetUid(s)))
                rack->ResolveSendTarget(target);

            if (rack->GetSendTarget(s) == nullptr)
            {
                resolved = false;
                LogSessionMessage("Unresolved send " + rack->GetSendTargetUid(s), "SongData::Load()");
            }
        }
    }

    // 14.5, 14.6 (the live control surface and the automation targets are linked by their
    // subsystems).
    if (auto* mainTrack = GetTrack(GetNumTracks() - 1))
        if (mainTrack->IsMainTrack() && rackBank->GetMasterRack() != nullptr)
            mainTrack->SetRack(rackBank->GetMasterRack());

    SelectChild(0, true);
    lastLoadResolvedAll = resolved;
}

void SongData::FinishLoad()
{
    // 16. (The drum-sound tracks are brought in line with their drum samplers by the drum
    // machine.) Only a song read from a file of its own has a folder to purge: a song of a set
    // element has none, and the set's other songs are not known while it is read.
    HideDrumSubTracks();

    if (songFile != juce::File())
    {
        LoadLesson();
        PurgeUnusedMediaFiles();
        PurgeTemporaryFiles();
    }

    if (! timelineRecording)
        for (int i = 0; i < GetNumTracks(); ++i)
            if (auto* track = GetTrack(i))
                track->DeselectAllClips();

    SelectChild(0, true);
    AlignGridToBars();
}
