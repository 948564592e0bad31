#include "model/TrackData.h"

#include "audio/AudioInterfaceProcessor.h"
#include "hosting/PluginPlayHead.h"
#include "hosting/StreamProcessorData.h"
#include "core/XmlHelpers.h"
#include "model/ClipSceneListData.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/MidiEventRecord.h"
#include "model/MidiJack.h"
#include "model/MidiParticle.h"
#include "model/NoteData.h"
#include "model/ParticlePools.h"
#include "model/SongData.h"
#include "model/TrackInputTap.h"
#include "platform/PlatformThreads.h"
#include "server/DataVar.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"
#include "server/ServerServices.h"
#include "core/AppGlobals.h"
#include "core/NameTexts.h"
#include "core/NumericCompare.h"
#include "core/SessionLogger.h"
#include "core/WorkerThreadPool.h"
#include "core/Options.h"

#include <array>
#include <cmath>
#include <limits>

std::atomic<TrackColourSource*> TrackData::colourSource { nullptr };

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

// The built-in processor type of the drum machine.
constexpr int drumMachineInternalType = 0;
constexpr int glideRecordCount = 16;
constexpr int onscreenCountLimit = 127;
constexpr double onscreenSemitoneLimit = 127.0;

// MIDI controller numbers of the track's expression state.
constexpr int modulationController = 1;
constexpr int expressionController = 11;
constexpr int sustainController = 64;
constexpr int pitchWheelTop = 16383;
constexpr int dataByteTop = 127;
constexpr int lowestOutputDeviceSlot = -2;
constexpr int highestOutputDeviceSlot = 16;
constexpr int highestMidiChannel = 16;
// Closer than one step of the pitch wheel (1 / 16383): the same controller value.
constexpr double controllerTolerance = 1.0e-6;

// The values of these data functions live in the rack.
bool IsRackValue(int dataFunction)
{
    switch (dataFunction)
    {
        case DF_POST_GAIN:
        case DF_SOLO:
        case DF_MUTE:
        case DF_PAN:
        case DF_FILTER_LOW_CUT:
        case DF_FILTER_HIGH_CUT:
        case DF_SEND_AMOUNT:
        case DF_PAN_LOGARITHMIC:
            return true;
        default:
            return false;
    }
}

// Clamped to 0..1; NaN reads as 0.
double ClampUnit(double value)
{
    return std::isnan(value) ? 0.0 : juce::jlimit(0.0, 1.0, value);
}

// round (value * top), halves away from zero.
int ScaleToDataRange(double value, int top)
{
    return (int) std::lround(value * (double) top);
}

// The messages a track copies to the MIDI output devices.
bool GoesToMidiOutput(const juce::MidiMessage& message)
{
    if (message.isNoteOnOrOff() || message.isPitchWheel() || message.isAftertouch()
        || message.isChannelPressure())
        return true;

    if (! message.isController())
        return false;

    const int number = message.getControllerNumber();
    return number == sustainController || number == expressionController || number == modulationController;
}
}

//==============================================================================
TrackData::TrackData(int newType)
    : juce::ThreadPoolJob("TrackDataJob"),
      juce::Thread("TrackData")
{
    SetTypeTag(DT_TRACK);

    playHead = std::make_unique<PluginPlayHead>();

    {
        const juce::ScopedLock sl(clipLock);
        for (int i = 0; i < SongData::GetInitialClipSceneCount(); ++i)
            clipSlots.add(nullptr);
    }

    type = 0;
    SetType(newType);

    const int blockSize = AudioInterfaceProcessor::GetBlockSize();

    if (IsAudioTrack() || IsDrumTrack())
        blockBuffer.setSize(2, blockSize, false, true);

    glides.assign(TrackDataDetail::glideRecordCount, PitchBendGlide());

    const double sampleRate = AudioInterfaceProcessor::GetSampleRate();
    blockLength = sampleRate > 0.0 ? (double) blockSize / sampleRate * 1000.0 : 0.0;

    if (IsDrumTrack())
    {
        audioInputLeft = 0;
        audioInputRight = 0;
    }

    if (auto* engine = AudioInterfaceProcessor::GetInstance())
        audioInputRight = engine->GetActiveInputChannels().countNumberOfSetBits() >= 2 ? 1 : 0;
}

TrackData::~TrackData()
{
    if (g_worker_thread_pool != nullptr)
        g_worker_thread_pool->RemoveJob(this);

    stopThread(-1);

    ClearAll();

    DetachPlayHeadFromRack();
    rack = nullptr;

    {
        const juce::ScopedLock sl(previewLock);
        previewClip = nullptr;
    }

    DetachAllPatternAudio();
    ChildListData::Clear();

    copiedSubTracks.clear();
    glides.clear();
    heldNotes.clear();
    playHead.reset();

    {
        const juce::ScopedLock sl(frozenLock);
        frozenPatterns.clear();
    }

    blockBuffer.setSize(0, 0);

    {
        const juce::ScopedLock sl(clipLoadLock);
        clipLoadQueue.clear();
    }

    workPath.clear();
    workText.clear();

    {
        const juce::ScopedLock sl(clipLock);
        clipSlots.clear();
    }

    timelineRecordingPattern = nullptr;
    clipRecordingPattern = nullptr;
    nextClipRecordingPattern = nullptr;
    outputTrack = nullptr;
}

//==============================================================================
void TrackData::SetParent(GraphTEObject* newParent)
{
    ChildListData::SetParent(newParent);

    if (auto* song = dynamic_cast<SongData*>(newParent))
        SetPlayStartMarker(song->GetPlayStartMarker());
}

void TrackData::SetColourSource(TrackColourSource* source)
{
    colourSource.store(source);
}

juce::uint32 TrackData::GetColour() const
{
    auto* source = colourSource.load();

    if (source == nullptr)
        return ChildListData::GetColour();

    const int size = source->GetTrackPaletteSize();

    if (colorIndex < 0 || size <= 0)
        return source->GetDefaultColour();

    return source->GetTrackPaletteColour(colorIndex % size);
}

int TrackData::GetDataType() const
{
    return DT_TRACK;
}

juce::String TrackData::GetName() const
{
    if (! GetNameSetByUser() && rack != nullptr && ! IsDrumTrack()
        && (IsInstrumentTrack() || IsSendTrack()))
    {
        if (auto* chain = rack->GetFirstChain())
        {
            StreamProcessorData* slot = nullptr;
            const bool playsMasterInstrument = IsInstrumentTrack() && HasSubTrackMaster();

            if (IsNoteTrack())
                slot = playsMasterInstrument ? chain->GetSubTrackMasterInstrument() : chain->GetInstrument();

            if (IsSendTrack())
                slot = chain->GetSlot(0);

            if (slot != nullptr)
            {
                if (playsMasterInstrument)
                    return slot->GetName() + " " + juce::String(outputChannel);

                return slot->GetName();
            }
        }
    }

    return ChildListData::GetName();
}

