#include "hosting/StreamProcessorData.h"
#include "model/ClipSceneData.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/GraphRequests.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"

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
void SongData::RemoveAllButMain()
{
    for (int i = GetNumTracks(); --i >= 0;)
        if (auto* track = GetTrack(i); track == nullptr || ! track->IsMainTrack())
            RemoveChildAt(i, false);
}

void SongData::ClearAllClips()
{
    for (int i = 0; i < GetNumTracks(); ++i)
    {
        if (auto* track = GetTrack(i))
        {
            track->ClearClipSlots();
            if (IsRecordingTimeline())
                track->SetRecordingClip(nullptr);
        }
    }
}

void SongData::ClearAllTimelinePatterns()
{
    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            track->Clear();
}

void SongData::SetTrackScrollPosition(double x)
{
    x = juce::jmax(0.0, x);
    if (std::abs(x - trackScrollPosition) < 1.0e-4)
        return;

    GetVisibleRowCount();
    trackScrollPosition = x;
    PostGuiNotice(DT_SONG, DF_FIRST_VISIBLE_TRACK_INDEX);
}
