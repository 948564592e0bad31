#include "core/NameTexts.h"
#include "core/NumericCompare.h"
#include "hosting/StreamProcessorData.h"
#include "model/ClipSceneListData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

namespace TrackDataDetail
{
// a < b, or a and b within the tolerance of positions.
bool AtOrBefore(double a, double b)
{
    return LessOrNearlyEqual(a, b, g_compare_tolerance);
}

// The order of timeline patterns: by start, then by end.
bool PatternComesBefore(const PatternData& a, const PatternData& b)
{
    if (! ApproximatelyEqual(a.GetStartBeat(), b.GetStartBeat(), g_compare_tolerance))
        return a.GetStartBeat() < b.GetStartBeat();
    return DefinitelyLess(a.GetEndBeat(), b.GetEndBeat(), g_compare_tolerance);
}
} // namespace TrackDataDetail

//==============================================================================
PatternData* TrackData::GetPattern(int index) const
{
    return dynamic_cast<PatternData*>(GetChild(index));
}

PatternData::Ptr TrackData::CopyOfPattern(const PatternData& pattern)
{
    PatternData::Ptr copy;
    if (pattern.IsClipPattern())
        copy = new ClipPatternData(pattern.GetPatternType());
    else
        copy = new PatternData(pattern.GetPatternType());
    copy->CopyPatternFrom(&pattern, true);
    return copy;
}

PatternData* TrackData::AddPattern(PatternData* pattern)
{
    if (pattern == nullptr)
        return nullptr;

    PatternData::Ptr keep = pattern;

    // 1 - 3. The song's scale lock and swing reach the pattern with the song's values.
    pattern->StopPlayback();
    if (tempo > 0.0f)
        pattern->SetBpm(tempo);

    // 4.
    auto name = pattern->GetName();
    if (name.isNotEmpty() && FindChildIndexByName(name) >= 0)
    {
        while (FindChildIndexByName(name) >= 0)
            name = IncrementNameNumber(name);
        pattern->SetName(name, pattern->GetNameSetByUser());
    }

    // 5.
    if (pattern->IsLooping())
    {
        const double from = pattern->GetLoopPlayStart();
        const double to = from + pattern->GetLoopLengthBeats();
        if (to > pattern->GetUpperBound())
            pattern->SetViewportUpperBound(to);
        pattern->ViewportData::SetEnd(to);
        pattern->ViewportData::SetStart(from);
    }

    // 6 - 7. The pattern's audio adds into the track's block.
    pattern->AttachToTrack(this, -1);
    pattern->SetAudioTarget(&blockBuffer);
    AddChild(pattern, -1);
    ResolveOverlaps(pattern);
    return pattern;
}

PatternData* TrackData::NewPattern(double start, double length, bool fromRecording)
{
    int kind = 0;
    bool loops = false;
    if (IsMainTrack())
        kind = PatternData::mainTrackPattern;
    else if (IsGroupTrack())
        kind = 0;
    else if (IsAudioTrack())
        kind = PatternData::audioPattern;
    else if (IsInstrumentTrack())
    {
        kind = PatternData::midiPattern;
        loops = ! fromRecording;
    }
    else if (IsDrumTrack() || HasTypeBit5())
        kind = PatternData::drumPattern;

    if (kind == 0)
        return nullptr;

    PatternData::Ptr pattern = new PatternData(kind);
    pattern->SetBeatRange(start, start + length);
    pattern->SetViewportUpperBound(length);
    pattern->ViewportData::SetStart(0.0);
    pattern->ViewportData::SetEnd(length);
    pattern->SetLoopRegion(pattern->GetLoopStartBeat(), length, pattern->GetLoopPlayStart());
    if (loops)
        pattern->SetLooping(true);
    pattern->SetColorIndex(colorIndex);

    if (auto* song = GetSong())
        pattern->ChangeTimeSignature(song->GetTimeSignatureNumerator(), song->GetTimeSignatureDenominator());

    return AddPattern(pattern.get());
}

