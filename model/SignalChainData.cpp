#include "model/SignalChainData.h"

#include "core/AppGlobals.h"
#include "core/Options.h"
#include "core/XmlHelpers.h"
#include "hosting/StreamProcessorData.h"
#include "model/AudioParticle.h"
#include "model/MidiParticle.h"
#include "model/ParticlePools.h"
#include "model/RackData.h"
#include "model/SongData.h"
#include "model/TrackData.h"
#include "model/VUMeterSink.h"
#include "server/DataVar.h"
#include "server/RequestVocabulary.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace SignalChainDataDetail
{
// Kind 21: an audio effect that takes the chain's pending sidechain source.
constexpr int sidechainEffectKind = 21;
constexpr int highestMidiChannel = 15;

// The meter value of a MIDI event: its velocity / 127 for a note on or off, else 1.
double MidiMeterValue(const MidiParticle& midi)
{
    const auto* message = midi.GetMessage().GetMessage();
    if (message != nullptr && (message->isNoteOn(true) || message->isNoteOff(true)))
        return (double) message->getVelocity() / 127.0;
    return 1.0;
}

double AudioMeterValue(const AudioParticle* audio)
{
    return audio != nullptr ? (double) audio->GetMagnitude() : 0.0;
}

// Each note on or off of the chain is moved to the channel (1..16); a note on at velocity 0 becomes
// a note off. Other events stay as they are.
void RewriteNoteChannels(MidiParticle* midi, int channel)
{
    for (auto* particle = midi; particle != nullptr; particle = GetNextMidiParticle(particle))
    {
        const auto* message = particle->GetMessage().GetMessage();
        if (message == nullptr)
            continue;

        MidiEventRecord record(particle->GetMessage());
        if (message->isNoteOn(false))
            record.SetMessage(juce::MidiMessage::noteOn(channel, message->getNoteNumber(), message->getVelocity()));
        else if (message->isNoteOff(true))
            record.SetMessage(juce::MidiMessage::noteOff(channel, message->getNoteNumber(), message->getVelocity()));
        else
            continue;
        particle->SetMessage(record);
    }
}

// The track's rack's first chain, or null.
SignalChainData* FirstChainOf(const TrackData* track)
{
    auto* rack = track != nullptr ? track->GetRack() : nullptr;
    return rack != nullptr ? rack->GetFirstChain() : nullptr;
}

// A sub track that plays the instrument (by uid) through its own rack.
bool PlaysInstrument(const TrackData* track, const StreamProcessorData& instrument)
{
    if (track == nullptr || ! track->HasSubTrackMaster() || track->IsDrumSoundTrack() || track->GetRack() == nullptr)
        return false;
    auto* master = track->GetSubTrackMasterInstrument();
    return master != nullptr && master->GetUid() == instrument.GetUid();
}

// True when a sub track of the instrument after position `from` of the song reads the output
// channel too: the particle is then needed twice.
bool ChannelReadLater(const SongData& song, int from, const StreamProcessorData& instrument, int channel)
{
    for (int i = from + 1; i < song.GetNumTracks(); ++i)
    {
        auto* track = song.GetTrack(i);
        if (! PlaysInstrument(track, instrument))
            continue;
        if (auto* chain = FirstChainOf(track))
            if (chain->GetSubTrackAudioChannel1() == channel || chain->GetSubTrackAudioChannel2() == channel)
                return true;
    }
    return false;
}

// The particle of the slot's output jack: taken, or a copy while a later reader needs it too.
AudioParticle* TakeOrCopyOutput(StreamProcessorData& slot, int channel, bool copy)
{
    if (! copy)
        return slot.TakeAudioOutput(channel);
    auto* held = slot.PeekAudioOutput(channel);
    return held != nullptr ? ObtainAudioParticleChain(held) : nullptr;
}
} // namespace SignalChainDataDetail

//==============================================================================
SignalChainData::SignalChainData(juce::uint32 typeFlags)
{
    SetStoredSelectedIndex(instrumentIndex);
    SetSignalChainType(typeFlags);
    SetLowKey(0, 0);
    SetHighKey(256, 127);
    drumSoundChain = false;
}

SignalChainData::~SignalChainData()
{
    Clear();
    pendingSidechainSource = nullptr;
    captureBuffer.setSize(0, 0);
    pendingMasterUid.clear();
    subTrackMasterInstrument = nullptr;
    replacedInstrument = nullptr;
    targetChain = nullptr;
    pendingTargetUid.clear();
    legacyTargetText.clear();
}

int SignalChainData::GetDataType() const
{
    return DT_SIGNAL_CHAIN;
}

//==============================================================================
StreamProcessorData* SignalChainData::GetSlot(int index) const
{
    return dynamic_cast<StreamProcessorData*>(GetChild(index));
}

StreamProcessorData* SignalChainData::GetInstrument() const
{
    if (! IsInstrumentChain() || instrumentIndex < 0)
        return nullptr;

    auto* slot = GetSlot(instrumentIndex);
    return slot != nullptr && slot->GetStreamProcessorType() == StreamProcessorData::typeInstrument ? slot : nullptr;
}

