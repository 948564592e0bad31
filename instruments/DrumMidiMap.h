#pragma once
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

//==============================================================================
// The hardware notes that trigger drum sounds: one entry per kit position (entry i belongs to the
// sound at position i, MIDI note i + 36). An entry is either the empty message (no mapping) or a
// note-on whose channel and note number are the mapped input. The map is one file for the whole
// program, "drum_midi_map.xml" beside "options.xml", so a mapping belongs to a kit position in every
// kit and every song.
//
// File: root "drum_midi_map", one "midi_map" child per mapped entry with "drum_sound_index",
// "input_semitone" and "input_channel". The velocity is not stored: a read entry has 127.
//
// Threads: SetMapping may run on the audio thread (a sound learning its note): it replaces one
// entry in place (the array always holds kNumEntries and is never reallocated there) and only
// triggers the write, which runs later on the message thread. No lock of its own: GetMapping runs
// under the drum machine's kit lock.
class DrumMidiMap : public juce::AsyncUpdater,
                    public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DrumMidiMap>;

    static constexpr int kNumEntries = 128;
    // The file name inside the settings folder.
    static constexpr const char* fileName = "drum_midi_map.xml";

    // The map file beside the options file; 128 empty entries; the file is not read here.
    DrumMidiMap();
    // The map file given (tests, or another settings folder); 128 empty entries.
    explicit DrumMidiMap(const juce::File& file);
    ~DrumMidiMap() override;

    // ReadXml with the file's root element (null when the file is missing or unreadable).
    void LoadFromFile();
    // Every entry emptied; then, for an element named "drum_midi_map", each "midi_map" child in
    // order sets entry "drum_sound_index" (clamped to 0..127) to a note-on on "input_channel"
    // (clamped into 1..16), note "input_semitone" (its low 7 bits), velocity 127. Null or another
    // element leaves the map empty.
    void ReadXml(const juce::XmlElement* element);
    // "drum_midi_map" with a "midi_map" child for each entry that is a note-on with a velocity
    // above 0, in entry order.
    std::unique_ptr<juce::XmlElement> CreateXml() const;

    // An index outside 0..127 is ignored; otherwise the message replaces the entry and the file
    // is written later (several changes give one write). Any thread.
    void SetMapping(int index, const juce::MidiMessage& message);
    // A copy of the entry; the empty message outside the map.
    juce::MidiMessage GetMapping(int index) const;
    // i + 36 for the first entry whose note number is the note (the channel and the kind of
    // message are not compared); -1 when none.
    int FindDrumNote(int note) const;

    const juce::File& GetMapFile() const { return mapFile; }

    // Message thread: CreateXml written to the map file; a failed write is ignored.
    void handleAsyncUpdate() override;

    // True for a note-on with a velocity above 0 (a mapped entry).
    static bool IsMapped(const juce::MidiMessage& message);

private:
    void Reset();

    juce::File mapFile;
    juce::Array<juce::MidiMessage> entries;

    JUCE_DECLARE_NON_COPYABLE(DrumMidiMap)
};
