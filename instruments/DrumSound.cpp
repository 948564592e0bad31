#include "instruments/DrumSound.h"

#include "audio/AudioInterfaceProcessor.h"
#include "core/NumericCompare.h"
#include "core/Options.h"
#include "instruments/DrumMidiMap.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

namespace DrumSoundDetail
{
constexpr double gainTolerance = 1e-4;
} // namespace DrumSoundDetail

//==============================================================================
DrumSound::DrumSound()
    : postGain(DecibelsToGain(g_options.default_drum_track_sub_gain)),
      signalChain(new SignalChainData(SignalChainData::audioChainFlag))
{
    signalChain->MarkAsDrumSoundChain();
    signalChain->SetName(signalChainName, false);
    setNoteStealingEnabled(true);
    setCurrentPlaybackSampleRate(AudioInterfaceProcessor::GetSampleRate());
}

DrumSound::~DrumSound()
{
    clearVoices();
    clearSounds();
    ClearSends();
    signalChain = nullptr;
}

//==============================================================================
juce::String DrumSound::GetName() const
{
    return GetRawName();
}

void DrumSound::Rename(const juce::String& name)
{
    SetName(name, true);
}

void DrumSound::CopyFrom(const GraphTEObject* other)
{
    auto* source = dynamic_cast<const DrumSound*>(other);
    if (source == nullptr || source == this)
        return;

    ViewportData::CopyFrom(*source);
    selectedSampleIndex = source->selectedSampleIndex;
    gain = source->gain;
    postGain = source->postGain;
    pan = source->pan;
    postPan = source->postPan;
    finePitchOffset = source->finePitchOffset;
    pitch = source->pitch;
    filterHighCut = source->filterHighCut;
    filterLowCut = source->filterLowCut;
    mute = source->mute.load();
    mutedBySolo = source->mutedBySolo.load();
    solo = source->solo.load();
    chokeGroup = source->chokeGroup;
    timestretch = source->timestretch;
    SetName(source->GetRawName(), source->GetNameSetByUser());
    reverse = source->reverse;
    playbackMode = source->playbackMode;
    midiNote = source->midiNote;
    showWholeSample = source->showWholeSample;

    // The samples and their voices are the synthesiser's; a copy takes copies of the other's.
    clearVoices();
    clearSounds();

    signalChain->CopyFrom(source->signalChain.get());
    SetPostGain(postGain);
    SetPostPan(postPan);
    CopySendsFrom(*source);
}

//==============================================================================
void DrumSound::SetGain(double newGain)
{
    if (std::abs(newGain - gain) < DrumSoundDetail::gainTolerance)
        return;
    gain = newGain;
}

void DrumSound::SetPan(double newPan)
{
    pan = newPan;
}

void DrumSound::SetPostGain(double newGain)
{
    postGain = newGain;
    signalChain->SetAudioOutputGains(newGain);
}

void DrumSound::SetPostPan(double newPan)
{
    postPan = newPan;
    if (signalChain->GetNumAudioOutputs() >= 2)
        signalChain->SetStereoBalance(newPan);
}

void DrumSound::SetPitch(double newPitch, bool)
{
    pitch = newPitch;
}

void DrumSound::SetFinePitchOffset(double offset, bool)
{
    finePitchOffset = juce::jlimit(-1.0, 1.0, offset);
}

void DrumSound::SetFilterLowCut(double cut, bool relative)
{
    if (! relative)
        filterLowCut = juce::jlimit(0.0, 1.0, cut);
}

void DrumSound::SetFilterHighCut(double cut, bool relative)
{
    if (! relative)
        filterHighCut = juce::jlimit(0.0, 1.0, cut);
}

void DrumSound::SetReverse(bool on, bool)
{
    reverse = on;
}

void DrumSound::SetTimestretch(bool on, bool)
{
    timestretch = on;
}

int DrumSound::GetValidChokeGroup() const
{
    return chokeGroup >= 0 && chokeGroup < numChokeGroups ? chokeGroup : -1;
}

void DrumSound::SetSolo(bool on)
{
    solo = on;
    if (on)
        mutedBySolo = false;
}

void DrumSound::SetShowWholeSample(bool on)
{
    showWholeSample = on;
    if (on)
    {
        SetStart(GetLowerBound());
        SetEnd(GetUpperBound());
    }
}

void DrumSound::SetOwnerId(int ownerId, int newPadIndex)
{
    padIndex = newPadIndex;
    meterId = ownerId + newPadIndex + 1;
    signalChain->SetOwnerTrackIndex(meterId);
}

//==============================================================================
bool DrumSound::HasInputMapping() const
{
    return inputMapping.isNoteOn(false);
}

void DrumSound::ClearInputMapping()
{
    inputMapping = juce::MidiMessage();
    if (drumMidiMap != nullptr)
        drumMidiMap->SetMapping(padIndex, inputMapping);
}

void DrumSound::SetLearnMidi(bool on)
{
    if (learnMidi.exchange(on) == on)
        return;
    PostGuiNotice(DT_DRUM_SOUND, DF_LEARN_HARDWARE);
}

bool DrumSound::HasChainSlots() const
{
    return signalChain->GetNumChildren() > 0;
}