int SignalChainData::GetNumAudioEffects() const
{
    const int count = GetNumChildren() - instrumentIndex - (HasInstrument() ? 1 : 0);
    return juce::jmax(0, count);
}

void SignalChainData::ReplaceSlotAt(int position, StreamProcessorData* slot)
{
    RemoveChildAt(position, false);
    AddChild(slot, position);
}

StreamProcessorData* SignalChainData::AddSlot(StreamProcessorData* slot, int index)
{
    if (slot == nullptr)
        return nullptr;

    slot->SetOwnerId(ownerTrackIndex);
    const int count = GetNumChildren();

    switch (slot->GetStreamProcessorType())
    {
        case StreamProcessorData::typeMidiEffect:
            if (index >= 0 && index < count && index < instrumentIndex)
            {
                ReplaceSlotAt(index, slot);
            }
            else
            {
                AddChild(slot, juce::jmax(instrumentIndex, 0));
                ++instrumentIndex;
            }
            break;

        case StreamProcessorData::typeInstrument:
            if (HasInstrument())
                RemoveSlot(instrumentIndex);
            AddChild(slot, instrumentIndex);
            break;

        case StreamProcessorData::typeAudioEffect:
        {
            const int lowest = IsInstrumentChain() ? instrumentIndex + 1 : 0;
            if (index >= lowest && index < count)
                ReplaceSlotAt(index, slot);
            else
                AddChild(slot, -1);
            break;
        }

        default:
            break;
    }

    return slot;
}

void SignalChainData::RemoveSlot(int index)
{
    const int position = index < 0 ? GetSelectedIndex() : index;
    StreamProcessorData::Ptr slot = GetSlot(position);
    if (slot == nullptr)
        return;

    if (! slot->IsPluginUsable())
        slot->ReleasePluginInstance();

    slot->SetSidechainTrack(nullptr);

    if (position < instrumentIndex)
        --instrumentIndex;

    slot->SetOwnerId(-1);
    RemoveChildAt(position, false);
}

bool SignalChainData::MoveChildIfAllowed(int from, int to)
{
    auto* slot = GetSlot(from);
    if (slot == nullptr || from < 0)
        return false;

    switch (slot->GetStreamProcessorType())
    {
        case StreamProcessorData::typeMidiEffect:
            // The MIDI effects sit below the instrument index: the last of them at index - 1.
            return to >= 0 && to < instrumentIndex && MoveChild(from, to);

        case StreamProcessorData::typeAudioEffect:
            if (IsInstrumentChain())
                return to > instrumentIndex && to < maxMovePosition && MoveChild(from, to);
            if (IsAudioChain())
                return to < maxMovePosition && MoveChild(from, to);
            return false;

        default:
            // The instrument stays at the instrument index.
            return false;
    }
}

bool SignalChainData::RestoreSlotsFrom(const SignalChainData* other, bool reload)
{
    if (other == nullptr)
        return true;

    const int count = juce::jmin(GetNumChildren(), other->GetNumChildren());
    for (int i = 0; i < count; ++i)
    {
        auto* mine = GetSlot(i);
        auto* theirs = other->GetSlot(i);
        if (mine != nullptr && theirs != nullptr)
            mine->CopyFrom(theirs);
    }

    return true;
}

//==============================================================================
int SignalChainData::ProcessorTypeForKind(int pluginKind) const
{
    if (IsAudioChain())
        return StreamProcessorData::typeAudioEffect;

    switch (pluginKind)
    {
        case DT_INSTRUMENT_PLUGIN:                      return StreamProcessorData::typeInstrument;
        case DT_AUDIO_EFFECT_PLUGIN:
        case SignalChainDataDetail::sidechainEffectKind: return StreamProcessorData::typeAudioEffect;
        case DT_MIDI_EFFECT_PLUGIN:                     return StreamProcessorData::typeMidiEffect;
        default:                                        return 0;
    }
}

StreamProcessorData::Ptr SignalChainData::MakePluginSlot(int pluginKind, const juce::PluginDescription* pluginDescription)
{
    if (pluginDescription == nullptr || pluginDescription->name.isEmpty())
        return nullptr;

    StreamProcessorData::Ptr slot = new StreamProcessorData();
    if (const int type = ProcessorTypeForKind(pluginKind); type != 0)
        slot->SetStreamProcessorType(type);

    return slot;
}

StreamProcessorData::Ptr SignalChainData::AddPlugin(int pluginKind, const juce::PluginDescription* pluginDescription,
                                                    int loadOptions, int index)
{
    if (pluginKind == 0)
        return nullptr;

    auto slot = MakePluginSlot(pluginKind, pluginDescription);
    if (slot == nullptr)
        return nullptr;

    if (pluginKind == SignalChainDataDetail::sidechainEffectKind)
    {
        slot->SetSidechainTrack(pendingSidechainSource.get());
        pendingSidechainSource = nullptr;
    }

    slot->LoadPlugin(*pluginDescription, DT_STREAM_PROCESSOR, slot->GetStreamProcessorType(), false, true);
    AddSlot(slot.get(), index);
    return slot;
}

