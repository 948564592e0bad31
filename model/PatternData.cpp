#include "model/PatternData.h"
#include "audio/AudioMemoryPlayer.h"
#include "audio/AudioStreamPlayer.h"
#include "audio/BaseAudioPlayer.h"
#include "core/AppGlobals.h"
#include "core/InterfaceScale.h"
#include "core/NumericCompare.h"
#include "core/Options.h"
#include "core/WorkerThreadPool.h"
#include "hosting/StreamProcessorData.h"
#include "model/AudioEnvelopeData.h"
#include "model/ClipPaletteSource.h"
#include "model/ClipSceneListData.h"
#include "model/KeyChangeList.h"
#include "model/PatternDataDetail.h"
#include "model/RackData.h"
#include "model/SwingPreset.h"
#include "model/TrackData.h"
#include "server/GraphRequests.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"
#include "server/ServerServices.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <cmath>
#include <cstdlib>

namespace PatternDataDetail
{
constexpr int standardRowHeightAtScaleOne = 40;
} // namespace PatternDataDetail


//==============================================================================
PatternData::PatternData(int type)
    : juce::ThreadPoolJob("PatternDataJob"),
      patternType(type)
{
    Initialise();
}

PatternData::~PatternData()
{
    if (g_worker_thread_pool != nullptr)
        g_worker_thread_pool->RemoveJob(this);

    if (automationSet != nullptr && automationSet->GetParent() == this)
        automationSet->SetParent(nullptr);
    keyChanges.reset();
    drumSoundAutomationSets.clear();
    automationSet = nullptr;
    semitones = nullptr;
    renderEnvelope.reset();
    timelineEnvelope.reset();
    patternEnvelope.reset();
    scaleLock = nullptr;
}

void PatternData::Initialise()
{
    tagName = "pattern";
    SetTypeTag(DT_PATTERN);

    if (patternType == midiPattern)
        EnableZoomLimit();

    scaleLock = new ScaleLockData();
    patternEnvelope = std::make_unique<AudioEnvelopeData>();
    timelineEnvelope = std::make_unique<AudioEnvelopeData>();
    timelineEnvelope->SetRelativeRelease();
    renderEnvelope = std::make_unique<AudioEnvelopeData>();
    semitones = new SemitoneArray();

    automationSet = new AutomationSet();
    automationSet->SetParent(this);

    keyChanges = MakeKeyChangeList();

    loopStartBeat = 0.0;
    loopEndBeat = GetLengthBeats();
    loop = (patternType == drumPattern);

    for (auto& cursor : noteCursors)
        cursor = -1;

    const int standardRow = juce::roundToInt(PatternDataDetail::standardRowHeightAtScaleOne * InterfaceScale::GetScaleFactor());
    ComputeKeyHeightLimits(standardRow, standardRow, minimumKeyHeight, maximumKeyHeight);

    random.setSeed(242);
    UpdateVisiblePitchCount();

    for (auto& value : controllerStartValues)
        value = -1.0;
}

void PatternData::ComputeKeyHeightLimits(int standardRowHeight, int secondRowHeight, int& minimum, int& maximum)
{
    minimum = juce::jmax(secondRowHeight / 2, standardRowHeight / 4);
    maximum = 2 * standardRowHeight;
}

void PatternData::SetKeyHeightLimits(int minimum, int maximum)
{
    minimumKeyHeight = minimum;
    maximumKeyHeight = maximum;
}

//==============================================================================
double PatternData::GetLengthBeats() const
{
    return juce::jmax(0.0, endBeat - startBeat);
}

void PatternData::SetLoopRegion(double start, double end, double playStart)
{
    loopStartBeat = start;
    loopEndBeat = end;
    loopPlayStart = playStart;
}

void PatternData::SetPlayFlags(bool isPlaying, bool isStartQueued, bool isStopQueued)
{
    playing = isPlaying;
    startQueued = isStartQueued;
    stopQueued = isStopQueued;
}