void TrackData::ResolveOverlaps(PatternData* newPattern)
{
    using namespace TrackDataDetail;
    PatternData::Ptr p = newPattern;
    if (p == nullptr)
        return;

    // A pattern trimmed to nothing leaves the track.
    auto removeIfEmpty = [this](PatternData* pattern)
    {
        if (! DefinitelyLess(pattern->GetStartBeat(), pattern->GetEndBeat(), g_compare_tolerance))
            RemovePatternObject(pattern);
    };

    for (int i = GetNumChildren() - 1; i >= 0; --i)
    {
        if (IndexOfChildObject(p.get()) < 0)
            return;

        PatternData::Ptr q = GetPattern(i);
        if (q == nullptr || q == p)
            continue;

        const double ps = p->GetStartBeat(), pe = p->GetEndBeat();
        const double qs = q->GetStartBeat(), qe = q->GetEndBeat();

        // 1. P covers Q.
        if (AtOrBefore(ps, qs) && AtOrBefore(qe, pe))
        {
            if (! q->IsLocked())
            {
                RemoveChild(i, false);
                continue;
            }

            // P gives way: the part after Q becomes a pattern of its own, P ends where Q starts.
            PatternData::Ptr piece;
            if (DefinitelyLess(qe, pe, g_compare_tolerance))
                piece = p->SplitAt(qe);
            p->SetEndBeat(qs, true);
            removeIfEmpty(p.get());

            if (piece == nullptr)
                return;

            AddPattern(piece.get());
            piece->SetSelectedFlag(false);
            p = piece;
            continue;
        }

        // 2.
        if (AtOrBefore(qe, ps) || ! AtOrBefore(qe, pe))
        {
            if (DefinitelyLess(qs, ps, g_compare_tolerance) || AtOrBefore(pe, qs))
            {
                if (AtOrBefore(ps, qs) || AtOrBefore(qe, pe))
                    continue;

                // Q contains P.
                if (q->IsLocked())
                {
                    RemovePatternObject(p.get());
                    return;
                }

                PatternData::Ptr piece = q->SplitAt(ps);
                if (piece != nullptr)
                {
                    piece->SetStartBeat(pe, false);
                    AddPattern(piece.get());
                    piece->SetSelectedFlag(false);
                }
            }
            else if (q->IsLocked())
            {
                // Q starts inside P and ends after it.
                p->SetEndBeat(qs, false);
                removeIfEmpty(p.get());
            }
            else
            {
                q->SetStartBeat(pe, false);
            }
            continue;
        }

        // 3. Q starts before P and ends inside it.
        if (q->IsLocked())
        {
            p->SetStartBeat(qe, false);
            removeIfEmpty(p.get());
        }
        else
        {
            q->SetEndBeat(ps, false);
        }
    }
}

bool TrackData::RemovePatternIfUnlocked(int index)
{
    PatternData::Ptr pattern = GetPattern(index);
    if (pattern == nullptr)
        return false;
    if (pattern->IsLocked())
        return true;

    if (pattern->IsPlaying())
        pattern->StopPlayback();
    RemoveChildAt(index, false);
    return IndexOfChildObject(pattern.get()) < 0;
}

void TrackData::RemoveChildAt(int index, bool keepPlace)
{
    DetachPatternAudio(GetPattern(index));
    ChildListData::RemoveChildAt(index, keepPlace);
}

void TrackData::Clear()
{
    DetachAllPatternAudio();
    ChildListData::Clear();
}

void TrackData::DetachPatternAudio(PatternData* pattern)
{
    if (pattern != nullptr && pattern->GetAudioTarget() == &blockBuffer)
        pattern->SetAudioTarget(nullptr);
}

void TrackData::DetachAllPatternAudio()
{
    for (int i = 0; i < GetNumChildren(); ++i)
        DetachPatternAudio(GetPattern(i));
}

void TrackData::RemovePatternObject(PatternData* pattern)
{
    const int index = IndexOfChildObject(pattern);
    if (index >= 0)
        RemoveChild(index, false);
}

void TrackData::SelectChild(int index, bool exclusive)
{
    SelectPattern(index, exclusive, true);
}

void TrackData::SelectPattern(int index, bool exclusive, bool baseExclusive)
{
    if (exclusive)
    {
        ChildListData::SelectChild(index, baseExclusive);
        return;
    }

    if (auto* pattern = GetPattern(index))
        pattern->SetSelectedFlag(false);
    ChildListData::SelectChild(-1, baseExclusive);

    for (int i = 0; i < GetNumChildren(); ++i)
    {
        if (i == index)
            continue;
        if (auto* other = GetPattern(i); other != nullptr && other->IsSelected())
        {
            ChildListData::SelectChild(i, baseExclusive);
            return;
        }
    }
}