StreamProcessorData::Ptr SignalChainData::AppendPlugin(int pluginKind, const juce::PluginDescription* pluginDescription)
{
    if (pluginKind == 0)
        return nullptr;

    auto slot = MakePluginSlot(pluginKind, pluginDescription);
    if (slot == nullptr)
        return nullptr;

    slot->LoadPlugin(*pluginDescription, DT_STREAM_PROCESSOR, slot->GetStreamProcessorType(), false, true);
    AddSlot(slot.get(), -1);
    // An instrument lands at the instrument index rather than at the end: record where it is.
    replacementIndex = IndexOfChildObject(slot.get());
    replacePending = true;
    return slot;
}

StreamProcessorData::Ptr SignalChainData::AddPluginFromFile(int pluginKind, const juce::PluginDescription* fileDescription, int index)
{
    auto slot = MakePluginSlot(pluginKind, fileDescription);
    if (slot == nullptr)
        return nullptr;

    slot->LoadPlugin(*fileDescription, DT_STREAM_PROCESSOR, slot->GetStreamProcessorType(), false, true);
    AddSlot(slot.get(), index);
    return slot;
}

void SignalChainData::ReplaceInstrument(int pluginKind, const juce::PluginDescription* pluginDescription)
{
    if (pluginDescription == nullptr)
        return;

    if (pluginKind == DT_INSTRUMENT_PLUGIN && instrumentIndex >= 0)
    {
        auto* current = GetSlot(instrumentIndex);
        if (current == nullptr)
            replacedInstrument = nullptr;
        else if (current != replacedInstrument.get())
            replacedInstrument = current;
    }

    AppendPlugin(pluginKind, pluginDescription);
}

void SignalChainData::ClearReplacedInstrument()
{
    replacePending = false;
    replacementIndex = -1;
    replacedInstrument = nullptr;
}

StreamProcessorData* SignalChainData::GetReplacedInstrument() const
{
    return replacedInstrument.get();
}

//==============================================================================
void SignalChainData::SetSignalChainType(juce::uint32 flags)
{
    signalChainType = flags;

    if ((flags & instrumentChainFlag) != 0)
    {
        CreateMidiInputJacks(1);
        CreateMidiOutputJacks(1);
    }

    if ((flags & (instrumentChainFlag | audioChainFlag)) != 0)
    {
        CreateAudioInputJacks(2);
        CreateAudioOutputJacks(2);
    }
}

void SignalChainData::SetSolo(bool shouldSolo)
{
    if (shouldSolo == solo)
        return;

    solo = shouldSolo;
    if (solo)
    {
        mute = false;
        muteBySolo = false;
    }
}

void SignalChainData::SetMute(bool shouldMute)
{
    if (shouldMute == mute)
        return;

    mute = shouldMute;
    if (mute || muteBySolo)
        ReleaseHeldNotes(true);
}

void SignalChainData::SetMuteBySolo(bool shouldMute)
{
    if (IsSoloSafe())
        return;

    muteBySolo = shouldMute;
    if (mute || muteBySolo)
        ReleaseHeldNotes(true);
}

void SignalChainData::SetLowKey(int key, int limit)
{
    if (key <= highKey + 1)
        lowKey = key > limit ? key : 0;
}

void SignalChainData::SetHighKey(int key, int limit)
{
    if (key >= lowKey - 1)
        highKey = key < limit ? key : 127;
}

void SignalChainData::SetSplitKey(int key)
{
    lowKey = key;
    highKey = key - 1;
}

void SignalChainData::ToggleSplit(int lowRange, int highRange)
{
    if (highKey >= highRange && lowKey <= lowRange)
    {
        SetSplitKey(lowRange + (highRange - lowRange) / 2);
    }
    else
    {
        SetLowKey(0, lowRange);
        SetHighKey(127, highRange);
    }
}

void SignalChainData::SetInputMidiChannel(int channel)
{
    inputMidiChannel = juce::jlimit(0, SignalChainDataDetail::highestMidiChannel, channel);
}

void SignalChainData::SetTargetMidiChannel(int channel)
{
    if (channel == targetMidiChannel)
        return;

    targetMidiChannel = channel;
    ReleaseHeldNotes(true);
}

void SignalChainData::SetTargetChain(RackData* rack, SignalChainData* chain)
{
    if (rack == nullptr)
        return;

    if (chain == nullptr)
    {
        targetChain = nullptr;
        return;
    }

    if (! chain->IsInstrumentChain())
        return;

    // A chain that already feeds this one (or this chain itself) would close a loop.
    if (chain == this || rack->IsUpstreamOf(this, chain))
        return;

    targetChain = chain;
}

//==============================================================================
void SignalChainData::SetMetersEnabled(bool enabled)
{
    metersOn = enabled;
    meterDataType = DT_STREAM_PROCESSOR;
}

void SignalChainData::SetOwnerTrackIndex(int index)
{
    if (index == ownerTrackIndex)
        return;

    ownerTrackIndex = index;
    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* slot = GetSlot(i))
            slot->SetOwnerId(index);
}

void SignalChainData::SetSubTrackMasterInstrument(StreamProcessorData* slot)
{
    subTrackMasterInstrument = slot;
    pendingMasterUid.clear();
}

StreamProcessorData* SignalChainData::GetSubTrackMasterInstrument() const
{
    return subTrackMasterInstrument.get();
}