void TrackData::RemoveChild(int index, bool keepPlace)
{
    PatternData::Ptr pattern = GetPattern(index);
    if (pattern == nullptr || pattern->IsLocked())
        return;

    if (index == GetSelectedIndex())
        SelectChild(-1, true);

    if (pattern->IsPlaying())
        pattern->StopPlayback();

    ChildListData::RemoveChild(index, keepPlace);
}

void TrackData::DeselectAll()
{
    {
        const juce::ScopedLock sl(clipLock);
        for (auto* clip : clipSlots)
            if (clip != nullptr)
                clip->SetSelectedFlag(false);
    }

    ChildListData::DeselectAll();
}

//==============================================================================
void TrackData::SetType(int newType)
{
    type = newType;

    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* pattern = GetPattern(i))
            pattern->StopPlayback();

    if (IsSendTrack())
    {
        CreateAudioInputJacks(0);
        CreateAudioOutputJacks(0);
    }
    else if (IsAudioTrack())
    {
        CreateAudioInputJacks(2);
        CreateAudioOutputJacks(2);
    }
    else if (IsNoteTrack())
    {
        CreateMidiInputJacks(1);
        CreateMidiOutputJacks(1);
        CreateAudioOutputJacks(2);
    }

    if (! IsGroupTrack())
    {
        if (IsDrumTrack() || IsDrumSoundTrack())
        {
            SetOnscreenInputType(onscreenDrumPads);
            onscreenGridInvert = true;
            onscreenScaleLock = false;
            onscreenNotePadColumns = 12;
            onscreenDrumPadColumns = 0;

            if (! IsDrumTrack())
                return;

            CreateAudioInputJacks(2);
        }
        else if (IsInstrumentTrack())
        {
            SetOnscreenInputType(onscreenKeyboard);
            onscreenNotePadColumns = 12;
            onscreenDrumPadColumns = 8;
            return;
        }
        else
        {
            return;
        }
    }

    subTrackMasterFlag = true;
}

bool TrackData::IsInstrumentTrack() const
{
    return IsNoteTrack() && ! IsDrumTrack() && ! HasTypeBit5();
}

bool TrackData::IsDrumSoundTrack() const
{
    auto* master = GetSubTrackMaster();

    if (master == nullptr || ! master->IsDrumTrack() || rack == nullptr)
        return false;

    auto* chain = rack->GetFirstChain();
    return chain != nullptr && chain->GetInstrument() != nullptr;
}

bool TrackData::IsPlainTrack() const
{
    return ! IsSendTrack() && ! IsMainTrack() && ! IsDrumSoundTrack();
}

bool TrackData::IsInGroupTrack() const
{
    auto* master = GetSubTrackMaster();
    return master != nullptr && master->IsGroupTrack();
}

//==============================================================================
void TrackData::SetIndex(int index)
{
    songIndex = index;

    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* pattern = GetPattern(i))
            pattern->AttachToTrack(this, i);

    {
        const juce::ScopedLock sl(clipLock);
        for (int i = 0; i < clipSlots.size(); ++i)
            if (auto* clip = clipSlots.getObjectPointerUnchecked(i))
                clip->AttachToTrack(this, i);
    }

    if (rack != nullptr)
    {
        rack->SetOwnerId(songIndex);
        rack->SetPlayHead(playHead.get());
    }
}

void TrackData::CopyTrackFrom(const TrackData* other)
{
    if (other == nullptr || other == this)
        return;

    // 1. Settings.
    ChildListData::CopyFrom(other);
    colorIndex = other->colorIndex;
    tempo = other->tempo;
    SetType(other->type);
    iconIndex = other->iconIndex;
    armed = other->armed;
    mutedBySolo = other->mutedBySolo;
    mute = other->mute;
    solo = other->solo;
    subTrackMasterFlag = other->subTrackMasterFlag;
    subTrackMaster = other->subTrackMaster;
    pendingMasterUid = other->pendingMasterUid;
    showSubTracks = other->showSubTracks;
    audioInputLeft = other->audioInputLeft;
    audioInputRight = other->audioInputRight;
    tunerActive = other->tunerActive;
    selectedClip = other->selectedClip;
    monitorByArm = other->monitorByArm;
    monitor = other->monitor;
    inputChannel = other->inputChannel;
    outputChannel = other->outputChannel;
    inputDeviceSlot = other->inputDeviceSlot;
    outputDeviceSlot = other->outputDeviceSlot;
    transpose = other->transpose;
    patternMidiEffectsFirst = other->patternMidiEffectsFirst;
    visualizerFile = other->visualizerFile;

    // 2. The same rack.
    if (rack != other->rack)
        DetachPlayHeadFromRack();
    rack = other->rack;

    // 3. Copies of the timeline patterns.
    DetachAllPatternAudio();
    ChildListData::Clear();
    const int rows = juce::jmin(other->GetRowCount(), other->GetNumChildren());
    for (int i = 0; i < rows; ++i)
    {
        if (auto* source = other->GetPattern(i))
        {
            PatternData::Ptr copy = new PatternData(source->GetPatternType());
            copy->CopyPatternFrom(source, true);
            AddPattern(copy.get());
        }
    }

    // 4. The frozen patterns are shared.
    frozen = other->frozen;
    if (frozen)
    {
        juce::ReferenceCountedArray<PatternData> shared;
        {
            const juce::ScopedLock sl(other->frozenLock);
            shared = other->frozenPatterns;
        }

        const juce::ScopedLock sl(frozenLock);
        frozenPatterns = shared;
    }

    // 5. Copies of the clips, each in the same slot.
    ClearClipSlots();
    juce::ReferenceCountedArray<ClipPatternData> sourceClips;
    {
        const juce::ScopedLock sl(other->clipLock);
        sourceClips = other->clipSlots;
    }

    for (int i = 0; i < sourceClips.size(); ++i)
    {
        if (auto* source = sourceClips.getObjectPointerUnchecked(i))
        {
            ClipPatternData::Ptr copy = new ClipPatternData(source->GetPatternType());
            copy->CopyClipFrom(source, true);

            {
                const juce::ScopedLock sl(clipLock);
                while (clipSlots.size() <= i)
                    clipSlots.add(nullptr);
            }

            SetClip(i, copy.get());
        }
    }

    // 6.
    DeselectAll();

    // 7. A master collects copies of the tracks that follow it in its song as its sub tracks.
    copiedSubTracks.clear();

    if (IsSubTrackMaster() && ! IsDrumTrack())
    {
        if (auto* song = other->GetSong())
        {
            for (int i = song->IndexOfTrack(other) + 1; i > 0 && i < song->GetNumTracks(); ++i)
            {
                auto* track = song->GetTrack(i);
                if (track == nullptr || track->GetSubTrackMaster() != other)
                    continue;

                TrackData::Ptr copy = new TrackData(track->GetType());
                copy->CopyTrackFrom(track);
                copiedSubTracks.add(copy);
            }
        }
    }
}

//==============================================================================
RackData* TrackData::GetRack() const
{
    return rack.get();
}

bool TrackData::RackHoldsDrumMachine(const RackData* candidate)
{
    if (candidate == nullptr || (candidate->GetRackType() & RackData::typeNote) == 0)
        return false;

    auto* slot = candidate->GetFirstChainSelectedSlot();
    return slot != nullptr && slot == candidate->FindSlotByInternalType(TrackDataDetail::drumMachineInternalType);
}

