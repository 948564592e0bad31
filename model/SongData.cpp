#include "model/SongData.h"

#include "hosting/StreamProcessorData.h"
#include "model/ClipSceneData.h"
#include "model/ClipSceneListData.h"
#include "model/KeyChangeList.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/ScaleLockData.h"
#include "model/SwingPreset.h"
#include "model/TrackData.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"
#include "shell/AppGlobals.h"
#include "shell/SessionLogger.h"
#include "shell/WorkerThreadPool.h"
#include "views/Options.h"

#include <cmath>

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
    return jobHasFinished;
}

void SongData::run()
{
}

void SongData::timerCallback(int timerId)
{
    stopTimer(timerId);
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
