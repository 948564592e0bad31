#pragma once
#include "hosting/InternalPlugin.h"
#include "instruments/DrumMidiMap.h"
#include "instruments/DrumSound.h"

#include <array>
#include <atomic>

class GraphTEObject;
class TrackData;

//==============================================================================
// The built-in drum machine (built-in type 0, "Drums"): the instrument of a drum track's signal
// chain. It holds a kit, an ordered array of drum sounds; sound i answers MIDI note 36 + i and is
// linked to entry i of the drum MIDI map. A kit that was loaded or cleared holds at least four
// sounds; at most 256 are reported.
//
// Besides playing it is the model behind the drum editors: the selected sound, adding, inserting,
// replacing, moving and removing sounds, per-sound settings, solo and mute across the kit, the
// kit's main volume and modified flag, and auditions that put a sound in the kit for a while
// (into the preview slot, or in place of the selected sound, which is then held aside as the
// replaced sound). A sound placed for an audition carries the preview mark (DrumSound::IsPreview).
//
// Index arguments: a negative index means the selected sound; an index outside the kit makes a
// setter do nothing and a getter return its default. Every access to an element holds the array's
// own lock only for the read and then a counted reference, so a sound removed meanwhile stays
// alive until the operation ends.
//
// Locks, always in this order: the audition lock, the kit lock (re-entrant; held around every
// structural change and around each sound's step of a block), the array's own lock (one element
// read or one change of the array).
class DrumSampler : public InternalPlugin
{
public:
    // The most sounds reported, and the fewest a loaded or cleared kit holds.
    static constexpr int maxReportedSounds = 256;
    static constexpr int minimumSounds = 4;
    static constexpr int numMuteGroups = 4;
    static constexpr int defaultBaseNote = 36;
    // The highest kit version read, and the version written.
    static constexpr int currentKitVersion = 1;

    // No sounds; the drum MIDI map is created and read from its file. Two inputs, two outputs.
    DrumSampler();
    // The drum MIDI map given (tests, or a map shared with other code); it is not read here.
    explicit DrumSampler(DrumMidiMap* map);
    ~DrumSampler() override;

    //==========================================================================
    // Framework and built-in processor operations.