void TrackData::SortChildren()
{
    PatternData::Ptr selected = GetPattern(GetSelectedIndex());

    // Insertion sort through swaps: stable, and the list keeps every entry.
    for (int i = 1; i < GetNumChildren(); ++i)
    {
        for (int j = i; j > 0; --j)
        {
            auto* a = GetPattern(j - 1);
            auto* b = GetPattern(j);
            if (a == nullptr || b == nullptr || ! TrackDataDetail::PatternComesBefore(*b, *a))
                break;
            SwapChildren(j - 1, j);
        }
    }

    if (selected != nullptr)
        SelectPattern(IndexOfChildObject(selected.get()), true, false);
}

void TrackData::SortAndResolve()
{
    PatternData::Ptr remembered = GetPattern(GetSelectedIndex());
    SortChildren();

    juce::ReferenceCountedArray<PatternData> order;
    if (auto* selected = GetPattern(GetSelectedIndex()))
        order.add(selected);
    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* pattern = GetPattern(i); pattern != nullptr && pattern->IsSelected() && ! order.contains(pattern))
            order.add(pattern);

    for (auto* pattern : order)
        if (IndexOfChildObject(pattern) >= 0)
            ResolveOverlaps(pattern);

    if (remembered != nullptr && IndexOfChildObject(remembered.get()) >= 0)
        SelectPattern(IndexOfChildObject(remembered.get()), true, false);
}

int TrackData::FindPatternAt(double beat) const
{
    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* pattern = GetPattern(i))
            if (TrackDataDetail::AtOrBefore(pattern->GetStartBeat(), beat)
                && DefinitelyLess(beat, pattern->GetEndBeat(), g_compare_tolerance))
                return i;
    return -1;
}

int TrackData::FindPatternStartingAt(double beat) const
{
    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* pattern = GetPattern(i))
            if (TrackDataDetail::AtOrBefore(beat, pattern->GetStartBeat()))
                return i;
    return -1;
}

int TrackData::IndexOfPattern(const PatternData* pattern) const
{
    if (pattern == nullptr)
        return -1;

    for (int i = GetNumChildren() - 1; i >= 0; --i)
        if (auto* child = GetPattern(i); child != nullptr && child->GetUid() == pattern->GetUid())
            return i;
    return -1;
}

int TrackData::CountPatternsInRange(double from, double to) const
{
    if (! (from < to))
        return 0;

    int count = 0;
    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* pattern = GetPattern(i))
            if (pattern->GetEndBeat() > from && pattern->GetStartBeat() < to)
                ++count;
    return count;
}

double TrackData::GetPatternsEnd() const
{
    const int last = GetRowCount() - 1;
    auto* owner = this;
    if (IsDrumSoundTrack() && GetSubTrackMaster() != nullptr)
        owner = GetSubTrackMaster();
    if (auto* pattern = owner->GetPattern(last))
        return pattern->GetEndBeat();
    return 0.0;
}

void TrackData::SetPatternsLocked(bool locked, bool timelineView)
{
    if (timelineView)
    {
        for (int i = 0; i < GetNumChildren(); ++i)
            if (auto* pattern = GetPattern(i))
                pattern->SetLocked(locked);
        return;
    }

    for (int i = 0; i < GetNumClipSlots(); ++i)
        if (auto clip = GetClip(i))
            clip->SetLocked(locked);
}

bool TrackData::AnyPatternLocked(bool timelineView) const
{
    if (timelineView)
    {
        for (int i = 0; i < GetNumChildren(); ++i)
            if (auto* pattern = GetPattern(i); pattern != nullptr && pattern->IsLocked())
                return true;
        return false;
    }

    for (int i = 0; i < GetNumClipSlots(); ++i)
        if (auto clip = GetClip(i); clip != nullptr && clip->IsLocked())
            return true;
    return false;
}

void TrackData::MoveContentTo(TrackData* target)
{
    if (target == nullptr || target == this)
        return;

    juce::ReferenceCountedArray<PatternData> patterns;
    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* pattern = GetPattern(i))
            patterns.add(pattern);

    for (auto* pattern : patterns)
        target->AddPattern(pattern);
    DetachAllPatternAudio();
    ChildListData::Clear();

    const int slots = GetNumClipSlots();
    for (int i = 0; i < slots; ++i)
    {
        ClipPatternData::Ptr clip = GetClip(i);
        if (clip == nullptr)
            continue;
        {
            const juce::ScopedLock sl(clipLock);
            clipSlots.set(i, nullptr);
        }
        target->SetClipPattern(i, clip.get(), false);
    }

    PostGuiNotice(DT_PATTERN, DF_REMOVE);
}