double PatternData::GetFadeInLength() const
{
    return timelineEnvelope->GetAttackPoint().position - timelineEnvelope->GetStartPoint().position;
}

double PatternData::GetFadeOutLength() const
{
    return timelineEnvelope->GetReleasePoint().position - timelineEnvelope->GetSustainPoint().position;
}

void PatternData::DeselectAllNotes()
{
    semitones->DeselectAll();
}

//==============================================================================
void PatternData::CopyPatternFrom(const PatternData* source, bool deep)
{
    if (source == nullptr || source == this)
        return;

    GraphTEObject::CopyFrom(source);

    if (source->bpm > 0.0)
        bpm = source->bpm;

    timeSignatureNumerator = source->timeSignatureNumerator;
    timeSignatureDenominator = source->timeSignatureDenominator;

    // The source's audio player: shared, or a new one of its kind with its settings and file.
    if (audioPlayer == nullptr && source->audioPlayer != nullptr)
    {
        if (! deep)
        {
            audioPlayer = source->audioPlayer;
        }
        else
        {
            BaseAudioPlayer::Ptr copy;
            if (source->audioPlayer->IsInMemory())
                copy = new AudioMemoryPlayer(bpm);
            else
                copy = new AudioStreamPlayer(bpm);
            copy->CopySettingsFrom(*source->audioPlayer);
            audioPlayer = copy;
        }
        audioFilePath = source->audioFilePath;
    }

    startBeat = source->startBeat;
    endBeat = source->endBeat;
    playBackRatio = source->playBackRatio;
    originalFileBpm = source->originalFileBpm;

    if (source->IsFrozen() && source->unfrozenRegionEnd > source->unfrozenRegionStart)
    {
        loopPlayStart = source->unfrozenPlayStart;
        loopStartBeat = source->unfrozenRegionStart;
        loopEndBeat = source->unfrozenRegionEnd;
    }
    else
    {
        loopPlayStart = source->loopPlayStart;
        loopStartBeat = source->loopStartBeat;
        loopEndBeat = source->loopEndBeat;
    }

    locked = source->locked;
    stepSequencerMode = source->stepSequencerMode;
    colourSource = source->colourSource;
    patternEnvelope->CopyFrom(source->patternEnvelope.get());
    timelineEnvelope->CopyFrom(source->timelineEnvelope.get());
    loopXfadeLength = source->loopXfadeLength;
    loop = source->loop;
    active = source->active;
    playMutualExclusive = source->playMutualExclusive;
    audioFileLengthBeats = source->audioFileLengthBeats;
    useAdaptiveGrid = source->useAdaptiveGrid;
    useTriplets = source->useTriplets;
    ViewportData::CopyFrom(*source);
    selectionStart = source->selectionStart;
    selectionEnd = source->selectionEnd;
    lowNote = source->lowNote;
    highNote = source->highNote;
    lowNoteBound = source->lowNoteBound;
    highNoteBound = source->highNoteBound;
    trackIndex = source->trackIndex;
    defaultNoteSize = source->defaultNoteSize;
    patternType = source->patternType;
    gridSize = source->gridSize;
    snapToGrid = source->snapToGrid;
    swingEnabled = source->swingEnabled;
    swingPreset = source->swingPreset;
    colorIndex = source->colorIndex;
    iconName = source->iconName;
    defaultFileBpm = source->defaultFileBpm;
    blockAudioQuickLoad = source->blockAudioQuickLoad;
    forceStreamingAudio = source->forceStreamingAudio;
    reverseAudio = source->reverseAudio;
    flagAfterSavedRegion = source->flagAfterSavedRegion;
    accent = source->accent;

    // What is kept as read travels with the copy, so a copied pattern writes what its source does.
    keptAudioAttributes = source->keptAudioAttributes;
    keptForeignAttributes = source->keptForeignAttributes;
    keptForeignChildren.clear();
    for (auto* child : source->keptForeignChildren)
        keptForeignChildren.add(new juce::XmlElement(*child));

    if (deep)
    {
        if (semitones == nullptr || semitones == source->semitones)
            semitones = new SemitoneArray();
        semitones->CopyFrom(*source->semitones);

        if (automationSet == nullptr || automationSet == source->automationSet)
        {
            automationSet = new AutomationSet();
            automationSet->SetParent(this);
        }
        if (source->automationSet != nullptr)
            automationSet->CopyFrom(source->automationSet.get());

        drumSoundAutomationSets.clear();
        for (auto* set : source->drumSoundAutomationSets)
        {
            AutomationSet::Ptr copy = new AutomationSet();
            copy->MarkAsDrumSoundSet();
            copy->CopyFrom(set);
            drumSoundAutomationSets.add(copy);
        }
    }
    else
    {
        semitones = source->semitones;
        if (source->automationSet != nullptr)
            automationSet = source->automationSet;
        drumSoundAutomationSets = source->drumSoundAutomationSets;
    }

    UpdateVisiblePitchCount();
}