void TrackData::DetachPlayHeadFromRack()
{
    if (rack != nullptr && playHead != nullptr && rack->GetPlayHead() == playHead.get())
        rack->SetPlayHead(nullptr);
}

void TrackData::SetRack(RackData* newRack)
{
    if (rack != nullptr && rack.get() != newRack)
        ReleaseHeldNotes(true);

    if (rack.get() != newRack)
    {
        DetachPlayHeadFromRack();
        rack = newRack;
    }

    if (rack == nullptr)
        return;

    rack->SetOwnerId(songIndex);
    rack->SetPlayHead(playHead.get());

    if (auto* master = GetSubTrackMaster())
        rack->SetSubTrackMasterRack(master->GetRack());

    if (IsDrumTrack())
        return;

    if (RackHoldsDrumMachine(rack.get()))
        SetType(drumTrackType);
    else if (HasTypeBit5())
        SetType(instrumentTrackType);
}

TrackData* TrackData::GetSubTrackMaster() const
{
    return dynamic_cast<TrackData*>(subTrackMaster.get());
}

void TrackData::SetSubTrackMaster(TrackData* master)
{
    subTrackMaster = master;

    if (rack != nullptr)
        rack->SetSubTrackMasterRack(master != nullptr ? master->GetRack() : nullptr);
}

void TrackData::SetOutputTrack(TrackData* target)
{
    if (target == nullptr || target == this || target->GetOutputTrack() != nullptr)
        outputTrack = nullptr;
    else
        outputTrack = target;
}

StreamProcessorData* TrackData::GetSubTrackMasterInstrument() const
{
    if (rack == nullptr)
        return nullptr;

    auto* chain = rack->GetFirstChain();
    return chain != nullptr ? chain->GetSubTrackMasterInstrument() : nullptr;
}

StreamProcessorData* TrackData::GetSelectedSlot() const
{
    if (rack == nullptr)
        return nullptr;

    auto* chain = rack->GetFirstChain();
    return chain != nullptr ? chain->GetInstrument() : nullptr;
}

int TrackData::GetRowCount() const
{
    if (IsDrumSoundTrack())
        if (auto* master = GetSubTrackMaster())
            return master->GetNumChildren();

    return GetNumChildren();
}

bool TrackData::IsRowVisible() const
{
    auto* master = GetSubTrackMaster();

    if (master == nullptr)
    {
        if (IsSendTrack())
        {
            auto* song = GetSong();
            return song != nullptr && song->AreSendTracksShown();
        }

        return true;
    }

    // The drum sound a drum-sound track stands for lives in its master's drum machine, which
    // this program does not hold yet: the sound counts as missing, and such a track takes no row.
    if (IsDrumSoundTrack())
        return false;

    if (auto* masterOfMaster = master->GetSubTrackMaster())
        return master->AreSubTracksShown() && masterOfMaster->AreSubTracksShown();

    return master->AreSubTracksShown();
}

SongData* TrackData::GetSong() const
{
    return dynamic_cast<SongData*>(GetParent());
}

//==============================================================================
void TrackData::SetSolo(bool on)
{
    if (solo == on)
        return;

    solo = on;

    if (on)
    {
        mute = false;
        mutedBySolo = false;
    }

    PostGuiNotice(DT_TRACK, DF_SOLO);
}

void TrackData::SetMute(bool on)
{
    if (mute == on)
        return;

    mute = on;

    if (on || mutedBySolo)
        ReleaseHeldNotes(true);

    PostGuiNotice(DT_TRACK, DF_MUTE);
}

void TrackData::SetMutedBySolo(bool on)
{
    if (IsMainTrack())
        return;

    mutedBySolo = on;

    if (mute || on)
        ReleaseHeldNotes(true);
}

bool TrackData::IsArmed() const
{
    return armed && GetSong() != nullptr;
}

void TrackData::SetArmed(bool on)
{
    if (armed != on)
        armed = on;
}

void TrackData::SetClipArm(bool on, bool force)
{
    if (! g_options.arm_track_by_selection && ! force)
    {
        clipArm = false;
        return;
    }

    if (on != IsClipArmed())
        clipArm = on;
}

bool TrackData::IsClipArmed() const
{
    if (clipRecordSlot >= 0)
        return true;

    return g_options.arm_track_by_selection && clipArm;
}

void TrackData::SetMonitor(bool on)
{
    if (! on && monitor)
        ReleaseHeldNotes(true);

    monitor = on;
}

void TrackData::SetMonitorByArm(bool on)
{
    if (! on && monitorByArm && IsArmed())
        ReleaseHeldNotes(true);

    monitorByArm = on;
}

void TrackData::SetProcessingDisabled(bool on)
{
    processingDisabled = on;

    if (rack != nullptr)
        rack->SetBypassed(on);
}

void TrackData::SetOutputChannel(int channel)
{
    const int clamped = juce::jlimit(0, TrackDataDetail::highestMidiChannel, channel);

    if (clamped == outputChannel)
        return;

    EndHeldNotesAtInstrument(outputChannel);
    outputChannel = clamped;
}

void TrackData::EndHeldNotesAtInstrument(int channel)
{
    auto* jack = GetFirstMidiInputJack();
    if (jack == nullptr)
        return;

    // The note-offs pushed below change the jack's list: walk a copy held in place.
    std::array<MidiJack::HeldNote, MidiJack::maxHeldNotes> notes;
    const int count = jack->GetNumHeldNotes();
    for (int i = 0; i < count; ++i)
        notes[(size_t) i] = *jack->GetHeldNote(i);

    for (int i = 0; i < count; ++i)
    {
        const auto& note = notes[(size_t) i];
        const int noteChannel = juce::jlimit(1, TrackDataDetail::highestMidiChannel, channel > 0 ? channel : note.channel);
        const int number = juce::jlimit(0, 127, note.noteNumber);
        SendMidiMessage(juce::MidiMessage::noteOff(noteChannel, number, (juce::uint8) 0), nullptr, true);
    }

    // A track that routes into another pushed its note-offs there: its own list is stale now.
    jack->ClearHeldNotes();
}

void TrackData::SetOutputDeviceSlot(int slot)
{
    outputDeviceSlot = juce::jlimit(TrackDataDetail::lowestOutputDeviceSlot,
                                    TrackDataDetail::highestOutputDeviceSlot, slot);
}

