#pragma once
#include "hosting/CountedProcessor.h"
#include "instruments/DrumSound.h"
#include "model/NoteEditorUndo.h"
#include "model/TrackData.h"
#include "model/UndoAction.h"

#include <vector>

class DrumSampler;

//==============================================================================
// The sounds of a drum track's drum machine and the notes of the track's patterns: the record a
// change of the kit's structure asks for (adding, removing, moving or replacing sounds). Every
// sound is kept by reference, so restoring brings back the very sound objects in their order;
// the patterns come back through one NoteEditorUndo each, timeline patterns first, then clips.
//
// A sound that carries the audition mark (DrumSound::IsPreview) is not the kit's own: the record
// keeps the sound the audition holds aside in its place (DrumSampler::GetAuditionReplacedSound),
// or leaves it out when there is none.
//
// The drum machine is held through its processor holder, so it outlives a kit change that
// replaced it in its slot. The target is the track.
class DrumSoundUndo : public UndoAction
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DrumSoundUndo>;

    struct SoundEntry
    {
        int index = 0;
        DrumSound::Ptr sound;
    };

    // The drum machine of the track's master for a drum-sound track, the track's own otherwise;
    // without one only the patterns are kept.
    explicit DrumSoundUndo(TrackData* track);
    ~DrumSoundUndo() override;

    // With a drum machine: it removes all its sounds, appends the kept ones in order and selects
    // the kept index. Then, with a track, every kept pattern record is restored.
    void Restore() override;
    // A new DrumSoundUndo of the same track.
    UndoAction::Ptr CloneCurrent() override;

    const std::vector<SoundEntry>& GetEntries() const { return entries; }
    int GetSelectedIndex() const                    { return selectedIndex; }
    DrumSampler* GetDrumSampler() const;
    int GetNumPatternRecords() const                { return (int) patternRecords.size(); }

private:
    std::vector<SoundEntry> entries;
    int selectedIndex = -1;
    CountedProcessor::Ptr drumMachine;
    std::vector<UndoAction::Ptr> patternRecords;
    TrackData::Ptr track;

    JUCE_DECLARE_NON_COPYABLE(DrumSoundUndo)
};