void PatternData::SetBpm(double newBpm)
{
    if (std::abs(newBpm - bpm) >= 1.0e-4)
    {
        // A file that is not stretched keeps its speed: its beat positions follow the tempo.
        if (IsAudioPattern() && audioPlayer != nullptr && ! audioPlayer->IsStretchEnabled() && bpm > 0.0)
            ScaleTime(newBpm / bpm);
        bpm = newBpm;
        if (automationSet != nullptr)
            automationSet->SetTempo(newBpm);
    }

    if (audioPlayer != nullptr)
        audioPlayer->SetSongTempo(newBpm);
}

void PatternData::AttachToTrack(TrackData* track, int index)
{
    if (track == nullptr)
        return;

    trackIndex = track->GetIndex();
    attachIndex = index;
    ownerTrack = track;
}

TrackData* PatternData::GetOwnerTrack() const
{
    return dynamic_cast<TrackData*>(ownerTrack.get());
}

//==============================================================================
// Placement and the loop region.

double PatternData::MoveStartKeepingLength(double x, bool absolute)
{
    const double oldStart = startBeat;
    const double oldEnd = endBeat;
    const double oldLength = oldEnd - oldStart;

    if (! absolute)
        x += startBeat;
    startBeat = x < 0.0 ? 0.0 : x;
    SetEndBeat(oldStart < oldEnd ? startBeat + oldLength : oldEnd, true);
    return startBeat;
}

void PatternData::SetLengthBeats(double length)
{
    if (length > 0.0)
        endBeat = startBeat + length;
}

void PatternData::SetStartBeat(double x, bool keepEnvelope)
{
    if (x == startBeat)
        return;

    const double s = startBeat;
    const double e = endBeat;

    // 1. The timeline fades follow a start moved to the right.
    if (! keepEnvelope && x > s)
    {
        auto& env = *timelineEnvelope;
        const double fadeIn = GetFadeInLength();
        const double fadeOut = GetFadeOutLength();
        const double cut = x - s;
        auto removeFadeIn = [&env]
        {
            env.SetAttackPoint(0.0, 1.0);
            env.SetAttackControlPoint(0.0, 0.5);
        };

        if (x < s + fadeIn && fadeIn > 0.0)
        {
            const auto attack = env.GetAttackPoint();
            env.SetAttackPoint(juce::jmax(0.0, attack.position - cut), attack.level);
            const auto control = env.GetAttackControlPoint();
            if (control.enabled && control.position <= cut)
                env.SetAttackControlPoint(0.0, 0.5);
        }
        else if (x < e - fadeOut)
        {
            removeFadeIn();
        }
        else if (fadeOut > 0.0)
        {
            const auto sustain = env.GetSustainPoint();
            env.SetSustainPoint(x - (e - fadeOut) + sustain.position, sustain.level);
            const auto control = env.GetReleaseControlPoint();
            if (control.enabled && e + control.position <= x)
                env.SetReleaseControlPoint(0.0, 0.5);
            removeFadeIn();
        }
    }

    // 2 - 4. The content stays in place on the timeline.
    const double b = juce::jmax(x, 0.0);
    const double shift = s >= 0.0 ? b - s : 0.0;

    if (loop)
    {
        startBeat = b;
        const double length = GetLoopLengthBeats();
        double p = loopPlayStart + shift;
        if (loopEndBeat <= p)
            p = loopStartBeat + WrapToRange(p - loopStartBeat, length);
        else if (loopStartBeat <= loopPlayStart)
            p = loopStartBeat + std::abs(WrapToRange(p - loopStartBeat, length));
        SetLoopPlayStart(p);
    }
    else if (loopPlayStart + shift < 0.0)
    {
        startBeat = s - loopPlayStart;
        loopPlayStart = 0.0;
    }
    else
    {
        loopPlayStart += shift;
        startBeat = b;
    }

    // 5.
    UpdateViewportUpperBound();
}

