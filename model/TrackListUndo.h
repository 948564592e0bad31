#pragma once
#include "model/SongData.h"
#include "model/TrackData.h"
#include "model/UndoAction.h"

#include <vector>

//==============================================================================
// The track list of a song: every track but the main track, in order, with the sends of its rack,
// the track scroll position and the selected track. Asked for before tracks are added, removed or
// moved. Tracks are kept by reference and come back as the same objects, their racks with them.
//
// Locks: made, restored and cloned under the graph server's lock (UndoStack).
class TrackListUndo : public UndoAction
{
public:
    struct Send
    {
        double amount = 0.0;
        TrackData::Ptr target;
    };

    struct TrackEntry
    {
        int trackIndex = 0;
        TrackData::Ptr track;
        std::vector<Send> sends;   // none for a rack that takes no sends (type bit 2)
    };

    explicit TrackListUndo(SongData& song);
    ~TrackListUndo() override;

    // The song lets go of every track but the main track and the bank of their racks; each kept
    // track gets its sends back, joins the song at the default place and its rack joins the bank;
    // then the scroll position, the selected track and the song's track view.
    void Restore() override;
    // A new record of the same song.
    Ptr CloneCurrent() override;

    const std::vector<TrackEntry>& GetEntries() const { return entries; }
    double GetTrackScrollPosition() const           { return trackScrollPosition; }
    int GetSelectedTrackIndex() const               { return selectedTrackIndex; }

private:
    std::vector<TrackEntry> entries;
    double trackScrollPosition = 0.0;
    int selectedTrackIndex = -1;
    SongData::Ptr song;

    JUCE_DECLARE_NON_COPYABLE(TrackListUndo)
};
