#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include "model/IOBox.h"

//==============================================================================
// The click generator of a song: a one-sound sampler playing "click.wav" from the skins folder,
// at its own pitch(note 60) for an ordinary beat and two semitones higher(note 62) for an
// accented one. The song's render queues clicks at sample offsets within the block and asks for
// one block into the two audio output jacks, from where the song mixes it like any other source.
// Without the click file the metronome stays silent and every call does nothing.
//
// Threads: construction, the flags and the volume run on the message thread(or a request's);
// PlayClick, Render and RenderBlock run on the audio thread during the song's render and allocate
// nothing: the pending events, the render buffer and the sampler's voice list are sized here.
class Metronome : public juce::Synthesiser,
                  public IOBox
{
public:
    // The largest engine block the metronome renders; the engine refuses larger ones.
    static constexpr int maxBlockSize = 4096;
    // Clicks that may wait for the next rendered block; later ones are dropped.
    static constexpr int maxPendingClicks = 256;

    // Loads "click.wav" from the skins folder; without it(or a reader for it) the metronome is
    // silent, raising no error.
    Metronome();
    ~Metronome() override;

    bool IsReady() const                            { return ready; }

    //==========================================================================
    // Audio thread. Queues one click at the offset of the next rendered block: note-offs of both
    // click notes at 0, then a note-on of note 62(accent) or 60 at sampleOffset. Nothing unless
    // ready; dropped when maxPendingClicks wait already.
    void PlayClick(bool accent, int sampleOffset);

    // Audio thread. One engine block of the selected song into the output jacks(see RenderBlock).
    void Render(bool force);

    // Audio thread. One engine block for a song that runs(plays or counts in) and may record.
    // Nothing when not ready, or when neither flag nor force is set, or when the song does not run.
    // Otherwise the block is cleared; the pending clicks sound into it when the on-play option is
    // set, or the song records with the on-record option or with force, and are then cleared; both
    // output jacks get the block.
    void RenderBlock(bool songRuns, bool songRecords, bool force);

    // The number of queued click events(three per click) not yet rendered. Any thread.
    int GetNumPendingEvents() const                 { return pendingEvents.getNumEvents(); }

    //==========================================================================
    // The flags. A setter stores the process-wide option and, when the metronome's own flag
    // changes, posts(DT_METRONOME, DF_ACTIVE).
    void SetOnPlay(bool on);
    bool GetOnPlay() const                          { return onPlay; }
    void SetOnRecord(bool on);
    bool GetOnRecord() const                        { return onRecord; }

    // The click's fader position(0 silence, 0.8 unity, 1.0 +10 dB): stored, written to the option
    // "metronome_volume", and every output jack's level is set to its gain.
    void SetVolume(double volume);
    double GetVolume() const                        { return volume; }

private:
    //==========================================================================
    void LoadClick();

    bool ready = false;
    juce::MidiBuffer pendingEvents;
    juce::AudioBuffer<float> renderBuffer;
    int renderBlockSize = 0;
    bool onPlay = false;
    bool onRecord = false;
    double volume = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Metronome)
};
