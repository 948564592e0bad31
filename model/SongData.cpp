#include "model/SongData.h"
#include "hosting/StreamProcessorData.h"
#include "live/LiveControlSurfaceData.h"
#include "model/AutoTestData.h"
#include "model/ClipSceneData.h"
#include "model/ClipSceneListData.h"
#include "model/KeyChangeList.h"
#include "model/LessonData.h"
#include "model/SetData.h"
#include "model/SignalChainData.h"
#include "model/MidiParticle.h"
#include "model/ParticlePools.h"
#include "model/RackBankData.h"
#include "model/RackData.h"
#include "model/ScaleLockData.h"
#include "model/SwingPreset.h"
#include "model/TrackData.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"
#include "server/GraphTE.h"
#include "core/AppGlobals.h"
#include "core/SessionLogger.h"
#include "core/WorkerThreadPool.h"
#include "core/Options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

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
    // Options-derived starting values.
    initialSceneCount = GetInitialClipSceneCount();
    defaultPatternSize = g_options.default_pattern_size;
    patternLaunchBeat = g_options.loop_builder_mode ? 0 : 1;
    trackViewState = g_options.show_clip_view_on_new_song ? 2 : 1;
    showOnscreenMidiInput = g_options.show_onscreen_midi_keyboard;
    overdubMidi = g_options.overdub_midi;
    auditionDucking = g_options.audition_ducking_db;
    pendingPairs.reserve((size_t) maxPendingPairs);
    liveControlSurface = new LiveControlSurfaceData(DT_LIVE_CONTROL_SURFACE);

    // Owned objects, in order.
    scaleLock = new ScaleLockData();
    swingPreset = new SwingPreset();
    keyChanges = MakeKeyChangeList();

    SetTypeTag(DT_SONG);
    tempoCopy = (float) bpm;
    CreateMidiInputJacks(1);
    CreateMidiOutputJacks(1);
    CreateAudioInputJacks(64);
    CreateAudioOutputJacks(64);

    rackBank = new RackBankData();
    rackBank->SetParent(this);

    clipScenes = new ClipSceneListData();
    for (int i = 0; i < initialSceneCount; ++i)
        clipScenes->AddScene(new ClipSceneData(), -1);

    AlignGridToBars();
}

SongData::Ptr SongData::CreateNewSong()
{
    Ptr song = new SongData();
    song->CreateMainTrack();
    return song;
}

TrackData* SongData::CreateMainTrack()
{
    juce::ReferenceCountedObjectPtr<TrackData> track = new TrackData(TrackData::mainTrackType);

    if (auto* master = rackBank->GetMasterRack())
    {
        track->SetRack(master);
        master->SetGain(std::pow(10.0, g_options.default_main_track_gain * 0.05));
    }

    track->SetName("Main Track", true);
    AddChild(track.get(), -1);
    return track.get();
}

SongData::~SongData()
{
    if (g_worker_thread_pool != nullptr)
        g_worker_thread_pool->RemoveJob(this);

    stopTimer(0);
    stopTimer(1);
    stopTimer(2);
    stopThread(-1);

    // The tracks go before the objects they point into (racks, scenes). A track that someone
    // else still holds must not keep pointing at the song that is going away.
    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* child = GetChild(i))
            child->SetParent(nullptr);

    ChildListData::Clear();

    clipScenes = nullptr;
    rackBank = nullptr;
    keyChanges.reset();
    swingPreset = nullptr;
    scaleLock = nullptr;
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
    if (jobKind == saveWork)
        RunSaveJob();
    return jobHasFinished;
}

void SongData::run()
{
}

void SongData::timerCallback(int timerId)
{
    stopTimer(timerId);

    // A read finished 6 seconds ago without a crash: its marker has done its work.
    if (timerId == 2)
        DeleteBadSongMarker();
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
    int visible = 0;

    for (int i = 0; i < GetNumTracks(); ++i)
    {
        if (auto* track = GetTrack(i))
        {
            track->SetIndex(i);

            if (track->IsRowVisible())
                ++visible;
        }
    }

    visibleTrackCount = visible;
}