void PatternData::SetEndBeat(double x, bool keepEnvelope)
{
    if (x == endBeat)
        return;

    const double s = startBeat;
    const double e = endBeat;

    if (! keepEnvelope && x < e)
    {
        auto& env = *timelineEnvelope;
        const double fadeIn = GetFadeInLength();
        const double fadeOut = GetFadeOutLength();
        auto removeFadeOut = [&env]
        {
            env.SetSustainPoint(0.0, 1.0);
            env.SetReleaseControlPoint(0.0, 0.0);
            env.SetReleasePoint(0.0, 0.0);
        };

        const auto attack = env.GetAttackPoint();
        if (x < s + fadeIn && fadeIn > 0.0 && attack.position > 0.0)
        {
            env.SetAttackPoint(x - s, attack.level);
            const auto control = env.GetAttackControlPoint();
            if (control.enabled && control.position > x - s)
                env.SetAttackControlPoint(0.0, 0.5);
            removeFadeOut();
        }
        else if (x < e - fadeOut)
        {
            removeFadeOut();
        }
        else if (fadeOut > 0.0 && env.GetSustainPoint().position != 0.0)
        {
            const auto sustain = env.GetSustainPoint();
            env.SetSustainPoint(e - x + sustain.position, sustain.level);
            const auto control = env.GetReleaseControlPoint();
            if (control.enabled && e + control.position > x)
                env.SetReleaseControlPoint(0.0, 0.0);
        }
    }

    endBeat = x;
    UpdateViewportUpperBound();
    MarkChanged();
}

void PatternData::SetLoopStartBeat(double x, bool keepEnd)
{
    const double length = GetLoopLengthBeats();
    if (x >= loopEndBeat && ! keepEnd)
        loopEndBeat = x + length;
    loopStartBeat = (IsAudioPattern() && HasAudioPlayer() && x < 0.0) ? 0.0 : x;

    if (GetLoopLengthBeats() <= 0.0)
        return;
    if (loop)
        SetLoopPlayStart(loopStartBeat);
    MarkChanged();
}

void PatternData::SetLoopEndBeat(double x, bool keepStart)
{
    const double length = GetLoopLengthBeats();
    if (x <= loopStartBeat && ! keepStart)
    {
        x = juce::jmin(x, GetUpperBound());
        loopStartBeat = x - length;
    }
    loopEndBeat = x;

    if (GetLoopLengthBeats() <= 0.0)
        return;
    if (loop && loopEndBeat < loopPlayStart)
        loopPlayStart = loopStartBeat;
    MarkChanged();
}

void PatternData::SetLoopLength(double length)
{
    if (loop)
        SetViewportUpperBound(length);
    SetLoopEndBeat(loopStartBeat + length, false);
}