//==============================================================================
void TrackData::SetValue(int dataFunction, int index, const DataVar& value, bool recordAutomation)
{
    if (recordAutomation)
        ServerRecordAutomationFor(this, DT_TRACK, dataFunction, value.GetDouble(), -1);

    // A drum-sound track keeps these values in its drum sound, which lives in its master's drum
    // machine; without one (this program has no drum machine yet) they fall back to the rack.
    const bool rackValue = TrackDataDetail::IsRackValue(dataFunction);

    switch (dataFunction)
    {
        case DF_SOLO:
            if (auto* song = GetSong())
                song->SetTrackSolo(song->IndexOfTrack(this), value.GetBool());
            break;

        case DF_POST_GAIN:
        case DF_MUTE:
        case DF_PAN:
        case DF_FILTER_LOW_CUT:
        case DF_FILTER_HIGH_CUT:
        case DF_SEND_AMOUNT:
        case DF_PAN_LOGARITHMIC:
            // The rack owns the fader law, the pan mapping and the bipolar curve of its values.
            if (rack != nullptr)
                rack->SetValue(dataFunction, index, value, false);
            break;

        case DF_TRANSPOSE_OCTAVE_UP:     transpose += 12; break;
        case DF_TRANSPOSE_OCTAVE_DOWN:   transpose -= 12; break;
        case DF_TRANSPOSE_RESET:         transpose = 0; break;
        case DF_TRANSPOSE_SEMITONE_UP:   transpose += 1; break;
        case DF_TRANSPOSE_SEMITONE_DOWN: transpose -= 1; break;

        case DF_MONITOR:          SetMonitor(value.GetBool()); break;
        case DF_ARM_RECORD:       SetArmed(value.GetBool()); break;
        case DF_PITCH_WHEEL:      SetPitchWheel(value.GetDouble(), 1, 0, true); break;
        case DF_MOD_WHEEL:        SetModWheel(value.GetDouble()); break;
        case DF_EXPRESSION_PEDAL: SetExpression(value.GetDouble()); break;
        case DF_SUSTAIN_PEDAL:    SetSustain(value.GetDouble()); break;
        case DF_AFTERTOUCH:       SetChannelPressure(value.GetDouble()); break;

        default:
            break;
    }

    PostGuiNotice(rackValue ? DT_RACK : DT_TRACK, dataFunction);
}

DataVar TrackData::GetValue(int dataFunction, int index)
{
    if (TrackDataDetail::IsRackValue(dataFunction))
        return rack != nullptr ? rack->GetValue(dataFunction, index) : DataVar();

    switch (dataFunction)
    {
        case DF_TRANSPOSE_OCTAVE_UP:
        case DF_TRANSPOSE_OCTAVE_DOWN:
        case DF_TRANSPOSE_RESET:
        case DF_TRANSPOSE_SEMITONE_UP:
        case DF_TRANSPOSE_SEMITONE_DOWN:
            return DataVar::FromBool(true);

        case DF_MONITOR:          return DataVar::FromBool(monitor);
        case DF_ARM_RECORD:       return DataVar::FromBool(IsArmed());
        case DF_PITCH_WHEEL:      return DataVar::FromDouble(GetPitchWheel());
        case DF_MOD_WHEEL:        return DataVar::FromDouble(GetModWheel());
        case DF_EXPRESSION_PEDAL: return DataVar::FromDouble(GetExpression());
        case DF_SUSTAIN_PEDAL:    return DataVar::FromDouble(GetSustain());
        case DF_AFTERTOUCH:       return DataVar::FromDouble(GetChannelPressure());
        default:                  return {};
    }
}

//==============================================================================
double TrackData::GetPitchWheel() const         { return TrackDataDetail::ClampUnit(pitchBend); }
double TrackData::GetModWheel() const           { return TrackDataDetail::ClampUnit(modulation); }
double TrackData::GetExpression() const         { return TrackDataDetail::ClampUnit(expression); }
double TrackData::GetSustain() const            { return TrackDataDetail::ClampUnit(sustain); }
double TrackData::GetChannelPressure() const    { return TrackDataDetail::ClampUnit(keyPressure); }

void TrackData::SetPitchWheel(double value, int channel, int smoothingMark, bool sendToInstrument)
{
    // The mark tells the pitch-bend glide of block processing to smooth the event; MIDI events
    // have no field for it until the glide arrives, and requests pass 0 (no smoothing).
    juce::ignoreUnused(smoothingMark);

    const double clamped = TrackDataDetail::ClampUnit(value);
    if (ApproximatelyEqual(clamped, pitchBend, TrackDataDetail::controllerTolerance))
        return;

    pitchBend = clamped;

    const MidiEventRecord event(juce::MidiMessage::pitchWheel(juce::jlimit(1, TrackDataDetail::highestMidiChannel, channel),
                                                              TrackDataDetail::ScaleToDataRange(clamped, TrackDataDetail::pitchWheelTop)));
    if (sendToInstrument)
        SendMidiToInstrument(event, nullptr, true);

    FeedInputTaps(event);
}

bool TrackData::StoreControllerValue(double value, double& stored)
{
    const double clamped = TrackDataDetail::ClampUnit(value);
    if (ApproximatelyEqual(clamped, stored, TrackDataDetail::controllerTolerance))
        return false;

    stored = clamped;
    return true;
}

juce::MidiMessage TrackData::MakeControllerMessage(int controller, double value) const
{
    const int channel = outputChannel > 0 ? outputChannel : 1;
    return juce::MidiMessage::controllerEvent(channel, controller,
                                              TrackDataDetail::ScaleToDataRange(value, TrackDataDetail::dataByteTop));
}

void TrackData::SetModWheel(double value)
{
    if (! StoreControllerValue(value, modulation))
        return;

    SendMidiMessage(MakeControllerMessage(TrackDataDetail::modulationController, modulation), nullptr, true);
    const int data = TrackDataDetail::ScaleToDataRange(modulation, TrackDataDetail::dataByteTop);
    FeedInputTaps(MidiEventRecord(juce::MidiMessage::controllerEvent(1, TrackDataDetail::modulationController, data)));
}

void TrackData::SetExpression(double value)
{
    if (StoreControllerValue(value, expression))
        SendMidiMessage(MakeControllerMessage(TrackDataDetail::expressionController, expression), nullptr, true);
}

void TrackData::SetSustain(double value)
{
    if (StoreControllerValue(value, sustain))
        SendMidiMessage(MakeControllerMessage(TrackDataDetail::sustainController, sustain), nullptr, true);
}

void TrackData::SetChannelPressure(double value)
{
    if (! StoreControllerValue(value, keyPressure))
        return;

    const int channel = outputChannel > 0 ? outputChannel : 1;
    SendMidiMessage(juce::MidiMessage::channelPressureChange(channel, TrackDataDetail::ScaleToDataRange(keyPressure, TrackDataDetail::dataByteTop)),
                    nullptr, true);
}

void TrackData::SendMidiMessage(const juce::MidiMessage& message, const NoteData* note, bool push)
{
    SendMidiToInstrument(MidiEventRecord(message), note, push);
}

