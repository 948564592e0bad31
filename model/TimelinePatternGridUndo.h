#pragma once
#include "model/PatternData.h"
#include "model/SongData.h"
#include "model/UndoAction.h"

#include <array>
#include <vector>

//==============================================================================
// The timeline patterns of a song: every pattern of every track with its place on the timeline,
// its fades and its colour, and where the timeline was scrolled to. Asked for before patterns are
// added, removed, moved or cut in the timeline view. Patterns are kept by reference and come back
// as the same objects; positions are kept as indices.
//
// Locks: made, restored and cloned under the graph server's lock (UndoStack).
class TimelinePatternGridUndo : public UndoAction
{
public:
    // The timeline-envelope points kept per pattern (attack control, attack, sustain, release
    // control); the start and the release are put back at (0, 0).
    static constexpr std::array<int, 4> keptEnvelopePoints { 1, 2, 6, 7 };

    struct EnvelopePoint
    {
        double position = 0.0;
        double value = 0.0;
    };

    struct PatternEntry
    {
        int trackIndex = 0;
        double startBeat = 0.0, endBeat = 0.0;
        double loopPlayStart = 0.0;
        std::array<EnvelopePoint, 4> envelope {};
        bool selected = false;
        int colourIndex = -1;
        PatternData::Ptr pattern;
    };

    // Every timeline pattern of every track in order, the track scroll position and the song's
    // visible range.
    explicit TimelinePatternGridUndo(SongData& song);
    ~TimelinePatternGridUndo() override;

    // The song empties every track's timeline; each kept pattern whose track index is still a
    // track gets its place, fades, colour and selection back and joins its track again; then the
    // scroll position and visible range, and the song shows the timeline.
    void Restore() override;
    // A new record of the same song.
    Ptr CloneCurrent() override;

    const std::vector<PatternEntry>& GetEntries() const { return entries; }
    double GetTrackScrollPosition() const           { return trackScrollPosition; }
    double GetViewportStart() const                 { return viewportStart; }
    double GetViewportEnd() const                   { return viewportEnd; }

private:
    std::vector<PatternEntry> entries;
    double trackScrollPosition = 0.0;
    double viewportStart = 0.0, viewportEnd = 0.0;
    SongData::Ptr song;

    JUCE_DECLARE_NON_COPYABLE(TimelinePatternGridUndo)
};
