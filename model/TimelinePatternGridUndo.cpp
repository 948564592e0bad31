#include "model/TimelinePatternGridUndo.h"

#include "model/AudioEnvelopeData.h"
#include "model/TrackData.h"

TimelinePatternGridUndo::TimelinePatternGridUndo(SongData& owner)
    : UndoAction(&owner), song(&owner)
{
    for (int t = 0; t < song->GetNumTracks(); ++t)
    {
        auto* track = song->GetTrack(t);
        if (track == nullptr)
            continue;

        for (int i = 0; i < track->GetNumChildren(); ++i)
        {
            auto* pattern = track->GetPattern(i);
            if (pattern == nullptr)
                continue;

            PatternEntry entry;
            entry.trackIndex = t;
            entry.startBeat = pattern->GetStartBeat();
            entry.endBeat = pattern->GetEndBeat();
            entry.loopPlayStart = pattern->GetLoopPlayStart();
            if (auto* envelope = pattern->GetTimelineEnvelope())
            {
                for (size_t k = 0; k < keptEnvelopePoints.size(); ++k)
                {
                    const auto point = envelope->GetPoint(keptEnvelopePoints[k]);
                    entry.envelope[k] = { point.position, point.level };
                }
            }
            entry.selected = pattern->IsSelected();
            entry.colourIndex = pattern->GetColorIndex();
            entry.pattern = pattern;
            entries.push_back(std::move(entry));
        }
    }

    trackScrollPosition = song->GetTrackScrollPosition();
    viewportStart = song->GetStart();
    viewportEnd = song->GetEnd();
}

TimelinePatternGridUndo::~TimelinePatternGridUndo()
{
    while (! entries.empty())
        entries.pop_back();
    song = nullptr;
}

void TimelinePatternGridUndo::Restore()
{
    if (song == nullptr)
        return;

    song->ClearAllTimelinePatterns();

    for (const auto& entry : entries)
    {
        if (entry.trackIndex < 0 || entry.trackIndex >= song->GetNumTracks())
            continue;
        auto* track = song->GetTrack(entry.trackIndex);
        if (track == nullptr)
            continue;

        auto& pattern = *entry.pattern;
        pattern.SetBeatRange(entry.startBeat, entry.endBeat);
        pattern.SetLoopRegion(pattern.GetLoopStartBeat(), pattern.GetLoopEndBeat(), entry.loopPlayStart);

        if (auto* envelope = pattern.GetTimelineEnvelope())
        {
            envelope->SetPoint(AudioEnvelopeData::startIndex, 0.0, 0.0);
            for (size_t k = 0; k < keptEnvelopePoints.size(); ++k)
                envelope->SetPoint(keptEnvelopePoints[k], entry.envelope[k].position, entry.envelope[k].value);
            envelope->SetPoint(AudioEnvelopeData::releaseIndex, 0.0, 0.0);
        }

        track->AddPattern(entry.pattern.get());
        pattern.SetColorIndex(entry.colourIndex);
        pattern.SetSelectedFlag(entry.selected);

        if (entry.selected)
        {
            const int position = track->IndexOfChildObject(entry.pattern.get());
            if (position >= 0)
                track->SelectChild(position, true);
        }
    }

    // Selecting a pattern exclusively clears the flags of the others on its track: a selection of
    // several patterns comes back whole.
    for (const auto& entry : entries)
        entry.pattern->SetSelectedFlag(entry.selected);

    song->SetTrackScrollPosition(trackScrollPosition);
    song->SetStart(viewportStart);
    song->SetEnd(viewportEnd);
    song->SetTimelineView();
}

UndoAction::Ptr TimelinePatternGridUndo::CloneCurrent()
{
    return song != nullptr ? new TimelinePatternGridUndo(*song) : nullptr;
}