void PatternData::MoveLoopRegion(double x)
{
    const double length = GetLoopLengthBeats();
    x = PatternDataDetail::LimitBetween(GetLowerBound(), GetUpperBound() - length, x);
    loopStartBeat = x;
    loopEndBeat = x + length;
    if (loop)
        SetLoopPlayStart(loopStartBeat);
    MarkChanged();
}

void PatternData::MoveLoopRegionLeft()
{
    const double length = GetLoopLengthBeats();
    if (loopStartBeat - length < 0.0)
        return;

    loopStartBeat -= length;
    loopEndBeat -= length;

    if (std::abs(GetLength() - length) < PatternDataDetail::tolerance)
        ViewportData::ScrollTo(loopStartBeat);
    else if (loopStartBeat < GetStart())
        SetStart(loopStartBeat);
    MarkChanged();
}

void PatternData::MoveLoopRegionRight()
{
    const double length = GetLoopLengthBeats();
    if (loopEndBeat + length > GetUpperBound())
        return;

    loopStartBeat += length;
    loopEndBeat += length;

    if (std::abs(GetLength() - length) < PatternDataDetail::tolerance)
    {
        ViewportData::ScrollTo(loopStartBeat);
    }
    else
    {
        if (loopStartBeat < GetStart())
            SetStart(loopStartBeat);
        if (loopEndBeat > GetEnd())
            SetEnd(loopEndBeat);
    }
    MarkChanged();
}

void PatternData::SetLoopPlayStart(double x)
{
    if (std::abs(x - loopPlayStart) < PatternDataDetail::tolerance)
        return;
    loopPlayStart = juce::jmax(0.0, juce::jmin(loopEndBeat, x));
    SetPasteMarker(loopPlayStart);
}

void PatternData::SetLooping(bool on)
{
    const bool wasOn = loop;
    if (on)
    {
        if (loopEndBeat == 0.0)
        {
            loopStartBeat = 0.0;
            loopEndBeat = GetLengthBeats();
            loopPlayStart = 0.0;
        }
        if (loopEndBeat <= loopPlayStart)
            loopPlayStart = loopEndBeat;
    }
    loop = on;

    juce::ignoreUnused(wasOn);
    if (! on)
        UpdateViewportUpperBound();
}

void PatternData::MakeOpenEnded()
{
    stopQueued = false;
    endBeat = openEndedBeat;
}

void PatternData::ShiftAllNotes(double delta, double wrapLength)
{
    semitones->ShiftAll(delta, wrapLength);
}

bool PatternData::IsEmptyPattern() const
{
    return semitones->IsEmpty() && automationSet->GetNumCurves() == 0 && ! HasAudioPlayer();
}

double PatternData::GetContentLengthBeats() const
{
    if (IsNotePattern())
        return semitones->GetMaxEnd();
    return 0.0;
}

//==============================================================================
// Colours, note look-ups and lanes.

std::atomic<TrackColourSource*> PatternData::patternPalette { nullptr };

namespace PatternLanesDetail
{
juce::uint32 PaletteEntry(const TrackColourSource& palette, int index)
{
    const int size = palette.GetTrackPaletteSize();
    if (index < 0 || size <= 0)
        return palette.GetDefaultColour();
    return palette.GetTrackPaletteColour(index % size);
}

// The touch layout keeps plug-in windows of their own.
bool IsTouchLayoutActive()
{
    return g_options.use_plugin_windows;
}
} // namespace PatternLanesDetail

void PatternData::SetPatternPaletteSource(TrackColourSource* palette)
{
    patternPalette.store(palette);
}

