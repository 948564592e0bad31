#include "instruments/DrumSampler.h"

#include "model/SignalChainData.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

namespace DrumSamplerDetail
{
constexpr float volumeTolerance = 1e-6f;
constexpr float maximumVolume = 2.0f;
} // namespace DrumSamplerDetail

//==============================================================================
DrumSampler::DrumSampler()
    : DrumSampler(nullptr)
{
    midiMap->LoadFromFile();
}

DrumSampler::DrumSampler(DrumMidiMap* map)
    : midiMap(map != nullptr ? map : new DrumMidiMap())
{
    setPlayConfigDetails(2, 2, getSampleRate(), getBlockSize());
}

DrumSampler::~DrumSampler()
{
    const juce::ScopedLock audition(auditionLock);
    const juce::ScopedLock kit(kitLock);
    previewSound = nullptr;
    replacedSound = nullptr;
    sounds.clear();
    midiMap = nullptr;
}

//==============================================================================
void DrumSampler::releaseResources()
{
    ClearKit();
}

void DrumSampler::fillInPluginDescription(juce::PluginDescription& description) const
{
    InternalPlugin::fillInPluginDescription(description);
    description.name = "Drums";
    description.descriptiveName = "Drums";
    description.pluginFormatName = "Lumenhall";
    description.version = "1.0";
    description.isInstrument = true;
    description.numInputChannels = 0;
    description.numOutputChannels = 2;
}

void DrumSampler::CopyStateFrom(InternalPlugin* other)
{
    if (other == nullptr || other == this || other->GetInternalPluginType() != 0)
        return;
    auto* source = dynamic_cast<DrumSampler*>(other);
    if (source == nullptr)
        return;

    const juce::ScopedLock kit(kitLock);
    sounds.clear();
    for (int i = 0; i < source->GetNumSounds(true); ++i)
    {
        auto theirs = source->SoundAt(i);
        DrumSound::Ptr copy = new DrumSound();
        copy->CopyFrom(theirs.get());
        sounds.add(copy);
    }

    kitName = source->kitName;
    kitXmlFile = source->kitXmlFile;
    kitFile = source->kitFile;
    selectedIndex = source->selectedIndex;
    baseNote = source->baseNote;
    lastTriggeredInGroup = source->lastTriggeredInGroup;
    bankFlag = source->bankFlag;

    for (int i = 0; i < sounds.size(); ++i)
        if (auto sound = SoundAt(i))
            LinkSoundToPosition(*sound, i);
}

void DrumSampler::PrepareInternal(double sampleRate, int blockSize)
{
    setPlayConfigDetails(2, 2, sampleRate, blockSize);
    for (int i = 0; i < sounds.size(); ++i)
    {
        const juce::ScopedLock kit(kitLock);
        if (auto sound = SoundAt(i))
            sound->setCurrentPlaybackSampleRate(sampleRate);
    }
}

void DrumSampler::ProcessInternal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages, int numSamples)
{
    if (mixInput.getNumSamples() != buffer.getNumSamples())
        mixInput.setSize(buffer.getNumChannels(), buffer.getNumSamples(), false, false, false);

    // Mute groups: the highest sound of a group that gets a note-on of its own note in this block
    // becomes the group's last triggered sound, whatever the order of the events.
    for (int j = 0; j < sounds.size(); ++j)
    {
        const juce::ScopedLock kit(kitLock);
        auto sound = SoundAt(j);
        if (sound == nullptr)
            continue;
        const int group = sound->GetValidChokeGroup();
        if (group < 0)
            continue;
        for (const auto metadata : midiMessages)
        {
            const auto message = metadata.getMessage();
            if (message.isNoteOn(false) && message.getNoteNumber() == sound->GetMidiNote())
            {
                lastTriggeredInGroup[(size_t) group] = j;
                break;
            }
        }
    }

    // The sounds take the track's input from a copy: the output buffer is theirs to fill.
    for (int channel = 0; channel < juce::jmin(2, buffer.getNumChannels(), mixInput.getNumChannels()); ++channel)
    {
        if (! buffer.hasBeenCleared())
            mixInput.copyFrom(channel, 0, buffer, channel, 0, buffer.getNumSamples());
        else if (! mixInput.hasBeenCleared())
            mixInput.clear(channel, 0, mixInput.getNumSamples());
    }
    buffer.clear();

    const float volume = juce::jlimit(0.0f, DrumSamplerDetail::maximumVolume, mainVolume);
    if (std::abs(volume - 1.0f) >= DrumSamplerDetail::volumeTolerance)
    {
        const int count = juce::jmin(numSamples, buffer.getNumSamples());
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.applyGainRamp(channel, 0, count, appliedGain, volume);
        appliedGain = volume;
    }
}

