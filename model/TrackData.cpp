#include "model/TrackData.h"
#include "audio/AudioInterfaceProcessor.h"
#include "core/AppGlobals.h"
#include "core/NumericCompare.h"
#include "core/Options.h"
#include "core/SessionLogger.h"
#include "core/WorkerThreadPool.h"
#include "hosting/PluginPlayHead.h"
#include "hosting/StreamProcessorData.h"
#include "model/MidiEventRecord.h"
#include "model/MidiJack.h"
#include "model/MidiParticle.h"
#include "model/NoteData.h"
#include "model/ParticlePools.h"
#include "model/RackData.h"
#include "model/SignalChainData.h"
#include "model/SongData.h"
#include "model/TrackInputTap.h"
#include "platform/PlatformThreads.h"
#include "server/DataVar.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"
#include "server/ServerServices.h"

#include <array>
#include <cmath>
#include <juce_audio_basics/juce_audio_basics.h>

std::atomic<TrackColourSource*> TrackData::colourSource { nullptr };

namespace TrackDataDetail
{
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
