#include "model/SongData.h"

#include "hosting/StreamProcessorData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/TrackData.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"
#include "shell/AppGlobals.h"
#include "shell/WorkerThreadPool.h"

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
    SetTypeTag(DT_SONG);
    CreateMidiInputJacks(1);
    CreateMidiOutputJacks(1);
    CreateAudioInputJacks(64);
    CreateAudioOutputJacks(64);

    rackBank = new RackBankData();
    rackBank->SetParent(this);
}

SongData::~SongData()
{
    if (g_worker_thread_pool != nullptr)
        g_worker_thread_pool->RemoveJob(this);

    stopTimer(0);
    stopTimer(1);
    stopTimer(2);
    stopThread(-1);

    rackBank = nullptr;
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
    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            track->SetIndex(i);
}

void SongData::SetTempoValue(double newBpm)
{
    if (newBpm <= 0.0)
        return;

    bpm = newBpm;

    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            track->SetTempo(newBpm);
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