void DrumSampler::SetOwnerId(int newOwnerId)
{
    InternalPlugin::SetOwnerId(newOwnerId);
    const juce::ScopedLock kit(kitLock);
    for (int i = 0; i < sounds.size(); ++i)
        if (auto sound = SoundAt(i))
            sound->SetOwnerId(newOwnerId, i);
}

//==============================================================================
DrumSound::Ptr DrumSampler::SoundAt(int position) const
{
    return sounds[position];
}

void DrumSampler::LinkSoundToPosition(DrumSound& sound, int position)
{
    sound.SetMidiNote(position + baseNote);
    sound.SetDrumMidiMap(midiMap.get());
    sound.SetInputMapping(midiMap->GetMapping(position));
    sound.SetOwnerId(GetOwnerId(), position);
}

DrumSound::Ptr DrumSampler::GetSound(int index) const
{
    const juce::ScopedLock kit(kitLock);
    return SoundAt(ResolveIndex(index));
}

int DrumSampler::GetNumSounds(bool includeEmptyTail) const
{
    int count = sounds.size();
    if (! includeEmptyTail)
    {
        while (count > 0)
        {
            auto sound = SoundAt(count - 1);
            if (sound != nullptr && sound->HasSample())
                break;
            --count;
        }
    }
    if (previewPresent.load())
        --count;
    return juce::jlimit(0, maxReportedSounds, count);
}

void DrumSampler::SetSelectedSound(int index)
{
    if (index == selectedIndex)
        return;

    selectedIndex = index;
    for (int i = 0; i < sounds.size(); ++i)
        if (auto sound = SoundAt(i))
            sound->SetSelectedFlag(i == index);
    PostGuiNotice(DT_DRUM_SOUND, DF_SELECT);
}

void DrumSampler::AddEmptySound(bool fillEmptyFirst)
{
    DrumSound::Ptr sound = new DrumSound();
    sound->SetMidiNote(baseNote + sounds.size());
    InsertSound(sound.get(), -1, fillEmptyFirst);
}

void DrumSampler::InsertSound(DrumSound* sound, int index, bool fillEmptyFirst)
{
    if (sound == nullptr)
        return;

    const juce::ScopedLock kit(kitLock);
    int position = -1;
    if (index < 0)
    {
        if (fillEmptyFirst)
        {
            position = FindFirstEmptySound();
            if (position >= 0)
                sounds.set(position, sound);
        }
        if (position < 0)
        {
            position = sounds.size();
            sounds.add(sound);
        }
    }
    else
    {
        position = juce::jmin(index, sounds.size());
        sounds.insert(position, sound);
        // The kit keeps its length when it ended in an empty sound; the new sound itself stays.
        const int last = sounds.size() - 1;
        auto lastSound = SoundAt(last);
        if (last != position && lastSound != nullptr && ! lastSound->HasSample())
            sounds.remove(last);
    }

    selectedIndex = position;
    RelinkSounds();
    SetBankFlag(bankFlag);
    EnsureMinimumSounds();
}

void DrumSampler::ReplaceSound(int index, DrumSound* sound)
{
    if (index < 0 || sound == nullptr)
        return;

    const juce::ScopedLock kit(kitLock);
    int position = index;
    if (position >= sounds.size())
    {
        position = sounds.size();
        sounds.add(sound);
    }
    else
    {
        sounds.set(position, sound);
    }
    LinkSoundToPosition(*sound, position);
}

int DrumSampler::RemoveSound(int index)
{
    const juce::ScopedLock kit(kitLock);
    const int position = ResolveIndex(index);
    auto sound = SoundAt(position);
    if (sound == nullptr)
        return -1;

    const int note = sound->GetMidiNote();
    sounds.remove(position);
    for (int i = position; i < sounds.size(); ++i)
        if (auto following = SoundAt(i))
            following->SetMidiNote(i + baseNote);
    selectedIndex = juce::jmin(selectedIndex, sounds.size() - 1);
    RelinkSounds();
    UpdateMutedBySolo();
    EnsureMinimumSounds();
    return note;
}