    // ClearKit: the kit becomes four empty sounds.
    void releaseResources() override;
    // The drum editors are views of the main window.
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    // Name "Drums", format "Lumenhall", version "1.0", an instrument with 0 inputs and 2 outputs.
    void fillInPluginDescription(juce::PluginDescription& description) const override;
    int GetInternalPluginType() const override { return 0; }
    // Only from another drum machine: the kit is emptied (no minimum), each of the other's sounds
    // is copied (DrumSound::CopyFrom) and appended, then its kit name and files, selected sound,
    // base note, mute-group memory and bank flag are copied and every sound is linked to its
    // position. Main volume, the modified flag and the render-only sound stay.
    void CopyStateFrom(InternalPlugin* other) override;
    // Under the kit lock, each sound's synthesiser takes the sample rate.
    void PrepareInternal(double sampleRate, int blockSize) override;
    // Audio thread (under the processing lock), allocating only when the block length changes:
    // the input copied for the sounds, the mute-group memory updated from the block's note-ons
    // (the highest sound of a group that gets one wins), the output cleared, then scaled by the
    // main volume (clamped to 0..2), ramped from the gain the last scaled block ended on.
    void ProcessInternal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages, int numSamples) override;
    // The base's, then every sound i gets (id, i).
    void SetOwnerId(int newOwnerId) override;

    //==========================================================================
    // Kit structure.

    // Under the kit lock: the sound (negative: the selected one), or null.
    DrumSound::Ptr GetSound(int index) const;
    // The number of sounds; without includeEmptyTail the trailing sounds that hold no sample are
    // not counted (0 when none holds one); one less while a preview sound exists; 0..256.
    int GetNumSounds(bool includeEmptyTail) const;
    int GetSelectedSoundIndex() const               { return selectedIndex; }
    // When it differs: stores it, marks only the sound at that index as selected and posts
    // (DT_DRUM_SOUND, DF_SELECT).
    void SetSelectedSound(int index);
    // A new sound with note base note + count, then InsertSound (sound, -1, fillEmptyFirst).
    void AddEmptySound(bool fillEmptyFirst);
    // Nothing for null. index < 0 with fillEmptyFirst: in place of the first sound without a
    // sample (appended when there is none); index < 0 otherwise: appended; index >= 0: inserted
    // (appended at or beyond the count), and then an empty last sound other than the inserted one
    // is removed. The selected index becomes the sound's position; then RelinkSounds, the bank
    // flag and EnsureMinimumSounds.
    void InsertSound(DrumSound* sound, int index, bool fillEmptyFirst);
    // Puts the sound at the index (appends at or beyond the count; nothing for a negative index or
    // null) linked to its position; the kit is not marked modified.
    void ReplaceSound(int index, DrumSound* sound);
    // Negative: the selected sound (-1 without one). The removed sound's note, or -1 when the
    // position holds no sound (then nothing changes). The following sounds take the notes of their
    // new positions, the selected index is limited to count - 1, then RelinkSounds,
    // UpdateMutedBySolo and EnsureMinimumSounds.
    int RemoveSound(int index);
    // When from != to and from is a position: the sound moves to `to` (outside the kit: the last
    // position), then RelinkSounds (notes and map entries stay with the positions). The selected
    // index stays.
    void MoveSound(int from, int to);
    // A copy of the selected sound inserted at afterIndex + 1 (InsertSound with fillEmptyFirst).
    // Nothing without a selected sound.
    void DuplicateSelectedSound(int afterIndex);
    // The first sound without a sample, -1 when none.
    int FindFirstEmptySound() const;
    // Every sound released, then EnsureMinimumSounds.
    void ClearKit();
    // Every sound released and the array emptied, with no minimum; the selected index becomes -1.
    void RemoveAllSounds();
    // Appends the sound linked to its position (nothing for null); the kit is not marked modified.
    void AppendSound(DrumSound* sound);
    // Appends empty sounds, each linked to its position, until the kit holds four.
    void EnsureMinimumSounds();
    // Every sound linked to its position (note base note + i, the drum MIDI map, a copy of map
    // entry i as its input mapping, pad index i), then SetModified.
    void RelinkSounds();
    // The note of the sound (negative: the selected one), -1 when none.
    int GetSoundNote(int index) const;
    // The first sound whose signal chain is an ancestor of the object; null when none.
    DrumSound::Ptr FindSoundOwning(const GraphTEObject* object) const;
    int GetBaseNote() const                         { return baseNote; }

    //==========================================================================
    // Per-sound settings (index: negative the selected sound). Setters marked so set the
    // modified flag.

    void SetSoundPostGain(int index, double gain);          // modified
    double GetSoundPostGain(int index) const;               // 0 out of range
    void SetSoundGain(int index, double gain);              // modified
    double GetSoundGain(int index) const;                   // 0
    void SetSoundPostPan(int index, double pan);            // modified
    double GetSoundPostPan(int index) const;                // 0.5
    void SetSoundPanLinear(int index, double pan);          // modified
    double GetSoundPanLinear(int index) const;              // 0.5
    void SetSoundPitch(int index, double pitch);            // modified
    double GetSoundPitch(int index) const;                  // 0
    void SetSoundFinePitchOffset(int index, double offset); // modified
    double GetSoundFinePitchOffset(int index) const;        // 0
    void SetSoundFilterLowCut(int index, double cut, bool relative);  // modified
    double GetSoundFilterLowCut(int index) const;                     // 0
    void SetSoundFilterHighCut(int index, double cut, bool relative); // modified
    double GetSoundFilterHighCut(int index) const;                    // 0
    void SetSoundReverse(int index, bool on);
    bool GetSoundReverse(int index) const;
    void SetSoundName(int index, const juce::String& name);
    juce::String GetSoundName(int index) const;
    // Solo: soloing clears the sound's mute; mute: muting clears its solo and muted by solo.
    // Both set the modified flag and then run UpdateMutedBySolo (also for an index out of range).
    void SetSoundSolo(int index, bool on);
    bool GetSoundSolo(int index) const;
    void SetSoundMute(int index, bool on);
    bool GetSoundMute(int index) const;
    bool GetSoundMutedBySolo(int index) const;
    // With a soloed sound every other sound is muted by solo; without one no sound is.
    void UpdateMutedBySolo();

    //==========================================================================
    // Kit-level values.
    const juce::String& GetKitName() const          { return kitName; }
    const juce::File& GetKitFile() const            { return kitFile; }
    const juce::File& GetKitXmlFile() const         { return kitXmlFile; }
    // Within 1e-6 of the current volume: true and nothing changes; else stores it and answers
    // false. Never marks the kit modified.
    bool SetMainVolume(float volume);
    float GetMainVolume() const                     { return mainVolume; }
    bool IsModified() const                         { return modified; }
    void SetModified()                              { modified = true; }
    // Stored and handed to every sound's chain, which reports its levels to the meters while it is
    // set (the rack bank sets it on the drum machine of its selected rack).
    void SetBankFlag(bool on);
    bool GetBankFlag() const                        { return bankFlag; }
    // Every sound's keyboard mode, and only the selected sound marked as selected.
    void SetKeyboardMode(bool on);

    //==========================================================================
    // Notes and MIDI.

    // 36 + i for the first sound i whose input mapping has this note number; the note otherwise.
    int MapInputNote(int note) const;
    // The drum MIDI map's FindDrumNote.
    int FindDrumNoteForInput(int note) const;
    DrumMidiMap* GetMidiMap() const                 { return midiMap.get(); }
    // The sound of the group that was triggered last (-1 none); kept across blocks.
    int GetLastTriggeredInGroup(int group) const;

    //==========================================================================
    // Auditions.

    // Places a sound loaded for an audition. usePreviewSlot: an earlier preview ends first; the
    // sound becomes the preview sound, is marked as a preview, takes the first empty sound's place
    // (or is appended) and becomes selected. Otherwise, with a selected sound: the selected sound
    // is held aside as the replaced sound (unless one is held already, so that EndAudition gives
    // back the sound from before the first audition) and the sound, marked as a preview, takes its
    // position. The placed sound is triggered. Posts (DT_DRUM_AUDIO_FILE_SOUND, DF_LOAD) in every
    // case.
    void PlaceAuditionSound(DrumSound* sound, bool usePreviewSlot);
    // The preview sound leaves the kit (when still in it) and is released; then a replaced sound is
    // put back at the selected index and released.
    void EndAudition();
    // The sound held aside while an audition plays in its place, or null.
    DrumSound::Ptr GetAuditionReplacedSound() const;
    DrumSound::Ptr GetPreviewSound() const;

    //==========================================================================
    // Rendering support.

    // index when on, else -1: only that sound renders (stems of single drum sounds).
    void SetRenderOnlySound(int index, bool on)     { renderOnlySound = on ? index : -1; }
    int GetRenderOnlySound() const                  { return renderOnlySound; }
    // Every sound's playing flag cleared.
    void StopAllSoundsPlaying();
    // Every sound removes its send to the track (compared by uid).
    void RemoveSendTarget(const TrackData* track);
    // The selected sound's monitor flag; false without one.
    bool IsSelectedSoundMonitoring() const;

    // The kit lock (re-entrant).
    juce::CriticalSection& GetKitLock() const       { return kitLock; }

