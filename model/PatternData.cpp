#include "model/PatternData.h"

#include "model/TrackData.h"
#include "server/RequestVocabulary.h"

PatternData::PatternData(int type)
    : patternType(type)
{
    Initialise();
}

PatternData::~PatternData()
{
    if (automationSet != nullptr && automationSet->GetParent() == this)
        automationSet->SetParent(nullptr);
}

void PatternData::Initialise()
{
    tagName = "pattern";
    SetTypeTag(DT_PATTERN);

    if (patternType == midiPattern)
        EnableZoomLimit();

    automationSet = new AutomationSet();
    automationSet->SetParent(this);

    loopStartBeat = 0.0;
    loopEndBeat = GetLengthBeats();
    loop = (patternType == drumPattern);
}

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

void PatternData::CopyPatternFrom(const PatternData* source, bool deep)
{
    if (source == nullptr || source == this)
        return;

    GraphTEObject::CopyFrom(source);

    if (source->bpm > 0.0)
        bpm = source->bpm;

    timeSignatureNumerator = source->timeSignatureNumerator;
    timeSignatureDenominator = source->timeSignatureDenominator;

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
    lowestAllowedNote = source->lowestAllowedNote;
    highestAllowedNote = source->highestAllowedNote;
    trackIndex = source->trackIndex;
    defaultNoteSize = source->defaultNoteSize;
    patternType = source->patternType;
    gridSize = source->gridSize;
    snapToGrid = source->snapToGrid;
    colorIndex = source->colorIndex;
    iconName = source->iconName;
    defaultFileBpm = source->defaultFileBpm;
    blockAudioQuickLoad = source->blockAudioQuickLoad;
    forceStreamingAudio = source->forceStreamingAudio;
    reverseAudio = source->reverseAudio;
    accent = source->accent;

    if (deep)
    {
        if (automationSet == nullptr || automationSet == source->automationSet)
        {
            automationSet = new AutomationSet();
            automationSet->SetParent(this);
        }

        if (source->automationSet != nullptr)
            automationSet->CopyFrom(source->automationSet.get());
    }
    else if (source->automationSet != nullptr)
    {
        automationSet = source->automationSet;
    }
}

void PatternData::StopPlayback()
{
    playing = false;
    startQueued = false;
    stopQueued = false;
    playPosition = loopPlayStart;
}

void PatternData::SetBpm(double newBpm)
{
    if (std::abs(newBpm - bpm) < 1.0e-4)
        return;

    bpm = newBpm;

    if (automationSet != nullptr)
        automationSet->SetTempo(newBpm);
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