void TrackData::SendMidiToInstrument(const MidiEventRecord& event, const NoteData* note, bool push)
{
    if (! IsNoteTrack() || event.GetMessage() == nullptr)
        return;

    // 1. The track's output channel, unless the message has no channel of its own.
    MidiEventRecord routed(event);
    if (outputChannel > 0 && event.GetMessage()->getChannel() > 0)
    {
        juce::MidiMessage rechannelled(*event.GetMessage());
        rechannelled.setChannel(outputChannel);
        routed.SetMessage(rechannelled);
    }

    const auto& message = *routed.GetMessage();

    // 2. A drum track maps notes to its drum sounds' own MIDI notes; that arrives with the drum
    // machine. The taps see every note.
    if (message.isNoteOnOrOff())
        FeedInputTaps(routed);

    // 3. Into the instrument's MIDI input (of the output track when this one routes into one).
    if (push)
    {
        if (auto* particle = ObtainMidiParticle(routed))
        {
            if (note != nullptr)
                particle->SetNoteParameters(note->GetPitchOffset(), note->GetReverse() ? 1 : 0,
                                            note->GetFilterHighCut(), note->GetFilterLowCut());

            auto* target = outputTrack != nullptr ? static_cast<IOBox*>(outputTrack.get()) : static_cast<IOBox*>(this);
            target->PushMidiInput(particle, 0);
        }
    }

    // 4. A copy to the MIDI output devices.
    if (outputDeviceSlot < -1 || bouncing.load() || freezing.load() || ! TrackDataDetail::GoesToMidiOutput(message))
        return;

    MidiEventRecord external(routed);
    external.SetSourceIndex(outputDeviceSlot);
    AudioInterfaceProcessor::SendToMidiOutput(external);
}

void TrackData::SetInputTap(TrackInputTap* tap)
{
    const juce::ScopedLock sl(inputTapLock);

    if (inputTap == tap)
        return;

    if (inputTap != nullptr)
        inputTap->TapDetached();

    inputTap = tap;
}

void TrackData::SetInputTap2(TrackInputTap* tap)
{
    const juce::ScopedLock sl(inputTapLock);
    inputTap2 = tap;
}

void TrackData::FeedInputTaps(const MidiEventRecord& event)
{
    const juce::ScopedLock sl(inputTapLock);

    if (inputTap != nullptr)
        inputTap->HandleTrackInput(event);

    if (inputTap2 != nullptr)
        inputTap2->HandleTrackInput(event);
}

//==============================================================================
void TrackData::SetTempo(double bpm)
{
    tempo = (float) bpm;

    for (int i = 0; i < GetNumChildren(); ++i)
        if (PatternData::Ptr pattern = GetPattern(i))
            pattern->SetBpm(bpm);

    juce::ReferenceCountedArray<ClipPatternData> clips;
    {
        const juce::ScopedLock sl(clipLock);
        clips = clipSlots;
    }

    for (auto* clip : clips)
        if (clip != nullptr)
            clip->SetBpm(bpm);

    juce::ReferenceCountedArray<PatternData> frozenCopies;
    {
        const juce::ScopedLock sl(frozenLock);
        frozenCopies = frozenPatterns;
    }

    for (auto* pattern : frozenCopies)
        if (pattern != nullptr)
            pattern->SetBpm(bpm);

    if (rack == nullptr)
        return;

    if (auto* set = rack->GetAutomationSet())
        set->SetTempo(bpm);

    for (int c = 0; c < rack->GetNumChildren(); ++c)
        if (auto* chain = rack->GetChain(c))
            for (int i = 0; i < chain->GetNumChildren(); ++i)
                if (auto* slot = chain->GetSlot(i))
                    slot->SetTempo(bpm);
}

void TrackData::SetPlayStartMarker(double beats)
{
    playStartMarker = beats;

    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* pattern = GetPattern(i))
            if (auto* set = pattern->GetAutomationSet())
                set->SetTempo(tempo);
}

//==============================================================================
void TrackData::SetOnscreenInputType(int inputType)
{
    if (onscreenInputType == inputType)
        return;

    onscreenInputType = inputType;
}

void TrackData::SetOnscreenNotePadCount(int count)
{
    const int clamped = juce::jlimit(0, TrackDataDetail::onscreenCountLimit, count);

    if (clamped == onscreenNotePadCount)
        return;

    onscreenNotePadCount = clamped;
    PostGuiNotice(DT_NOTE_GRID, DF_GRID_SIZE);
}

void TrackData::SetOnscreenDrumPadCount(int count)
{
    onscreenDrumPadCount = juce::jlimit(0, TrackDataDetail::onscreenCountLimit, count);
}

void TrackData::SetOnscreenStartSemitone(double semitone)
{
    onscreenStartSemitone = (float) juce::jlimit(0.0, TrackDataDetail::onscreenSemitoneLimit, semitone);
}

void TrackData::SetOnscreenEndSemitone(double semitone)
{
    onscreenEndSemitone = (float) juce::jlimit(0.0, TrackDataDetail::onscreenSemitoneLimit, semitone);
}

void TrackData::SetInspectorPanel(int panel)
{
    if (panel < channelStripPanel || panel > sendsPanel)
        return;

    if (panel == sendsPanel && (IsMainTrack() || IsSendTrack()))
        return;

    inspectorPanel = panel;
}

void TrackData::SetVisualizerFile(const juce::File& file)
{
    if (file != visualizerFile)
        visualizerFile = file;
}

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

//==============================================================================
void TrackData::QueueJob(int kind, const juce::String& progressText)
{
    workKind.store(kind);
    g_worker_thread_pool->RunJob(this, progressText, false, false);
}

bool TrackData::HasWorkerPool(const char* whatIsNotDone, const char* category)
{
    if (g_worker_thread_pool != nullptr)
        return true;
    LogSessionMessage(juce::String("no worker pool: ") + whatIsNotDone, category);
    return false;
}

void TrackData::LoadPreviewClip(const juce::String& path, const juce::String& name)
{
    if (! HasWorkerPool("the preview clip is not loaded", "TrackData::LoadPreviewClip()"))
        return;

    g_worker_thread_pool->RemoveJob(this);
    workPath = path;
    workText = name;
    QueueJob(loadPreviewClipWork, {});
}

void TrackData::QueueAudioFileImport(const juce::String& path, double beats, bool flag, const juce::String& name)
{
    if (! HasWorkerPool("the audio file is not imported", "TrackData::QueueAudioFileImport()"))
        return;

    g_worker_thread_pool->RemoveJob(this);
    workPath = path;
    workPosition = beats;
    workFlag = flag;
    workText = name;
    QueueJob(importAudioFileWork, {});
}

void TrackData::QueueClipAudioFile(const juce::File& file, int scene, bool flag, const juce::String& name)
{
    if (! HasWorkerPool("the clip audio file is not loaded", "TrackData::QueueClipAudioFile()"))
        return;

    g_worker_thread_pool->RemoveJob(this);

    {
        const juce::ScopedLock sl(clipLoadLock);
        ClipLoadEntry entry;
        entry.file = file;
        entry.sceneIndex = scene;
        entry.flag = flag;
        entry.name = name;
        clipLoadQueue.push_back(std::move(entry));
    }

    QueueJob(loadClipAudioFilesWork, "Loading");
}

void TrackData::QueueMidiExport(const juce::String& path)
{
    if (! HasWorkerPool("the MIDI file is not written", "TrackData::QueueMidiExport()"))
        return;

    workPath = path;
    QueueJob(exportMidiFileWork, {});
}

void TrackData::QueueMidiImport(const juce::String& path, double beats)
{
    if (! HasWorkerPool("the MIDI file is not imported", "TrackData::QueueMidiImport()"))
        return;

    workPath = path;
    workPosition = beats;
    QueueJob(importMidiFileWork, {});
}