juce::uint32 PatternData::GetColourFor(bool clipGridShown) const
{
    if (colourSource != nullptr)
        return PatternLanesDetail::PaletteEntry(*colourSource, attachIndex);

    int index = colorIndex;
    bool clipPalette = false;
    if (auto* track = GetOwnerTrack())
    {
        if (index < 0)
            index = track->GetColorIndex();
        clipPalette = clipGridShown && track->GetSong() != nullptr;
    }
    if (clipPalette)
    {
        const auto* clips = ClipSceneListData::GetPaletteSource();
        if (clips == nullptr)
            return GraphTEObject::GetColour();
        const int size = clips->GetClipPaletteSize();
        return (index < 0 || size <= 0) ? clips->GetDefaultClipColour()
                                        : clips->GetClipBackgroundColour(index % size);
    }
    const auto* palette = patternPalette.load();
    if (palette == nullptr)
        return GraphTEObject::GetColour();
    return PatternLanesDetail::PaletteEntry(*palette, index);
}

juce::uint32 PatternData::GetColour() const
{
    return GetColourFor(false);
}

void PatternData::SetColorIndex(int index)
{
    if (index == colorIndex)
        return;
    colorIndex = index;
    MarkChanged();
}

int PatternData::CollectNotesInRange(double from, double to, int* cursors, NoteData** out, int capacity) const
{
    if (cursors == nullptr || out == nullptr)
        return 0;
    int count = 0;
    for (int p = 0; p < SemitoneArray::numSemitones && count < capacity; ++p)
        if (const auto* row = semitones->GetRow(p))
            count += row->CollectInRange(from, to, cursors[p], out + count, capacity - count);
    return count;
}

bool PatternData::HasSelectedNotes() const
{
    const juce::ScopedLock sl(semitones->GetLock());
    for (int p = 0; p < SemitoneArray::numSemitones; ++p)
    {
        const auto* row = semitones->GetRow(p);
        for (int i = 0; i < row->GetCount(); ++i)
            if (row->GetNote(i)->IsSelected())
                return true;
    }
    return false;
}

void PatternData::SelectAllNotes()
{
    semitones->SelectAllInScale(scaleLock.get());
    PostGuiNotice(DT_NOTE, DF_SELECT_ALL);
    PostGuiNotice(DT_NOTE, DF_SELECT);
}

void PatternData::FocusNoteAt(int pitch, int index, bool select)
{
    semitones->SetFocusNoteAt(pitch, index, select);
    if (const auto* note = semitones->GetNoteAt(pitch, index))
        SetPasteMarker(note->GetStart());
}

void PatternData::LassoSelect(double from, double to, int lowPitch, int highPitch)
{
    if (IsNotePattern())
        semitones->SelectInRect(from, to, lowPitch, highPitch, scaleLock.get());
}

void PatternData::RemoveAllNotes()
{
    semitones->Clear();
    MarkChanged();
}

void PatternData::RemoveNotesAtPitch(int pitch)
{
    semitones->ClearSemitone(pitch);
    MarkChanged();
}

void PatternData::DuplicatePitchRow(int pitch)
{
    if (! IsNotePattern())
        return;
    semitones->DuplicateSemitone(pitch);
    MarkChanged();
    NotifyChanged();
}

void PatternData::InsertPitchRow(int pitch)
{
    if (! IsNotePattern())
        return;
    semitones->InsertSemitone(pitch);
    MarkChanged();
}

bool PatternData::IsNoteLaneFunction(int dataFunction)
{
    switch (dataFunction)
    {
        case DF_PAN: case DF_VELOCITY: case DF_FILTER_LOW_CUT: case DF_FILTER_HIGH_CUT:
        case DF_PAN_LOGARITHMIC: case DF_REVERSE: case DF_PITCH_OFFSET: case DF_SUB_DIVIDE:
        case DF_PUSH_PULL: case DF_VELOCITY_JITTER: case DF_PAN_JITTER: case DF_PROBABILITY:
            return true;
        default:
            return false;
    }
}