juce::String SignalChainData::GetSubTrackMasterUid() const
{
    return subTrackMasterInstrument != nullptr ? subTrackMasterInstrument->GetUidText() : pendingMasterUid;
}

void SignalChainData::RouteMidiToMaster(int channel)
{
    routeMidiToMaster = true;
    startAfterInstrument = false;
    routeChannel = channel;
}

void SignalChainData::StartAfterInstrument()
{
    startAfterInstrument = true;
    routeMidiToMaster = false;
}

juce::AudioBuffer<float>* SignalChainData::GetCaptureBuffer()
{
    return capturePreChain && captureBuffer.getNumSamples() > 0 ? &captureBuffer : nullptr;
}

void SignalChainData::SetPendingSidechainSource(TrackData* track)
{
    pendingSidechainSource = track;
}

TrackData* SignalChainData::GetPendingSidechainSource() const
{
    return pendingSidechainSource.get();
}

bool SignalChainData::HasSidechainSlot(bool requireSource) const
{
    for (int i = 0; i < GetNumChildren(); ++i)
    {
        auto* slot = GetSlot(i);
        if (slot != nullptr && slot->AcceptsSidechain()
            && (! requireSource || slot->GetSidechainInputTrackIndex() >= 0))
            return true;
    }

    return false;
}

void SignalChainData::ClearSidechainSource(TrackData* track)
{
    if (track == nullptr)
        return;

    for (int i = 0; i < GetNumChildren(); ++i)
    {
        auto* slot = GetSlot(i);
        if (slot == nullptr)
            continue;

        // A source read from a song and not resolved yet is named by its index only.
        if (slot->GetSidechainTrack() == nullptr)
        {
            if (slot->GetPendingSidechainTrackIndex() >= 0 && slot->GetPendingSidechainTrackIndex() == track->GetIndex())
                slot->SetPendingSidechainTrackIndex(-1);
            continue;
        }

        auto* source = slot->GetSidechainTrack();
        if (source == track || source->GetIndex() == track->GetIndex() || source->GetSubTrackMaster() == track)
            slot->SetSidechainTrack(nullptr);
    }
}

int SignalChainData::GetLatency() const
{
    if (! g_options.use_delay_compensation)
        return 0;

    int latency = 0;
    for (int i = 0; i < GetNumChildren(); ++i)
    {
        auto* slot = GetSlot(i);
        if (slot != nullptr && ! slot->GetBypass() && slot->GetCompensateLatency())
            latency += slot->GetLatency();
    }

    return latency;
}

//==============================================================================
void SignalChainData::CopySettingsFrom(const SignalChainData& other)
{
    if (&other == this)
        return;

    gain = other.gain;
    pan = other.pan;
    SetSolo(other.solo);
    SetMute(other.mute);
    transpose = other.transpose;
    lowKey = other.lowKey;
    highKey = other.highKey;
    SetInputMidiChannel(other.inputMidiChannel);
    SetTargetMidiChannel(other.targetMidiChannel);
    targetChain = other.targetChain;
    midiCompressionLow = other.midiCompressionLow;
    midiCompressionHigh = other.midiCompressionHigh;
    midiCompressionRatio = other.midiCompressionRatio;
    midiCompressionFullOn = other.midiCompressionFullOn;
}

void SignalChainData::PrepareToPlay(double sampleRate, int blockSize)
{
    for (int i = 0; i < GetNumChildren(); ++i)
        if (auto* slot = GetSlot(i))
            slot->PrepareToPlay(sampleRate, blockSize);

    // The capture buffer of a block of this size exists before the first block captures.
    if (blockSize > 0)
        captureBuffer.setSize(2, blockSize, false, true, true);
}

//==============================================================================
void SignalChainData::CaptureInto(AudioParticle* left, AudioParticle* right, bool clearSilentSource)
{
    const int n = left->GetBuffer().getNumSamples();
    if (captureBuffer.getNumChannels() != 2 || captureBuffer.getNumSamples() != n)
        captureBuffer.setSize(2, n, false, false, true);
    if (n <= 0)
        return;

    const auto copyChannel = [this, n, clearSilentSource](const AudioParticle* source, int channel)
    {
        if (source == nullptr || (clearSilentSource && source->GetBuffer().hasBeenCleared()))
        {
            captureBuffer.clear(channel, 0, n);
            return;
        }
        captureBuffer.copyFrom(channel, 0, source->GetBuffer(), 0, 0, juce::jmin(n, source->GetBuffer().getNumSamples()));
    };
    copyChannel(left, 0);
    copyChannel(right, 1);
}

void SignalChainData::FeedInputMeters(StreamProcessorData* slot, MidiParticle* midi, AudioParticle* left,
                                      AudioParticle* right)
{
    using namespace SignalChainDataDetail;

    auto* sink = VUMeterSink::Get();
    if (slot == nullptr || g_shutting_down.load() || sink == nullptr || ownerTrackIndex < 0 || ! (metersOn || rackMetersOn))
        return;

    const int position = IndexOfChildObject(slot);
    if (midi != nullptr && midi->GetMessage().HasMessage())
    {
        const double v = MidiMeterValue(*midi);
        sink->PushLevels(meterDataType, DF_MIDI_INPUT_VU, position, ownerTrackIndex, v, v);
    }
    sink->PushLevels(meterDataType, DF_AUDIO_INPUT_VU, position, ownerTrackIndex, AudioMeterValue(left),
                     AudioMeterValue(right));
}