void DrumSampler::MoveSound(int from, int to)
{
    const juce::ScopedLock kit(kitLock);
    if (from == to || from < 0 || from >= sounds.size())
        return;
    if (to < 0 || to >= sounds.size())
        to = sounds.size() - 1;
    sounds.move(from, to);
    RelinkSounds();
}

void DrumSampler::DuplicateSelectedSound(int afterIndex)
{
    auto selected = GetSound(-1);
    if (selected == nullptr)
        return;

    DrumSound::Ptr copy = new DrumSound();
    copy->CopyFrom(selected.get());
    InsertSound(copy.get(), afterIndex + 1, true);
}

int DrumSampler::FindFirstEmptySound() const
{
    for (int i = 0; i < sounds.size(); ++i)
    {
        auto sound = SoundAt(i);
        if (sound != nullptr && ! sound->HasSample())
            return i;
    }
    return -1;
}

void DrumSampler::ClearKit()
{
    const juce::ScopedLock kit(kitLock);
    sounds.clear();
    EnsureMinimumSounds();
}

void DrumSampler::RemoveAllSounds()
{
    const juce::ScopedLock kit(kitLock);
    sounds.clear();
    selectedIndex = -1;
}

void DrumSampler::AppendSound(DrumSound* sound)
{
    if (sound == nullptr)
        return;

    const juce::ScopedLock kit(kitLock);
    sounds.add(sound);
    LinkSoundToPosition(*sound, sounds.size() - 1);
}

void DrumSampler::EnsureMinimumSounds()
{
    const juce::ScopedLock kit(kitLock);
    while (sounds.size() < minimumSounds)
    {
        DrumSound::Ptr sound = new DrumSound();
        LinkSoundToPosition(*sound, sounds.size());
        sounds.add(sound);
    }
}

void DrumSampler::RelinkSounds()
{
    const juce::ScopedLock kit(kitLock);
    for (int i = 0; i < sounds.size(); ++i)
        if (auto sound = SoundAt(i))
            LinkSoundToPosition(*sound, i);
    SetModified();
}

int DrumSampler::GetSoundNote(int index) const
{
    const juce::ScopedLock kit(kitLock);
    auto sound = SoundAt(ResolveIndex(index));
    return sound != nullptr ? sound->GetMidiNote() : -1;
}

DrumSound::Ptr DrumSampler::FindSoundOwning(const GraphTEObject* object) const
{
    if (object == nullptr)
        return nullptr;
    for (int i = 0; i < sounds.size(); ++i)
    {
        auto sound = SoundAt(i);
        if (sound != nullptr && sound->GetSignalChain()->IsAncestorOf(object))
            return sound;
    }
    return nullptr;
}

//==============================================================================
void DrumSampler::SetSoundPostGain(int index, double gain)
{
    if (auto sound = SoundAt(ResolveIndex(index)))
    {
        sound->SetPostGain(gain);
        SetModified();
    }
}

double DrumSampler::GetSoundPostGain(int index) const
{
    auto sound = SoundAt(ResolveIndex(index));
    return sound != nullptr ? sound->GetPostGain() : 0.0;
}

void DrumSampler::SetSoundGain(int index, double gain)
{
    if (auto sound = SoundAt(ResolveIndex(index)))
    {
        sound->SetGain(gain);
        SetModified();
    }
}

double DrumSampler::GetSoundGain(int index) const
{
    auto sound = SoundAt(ResolveIndex(index));
    return sound != nullptr ? sound->GetGain() : 0.0;
}

void DrumSampler::SetSoundPostPan(int index, double pan)
{
    if (auto sound = SoundAt(ResolveIndex(index)))
    {
        sound->SetPostPan(pan);
        SetModified();
    }
}

double DrumSampler::GetSoundPostPan(int index) const
{
    auto sound = SoundAt(ResolveIndex(index));
    return sound != nullptr ? sound->GetPostPan() : 0.5;
}

void DrumSampler::SetSoundPanLinear(int index, double pan)
{
    if (auto sound = SoundAt(ResolveIndex(index)))
    {
        sound->SetPan(pan);
        SetModified();
    }
}