void PatternData::SetNoteAutomationFunction(int dataFunction)
{
    if (dataFunction != 0 && ! IsNoteLaneFunction(dataFunction))
        return;
    if (dataFunction == noteAutomationFunction)
        return;

    noteAutomationFunction = dataFunction;
    if (dataFunction != 0)
    {
        lastNoteAutomationFunction = dataFunction;
        automationSet->SelectChild(-1, true);
        if (SendGraphQuery(DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT).GetBool())
            SendGraphRequest(DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT, DataVar::FromBool(false));
        PostGuiNotice(DT_PATTERN_AUTOMATION_CURVE, DF_SELECT);
    }
    PostGuiNotice(DT_PATTERN, DF_SHOW_NOTE_AUTOMATION_EDITOR, DataVar::FromBool(dataFunction != 0),
                  DataVar::FromInt(dataFunction));
    if (! PatternLanesDetail::IsTouchLayoutActive())
        PostGuiNotice(DT_GLOBAL, DF_HIDE_PLUGIN_EDITOR);
}

void PatternData::ResetNoteProperty(NoteData* note, int dataFunction)
{
    if (note == nullptr)
        return;
    switch (dataFunction)
    {
        case DF_PAN:
        case DF_PAN_LOGARITHMIC:   note->SetPan(0.0); break;
        case DF_VELOCITY:          note->SetVelocity(g_options.default_step_sequencer_note_velocity); break;
        case DF_FILTER_LOW_CUT:    note->SetFilterLowCut(0.0); break;
        case DF_FILTER_HIGH_CUT:   note->SetFilterHighCut(1.0); break;
        case DF_REVERSE:           note->SetReverse(false); break;
        case DF_PITCH_OFFSET:      note->SetPitchOffset(0); break;
        case DF_SUB_DIVIDE:        note->SetSubDivision(0); break;
        case DF_PUSH_PULL:
            if (gridSize > 0.0)
                note->Move(std::round(note->GetStart() / gridSize) * gridSize, true);
            break;
        case DF_VELOCITY_JITTER:   note->SetVelocityJitter(0.0); break;
        case DF_PAN_JITTER:        note->SetPanJitter(0.0); break;
        // A note's own default: at probability 0 the reset note would never sound.
        case DF_PROBABILITY:       note->SetProbability(1.0); break;
        default:                   break;
    }
}

void PatternData::ResetNotePropertyAtPitch(int pitch, int dataFunction)
{
    for (int i = 0; i < semitones->GetNoteCountAt(pitch); ++i)
        ResetNoteProperty(semitones->GetNoteAt(pitch, i), dataFunction);
}

AutomationSet* PatternData::FindDrumSoundAutomationSet(const juce::Uuid& drumSoundUid) const
{
    for (auto* set : drumSoundAutomationSets)
        if (set->GetNumCurves() > 0 && set->HasTargetUid(drumSoundUid))
            return set;
    return nullptr;
}

AutomationSet* PatternData::CreateDrumSoundAutomationSet(const juce::Uuid& drumSoundUid, GraphTEObject* drumSound)
{
    AutomationSet::Ptr set = new AutomationSet();
    set->MarkAsDrumSoundSet();
    set->SetTempo(bpm);
    set->SetTargetUid(drumSoundUid);
    drumSoundAutomationSets.add(set);
    if (drumSound != nullptr)
        set->SetParent(drumSound);
    return set.get();
}

void PatternData::RemoveCurvesOfTarget(const GraphTEObject* object)
{
    automationSet->RemoveCurvesOfTarget(object);
    for (auto* set : drumSoundAutomationSets)
        set->RemoveCurvesOfTarget(object);
}

GraphTEObject* PatternData::FindObjectByUid(const juce::String& uidText, bool select)
{
    if (GetParent() == nullptr)
        return nullptr;
    const auto uid = GraphTEObject::ParseUidText(uidText);
    if (uid.isNull())
        return nullptr;
    if (GetUid() == uid)
        return this;
    if (auto* note = semitones->FindByUid(uidText, select))
        return note;
    if (automationSet->GetUid() == uid)
        return automationSet.get();
    for (int i = 0; i < automationSet->GetNumCurves(); ++i)
    {
        auto curve = automationSet->GetCurve(i);
        if (curve != nullptr && curve->GetUid() == uid)
        {
            if (select)
                automationSet->SelectChild(i, true);
            return curve.get();
        }
    }
    return nullptr;
}