void TrackData::QueueTemplateSave(const juce::String& path, bool flag)
{
    if (! HasWorkerPool("the track template is not saved", "TrackData::QueueTemplateSave()"))
        return;

    workPath = path;
    templateFlag = flag;
    QueueJob(saveTemplateWork, {});
}

int TrackData::GetNumQueuedClipLoads() const
{
    const juce::ScopedLock sl(clipLoadLock);
    return (int) clipLoadQueue.size();
}

bool TrackData::RefuseWhileThreadRuns(int kind)
{
    if (! isThreadRunning())
        return false;

    LogSessionMessage("track work " + juce::String(workKind.load()) + " still runs: work "
                          + juce::String(kind) + " is not started",
                      "TrackData::StartThreadWork()");
    return true;
}

void TrackData::StartThreadWork(int kind)
{
    workKind.store(kind);
    startThread(PlatformThreads::ToThreadPriority(5));
}

void TrackData::StartFreeze(juce::WaitableEvent* completion)
{
    if (RefuseWhileThreadRuns(freezeWork))
    {
        // The caller waits for this event: a freeze that does not start ends at once.
        if (completion != nullptr)
            completion->signal();
        return;
    }

    completionEvent = completion;
    StartThreadWork(freezeWork);
}

void TrackData::StartBounce()
{
    if (! RefuseWhileThreadRuns(bounceWork))
        StartThreadWork(bounceWork);
}

void TrackData::StartRenderPatternToClip(int patternIndex, int targetTrackIndex, int clipSlot)
{
    if (RefuseWhileThreadRuns(renderPatternToClipWork))
        return;

    renderPatternIndex = patternIndex;
    renderTargetTrack = targetTrackIndex;
    renderTargetSlot = clipSlot;
    StartThreadWork(renderPatternToClipWork);
}

void TrackData::StartRenderPatternAtBeat(int patternIndex, int targetTrackIndex, double beat)
{
    if (RefuseWhileThreadRuns(renderPatternAtBeatWork))
        return;

    renderPatternIndex = patternIndex;
    renderTargetTrack = targetTrackIndex;
    renderTargetBeat = beat;
    StartThreadWork(renderPatternAtBeatWork);
}

juce::ThreadPoolJob::JobStatus TrackData::runJob()
{
    int kind = workKind.load();

    // The work of each kind arrives with the clip, file and template code; until then a job
    // ends without touching the track.

    workKind.compare_exchange_strong(kind, noWork);
    return jobHasFinished;
}

void TrackData::run()
{
    int kind = workKind.load();

    switch (kind)
    {
        case freezeWork:
        {
            freezing = true;
            freezing = false;

            if (auto* event = completionEvent)
            {
                completionEvent = nullptr;
                event->signal();
            }
            break;
        }

        case bounceWork:
            bouncing = true;
            bouncing = false;
            break;

        default:
            break;
    }

    workKind.compare_exchange_strong(kind, noWork);
}

//==============================================================================
// The track's element in a song file.
//==============================================================================
namespace TrackXmlDetail
{
// Every attribute the track's element knows; anything else is kept as read.
const char* const knownAttributes[] = {
    "version", "build_number", "name", "name_set_by_user", "description", "color", "uid", "selected",
    "selected_child", "type", "color_index", "is_sub_track_master", "sub_track_master_track_uid",
    "show_sub_tracks", "track_icon_index", "arm_record", "mute", "solo", "mute_by_solo", "monitor",
    "monitor_by_arm", "transpose", "input_channel_flags", "output_channel", "input_device_slot",
    "output_device_slot", "output_rack_uid", "output_track_uid", "audio_input_channel_left",
    "audio_input_channel_right", "onscreen_midi_input_type", "onscreen_midi_start_semitone",
    "onscreen_keys_pitch_bend_on_drag", "onscreen_midi_end_semitone", "onscreen_note_pad_count",
    "onscreen_drum_pad_count", "onscreen_note_pad_columns", "onscreen_drum_pad_columns",
    "onscreen_midi_scale_lock", "onscreen_midi_grid_invert", "pattern_pre_midi_effects",
    "track_tuner_active", "visualizer_array_file", "frozen", "input_channel", "output_rack_name",
    "integrated_device"
};

bool IsKnownAttribute(const juce::Identifier& name)
{
    for (auto* known : knownAttributes)
        if (name.toString() == known)
            return true;
    return false;
}

// The attribute as a whole decimal integer (surrounding blanks allowed); the fallback when it is
// missing, malformed or outside the int range.
int ReadInt(const juce::XmlElement& element, const char* name, int fallback)
{
    if (! element.hasAttribute(name))
        return fallback;

    const auto text = element.getStringAttribute(name).trim();
    const auto digits = text.startsWithChar('-') || text.startsWithChar('+') ? text.substring(1) : text;

    if (digits.isEmpty() || digits.length() > 10 || ! digits.containsOnly("0123456789"))
        return fallback;

    const auto value = text.getLargeIntValue();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return fallback;

    return (int) value;
}

// A flag: an integer compared with 0.
bool ReadFlag(const juce::XmlElement& element, const char* name, bool fallback)
{
    return ReadInt(element, name, fallback ? 1 : 0) > 0;
}

// The attribute as a finite decimal number; the fallback when missing or malformed.
double ReadDouble(const juce::XmlElement& element, const char* name, double fallback)
{
    if (! element.hasAttribute(name))
        return fallback;

    const auto text = element.getStringAttribute(name).trim();
    if (text.isEmpty() || ! text.containsOnly("0123456789+-.eE"))
        return fallback;

    const auto utf8 = text.toStdString();
    char* end = nullptr;
    const double value = std::strtod(utf8.c_str(), &end);

    if (end == nullptr || *end != '\0' || ! std::isfinite(value))
        return fallback;

    return value;
}

// The last path component of a stored file name ("/" and "\" both separate); empty for a name
// that is empty or names a folder ("." or "..").
juce::String FileNameOnly(const juce::String& stored)
{
    const auto name = stored.fromLastOccurrenceOf("/", false, false)
                            .fromLastOccurrenceOf("\\", false, false)
                            .trim();

    if (name == "." || name == "..")
        return {};

    return name;
}

// The name with the characters a track name may not hold removed.
juce::String CleanTrackName(const juce::String& name)
{
    return name.removeCharacters("\"#@,;:<>*^|?\\/");
}

std::atomic<bool> visualizerFoldersSet { false };
juce::CriticalSection visualizerFoldersLock;
juce::File firstVisualizerFolder;
juce::File secondVisualizerFolder;

void GetVisualizerFolders(juce::File& first, juce::File& second)
{
    const juce::ScopedLock sl(visualizerFoldersLock);

    if (visualizerFoldersSet)
    {
        first = firstVisualizerFolder;
        second = secondVisualizerFolder;
        return;
    }

    first = g_options.visualizers_directory;
    second = g_options.user_visualizers_directory;
}
} // namespace TrackXmlDetail