void SignalChainData::FeedOutputMeters(int position, MidiParticle* midi, AudioParticle* left, AudioParticle* right)
{
    using namespace SignalChainDataDetail;

    auto* sink = VUMeterSink::Get();
    if (g_shutting_down.load() || sink == nullptr || ownerTrackIndex < 0 || ! (metersOn || rackMetersOn))
        return;

    if (midi != nullptr)
    {
        const double v = MidiMeterValue(*midi);
        sink->PushLevels(meterDataType, DF_MIDI_OUTPUT_VU, position, ownerTrackIndex, v, v);
    }
    const double leftLevel = AudioMeterValue(left);
    sink->PushLevels(meterDataType, DF_AUDIO_OUTPUT_VU, position, ownerTrackIndex, leftLevel,
                     right != nullptr ? AudioMeterValue(right) : leftLevel);
}

int SignalChainData::Render(TrackData* ownerTrack, bool dry)
{
    MidiParticle* midi = TakeMidiInput(0);
    AudioParticle* left = TakeAudioInput(0);
    AudioParticle* right = TakeAudioInput(1);

    if (capturePreChain && left != nullptr && IsAudioChain())
        CaptureInto(left, right, false);

    const int first = IsInstrumentChain() && startAfterInstrument ? instrumentIndex + 1 : 0;

    for (int i = first; i < GetNumChildren(); ++i)
    {
        StreamProcessorData::Ptr slot(GetSlot(i));
        if (slot == nullptr)
            continue;
        const int type = slot->GetStreamProcessorType();
        if (dry && type == StreamProcessorData::typeAudioEffect)
            continue;

        // With the track's patterns played after its MIDI effects, MIDI marked as coming from the
        // patterns is to pass them unchanged. Pattern playback marks no particle yet, so every
        // block's MIDI runs through the effects.
        const bool passMidi = true;

        const bool masterPosition = subTrackMasterInstrument != nullptr && i == instrumentIndex;
        if (! (slot->IsPluginUsable() || masterPosition))
            continue;

        FeedInputMeters(slot.get(), midi, left, right);

        if (masterPosition)
        {
            ReleaseParticle(left);
            ReleaseParticle(right);
            left = right = nullptr;

            auto* master = subTrackMasterInstrument.get();
            if (routeMidiToMaster && midi != nullptr && routeChannel > 0)
                SignalChainDataDetail::RewriteNoteChannels(midi, juce::jlimit(1, 16, routeChannel));
            if (midi != nullptr)
                master->PushMidiInput(midi, 0);
            midi = nullptr;

            if (routeMidiToMaster)
                break;
            continue;
        }

        const bool subTrackMasterInstrumentSlot = type == StreamProcessorData::typeInstrument && ownerTrack != nullptr
                                                  && ownerTrack->IsSubTrackMaster();
        if (midi != nullptr && (subTrackMasterInstrumentSlot || passMidi))
        {
            slot->PushMidiInput(midi, 0);
            midi = nullptr;
        }

        const int audioInputs = slot->GetNumAudioInputs();
        if (audioInputs == 1)
        {
            if (left != nullptr && right != nullptr)
            {
                left->MixFrom(right, true);
                right = nullptr;
                left->GetBuffer().applyGain(0, 0, left->GetNumSamples(), 0.5f);
            }
            else
            {
                ReleaseParticle(right);
                right = nullptr;
            }
            slot->PushAudioInput(left, 0);
        }
        else if (audioInputs >= 2)
        {
            slot->PushAudioInput(left, 0);
            slot->PushAudioInput(right, 1);
        }
        else
        {
            ReleaseParticle(left);
            ReleaseParticle(right);
        }
        left = right = nullptr;

        if (subTrackMasterInstrumentSlot)
        {
            RouteSubTracks(true, ownerTrack);
            slot->ProcessBlock();
            RouteSubTracks(false, ownerTrack);
        }
        else
        {
            slot->ProcessBlock();
        }

        for (int output = 2; output < slot->GetNumAudioOutputs(); ++output)
            if (auto* extra = slot->TakeAudioOutput(output))
                slot->PushAudioOutput(extra, output % 2, false);

        if (passMidi)
        {
            ReleaseParticle(midi);
            midi = slot->TakeMidiOutput(0);
        }
        left = slot->TakeAudioOutput(0);
        right = slot->TakeAudioOutput(1);
        if (right == nullptr && left != nullptr)
            right = ObtainAudioParticleChain(left);

        if (capturePreChain && left != nullptr && type == StreamProcessorData::typeInstrument)
            CaptureInto(left, right, true);

        if (type == StreamProcessorData::typeMidiEffect)
        {
            ReleaseParticle(left);
            ReleaseParticle(right);
            left = right = nullptr;
        }

        FeedOutputMeters(i, midi, left, right);
    }

    PushMidiOutput(midi, 0);
    PushAudioOutput(left, 0, true);
    PushAudioOutput(right, 1, true);
    return 0;
}