void PatternData::SetSwingEnabled(bool on)
{
    swingEnabled = on;
    if (on)
        semitones->ApplySwing(swingPreset, startBeat - loopPlayStart);
    else
        semitones->ApplySwing(nullptr, 0.0);
}

void PatternData::SetSwingPreset(const SwingPreset* preset)
{
    swingPreset = preset;
    if (swingEnabled)
        semitones->ApplySwing(preset, juce::jmax(startBeat - loopPlayStart, 0.0));
}

void PatternData::WriteSwingFromNotes(SwingPreset* preset) const
{
    if (preset == nullptr)
        return;
    if (loop)
        preset->SetLength(GetLoopLengthBeats());
    const double g = gridSize;
    preset->SetGridSize(g);
    if (! (g > 0.0))
        return;
    const auto notes = semitones->GetAllNotes();
    for (int i = 0; i < notes->GetCount(); ++i)
    {
        const double start = notes->GetNote(i)->GetStart();
        const double k = std::round(start / g);
        double o = WrapToRange(start, g);
        if (o > g / 2.0)
            o -= g;
        if (o != 0.0)
            preset->AddBeatIfMissing(k * g, o);
    }
}

void PatternData::SetTapBeatCount(int n)
{
    tapBeatCount = n;
    endBeat = n;
    loopEndBeat = n;
    PostGuiNotice(DT_SONG, DF_TAP_BEAT_RECORD, DataVar::FromInt(n));
}

void PatternData::SetShowCurveEditor(bool on)
{
    if (on == curveEditorShown)
        return;
    curveEditorShown = on;
    if (! on)
        automationSet->DeselectAll();
    PostGuiNotice(DT_PATTERN, DF_SHOW_CURVE_EDITOR, DataVar::FromBool(on));
    if (on && ! PatternLanesDetail::IsTouchLayoutActive())
        PostGuiNotice(DT_GLOBAL, DF_HIDE_PLUGIN_EDITOR);
}

void PatternData::SetShowDrumSoundInspector(bool on)
{
    if (on == drumSoundInspectorShown)
        return;
    drumSoundInspectorShown = on;
    PostGuiNotice(DT_DRUM_SOUND, DF_SHOW_INSPECTOR);
}

void PatternData::SetRenderProgress(float p)
{
    renderProgress = juce::jlimit(0.0f, 1.0f, p);
}

void PatternData::SetAccent(double a)
{
    accent = juce::jlimit(0.0, 1.0, a);
}

NoteData::Ptr PatternData::GetMpeChannelNote(int i) const
{
    const juce::ScopedLock sl(mpeChannelNotesLock);
    return juce::isPositiveAndBelow(i, numMpeChannelSlots) ? mpeChannelNotes[i] : nullptr;
}

NoteData::Ptr PatternData::StartMpeChannelNote(const juce::MidiMessage& message, double beat, int i)
{
    if (! juce::isPositiveAndBelow(i, numMpeChannelSlots))
        return nullptr;
    NoteData::Ptr note = new NoteData();
    note->RecordMpeMessage(message, beat);
    const juce::ScopedLock sl(mpeChannelNotesLock);
    mpeChannelNotes[i] = note;
    return note;
}

void PatternData::ClearMpeChannelNote(int i)
{
    const juce::ScopedLock sl(mpeChannelNotesLock);
    if (juce::isPositiveAndBelow(i, numMpeChannelSlots))
        mpeChannelNotes[i] = nullptr;
}

KeyChangeList* PatternData::CreateKeyChangeList()
{
    keyChanges = MakeKeyChangeList();
    return keyChanges.get();
}
