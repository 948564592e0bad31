#include "model/ClipPatternData.h"

#include "core/AppGlobals.h"
#include "core/NumericCompare.h"
#include "core/WorkerThreadPool.h"
#include "core/XmlHelpers.h"
#include "model/AudioEnvelopeData.h"
#include "model/ClipPaletteSource.h"
#include "model/ClipSceneListData.h"
#include "server/DataVar.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

#include <cmath>

namespace ClipPatternDataDetail
{
// s raised to the next multiple of q (the ceiling of s / q, times q); s itself for q <= 0.
double CeilToMultiple(double s, double q)
{
    return q > 0.0 ? std::ceil(s / q) * q : s;
}

// The names of the attributes a clip adds to the pattern's element.
const char* const clipAttributeNames[] = {
    "scene_index", "frozen_audio_file", "unfrozen_play_start_beat", "unfrozen_region_start_beat",
    "unfrozen_region_end_beat"
};
}

double ClipPatternData::GetLaunchQuantum(int patternLaunchBeat, int numerator, int denominator)
{
    if (patternLaunchBeat <= 0)
        return 1.0;

    const double beatsPerBar = 4.0 / (denominator > 0 ? denominator : 4) * (numerator > 0 ? numerator : 4);
    return patternLaunchBeat * beatsPerBar;
}

ClipPatternData::ClipPatternData(int patternType)
    : PatternData(patternType)
{
    SetTagName("clip_pattern");

    if (auto* palette = ClipSceneListData::GetPaletteSource())
        SetColour(palette->GetClipPaletteSize() > 0 ? palette->GetClipBackgroundColour(0)
                                                    : palette->GetDefaultClipColour());
}

ClipPatternData::ClipPatternData(const ClipPatternData* other)
    : ClipPatternData(other != nullptr ? other->GetPatternType() : 0)
{
    CopyClipFrom(other, true);
}

ClipPatternData::~ClipPatternData()
{
    // The pattern's job may be running a clip operation: it must end before the clip's members go.
    if (g_worker_thread_pool != nullptr)
        g_worker_thread_pool->RemoveJob(this);
}

void ClipPatternData::CopyClipFrom(const ClipPatternData* other, bool deep, const ClipSceneListData* scenes)
{
    if (other == nullptr || other == this)
        return;

    CopyPatternFrom(other, deep);

    sceneIndex = other->sceneIndex;
    trimToDefaultSize = other->trimToDefaultSize;
    frozen = other->frozen;

    if (frozen)
    {
        unfrozenPlayStart = other->unfrozenPlayStart;
        unfrozenRegionStart = other->unfrozenRegionStart;
        unfrozenRegionEnd = other->unfrozenRegionEnd;
        frozenAudioFile = other->frozenAudioFile;
        // The pattern copy took the source's unfrozen loop; a frozen clip plays its frozen loop.
        SetLoopRegion(other->GetLoopStartBeat(), other->GetLoopEndBeat(), other->GetLoopPlayStart());
    }

    if (IsLooping())
        SetBeatRange(GetStartBeat(), GetStartBeat() + GetLoopLengthBeats());

    ApplySceneColour(other->sceneIndex, scenes);
}

void ClipPatternData::CopyPatternFrom(const PatternData* source, bool deep)
{
    if (source == nullptr || source == this)
        return;

    PatternData::CopyPatternFrom(source, deep);

    if (source->IsDrumPattern() && IsLooping() && source->GetLoopPlayStart() >= 0.0)
    {
        ShiftAllNotes(-source->GetLoopPlayStart(), source->GetLoopLengthBeats());
        SetLoopPlayStart(0.0);
    }
}

//==============================================================================
bool ClipPatternData::IsKnownAttribute(const juce::String& name) const
{
    for (const auto* known : ClipPatternDataDetail::clipAttributeNames)
        if (name == known)
            return true;
    return PatternData::IsKnownAttribute(name);
}

bool ClipPatternData::ReadPatternXml(const juce::XmlElement* element, const juce::File& songFolder, double songBpm)
{
    const bool ok = PatternData::ReadPatternXml(element, songFolder, songBpm);
    SetBeatRange(-1.0, 0.0);

    if (! ok || element == nullptr)
        return ok;

    sceneIndex = element->getIntAttribute("scene_index", sceneIndex);

    // Only the last component of the stored name is looked for, so it never leads out of the
    // song's "Audio Files" folder.
    const auto storedName = element->getStringAttribute("frozen_audio_file")
                                .replaceCharacter('\\', '/').fromLastOccurrenceOf("/", false, false);
    if (storedName.isEmpty() || storedName == "." || storedName == ".." || songFolder == juce::File())
        return ok;

    const auto file = songFolder.getChildFile("Audio Files").getChildFile(storedName);
    if (! file.existsAsFile())
        return ok;

    if (frozen)
        Unfreeze();

    const double playStart = element->getDoubleAttribute("unfrozen_play_start_beat", GetLoopPlayStart());
    const double regionStart = element->getDoubleAttribute("unfrozen_region_start_beat", GetLoopStartBeat());
    const double regionEnd = element->getDoubleAttribute("unfrozen_region_end_beat", GetLoopEndBeat());
    SetLoopRegion(regionStart, regionEnd, playStart);
    Freeze(file);
    return ok;
}