void TrackData::SetVisualizerFolders(const juce::File& first, const juce::File& second)
{
    const juce::ScopedLock sl(TrackXmlDetail::visualizerFoldersLock);
    TrackXmlDetail::firstVisualizerFolder = first;
    TrackXmlDetail::secondVisualizerFolder = second;
    TrackXmlDetail::visualizerFoldersSet = true;
}

int TrackData::CountPatternElements(const juce::XmlElement* element)
{
    if (element == nullptr)
        return 0;

    int count = 0;
    for (auto* child : element->getChildIterator())
        if (child->hasTagName("pattern") || child->hasTagName("clip_pattern"))
            ++count;

    return count;
}

std::unique_ptr<juce::XmlElement> TrackData::WriteElement(const juce::File& songFolder, juce::Array<juce::File>& files,
                                                          bool withPatterns, bool forTemplate) const
{
    auto element = std::make_unique<juce::XmlElement>("track");

    // 1. A mirrored integrated device is named and nothing else.
    if (integratedDeviceName.isNotEmpty())
    {
        element->setAttribute("integrated_device", integratedDeviceName);
        return element;
    }

    // 2. The base, then the track's own attributes in their order.
    ChildListData::WriteXml(element.get());
    auto& e = *element;
    e.setAttribute("type", type);

    if (colorIndex >= 0)
        e.setAttribute("color_index", colorIndex);

    if (subTrackMasterFlag)
        e.setAttribute("is_sub_track_master", 1);

    // A reference not resolved yet keeps the uid it was read with.
    if (auto* master = GetSubTrackMaster())
        e.setAttribute("sub_track_master_track_uid", master->GetUidText());
    else if (pendingMasterUid.isNotEmpty())
        e.setAttribute("sub_track_master_track_uid", pendingMasterUid);

    e.setAttribute("show_sub_tracks", showSubTracks ? 1 : 0);
    e.setAttribute("track_icon_index", iconIndex);
    e.setAttribute("arm_record", armed ? 1 : 0);
    e.setAttribute("mute", mute ? 1 : 0);
    e.setAttribute("solo", solo ? 1 : 0);
    e.setAttribute("mute_by_solo", mutedBySolo ? 1 : 0);
    e.setAttribute("monitor", monitor ? 1 : 0);
    e.setAttribute("monitor_by_arm", monitorByArm ? 1 : 0);
    e.setAttribute("transpose", transpose);
    e.setAttribute("input_channel_flags", inputChannel);
    e.setAttribute("output_channel", outputChannel);
    e.setAttribute("input_device_slot", inputDeviceSlot);
    e.setAttribute("output_device_slot", outputDeviceSlot);

    if (rack != nullptr)
        e.setAttribute("output_rack_uid", rack->GetUidText());
    else if (pendingRackUid.isNotEmpty())
        e.setAttribute("output_rack_uid", pendingRackUid);

    if (outputTrack != nullptr)
        e.setAttribute("output_track_uid", outputTrack->GetUidText());
    else if (pendingOutputTrackUid.isNotEmpty())
        e.setAttribute("output_track_uid", pendingOutputTrackUid);

    e.setAttribute("audio_input_channel_left", audioInputLeft);
    e.setAttribute("audio_input_channel_right", audioInputRight);
    e.setAttribute("onscreen_midi_input_type", onscreenInputType);
    e.setAttribute("onscreen_midi_start_semitone", FormatXmlDouble(onscreenStartSemitone));
    e.setAttribute("onscreen_keys_pitch_bend_on_drag", onscreenPitchBendOnDrag ? 1 : 0);
    e.setAttribute("onscreen_midi_end_semitone", FormatXmlDouble(onscreenEndSemitone));
    e.setAttribute("onscreen_note_pad_count", onscreenNotePadCount);
    e.setAttribute("onscreen_drum_pad_count", onscreenDrumPadCount);
    e.setAttribute("onscreen_note_pad_columns", onscreenNotePadColumns);
    e.setAttribute("onscreen_drum_pad_columns", onscreenDrumPadColumns);
    e.setAttribute("onscreen_midi_scale_lock", onscreenScaleLock ? 1 : 0);
    e.setAttribute("onscreen_midi_grid_invert", onscreenGridInvert ? 1 : 0);
    e.setAttribute("pattern_pre_midi_effects", patternMidiEffectsFirst ? 1 : 0);
    e.setAttribute("track_tuner_active", tunerActive ? 1 : 0);
    e.setAttribute("visualizer_array_file", visualizerFile != juce::File() ? visualizerFile.getFileName()
                                                                           : unresolvedVisualizerName);

    const bool writeFrozen = withPatterns && ! forTemplate && frozen;
    if (writeFrozen)
        e.setAttribute("frozen", 1);

    for (int i = 0; i < keptAttributes.size(); ++i)
        e.setAttribute(keptAttributes.getName(i), keptAttributes.getValueAt(i).toString());

    // 3. The children.
    if (withPatterns)
    {
        if (writeFrozen)
        {
            const juce::ScopedLock sl(frozenLock);
            const auto audioFolder = songFolder.getChildFile("Audio Files");

            for (auto* pattern : frozenPatterns)
            {
                const auto file = pattern->GetAudioFile();
                // A frozen file kept elsewhere goes with the song's files into its audio folder.
                if (file.existsAsFile() && ! file.isAChildOf(audioFolder))
                    files.addIfNotAlreadyThere(file);

                auto* child = e.createNewChildElement("frozen_timeline_pattern");
                child->setAttribute("file", file.getFileName());
                child->setAttribute("start_beat", FormatXmlDouble(pattern->GetStartBeat()));
                child->setAttribute("bpm", FormatXmlDouble(pattern->GetFileTempo()));
            }
        }

        const int rows = GetRowCount();
        for (int i = 0; i < rows; ++i)
            if (auto* pattern = GetPattern(i))
                e.addChildElement(pattern->WritePatternXml(songFolder, files, forTemplate).release());

        juce::ReferenceCountedArray<ClipPatternData> clips;
        {
            const juce::ScopedLock sl(clipLock);
            clips = clipSlots;
        }

        for (int i = 0; i < clips.size(); ++i)
        {
            if (auto* clip = clips.getUnchecked(i).get())
            {
                clip->SetSceneIndex(i, GetClipSceneList());
                e.addChildElement(clip->WritePatternXml(songFolder, files, forTemplate).release());
            }
        }
    }

    for (auto* kept : keptChildren)
        e.addChildElement(new juce::XmlElement(*kept));

    return element;
}