void SignalChainData::RouteSubTracks(bool before, TrackData* ownerTrack)
{
    using namespace SignalChainDataDetail;

    auto* instrument = GetInstrument();
    auto* song = ownerTrack != nullptr ? ownerTrack->GetSong() : nullptr;
    if (instrument == nullptr || song == nullptr || ! ownerTrack->IsSubTrackMaster())
        return;

    for (int i = 0; i < song->GetNumTracks(); ++i)
    {
        auto* track = song->GetTrack(i);
        if (! PlaysInstrument(track, *instrument))
            continue;
        auto* rack = track->GetRack();
        auto* chain = rack->GetFirstChain();
        if (chain == nullptr)
            continue;

        if (before)
        {
            chain->RouteMidiToMaster(track->GetOutputChannel());
            rack->SetChainContext(track);
            rack->Process();
            continue;
        }

        chain->StartAfterInstrument();
        const int c1 = chain->GetSubTrackAudioChannel1();
        const int c2 = chain->GetSubTrackAudioChannel2();
        auto* first = TakeOrCopyOutput(*instrument, c1, c1 == c2 || ChannelReadLater(*song, i, *instrument, c1));
        auto* second = TakeOrCopyOutput(*instrument, c2, ChannelReadLater(*song, i, *instrument, c2));
        rack->PushAudioInput(first, 0);
        rack->PushAudioInput(second, 1);
        rack->SetChainContext(track);
        rack->Process();
        instrument->PushAudioOutput(rack->TakeAudioOutput(0), c1, false);
        instrument->PushAudioOutput(rack->TakeAudioOutput(1), c2, false);
    }
}

void SignalChainData::FeedSidechainInputs(bool keepSource)
{
    for (int i = 0; i < GetNumChildren(); ++i)
    {
        StreamProcessorData::Ptr slot(GetSlot(i));
        if (slot == nullptr || ! slot->AcceptsSidechain())
            continue;

        auto* source = slot->GetSidechainTrack();
        if (source == nullptr || slot->GetSidechainInputTrackIndex() < 0)
            continue;
        // A drum sound's own block arrives with the drum machine; until then it feeds nothing.
        if (source->IsDrumSoundTrack())
            continue;

        auto* rack = source->GetRack();
        if (rack == nullptr)
            continue;

        const bool pre = slot->GetSidechainPreSignalChainInput();
        auto* capture = pre && rack->GetFirstChain() != nullptr ? rack->GetFirstChain()->GetCaptureBuffer() : nullptr;
        const auto feed = [&](int input, int channel)
        {
            if (slot->GetNumAudioInputs() <= input)
                return;
            if (pre)
            {
                if (capture != nullptr && channel < capture->getNumChannels())
                    slot->PushAudioInput(ObtainAudioParticle(capture->getReadPointer(channel), capture->getNumSamples()), input);
                return;
            }
            if (keepSource)
            {
                if (auto* held = rack->PeekAudioOutput(channel))
                    slot->PushAudioInput(ObtainAudioParticleChain(held), input);
                return;
            }
            slot->PushAudioInput(rack->TakeAudioOutput(channel), input);
        };
        feed(2, 0);
        feed(3, 1);

        if (! keepSource)
            rack->ClearOutputs();
    }
}

void SignalChainData::UpdatePreChainCaptureFlags()
{
    // The sounds of a drum machine arrive with the drum machine: their chains are not visited yet.
    for (int i = 0; i < GetNumChildren(); ++i)
    {
        auto* slot = GetSlot(i);
        if (slot == nullptr || slot->GetSidechainInputTrackIndex() < 0 || ! slot->GetSidechainPreSignalChainInput())
            continue;
        auto* source = slot->GetSidechainTrack();
        if (source == nullptr || source->IsDrumSoundTrack())
            continue;
        if (auto* chain = SignalChainDataDetail::FirstChainOf(source))
            chain->SetCapturePreChain(true);
    }
}

//==============================================================================
void SignalChainData::SetValue(int dataFunction, int index, const DataVar& value, bool recordAutomation)
{
    switch (dataFunction)
    {
        case DF_POST_GAIN:                  SetGain(value.GetDouble()); break;
        case DF_PAN:                        SetPan(value.GetDouble()); break;
        case DF_MUTE:                       SetMute(value.GetBool()); break;
        case DF_TRANSPOSE:                  SetTranspose(value.GetInt()); break;
        case DF_TRANSPOSE_RELATIVE:         SetTranspose(transpose + value.GetInt()); break;
        case DF_VIEWPORT_NOTE_UPPER_BOUND:  SetHighKey(value.GetInt(), 127); break;
        case DF_VIEWPORT_NOTE_LOWER_BOUND:  SetLowKey(value.GetInt(), 0); break;
        case DF_KEYBOARD_CLOSE_SPLIT:       SetSplitKey(value.GetInt()); break;
        case DF_KEYBOARD_TOGGLE_OPEN_CLOSE_SPLIT:
            ToggleSplit(g_options.keyboard_low_range, g_options.keyboard_high_range);
            break;
        case DF_MIDI_INPUT_CHANNEL:
            if (value.GetInt() >= 0 && value.GetInt() <= 16)
                SetInputMidiChannel(value.GetInt());
            break;
        case DF_MIDI_OUTPUT_CHANNEL:        SetTargetMidiChannel(value.GetInt()); break;
        case DF_MIDI_COMPRESSION_LOW:       SetMidiCompressionLow(value.GetInt()); break;
        case DF_MIDI_COMPRESSION_HIGH:      SetMidiCompressionHigh(value.GetInt()); break;
        case DF_MIDI_COMPRESSION_RATIO:     SetMidiCompressionRatio(value.GetDouble()); break;
        case DF_MIDI_COMPRESSION_FULL_ON:   SetMidiCompressionFullOn(value.GetBool()); break;
        default:                            ChildListData::SetValue(dataFunction, index, value, recordAutomation); break;
    }
}