void SongData::AddChild(GraphTEObject* child, int index)
{
    ChildListData::AddChild(child, index);

    if (auto* track = dynamic_cast<TrackData*>(child))
        if (IndexOfTrack(track) >= 0)
            track->SetTempo(bpm);

    RenumberTracks();
}

void SongData::RemoveChildAt(int index, bool keepPlace)
{
    ChildListData::RemoveChildAt(index, keepPlace);
    RenumberTracks();
}

bool SongData::MoveChild(int from, int to)
{
    const bool moved = ChildListData::MoveChild(from, to);
    RenumberTracks();
    return moved;
}

bool SongData::SwapChildren(int a, int b)
{
    const bool swapped = ChildListData::SwapChildren(a, b);
    RenumberTracks();
    return swapped;
}

void SongData::Clear()
{
    ChildListData::Clear();
    RenumberTracks();
}

void SongData::SortChildren()
{
    ChildListData::SortChildren();
    RenumberTracks();
}

void SongData::SelectChild(int index, bool exclusive)
{
    juce::ignoreUnused(exclusive);

    if (index < 0 || index >= GetNumTracks())
        return;

    ChildListData::SelectChild(index, true);

    auto* track = GetTrack(index);
    if (track == nullptr)
        return;

    if (track->IsMainTrack() && showPatternEditor)
        showPatternEditor = false;

    // A drum-sound track stands for its drum track.
    auto* owner = track;
    if (track->IsDrumSoundTrack())
        if (auto* master = track->GetSubTrackMaster())
            owner = master;

    const int rackIndex = owner->GetRack() != nullptr ? rackBank->FindChildIndex(owner->GetRack()) : -1;

    if (rackIndex >= 0)
        rackBank->SetSelectedIndex(rackIndex, true);
    else
        rackBank->DeselectAll();
}

void SongData::CopyFrom(const GraphTEObject* other)
{
    auto* source = dynamic_cast<const SongData*>(other);
    if (source == nullptr || source == this)
        return;

    ChildListData::CopyFrom(source);
    ViewportData::CopyFrom(*source);
    rackBank->CopyFrom(source->rackBank.get());

    readOnly = source->readOnly;
    hasBeenSaved = source->hasBeenSaved;
    SetTempoValue(source->bpm);
    tempoCopy = source->tempoCopy;
    playStartMarker = source->playStartMarker;
    gridSize = source->gridSize;
    loopStart = source->loopStart;
    loopEnd = source->loopEnd;
    trackViewState = source->trackViewState;
    showCurveEditor = source->showCurveEditor;
    loop = source->loop;
    defaultPatternSize = source->defaultPatternSize;
    patternLaunchBeat = source->patternLaunchBeat;
    trackHeightIndex = source->trackHeightIndex;
    showBeatTime = source->showBeatTime;
    playing = false;
    gain = source->gain;
    gridColumn = source->gridColumn;
    gridRow = source->gridRow;

    Clear();

    for (int i = 0; i < source->GetNumTracks(); ++i)
    {
        auto* sourceTrack = source->GetTrack(i);
        if (sourceTrack == nullptr)
            continue;

        juce::ReferenceCountedObjectPtr<TrackData> track = new TrackData(sourceTrack->GetType());
        track->CopyTrackFrom(sourceTrack);

        if (auto* sourceRack = sourceTrack->GetRack())
            track->SetRack(rackBank->GetRack(source->rackBank->FindChildIndex(sourceRack)));

        AddChild(track.get(), i);
    }

    SetPlayStartMarker(playStartMarker);
    SelectChild(source->GetStoredSelectedIndex(), true);
}