void TrackData::DuplicateSelectedPatterns()
{
    juce::ReferenceCountedArray<PatternData> selected;
    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* pattern = GetPattern(i); pattern != nullptr && pattern->IsSelected())
            selected.add(pattern);

    for (auto* pattern : selected)
    {
        PatternData::Ptr copy = CopyOfPattern(*pattern);
        copy->MoveStartKeepingLength(pattern->GetEndBeat(), true);
        copy->SetColorIndex(colorIndex);
        AddPattern(copy.get());
        copy->SetSelectedFlag(true);
    }

    SortAndResolve();
}

PatternData* TrackData::GetPatternAt(int index, bool timelineView) const
{
    if (timelineView)
        return GetPattern(index);
    return GetClip(index).get();
}

bool TrackData::HasTimelineNotesAt(int pitch) const
{
    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* pattern = GetPattern(i))
            if (auto* notes = pattern->GetSemitoneArray(); notes != nullptr && notes->GetNoteCountAt(pitch) > 0)
                return true;
    return false;
}

bool TrackData::HasClipNotesAt(int pitch) const
{
    for (int i = 0; i < GetNumClipSlots(); ++i)
        if (auto clip = GetClip(i))
            if (auto* notes = clip->GetSemitoneArray(); notes != nullptr && notes->GetNoteCountAt(pitch) > 0)
                return true;
    return false;
}

void TrackData::RenderTimelineRange(double songBeat, double lengthBeats, bool recordingInput, double blockOffset)
{
    if (! (lengthBeats > 0.0))
        return;

    const double a = songBeat;
    const double b = lengthBeats;
    currentBlockPattern = nullptr;

    // No list is built: the audio thread allocates nothing.
    auto renderOne = [this, a, b, recordingInput, blockOffset](PatternData* pattern)
    {
        if (pattern == nullptr
            || ! DefinitelyLess(a, pattern->GetEndBeat(), g_compare_tolerance)
            || ! DefinitelyLess(pattern->GetStartBeat(), a + b, g_compare_tolerance))
            return;

        if (currentBlockPattern == nullptr)
            currentBlockPattern = pattern;

        // While the track records its input only drum patterns play along (note patterns join in
        // with overdub once recording sets it).
        if (recordingInput && ! pattern->IsDrumPattern())
            return;

        pattern->RenderBlock(this, a, b, blockOffset);
    };

    if (frozen)
    {
        const juce::ScopedLock sl(frozenLock);
        for (auto* pattern : frozenPatterns)
            renderOne(pattern);
        return;
    }

    for (int i = 0; i < GetNumChildren(); ++i)
        renderOne(GetPattern(i));
}

void TrackData::RenderClipsBlock(double songBeat, double lengthBeats, bool split)
{
    const double a = songBeat;
    const double b = lengthBeats;
    playingClip = -1;

    for (int i = 0;; ++i)
    {
        ClipPatternData::Ptr clip;
        {
            const juce::ScopedLock sl(clipLock);
            if (i >= clipSlots.size())
                break;
            clip = clipSlots.getUnchecked(i);
        }

        if (clip == nullptr || ! clip->IsLaunched())
            continue;

        const double start = clip->GetStartBeat();
        const double end = clip->GetEndBeat();
        const bool overlaps = start >= 0.0 && start < a + b && a < end && clip->GetLengthBeats() > 0.0;
        if (! clip->IsPlaying() && ! clip->IsRecording() && ! overlaps)
            continue;

        bool previewActive = false;
        {
            const juce::ScopedLock sl(previewLock);
            previewActive = previewClip != nullptr || previewLoading;
        }

        if (! previewActive)
        {
            if (! split)
            {
                clip->RenderBlock(this, a, b, 0.0);
            }
            else if (a <= start && start < a + b)
            {
                RenderTimelineRange(a, start - a, false, 0.0);
                clip->RenderBlock(this, start, a + b - start, start - a);
            }
            else if (a < end && end < a + b)
            {
                clip->RenderBlock(this, a, end - a, 0.0);
                RenderTimelineRange(end, a + b - end, false, end - a);
            }
            else
            {
                clip->RenderBlock(this, a, b, 0.0);
            }
        }

        playingClip = i;
    }

    if (split && playingClip < 0)
        RenderTimelineRange(a, b, false, 0.0);
}