private:
    // The sound at the position, with the array's lock held for the read only.
    DrumSound::Ptr SoundAt(int position) const;
    // A negative index becomes the selected index.
    int ResolveIndex(int index) const               { return index < 0 ? selectedIndex : index; }
    // Note, drum MIDI map, map entry and pad index of the position.
    void LinkSoundToPosition(DrumSound& sound, int position);

    juce::String kitName;
    juce::File kitXmlFile;
    juce::File kitFile;
    int renderOnlySound = -1;
    mutable juce::CriticalSection kitLock;
    mutable juce::CriticalSection auditionLock;
    juce::ReferenceCountedArray<DrumSound, juce::CriticalSection> sounds;
    DrumSound::Ptr previewSound;
    // previewSound is set; read without the audition lock by GetNumSounds.
    std::atomic<bool> previewPresent { false };
    DrumSound::Ptr replacedSound;
    int selectedIndex = -1;
    int kitVersion = currentKitVersion;
    int baseNote = defaultBaseNote;
    std::array<int, numMuteGroups> lastTriggeredInGroup { { -1, -1, -1, -1 } };
    bool bankFlag = false;
    bool modified = false;
    float mainVolume = 1.0f;
    float appliedGain = 1.0f;
    DrumMidiMap::Ptr midiMap;
    juce::AudioBuffer<float> mixInput;

    JUCE_DECLARE_NON_COPYABLE(DrumSampler)
};