void SongData::SetOutputProgramChange(int program, int channel)
{
    programChangeOut = juce::jmax(-1, program);
    programChangeOutChannel = channel;
}

bool SongData::GetOutputProgramChangeBytes(juce::uint8& status, juce::uint8& program) const
{
    if (programChangeOut < 0)
        return false;

    status = (juce::uint8) (0xC0 | juce::jlimit(0, 15, programChangeOutChannel - 1));
    program = (juce::uint8) (programChangeOut & 0x7F);
    return true;
}

bool SongData::HasNoSignalChains() const
{
    for (int i = 0; i < rackBank->GetNumRacks(); ++i)
        if (auto* rack = rackBank->GetRack(i))
            if (rack->GetNumChildren() > 0)
                return false;

    return true;
}

void SongData::SetSendTracksShown(bool shown)
{
    showSendTracks = shown;
    RenumberTracks();
}

void SongData::SetTempoValue(double newBpm)
{
    if (! std::isfinite(newBpm) || newBpm <= 0.0)
    {
        LogSessionMessage("Refused tempo " + juce::String(newBpm), "SongData::SetTempoValue()");
        return;
    }

    bpm = newBpm;
    tempoCopy = (float) newBpm;
    PushTempoToTracks();
}

void SongData::SetBpm(double newBpm)
{
    // An infinity would never come into range: like NaN it changes nothing.
    if (std::isfinite(newBpm) && newBpm > 0.0 && std::abs(newBpm - bpm) >= 1.0e-4)
    {
        bpm = newBpm;
        while (bpm > 240.0)
            bpm /= 2.0;
        while (bpm < 20.0)
            bpm *= 2.0;
        tempoCopy = (float) bpm;
        PostGuiNotice(DT_SONG, DF_BPM);
    }

    PushTempoToTracks();
}

double SongData::FoldBpm(double newBpm)
{
    if (! std::isfinite(newBpm) || newBpm <= 0.0)
        return newBpm;
    while (newBpm > 240.0)
        newBpm /= 2.0;
    while (newBpm < 20.0)
        newBpm *= 2.0;
    return newBpm;
}

bool SongData::SetBpmFromEngine(double newBpm)
{
    if (! std::isfinite(newBpm) || newBpm <= 0.0)
        return false;

    const double folded = FoldBpm(newBpm);
    if (std::abs(folded - bpm) < 1.0e-4)
        return false;

    bpm = folded;
    tempoCopy = (float) folded;
    return true;
}

void SongData::PushTempoToTracks()
{
    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            track->SetTempo(bpm);
}

void SongData::SetSongMouseMode(int id)
{
    if (id == songMouseMode)
        return;

    songMouseMode = id;
    PostGuiNotice(DT_SONG, id);
}

void SongData::SetPatternMouseMode(int id)
{
    patternMouseMode = id;
    PostGuiNotice(DT_PATTERN, id);
}

void SongData::SetInspectorPanel(int panel, bool show)
{
    if (panel < 0 || panel > 2)
    {
        LogSessionMessage("Refused inspector panel " + juce::String(panel), "SongData::SetInspectorPanel()");
        return;
    }

    inspectorPanel = panel;

    if (show)
        showTrackInspector = true;

    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            track->SetInspectorPanel(panel);
}

bool SongData::QueuePair(int first, int second)
{
    const juce::ScopedLock sl(eventQueueLock);

    if ((int) pendingPairs.size() >= maxPendingPairs)
        return false;

    pendingPairs.emplace_back(first, second);
    return true;
}

int SongData::GetNumPendingPairs() const
{
    const juce::ScopedLock sl(eventQueueLock);
    return (int) pendingPairs.size();
}