DataVar SignalChainData::GetValue(int dataFunction, int index)
{
    switch (dataFunction)
    {
        case DF_POST_GAIN:                  return DataVar::FromDouble(gain);
        case DF_PAN:                        return DataVar::FromDouble(pan);
        case DF_MUTE:                       return DataVar::FromBool(mute);
        case DF_TRANSPOSE:                  return DataVar::FromInt(transpose);
        case DF_VIEWPORT_NOTE_UPPER_BOUND:  return DataVar::FromInt(highKey);
        case DF_VIEWPORT_NOTE_LOWER_BOUND:  return DataVar::FromInt(lowKey);
        case DF_MIDI_INPUT_CHANNEL:         return DataVar::FromInt(inputMidiChannel);
        case DF_MIDI_OUTPUT_CHANNEL:        return DataVar::FromInt(targetMidiChannel);
        case DF_OUTPUT_TARGET:              return DataVar::FromObject(targetChain.get());
        case DF_MIDI_COMPRESSION_LOW:       return DataVar::FromInt(midiCompressionLow);
        case DF_MIDI_COMPRESSION_HIGH:      return DataVar::FromInt(midiCompressionHigh);
        case DF_MIDI_COMPRESSION_RATIO:     return DataVar::FromDouble(midiCompressionRatio);
        case DF_MIDI_COMPRESSION_FULL_ON:   return DataVar::FromBool(midiCompressionFullOn);
        default:                            return ChildListData::GetValue(dataFunction, index);
    }
}

//==============================================================================
void SignalChainData::CopyFrom(const GraphTEObject* other)
{
    auto* chain = dynamic_cast<const SignalChainData*>(other);
    if (chain == nullptr || chain == this)
        return;

    ChildListData::CopyFrom(other);
    instrumentIndex = 0;
    SetSignalChainType(chain->signalChainType);
    gain = chain->gain;
    pan = chain->pan;
    solo = chain->solo;
    SetMute(chain->mute);
    SetMuteBySolo(chain->muteBySolo);
    transpose = chain->transpose;
    SetLowKey(chain->lowKey, 0);
    SetHighKey(chain->highKey, 127);
    SetInputMidiChannel(chain->inputMidiChannel);
    targetMidiChannel = chain->targetMidiChannel;
    targetChain = chain->targetChain;
    // The compression values are part of the chain's settings in the file: a copy keeps them.
    midiCompressionLow = chain->midiCompressionLow;
    midiCompressionHigh = chain->midiCompressionHigh;
    midiCompressionRatio = chain->midiCompressionRatio;
    midiCompressionFullOn = chain->midiCompressionFullOn;

    if (chain->subTrackMasterInstrument != nullptr)
    {
        SetSubTrackMasterInstrument(chain->subTrackMasterInstrument.get());
        subTrackAudioChannel1 = chain->subTrackAudioChannel1;
        subTrackAudioChannel2 = chain->subTrackAudioChannel2;
    }

    for (int i = 0; i < chain->GetNumChildren(); ++i)
    {
        if (auto* source = chain->GetSlot(i))
        {
            StreamProcessorData::Ptr copy = new StreamProcessorData();
            copy->CopyFrom(source);
            AddSlot(copy.get(), -1);
        }
    }

    unknownChildren.clear();
    for (auto* child : chain->unknownChildren)
        unknownChildren.add(new juce::XmlElement(*child));

    SetStoredSelectedIndex(chain->GetStoredSelectedIndex());
}