void TrackData::StopTimelinePatterns()
{
    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* pattern = GetPattern(i))
            pattern->StopPlayback();
}

//==============================================================================
void TrackData::SetClipSceneList(ClipSceneListData* scenes)
{
    clipSceneList = scenes;
}

ClipSceneListData* TrackData::GetClipSceneList() const
{
    return dynamic_cast<ClipSceneListData*>(clipSceneList.get());
}

ClipPatternData::Ptr TrackData::GetClipPattern(int index) const
{
    return GetClip(index >= 0 ? index : selectedClip);
}

int TrackData::CountClips() const
{
    const juce::ScopedLock sl(clipLock);
    int count = 0;
    for (auto* clip : clipSlots)
        if (clip != nullptr)
            ++count;
    return count;
}

int TrackData::FindClipSlot(const PatternData* clip) const
{
    const juce::ScopedLock sl(clipLock);
    for (int i = 0; i < clipSlots.size(); ++i)
        if (clip != nullptr && clipSlots.getObjectPointerUnchecked(i) == clip)
            return i;
    return -1;
}

void TrackData::SetClipPattern(int index, ClipPatternData* clip, bool select)
{
    if (index < 0)
        return;

    if (clip != nullptr)
    {
        clip->SetParent(this);
        clip->AttachToTrack(this, index);
        clip->SetSceneIndex(index, GetClipSceneList());
        if (tempo > 0.0f)
            clip->SetBpm(tempo);
        if (auto* song = GetSong())
            clip->ChangeTimeSignature(song->GetTimeSignatureNumerator(), song->GetTimeSignatureDenominator());
    }

    {
        const juce::ScopedLock sl(clipLock);
        if (clip == nullptr && index >= clipSlots.size())
            return;
        while (clipSlots.size() <= index)
            clipSlots.add(nullptr);
        clipSlots.set(index, clip);
    }

    if (select && clip != nullptr)
        SelectClip(index, true);
}

void TrackData::InsertClipSlot(int index, ClipPatternData* clip)
{
    {
        const juce::ScopedLock sl(clipLock);
        if (juce::isPositiveAndBelow(index, clipSlots.size()))
            clipSlots.insert(index, clip);
        else
            clipSlots.add(clip);
    }

    if (index >= 0 && selectedClip > index)
        ++selectedClip;

    if (clip != nullptr)
        clip->SetParent(this);
    RenumberClips();
}

void TrackData::ClearClipSlot(int index, bool removeSlot, bool force)
{
    if (! juce::isPositiveAndBelow(index, GetNumClipSlots()))
        return;

    if (auto clip = GetClip(index))
    {
        if (! force && clip->IsLocked())
            return;
        if (clip->IsPlayingOrQueued())
            clip->StopPlayback();
    }

    if (! removeSlot)
    {
        const juce::ScopedLock sl(clipLock);
        clipSlots.set(index, nullptr);
        return;
    }

    {
        const juce::ScopedLock sl(clipLock);
        clipSlots.remove(index);
        clipSlots.minimiseStorageOverheads();
    }

    if (selectedClip > index)
        --selectedClip;
    RenumberClips();
}

void TrackData::MoveClip(int from, int to)
{
    const int slots = GetNumClipSlots();
    if (! juce::isPositiveAndBelow(from, slots) || ! juce::isPositiveAndBelow(to, slots) || from == to)
        return;

    ClipPatternData::Ptr moving = GetClip(from);
    const int step = from < to ? 1 : -1;

    for (int i = from; i != to; i += step)
    {
        ClipPatternData::Ptr next = GetClip(i + step);
        SetClipPattern(i, next.get(), true);
    }

    SetClipPattern(to, moving.get(), true);
}

ClipPatternData* TrackData::NewClip(int slot, double lengthBeats, int patternType)
{
    if (slot < 0)
        return nullptr;

    ClipPatternData::Ptr clip = new ClipPatternData(patternType);
    clip->SetViewportUpperBound(lengthBeats);
    clip->ViewportData::SetStart(0.0);
    clip->ViewportData::SetEnd(lengthBeats);
    clip->SetBeatRange(clip->GetStartBeat(), lengthBeats);
    clip->SetLoopRegion(clip->GetLoopStartBeat(), lengthBeats, clip->GetLoopPlayStart());
    clip->SetLooping(true);
    clipRecordSlot = -1;
    SetClipPattern(slot, clip.get(), true);
    return clip.get();
}