std::unique_ptr<juce::XmlElement> ClipPatternData::WritePatternXml(const juce::File& songFolder,
                                                                   juce::Array<juce::File>& referencedFiles,
                                                                   bool copyFlag) const
{
    auto element = PatternData::WritePatternXml(songFolder, referencedFiles, copyFlag);
    element->setAttribute("scene_index", sceneIndex);

    if (frozen && frozenAudioFile != juce::File() && ! copyFlag)
    {
        element->setAttribute("frozen_audio_file", frozenAudioFile.getFileName());
        element->setAttribute("unfrozen_play_start_beat", FormatXmlDouble(unfrozenPlayStart));
        element->setAttribute("unfrozen_region_start_beat", FormatXmlDouble(unfrozenRegionStart));
        element->setAttribute("unfrozen_region_end_beat", FormatXmlDouble(unfrozenRegionEnd));
    }
    return element;
}


//==============================================================================
void ClipPatternData::SetStartBeat(double x, bool keepEnvelope)
{
    juce::ignoreUnused(keepEnvelope);
    SetBeatRange(x, GetEndBeat());
}

void ClipPatternData::SetEndBeat(double x, bool keepEnvelope)
{
    juce::ignoreUnused(keepEnvelope);
    SetBeatRange(GetStartBeat(), x);
}

DataVar ClipPatternData::GetValue(int dataFunction, int index)
{
    juce::ignoreUnused(index);

    if (dataFunction == DF_RECORD)
        return DataVar::FromBool(IsRecording());
    if (dataFunction == DF_PLAY)
        return DataVar::FromBool(IsPlayingOrQueued());
    return {};
}

void ClipPatternData::SetValue(int dataFunction, int index, const DataVar& value, bool recordAutomation)
{
    juce::ignoreUnused(index, value, recordAutomation);
    PostGuiNotice(DT_PATTERN, dataFunction);
}

void ClipPatternData::SetSceneIndex(int index, const ClipSceneListData* scenes)
{
    sceneIndex = index;
    ApplySceneColour(index, scenes);
}

void ClipPatternData::ApplySceneColour(int index, const ClipSceneListData* scenes)
{
    if (scenes == nullptr)
        return;

    // A negative index names the list's selected scene.
    if (auto* scene = scenes->GetScene(index < 0 ? -1 : index))
        SetColorIndex(scene->GetColorIndex());
}

//==============================================================================
double ClipPatternData::StartPlayback(double launchBeat, double quantum)
{
    ClearSuppressPlayback();
    startQueued = true;
    stopQueued = false;
    recordStopPending = false;
    recordStopBeat = 0.0;

    double a = launchBeat;

    if (IsLooping())
    {
        if (quantum != 0.0)
            a = RoundUpToGrid(a, quantum);
        SetBeatRange(a, GetEndBeat());
        MakeOpenEnded();
    }
    else
    {
        // The audio player's length arrives with the audio players; until then the clip's
        // length is its view.
        const double length = GetUpperBound();
        if (a != 0.0 && quantum != 0.0)
            a = RoundUpToGrid(a, quantum);
        SetBeatRange(a, IsRecordingIntoNewClip() ? GetEndBeat() : a + length);
    }

    launched = true;
    return GetStartBeat();
}

void ClipPatternData::QueueStop(double songBeat, double quantum)
{
    if (IsRecording())
        QueueRecordStop(songBeat, quantum);

    if (! playing && ! startQueued)
        return;

    SetBeatRange(GetStartBeat(), ClipPatternDataDetail::CeilToMultiple(songBeat, quantum));
    startQueued = false;
    stopQueued = true;
}

void ClipPatternData::StopPlayback()
{
    PatternData::StopPlayback();
    launched = false;
    PostGuiNotice(DT_PATTERN, DF_STOP);
}

void ClipPatternData::RenderEvents(double patternBeat, double lengthBeats, double blockOffset)
{
    // 1.
    if (startQueued || ! playing)
    {
        startQueued = false;
        PostGuiNotice(DT_PATTERN, DF_PLAY_PENDING);
    }
    playing = true;

    // 2 - 3.
    if (! (GetLengthBeats() > 0.0) || frozen)
        return;

    // 4.
    if (IsLooping() && ! IsRecordingIntoNewClip()
        && GetLoopStartBeat() + (GetEndBeat() - GetStartBeat()) < patternBeat)
        ClearSuppressPlayback();

    PatternData::RenderEvents(patternBeat, lengthBeats, blockOffset);
}