//==============================================================================
std::unique_ptr<juce::XmlElement> SignalChainData::WriteXml(int position, const juce::File& songFolder,
                                                            const TrackData* ownerTrack) const
{
    auto element = std::make_unique<juce::XmlElement>("signal_chain");
    ChildListData::WriteXml(element.get());

    element->setAttribute("index", position);
    element->setAttribute("gain", FormatXmlDouble(gain));
    element->setAttribute("pan", FormatXmlDouble(pan));
    element->setAttribute("tranpose", transpose);
    element->setAttribute("solo", solo ? 1 : 0);
    element->setAttribute("mute", mute ? 1 : 0);
    element->setAttribute("low_key_range", lowKey);
    element->setAttribute("high_key_range", highKey);
    element->setAttribute("input_midi_channel", inputMidiChannel);

    // A target not resolved yet keeps the text it was read with.
    if (targetChain != nullptr)
        element->setAttribute("target_signal_chain_uid", targetChain->GetUidText());
    else if (pendingTargetUid.isNotEmpty())
        element->setAttribute("target_signal_chain_uid", pendingTargetUid);
    else if (legacyTargetText.isNotEmpty())
        element->setAttribute("target_signal_chain", legacyTargetText);

    element->setAttribute("target_midi_channel", targetMidiChannel);
    element->setAttribute("signal_chain_type", (int) signalChainType);
    element->setAttribute("midi_compression_low", midiCompressionLow);
    element->setAttribute("midi_compression_high", midiCompressionHigh);
    element->setAttribute("midi_compression_ratio", FormatXmlDouble(midiCompressionRatio));
    element->setAttribute("midi_compression_full_on", midiCompressionFullOn ? 1 : 0);

    const auto masterUid = GetSubTrackMasterUid();
    if (masterUid.isNotEmpty())
    {
        element->setAttribute("sub_track_master_instrument", masterUid);
        element->setAttribute("sub_track_audio_ch1", subTrackAudioChannel1);
        element->setAttribute("sub_track_audio_ch2", subTrackAudioChannel2);
    }

    // The instrument of a sub track that plays its master's instrument belongs to the master.
    const bool instrumentBelongsToMaster = ownerTrack != nullptr && ownerTrack->HasSubTrackMaster()
                                           && ! ownerTrack->IsDrumTrack()
                                           && ownerTrack->GetSubTrackMasterInstrument() != nullptr;

    for (int i = 0; i < GetNumChildren(); ++i)
    {
        auto* slot = GetSlot(i);
        if (slot == nullptr)
            continue;

        const bool withState = ! (instrumentBelongsToMaster && i == instrumentIndex && slot == GetInstrument());
        element->addChildElement(slot->WriteXml(i, songFolder, withState).release());
    }

    for (auto* child : unknownChildren)
        element->addChildElement(new juce::XmlElement(*child));

    return element;
}

int SignalChainData::ReadXml(const juce::XmlElement* element, const juce::File& songFolder,
                             juce::ReferenceCountedArray<StreamProcessorData>* loadedSlots)
{
    if (element == nullptr || ! ChildListData::ReadXml(element))
        return -1;

    if (element->hasAttribute("target_signal_chain"))
        legacyTargetText = element->getStringAttribute("target_signal_chain");
    else
        pendingTargetUid = element->getStringAttribute("target_signal_chain_uid");

    targetMidiChannel = element->getIntAttribute("target_midi_channel", targetMidiChannel);
    SetSignalChainType((juce::uint32) element->getIntAttribute("signal_chain_type", (int) signalChainType));
    const int index = element->getIntAttribute("index", -1);
    gain = element->getDoubleAttribute("gain", gain);
    pan = element->getDoubleAttribute("pan", pan);
    transpose = element->getIntAttribute("tranpose", transpose);
    SetSolo(element->getIntAttribute("solo", solo ? 1 : 0) > 0);
    SetMute(element->getIntAttribute("mute", mute ? 1 : 0) > 0);
    SetLowKey(element->getIntAttribute("low_key_range", lowKey), 0);
    SetHighKey(element->getIntAttribute("high_key_range", highKey), 127);
    midiCompressionLow = element->getIntAttribute("midi_compression_low", midiCompressionLow);
    midiCompressionHigh = element->getIntAttribute("midi_compression_high", midiCompressionHigh);
    midiCompressionRatio = element->getDoubleAttribute("midi_compression_ratio", midiCompressionRatio);
    midiCompressionFullOn = element->getIntAttribute("midi_compression_full_on", midiCompressionFullOn ? 1 : 0) > 0;
    SetInputMidiChannel(element->getIntAttribute("input_midi_channel", inputMidiChannel));

    if (! element->hasAttribute("is_sub_track_master") && element->hasAttribute("sub_track_master_instrument"))
    {
        pendingMasterUid = element->getStringAttribute("sub_track_master_instrument");
        subTrackAudioChannel1 = element->getIntAttribute("sub_track_audio_ch1", subTrackAudioChannel1);
        subTrackAudioChannel2 = element->getIntAttribute("sub_track_audio_ch2", subTrackAudioChannel2);
    }

    unknownChildren.clear();
    for (auto* child : element->getChildIterator())
    {
        if (child->hasTagName("stream_processor"))
        {
            StreamProcessorData::Ptr slot = new StreamProcessorData();
            slot->ReadXml(child, songFolder, loadedSlots);
            const bool placeable = slot->GetStreamProcessorType() == StreamProcessorData::typeMidiEffect
                                   || slot->GetStreamProcessorType() == StreamProcessorData::typeAudioEffect
                                   || slot->GetStreamProcessorType() == StreamProcessorData::typeInstrument;
            if (placeable)
            {
                AddSlot(slot.get(), -1);
                continue;
            }

            // A slot of a role the chain does not place is kept as read rather than lost.
            if (loadedSlots != nullptr)
                loadedSlots->removeObject(slot.get());
        }

        unknownChildren.add(new juce::XmlElement(*child));
    }

    if (HasInstrument())
        SelectChild(instrumentIndex, true);
    else if (GetNumChildren() > 0)
        SelectChild(0, true);

    return index;
}