bool TrackData::ReadElement(const juce::XmlElement* element, const juce::File& songFolder, double songTempo)
{
    using namespace TrackXmlDetail;

    // 1 - 2.
    SetTempo(songTempo);

    if (! ChildListData::ReadXml(element))
        return false;

    const auto& e = *element;

    // 3.
    SetName(CleanTrackName(GetRawName()), GetNameSetByUser());

    // 4.
    SetType(ReadInt(e, "type", type));

    // 5. The legacy channel number first, so that the flags win when both are there.
    colorIndex = ReadInt(e, "color_index", colorIndex);
    iconIndex = ReadInt(e, "track_icon_index", iconIndex);
    armed = ReadFlag(e, "arm_record", armed);
    SetMutedBySolo(ReadFlag(e, "mute_by_solo", mutedBySolo));
    SetMute(ReadFlag(e, "mute", mute));
    SetSolo(ReadFlag(e, "solo", solo));
    SetMonitor(ReadFlag(e, "monitor", monitor));
    SetMonitorByArm(ReadFlag(e, "monitor_by_arm", monitorByArm));
    transpose = ReadInt(e, "transpose", transpose);

    const int legacyChannel = ReadInt(e, "input_channel", 0);
    // Channel n was stored as the bit of flag value 2^(n - 1); a number past the int's bits is
    // taken as no channel rather than overflowing.
    inputChannel = legacyChannel >= 1 && legacyChannel <= 31 ? (int) (1u << (legacyChannel - 1)) : 0;
    inputChannel = ReadInt(e, "input_channel_flags", inputChannel);
    outputChannel = ReadInt(e, "output_channel", outputChannel);
    inputDeviceSlot = ReadInt(e, "input_device_slot", inputDeviceSlot);
    outputDeviceSlot = ReadInt(e, "output_device_slot", outputDeviceSlot);

    // 6. References stay pending until the song resolves them.
    subTrackMasterFlag = ReadFlag(e, "is_sub_track_master", subTrackMasterFlag);
    pendingMasterUid = e.getStringAttribute("sub_track_master_track_uid");
    showSubTracks = ReadFlag(e, "show_sub_tracks", showSubTracks);
    pendingRackUid = e.getStringAttribute("output_rack_uid", pendingRackUid);
    pendingRackName = e.getStringAttribute("output_rack_name", pendingRackName);
    pendingOutputTrackUid = e.getStringAttribute("output_track_uid", pendingOutputTrackUid);
    audioInputLeft = ReadInt(e, "audio_input_channel_left", audioInputLeft);
    audioInputRight = ReadInt(e, "audio_input_channel_right", audioInputRight);
    patternMidiEffectsFirst = ReadFlag(e, "pattern_pre_midi_effects", patternMidiEffectsFirst);
    tunerActive = ReadFlag(e, "track_tuner_active", tunerActive);

    // 7. Only the name is looked up, inside the visualizer folders.
    const auto visualizerName = FileNameOnly(e.getStringAttribute("visualizer_array_file"));
    unresolvedVisualizerName.clear();
    if (visualizerName.isNotEmpty())
    {
        juce::File first, second;
        GetVisualizerFolders(first, second);

        if (first != juce::File() && first.getChildFile(visualizerName).existsAsFile())
            SetVisualizerFile(first.getChildFile(visualizerName));
        else if (second != juce::File())
            SetVisualizerFile(second.getChildFile(visualizerName));
        else
            unresolvedVisualizerName = visualizerName;
    }

    // 8 - 9.
    frozen = ReadFlag(e, "frozen", false);

    int patternKind = 0;
    if (IsAudioTrack())
        patternKind = PatternData::audioPattern;
    else if (IsInstrumentTrack())
        patternKind = PatternData::midiPattern;
    else if (IsDrumTrack() || HasTypeBit5())
        patternKind = PatternData::drumPattern;

    // 10. Note pads on a track of drum patterns are drum pads.
    int inputType = ReadInt(e, "onscreen_midi_input_type", onscreenInputType);
    if (inputType == onscreenNotePads && patternKind == PatternData::drumPattern)
        inputType = onscreenDrumPads;
    SetOnscreenInputType(inputType);
    onscreenStartSemitone = (float) ReadDouble(e, "onscreen_midi_start_semitone", onscreenStartSemitone);
    onscreenPitchBendOnDrag = ReadFlag(e, "onscreen_keys_pitch_bend_on_drag", onscreenPitchBendOnDrag);
    onscreenEndSemitone = (float) ReadDouble(e, "onscreen_midi_end_semitone", onscreenEndSemitone);
    onscreenNotePadCount = ReadInt(e, "onscreen_note_pad_count", onscreenNotePadCount);
    onscreenDrumPadCount = ReadInt(e, "onscreen_drum_pad_count", onscreenDrumPadCount);
    onscreenNotePadColumns = ReadInt(e, "onscreen_note_pad_columns", onscreenNotePadColumns);
    onscreenDrumPadColumns = ReadInt(e, "onscreen_drum_pad_columns", onscreenDrumPadColumns);
    onscreenScaleLock = ReadFlag(e, "onscreen_midi_scale_lock", onscreenScaleLock);
    onscreenGridInvert = ReadFlag(e, "onscreen_midi_grid_invert", onscreenGridInvert);

    keptAttributes.clear();
    for (int i = 0; i < e.getNumAttributes(); ++i)
    {
        const juce::Identifier name(e.getAttributeName(i));
        if (! IsKnownAttribute(name))
            keptAttributes.set(name, e.getAttributeValue(i));
    }

    // 11.
    const int patternCount = CountPatternElements(element);
    if (g_worker_thread_pool != nullptr)
        g_worker_thread_pool->SetSubSteps(patternCount);

    const auto advance = [] {
        if (g_worker_thread_pool != nullptr)
            g_worker_thread_pool->AdvanceSubStep();
    };

    // 12.
    keptChildren.clear();
    for (auto* child : e.getChildIterator())
    {
        if (child->hasTagName("pattern"))
        {
            PatternData::Ptr pattern = new PatternData(patternKind);
            pattern->ReadPatternXml(child, songFolder, songTempo);
            AddPattern(pattern.get());
            advance();
        }
        else if (child->hasTagName("clip_pattern"))
        {
            ClipPatternData::Ptr clip = new ClipPatternData(patternKind);
            clip->ReadPatternXml(child, songFolder, songTempo);
            SetClipPattern(clip->GetSceneIndex(), clip.get(), false);
            if (clip->IsFrozen())
                frozen = true;
            advance();
        }
        else if (child->hasTagName("frozen_timeline_pattern"))
        {
            // Only the name is taken, and only from the song's audio folder.
            const auto name = FileNameOnly(child->getStringAttribute("file"));
            const auto file = songFolder.getChildFile("Audio Files").getChildFile(name);

            if (name.isNotEmpty() && songFolder != juce::File() && file.existsAsFile())
            {
                const double startBeat = ReadDouble(*child, "start_beat", 0.0);
                const double fileBpm = ReadDouble(*child, "bpm", 0.0);
                PatternData::Ptr pattern = new PatternData(PatternData::audioPattern);
                pattern->LoadAudioFile(file.getFullPathName(), true, 1.0, 0.0, songTempo, true, true, fileBpm, 1.0,
                                       0.0, false, false);
                pattern->SetBeatRange(startBeat, startBeat + pattern->GetEndBeat() - pattern->GetStartBeat());
                AddFrozenPattern(pattern.get());
                frozen = true;
            }
            else
            {
                LogSessionMessage("Frozen audio file not found: " + name, "TrackData::ReadElement()");
            }
            advance();
        }
        else
        {
            keptChildren.add(new juce::XmlElement(*child));
        }
    }

    // 13.
    DeselectAll();
    return true;
}