void ClipPatternData::RenderBlock(TrackData* track, double songBeat, double lengthBeats, double blockOffset)
{
    const double a = songBeat;
    double b = lengthBeats;

    // 1.
    if (IsRecordStopDue(a, a + b))
        StopRecording(a);

    // 2.
    const double end = GetEndBeat();
    if (LessOrNearlyEqual(a, end, g_compare_tolerance) && DefinitelyLess(end, a + b, g_compare_tolerance))
        b = end - a;

    // 3.
    if (b > 0.0 && GetStartBeat() < a + b && a < end)
        PatternData::RenderBlock(track, a, b, blockOffset);

    // 4.
    if (a + b >= end && ! IsRecordingIntoNewClip())
        StopPlayback();
}

void ClipPatternData::StopRecording(double patternBeat)
{
    juce::ignoreUnused(patternBeat);

    if (! IsRecording())
        return;

    if (IsRecordingIntoNewClip())
        SetRecordingIntoNewClip(false);
    recordStopBeat = 0.0;
    recordStopPending = false;
    MarkChanged();
    PostGuiNotice(DT_PATTERN, DF_RECORD);
}

//==============================================================================
void ClipPatternData::StartRecording(double songBeat, double quantum)
{
    if (IsRecordingIntoNewClip())
        SetBeatRange(0.0, 1.0);

    SetSelectedFlag(true);

    if (! playing && ! startQueued)
        StartPlayback(songBeat, quantum);

    PostGuiNotice(DT_PATTERN, DF_RECORD);
}

void ClipPatternData::QueueRecordStop(double songBeat, double quantum, int defaultSizeBars)
{
    if (! IsRecording())
        return;

    recordStopPending = true;
    recordStopBeat = ClipPatternDataDetail::CeilToMultiple(songBeat, quantum);

    if (IsRecordingIntoNewClip())
    {
        SetRecordingIntoNewClip(false);
        double e = recordStopBeat - GetStartBeat();
        SetLoopEndBeat(e, false);

        if (trimToDefaultSize)
        {
            trimToDefaultSize = false;
            e = juce::jmax(e - defaultSizeBars * GetBeatsPerBar(), 0.0);
            SetLoopStartBeat(e, false);
            SetLoopPlayStart(GetLoopStartBeat());
        }
    }
    else if (IsAudioPattern() || (IsMidiPattern() && ! IsStepSequencerMode()))
    {
        const double loopLength = GetLoopLengthBeats();
        const double f = recordStopBeat - GetStartBeat();
        SetViewportUpperBound(f);
        ViewportData::SetEnd(f);
        ViewportData::SetStart(f - loopLength);
    }
}

bool ClipPatternData::IsRecordStopDue(double from, double to) const
{
    return IsRecording() && recordStopPending && from <= recordStopBeat && recordStopBeat <= to;
}

void ClipPatternData::SetRecordingIntoNewClip(bool on)
{
    if (! on && IsRecordingIntoNewClip())
    {
        const double x = recordStopBeat - GetStartBeat();
        SetLoopRegion(0.0, x, 0.0);
        SetViewportUpperBound(x);
        ViewportData::SetLowerBound(0.0);
        ViewportData::SetStart(0.0);
        ViewportData::SetEnd(x);
        SetLooping(true);
        MakeOpenEnded();
    }

    PatternData::SetRecordingIntoNewClip(on);
}

//==============================================================================
bool ClipPatternData::Freeze(const juce::File& audioFile)
{
    if (frozen || ! audioFile.existsAsFile())
        return false;

    frozen = true;
    unfrozenPlayStart = GetLoopPlayStart();
    unfrozenRegionStart = GetLoopStartBeat();
    unfrozenRegionEnd = GetLoopEndBeat();

    const double loopLength = GetLoopLengthBeats();
    SetLoopRegion(loopLength, 2.0 * loopLength, 0.0);
    frozenAudioFile = audioFile;
    return true;
}

void ClipPatternData::Unfreeze()
{
    if (! frozen)
        return;

    SetLoopRegion(unfrozenRegionStart, unfrozenRegionEnd, unfrozenPlayStart);
    frozen = false;
}

//==============================================================================
// Pattern files.

bool ClipPatternData::LoadPatternFile(const juce::File& file)
{
    const auto root = ReadPatternFileRoot(file);
    if (root == nullptr)
        return false;

    const double keptStart = GetStartBeat(), keptEnd = GetEndBeat();
    const int keptTrack = GetTrackIndex(), keptScene = sceneIndex, keptColour = GetColorIndex();
    AudioEnvelopeData keptEnvelope;
    keptEnvelope.CopyFrom(GetTimelineEnvelope());

    ClipPatternData::Ptr loaded = new ClipPatternData(GetPatternType());
    loaded->ReadPatternXml(root.get(), {}, 0.0);
    loaded->SetBeatRange(keptStart, keptEnd);
    CopyClipFrom(loaded.get(), true);
    loaded = nullptr;

    GetTimelineEnvelope()->CopyFrom(&keptEnvelope);
    SetColorIndex(keptColour);
    SetBeatRange(keptStart, keptEnd);
    RestoreTrackIndex(keptTrack);
    sceneIndex = keptScene;

    FinishPatternFileLoad(file);
    return true;
}
