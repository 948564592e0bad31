#include "model/TrackListUndo.h"

#include "model/RackBankData.h"
#include "model/RackData.h"

namespace TrackListUndoDetail
{
// A rack whose type word has bit 2 set takes no sends: its sends are neither kept nor touched.
bool KeepsSends(const RackData* rack)
{
    return rack != nullptr && (rack->GetRackType() & RackData::typeNoSendInput) == 0;
}
} // namespace TrackListUndoDetail

TrackListUndo::TrackListUndo(SongData& owner)
    : UndoAction(&owner), song(&owner)
{
    for (int i = 0; i < song->GetNumTracks(); ++i)
    {
        auto* track = song->GetTrack(i);
        if (track == nullptr || track->IsMainTrack())
            continue;

        TrackEntry entry;
        entry.trackIndex = i;
        entry.track = track;

        auto* rack = track->GetRack();
        if (TrackListUndoDetail::KeepsSends(rack))
            for (int s = 0; s < rack->GetSendCount(); ++s)
                entry.sends.push_back({ rack->GetSendAmount(s), rack->GetSendTarget(s) });

        entries.push_back(std::move(entry));
    }

    trackScrollPosition = song->GetTrackScrollPosition();
    selectedTrackIndex = song->GetSelectedIndex();
}

TrackListUndo::~TrackListUndo()
{
    while (! entries.empty())
        entries.pop_back();
    song = nullptr;
}

void TrackListUndo::Restore()
{
    if (song == nullptr)
        return;

    auto* bank = song->GetRackBank();
    song->RemoveAllButMain();
    if (bank != nullptr)
        bank->RemoveAllButMaster();

    for (const auto& entry : entries)
    {
        auto* rack = entry.track->GetRack();
        if (TrackListUndoDetail::KeepsSends(rack))
        {
            rack->ClearSends();
            for (const auto& send : entry.sends)
                rack->SetSend(send.target.get(), send.amount);
        }

        song->InsertTrack(entry.track.get(), -1);
        if (rack != nullptr && bank != nullptr)
            bank->AddRack(rack, -1);
    }

    song->SetTrackScrollPosition(trackScrollPosition);
    song->SelectChild(selectedTrackIndex, true);
    song->RestoreTrackView();
}

UndoAction::Ptr TrackListUndo::CloneCurrent()
{
    return song != nullptr ? new TrackListUndo(*song) : nullptr;
}