double DrumSampler::GetSoundPanLinear(int index) const
{
    auto sound = SoundAt(ResolveIndex(index));
    return sound != nullptr ? sound->GetPan() : 0.5;
}

void DrumSampler::SetSoundPitch(int index, double pitch)
{
    if (auto sound = SoundAt(ResolveIndex(index)))
    {
        sound->SetPitch(pitch, true);
        SetModified();
    }
}

double DrumSampler::GetSoundPitch(int index) const
{
    auto sound = SoundAt(ResolveIndex(index));
    return sound != nullptr ? sound->GetPitch() : 0.0;
}

void DrumSampler::SetSoundFinePitchOffset(int index, double offset)
{
    if (auto sound = SoundAt(ResolveIndex(index)))
    {
        sound->SetFinePitchOffset(offset, true);
        SetModified();
    }
}

double DrumSampler::GetSoundFinePitchOffset(int index) const
{
    auto sound = SoundAt(ResolveIndex(index));
    return sound != nullptr ? sound->GetFinePitchOffset() : 0.0;
}

void DrumSampler::SetSoundFilterLowCut(int index, double cut, bool relative)
{
    if (auto sound = SoundAt(ResolveIndex(index)))
    {
        sound->SetFilterLowCut(cut, relative);
        SetModified();
    }
}

double DrumSampler::GetSoundFilterLowCut(int index) const
{
    auto sound = SoundAt(ResolveIndex(index));
    return sound != nullptr ? sound->GetFilterLowCut() : 0.0;
}

void DrumSampler::SetSoundFilterHighCut(int index, double cut, bool relative)
{
    if (auto sound = SoundAt(ResolveIndex(index)))
    {
        sound->SetFilterHighCut(cut, relative);
        SetModified();
    }
}

double DrumSampler::GetSoundFilterHighCut(int index) const
{
    auto sound = SoundAt(ResolveIndex(index));
    return sound != nullptr ? sound->GetFilterHighCut() : 0.0;
}

void DrumSampler::SetSoundReverse(int index, bool on)
{
    if (auto sound = SoundAt(ResolveIndex(index)))
        sound->SetReverse(on, true);
}

bool DrumSampler::GetSoundReverse(int index) const
{
    auto sound = SoundAt(ResolveIndex(index));
    return sound != nullptr && sound->GetReverse();
}

void DrumSampler::SetSoundName(int index, const juce::String& name)
{
    if (auto sound = SoundAt(ResolveIndex(index)))
        sound->Rename(name);
}

juce::String DrumSampler::GetSoundName(int index) const
{
    auto sound = SoundAt(ResolveIndex(index));
    return sound != nullptr ? sound->GetName() : juce::String();
}

void DrumSampler::SetSoundSolo(int index, bool on)
{
    if (auto sound = SoundAt(ResolveIndex(index)))
    {
        sound->SetSolo(on);
        SetModified();
        if (on && sound->IsMuted())
            sound->SetMute(false);
    }
    UpdateMutedBySolo();
}

bool DrumSampler::GetSoundSolo(int index) const
{
    auto sound = SoundAt(ResolveIndex(index));
    return sound != nullptr && sound->IsSoloed();
}

void DrumSampler::SetSoundMute(int index, bool on)
{
    if (auto sound = SoundAt(ResolveIndex(index)))
    {
        sound->SetMute(on);
        SetModified();
        if (on && sound->IsSoloed())
        {
            sound->SetSolo(false);
            sound->SetMutedBySolo(false);
        }
    }
    UpdateMutedBySolo();
}

bool DrumSampler::GetSoundMute(int index) const
{
    auto sound = SoundAt(ResolveIndex(index));
    return sound != nullptr && sound->IsMuted();
}

bool DrumSampler::GetSoundMutedBySolo(int index) const
{
    auto sound = SoundAt(ResolveIndex(index));
    return sound != nullptr && sound->IsMutedBySolo();
}

void DrumSampler::UpdateMutedBySolo()
{
    bool anySoloed = false;
    for (int i = 0; i < sounds.size() && ! anySoloed; ++i)
        if (auto sound = SoundAt(i))
            anySoloed = sound->IsSoloed();

    for (int i = 0; i < sounds.size(); ++i)
        if (auto sound = SoundAt(i))
            if (! sound->IsSoloed())
                sound->SetMutedBySolo(anySoloed);
}