void SongData::PrepareRacks(double sampleRate, int blockSize)
{
    if (! (sampleRate > 0.0) || blockSize <= 0)
        return;

    for (int i = 0; i < rackBank->GetNumRacks(); ++i)
        if (auto* rack = rackBank->GetRack(i))
            rack->PrepareFirstChain(sampleRate, blockSize);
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

// Housekeeping.
namespace SongDataRowsDetail
{
// Nearest integer, halves to the even one.
double RoundHalfToEven(double x)
{
    const double lower = std::floor(x);
    const double fraction = x - lower;

    if (std::abs(fraction - 0.5) < 1.0e-9)
        return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;

    return std::round(x);
}

double LimitToUnit(double x)
{
    return std::isfinite(x) ? juce::jlimit(0.0, 1.0, x) : 0.0;
}

bool IsPowerOfTwoUpTo32(int x)
{
    return x >= 1 && x <= 32 && (x & (x - 1)) == 0;
}
} // namespace SongDataRowsDetail

//==============================================================================
void SongData::MoveLoopStart(double x)
{
    if (timelineRecording || ! std::isfinite(x))
        return;

    const double length = loopEnd - loopStart;
    loopStart = juce::jmax(x, 0.0);
    loopEnd = loopStart + length;
    PostGuiNotice(DT_SONG, DF_START_REGION);
}

void SongData::SetLoopStart(double x)
{
    if (timelineRecording || ! std::isfinite(x))
        return;

    if (x < 0.0)
    {
        loopEnd = juce::jmax(loopEnd + x, 0.0);
        x = 0.0;
    }

    loopStart = juce::jmin(loopEnd, x);
    PostGuiNotice(DT_SONG, DF_START_REGION);
}

void SongData::SetLoopEnd(double x)
{
    if (timelineRecording || ! std::isfinite(x))
        return;

    if (x > GetUpperBound())
        SetUpperBound(x);

    loopEnd = juce::jmax(x, loopStart);
    PostGuiNotice(DT_SONG, DF_END_REGION);
}

//==============================================================================
juce::ReferenceCountedArray<PatternData> SongData::GetSelectedTimelinePatterns(TrackData* track) const
{
    juce::ReferenceCountedArray<PatternData> selected;

    if (track != nullptr)
        for (int i = 0; i < track->GetNumChildren(); ++i)
            if (auto* pattern = track->GetPattern(i))
                if (pattern->IsSelected())
                    selected.add(pattern);

    return selected;
}

void SongData::SetSelectedPatternsColour(int colourIndex)
{
    for (int i = 0; i < GetNumTracks(); ++i)
    {
        auto* track = GetTrack(i);
        if (track == nullptr)
            continue;

        for (auto* pattern : GetSelectedTimelinePatterns(track))
            pattern->SetColorIndex(colourIndex);

        for (int slot = 0; slot < track->GetNumClipSlots(); ++slot)
            if (auto clip = track->GetClip(slot))
                if (clip->IsSelected())
                    clip->SetColorIndex(colourIndex);
    }
}

void SongData::QuantizeSelectedStarts()
{
    const double grid = gridSize;
    if (! (grid > 0.0) || ! std::isfinite(grid))
        return;

    for (int i = 0; i < GetNumTracks(); ++i)
        for (auto* pattern : GetSelectedTimelinePatterns(GetTrack(i)))
            pattern->MoveStartKeepingLength(std::round(pattern->GetStartBeat() / grid) * grid, true);

    PostGuiNotice(DT_SONG, DF_QUANTIZE);
    PostGuiNotice(DT_PATTERN, DF_START_POSITION);
}

juce::ReferenceCountedArray<PatternData> SongData::SplitSelectedPatterns()
{
    juce::ReferenceCountedArray<PatternData> parts;
    const double marker = pasteMarker;

    for (int i = 0; i < GetNumTracks(); ++i)
    {
        for (auto* pattern : GetSelectedTimelinePatterns(GetTrack(i)))
        {
            if (! (pattern->GetStartBeat() < marker && marker < pattern->GetEndBeat()))
                continue;

            if (auto right = PatternData::SplitTrackPatternAt(pattern, marker))
                parts.add(right.get());
        }
    }

    return parts;
}

void SongData::GlueSelectedPatterns()
{
    bool glued = false;

    for (int i = 0; i < GetNumTracks(); ++i)
    {
        auto* track = GetTrack(i);
        if (track == nullptr || ! track->IsInstrumentTrack())
            continue;

        auto selected = GetSelectedTimelinePatterns(track);
        if (selected.size() < 2)
            continue;

        std::stable_sort(selected.begin(), selected.end(), [] (const PatternData* a, const PatternData* b)
                         { return a->GetStartBeat() < b->GetStartBeat(); });

        auto* first = selected.getUnchecked(0).get();

        for (int k = 1; k < selected.size(); ++k)
        {
            auto* other = selected.getUnchecked(k).get();
            first->AppendPattern(other);
            track->RemovePatternObject(other);
        }

        glued = true;
    }

    if (glued)
    {
        PostGuiNotice(DT_PATTERN, DF_GLUE);
        PostGuiNotice(DT_PATTERN, DF_REMOVE);
    }
}

void SongData::ZoomToSelectedPatterns()
{
    bool any = false;
    double from = 0.0, to = 0.0;

    for (int i = 0; i < GetNumTracks(); ++i)
    {
        for (auto* pattern : GetSelectedTimelinePatterns(GetTrack(i)))
        {
            from = any ? juce::jmin(from, pattern->GetStartBeat()) : pattern->GetStartBeat();
            to = any ? juce::jmax(to, pattern->GetEndBeat()) : pattern->GetEndBeat();
            any = true;
        }
    }

    if (! any || ! (to > from))
        return;

    if (to > GetUpperBound())
        SetUpperBound(to);

    // The end first when the range moves right, so that the start is not held back by it.
    if (from >= GetEnd())
    {
        SetEnd(to);
        SetStart(from);
    }
    else
    {
        SetStart(from);
        SetEnd(to);
    }
}

void SongData::RemoveAutomationOf(const StreamProcessorData* slot)
{
    if (slot == nullptr)
        return;

    const juce::ScopedLock sl(renderLock);

    for (int i = 0; i < GetNumTracks(); ++i)
    {
        auto* track = GetTrack(i);
        if (track == nullptr)
            continue;

        if (auto* rack = track->GetRack())
            if (auto* automation = rack->GetAutomationSet())
                automation->RemoveCurvesOfTarget(slot);

        for (int k = 0; k < track->GetNumChildren(); ++k)
            if (auto* pattern = track->GetPattern(k))
                pattern->RemoveCurvesOfTarget(slot);

        for (int k = 0; k < track->GetNumClipSlots(); ++k)
            if (auto clip = track->GetClip(k))
                clip->RemoveCurvesOfTarget(slot);
    }
}

//==============================================================================
int SongData::GetCountdown() const
{
    return GetCountdownAt(juce::Time::currentTimeMillis());
}

int SongData::GetCountdownAt(juce::int64 nowMilliseconds) const
{
    return juce::roundToInt(20.0 - (double) (nowMilliseconds - padCountdownStart) / 1000.0);
}

void SongData::ShowSoundBrowser(int kind, int dataType, int listSize, int searchKind)
{
    browserState1 = kind;
    browserState2 = dataType;
    browserState3 = listSize;
    browserState4 = searchKind;
    soundBrowserShown = true;
    PostGuiNotice(DT_GLOBAL, DF_SHOW_SOUND_BROWSER, DataVar::FromInt(kind));
}

void SongData::HideSoundBrowser()
{
    soundBrowserShown = false;
    PostGuiNotice(DT_GLOBAL, DF_HIDE_SOUND_BROWSER, DataVar::FromInt(browserState1));
}

void SongData::RefreshRackNames()
{
    for (int i = 0; i < GetNumTracks(); ++i)
    {
        auto* track = GetTrack(i);
        auto* rack = track != nullptr ? track->GetRack() : nullptr;
        if (rack == nullptr || rack->GetNameSetByUser())
            continue;

        for (int c = 0; c < rack->GetNumChildren(); ++c)
        {
            auto* chain = rack->GetChain(c);
            if (chain == nullptr || chain->IsSoloSafe())
                continue;

            if (chain->GetName().isNotEmpty())
                rack->SetName(chain->GetName(), false);

            break;
        }
    }
}

void SongData::SetScenesFollow(bool on)
{
    for (int i = 0; i < clipScenes->GetNumScenes(); ++i)
        if (auto* scene = clipScenes->GetScene(i))
            scene->SetFollowActive(on);
}

bool SongData::AnySceneFollows() const
{
    for (int i = 0; i < clipScenes->GetNumScenes(); ++i)
        if (auto* scene = clipScenes->GetScene(i))
            if (scene->GetFollowActive())
                return true;

    return false;
}

//==============================================================================
double SongData::SetPitchWheel(double x)
{
    pitchWheel = SongDataRowsDetail::LimitToUnit(x);
    return pitchWheel;
}

double SongData::SetModulation(double x)
{
    modulation = SongDataRowsDetail::LimitToUnit(x);
    return modulation;
}

double SongData::SetExpression(double x)
{
    expression = SongDataRowsDetail::LimitToUnit(x);
    return expression;
}

double SongData::SetSustain(double x)
{
    sustain = SongDataRowsDetail::LimitToUnit(x);
    return sustain;
}

double SongData::SetAftertouch(double x)
{
    aftertouch = SongDataRowsDetail::LimitToUnit(x);
    return aftertouch;
}

void SongData::TrackMidiControls(MidiParticle* first)
{
    for (auto* particle = first; particle != nullptr; particle = GetNextMidiParticle(particle))
    {
        const auto* message = particle->GetMessage().GetMessage();
        if (message == nullptr)
            continue;

        if (message->isPitchWheel())
        {
            SetPitchWheel(message->getPitchWheelValue() / 16383.0);
        }
        else if (message->isController())
        {
            const double value = message->getControllerValue() / 127.0;

            switch (message->getControllerNumber())
            {
                case 1:  SetModulation(value); break;
                case 11: SetExpression(value); break;
                case 64: SetSustain(value); break;
                default: break;
            }
        }
        else if (message->isAftertouch())
        {
            SetAftertouch(message->getAfterTouchValue() / 127.0);
        }
    }
}

//==============================================================================
void SongData::AddOutputTap(SongOutputTap* tap)
{
    if (tap == nullptr)
        return;

    juce::WeakReference<SongOutputTap> reference(tap);
    const juce::SpinLock::ScopedLockType sl(outputTapLock);

    // Entries of taps that are gone are dropped here rather than kept for ever.
    outputTaps.erase(std::remove_if(outputTaps.begin(), outputTaps.end(),
                                    [] (const juce::WeakReference<SongOutputTap>& entry) { return entry.get() == nullptr; }),
                     outputTaps.end());

    for (const auto& entry : outputTaps)
        if (entry.get() == tap)
            return;

    outputTaps.push_back(std::move(reference));
}

void SongData::RemoveOutputTap(SongOutputTap* tap)
{
    if (tap == nullptr)
        return;

    const juce::SpinLock::ScopedLockType sl(outputTapLock);

    for (auto it = outputTaps.begin(); it != outputTaps.end(); ++it)
    {
        if (it->get() == tap)
        {
            outputTaps.erase(it);
            return;
        }
    }
}

int SongData::GetNumOutputTaps() const
{
    const juce::SpinLock::ScopedLockType sl(outputTapLock);
    int live = 0;

    for (const auto& entry : outputTaps)
        if (entry.get() != nullptr)
            ++live;

    return live;
}

void SongData::CallOutputTaps(const float* left, const float* right, int numSamples)
{
    if (left == nullptr || right == nullptr || numSamples <= 0)
        return;

    const juce::SpinLock::ScopedTryLockType sl(outputTapLock);
    if (! sl.isLocked())
        return;

    for (const auto& entry : outputTaps)
        if (auto* tap = entry.get())
            tap->TakeSongOutput(left, right, 0, numSamples);
}

//==============================================================================
void SongData::AlignGridToBars()
{
    if (! std::isfinite(gridSize) || gridSize <= 1.0 + 1.0e-4)
        return;

    const double bar = (4.0 / timeSignatureDenominator) * timeSignatureNumerator;
    if (! (bar > 0.0))
        return;

    // At least one bar: a grid that rounds to no bars would switch the grid off.
    const double bars = juce::jmax(1.0, SongDataRowsDetail::RoundHalfToEven(gridSize / bar));
    gridSize = bars * bar;
}

void SongData::SetTimeSignatureNumerator(int numerator)
{
    if (numerator < 1 || numerator > 64)
    {
        LogSessionMessage("Refused time signature numerator " + juce::String(numerator),
                          "SongData::SetTimeSignatureNumerator()");
        return;
    }

    timeSignatureNumerator = numerator;
    AlignGridToBars();
}

void SongData::SetTimeSignatureDenominator(int denominator)
{
    if (! SongDataRowsDetail::IsPowerOfTwoUpTo32(denominator))
    {
        LogSessionMessage("Refused time signature denominator " + juce::String(denominator),
                          "SongData::SetTimeSignatureDenominator()");
        return;
    }

    timeSignatureDenominator = denominator;
    AlignGridToBars();
}

//==============================================================================
int SongData::CountAllRows() const
{
    int rows = 0;

    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            rows += track->GetRowCount();

    return rows;
}

void SongData::HideDrumSubTracks()
{
    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            if (track->IsDrumTrack())
                track->SetShowSubTracksFlag(false);

    RenumberTracks();
}

void SongData::ClearMuteAll()
{
    for (int i = 0; i < GetNumTracks(); ++i)
    {
        auto* track = GetTrack(i);
        if (track == nullptr || track->IsMainTrack())
            continue;

        track->SetMute(false);

        if (auto* rack = track->GetRack())
            rack->SetMute(false);
    }

    PostGuiNotice(DT_TRACK, DF_MUTE);
}

void SongData::ClearSoloAll()
{
    for (int i = 0; i < GetNumTracks(); ++i)
    {
        auto* track = GetTrack(i);
        if (track == nullptr || track->IsMainTrack())
            continue;

        track->SetSolo(false);

        if (auto* rack = track->GetRack())
            if (rack->GetSolo())
                rackBank->SetRackSolo(rack, false);
    }

    UpdateMuteBySolo();
    PostGuiNotice(DT_TRACK, DF_SOLO);
}

bool SongData::AnyRackSolo() const
{
    return rackBank->IsAnySoloed();
}

bool SongData::AnyRackMuted() const
{
    return rackBank->IsAnyMuted();
}

void SongData::SetMonitorByArmAll(bool on)
{
    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            if (track->IsPlainTrack())
                track->SetMonitorByArm(on);
}

bool SongData::AnyMonitorByArm() const
{
    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            if (track->IsPlainTrack() && track->IsMonitorByArm())
                return true;

    return false;
}

bool SongData::IsInspectorVisible(const SongData* currentSong)
{
    if (currentSong == nullptr || ! currentSong->showInspector || currentSong->showMixerView)
        return false;

    bool anySelected = false;

    for (int i = 0; i < currentSong->GetNumTracks() && ! anySelected; ++i)
        if (auto* track = currentSong->GetTrack(i))
            anySelected = track->IsSelected();

    return ! anySelected || currentSong->showTrackInspector || currentSong->showPatternInspector;
}