ClipPatternData* TrackData::CopyPatternToClip(int slot, const PatternData* pattern)
{
    if (pattern == nullptr || slot < 0)
        return nullptr;

    ClipPatternData::Ptr clip = new ClipPatternData(pattern->GetPatternType());
    clip->CopyPatternFrom(pattern, true);
    SetClipPattern(slot, clip.get(), true);
    return clip.get();
}

void TrackData::RenumberClips()
{
    juce::ReferenceCountedArray<ClipPatternData> clips;
    {
        const juce::ScopedLock sl(clipLock);
        clips = clipSlots;
    }

    auto* scenes = GetClipSceneList();
    for (int i = 0; i < clips.size(); ++i)
    {
        if (auto* clip = clips.getObjectPointerUnchecked(i))
        {
            clip->AttachToTrack(this, i);
            clip->SetSceneIndex(i, scenes);
        }
    }
}

void TrackData::SelectClip(int index, bool select)
{
    selectedClip = index;

    // The song's scene selection and the hardware binding follow with the song's launcher.
    const juce::ScopedLock sl(clipLock);
    if (juce::isPositiveAndBelow(index, clipSlots.size()))
        if (auto* clip = clipSlots.getObjectPointerUnchecked(index))
            clip->SetSelectedFlag(select);
}

void TrackData::DeselectAllClips()
{
    selectedClip = -1;
    const juce::ScopedLock sl(clipLock);
    for (auto* clip : clipSlots)
        if (clip != nullptr)
            clip->SetSelectedFlag(false);
}

void TrackData::SetRecordingClip(ClipPatternData* clip)
{
    if (clip == clipRecordingPattern.get())
        return;

    PatternData::Ptr current = clipRecordingPattern;

    if (clip == nullptr && current != nullptr)
    {
        clipRecordSlot = -1;

        if (! current->IsPlaying() && current->IsStopQueued())
            current->StopPlayback();

        if (current->IsEmptyPattern() && ! current->IsLocked())
        {
            const int slot = FindClipSlot(current.get());
            if (slot >= 0)
            {
                SetClipPattern(slot, nullptr, false);
                PostGuiNotice(DT_PATTERN, DF_REMOVE);
            }
        }
    }

    if (current != nullptr && current->IsRecording() && clip != nullptr)
    {
        nextClipRecordingPattern = clip;
    }
    else
    {
        clipRecordingPattern = clip;
        nextClipRecordingPattern = nullptr;
    }

    PostGuiNotice(DT_PATTERN, DF_RECORD);
}

int TrackData::GetNumClipSlots() const
{
    const juce::ScopedLock sl(clipLock);
    return clipSlots.size();
}

ClipPatternData::Ptr TrackData::GetClip(int slot) const
{
    const juce::ScopedLock sl(clipLock);
    return juce::isPositiveAndBelow(slot, clipSlots.size()) ? clipSlots.getUnchecked(slot) : nullptr;
}

void TrackData::SetClip(int slot, ClipPatternData* clip)
{
    if (clip != nullptr)
    {
        clip->AttachToTrack(this, slot);

        if (tempo > 0.0f)
            clip->SetBpm(tempo);
    }

    const juce::ScopedLock sl(clipLock);

    if (juce::isPositiveAndBelow(slot, clipSlots.size()))
        clipSlots.set(slot, clip);
}

void TrackData::ClearClipSlots()
{
    selectedClip = -1;
    const juce::ScopedLock sl(clipLock);

    for (int i = 0; i < clipSlots.size(); ++i)
        clipSlots.set(i, nullptr);
}

int TrackData::GetNumFrozenPatterns() const
{
    const juce::ScopedLock sl(frozenLock);
    return frozenPatterns.size();
}

PatternData::Ptr TrackData::GetFrozenPattern(int index) const
{
    const juce::ScopedLock sl(frozenLock);
    return frozenPatterns[index];
}

void TrackData::AddFrozenPattern(PatternData* pattern)
{
    if (pattern == nullptr)
        return;

    const juce::ScopedLock sl(frozenLock);
    frozenPatterns.add(pattern);
}