//==============================================================================
bool DrumSampler::SetMainVolume(float volume)
{
    if (std::abs(volume - mainVolume) < DrumSamplerDetail::volumeTolerance)
        return true;
    mainVolume = volume;
    return false;
}

void DrumSampler::SetBankFlag(bool on)
{
    bankFlag = on;
    for (int i = 0; i < sounds.size(); ++i)
        if (auto sound = SoundAt(i))
            sound->GetSignalChain()->SetRackMetersEnabled(on);
}

void DrumSampler::SetKeyboardMode(bool on)
{
    for (int i = 0; i < sounds.size(); ++i)
    {
        if (auto sound = SoundAt(i))
        {
            sound->SetSelectedFlag(i == selectedIndex);
            sound->SetKeyboardMode(on);
        }
    }
}

//==============================================================================
int DrumSampler::MapInputNote(int note) const
{
    for (int i = 0; i < sounds.size(); ++i)
    {
        auto sound = SoundAt(i);
        if (sound == nullptr)
            continue;
        const auto& mapping = sound->GetInputMapping();
        if (mapping.isNoteOnOrOff() && mapping.getNoteNumber() == note)
            return i + defaultBaseNote;
    }
    return note;
}

int DrumSampler::FindDrumNoteForInput(int note) const
{
    return midiMap->FindDrumNote(note);
}

int DrumSampler::GetLastTriggeredInGroup(int group) const
{
    return group >= 0 && group < numMuteGroups ? lastTriggeredInGroup[(size_t) group] : -1;
}

//==============================================================================
void DrumSampler::PlaceAuditionSound(DrumSound* sound, bool usePreviewSlot)
{
    if (sound != nullptr)
    {
        const juce::ScopedLock audition(auditionLock);
        if (usePreviewSlot)
        {
            if (previewSound != nullptr)
                EndAudition();
            previewSound = sound;
            previewPresent = true;
            previewSound->MarkAsPreview();
            InsertSound(previewSound.get(), -1, true);
            const juce::ScopedLock kit(kitLock);
            previewSound->Trigger();
        }
        else if (auto selected = GetSound(-1))
        {
            if (replacedSound == nullptr)
                replacedSound = selected;
            sound->MarkAsPreview();
            sound->SetMidiNote(selectedIndex + baseNote);
            const juce::ScopedLock kit(kitLock);
            sounds.set(selectedIndex, sound);
            LinkSoundToPosition(*sound, selectedIndex);
            sound->Trigger();
        }
    }
    PostGuiNotice(DT_DRUM_AUDIO_FILE_SOUND, DF_LOAD);
}

void DrumSampler::EndAudition()
{
    const juce::ScopedLock audition(auditionLock);
    if (previewSound != nullptr)
    {
        const int position = sounds.indexOf(previewSound.get());
        if (position >= 0)
            RemoveSound(position);
        previewSound = nullptr;
        previewPresent = false;
    }
    if (replacedSound != nullptr)
    {
        const juce::ScopedLock kit(kitLock);
        if (selectedIndex >= 0 && selectedIndex < sounds.size())
        {
            sounds.set(selectedIndex, replacedSound.get());
            LinkSoundToPosition(*replacedSound, selectedIndex);
        }
        replacedSound = nullptr;
    }
}

DrumSound::Ptr DrumSampler::GetAuditionReplacedSound() const
{
    const juce::ScopedLock audition(auditionLock);
    return replacedSound;
}

DrumSound::Ptr DrumSampler::GetPreviewSound() const
{
    const juce::ScopedLock audition(auditionLock);
    return previewSound;
}

//==============================================================================
void DrumSampler::StopAllSoundsPlaying()
{
    for (int i = 0; i < sounds.size(); ++i)
        if (auto sound = SoundAt(i))
            sound->StopPlaying();
}

void DrumSampler::RemoveSendTarget(const TrackData* track)
{
    if (track == nullptr)
        return;
    for (int i = 0; i < sounds.size(); ++i)
        if (auto sound = SoundAt(i))
            sound->RemoveSend(track);
}

bool DrumSampler::IsSelectedSoundMonitoring() const
{
    auto sound = GetSound(-1);
    return sound != nullptr && sound->IsMonitoring();
}
