#pragma once
#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

//==============================================================================
// Ties the current song's transport to an Ableton Link session: tempo, bar phase and, when asked,
// start and stop with the other Link applications on the network. The audio interface owns one
// and runs ProcessBlock at the start of every device block; the graph server's handlers switch it
// on and off and set its tempo, start/stop sync and latency compensation through the audio
// interface.
//
// Threads: ProcessBlock on the audio thread inside the callback lock; the setters on the message
// or server thread write plain fields that the next block reads. The library runs the network on
// threads of its own.
//
// The block changes the song only while it holds the graph server's lock, taken without waiting
// (a busy lock skips the song's side of that block), and without undo; the change notices go to
// the message thread through the audio interface's message ring. A tempo the session gives the
// song is handed on to the song's tracks by a message-thread timer of this object.
class LinkSessionSync
{
public:
    // The Link session at 120 BPM, not enabled, with the library's start/stop sync on; the
    // latency compensation from the options ("ableton_link_latency_comp_ms"). Message thread.
    LinkSessionSync();
    ~LinkSessionSync();

    // Nothing when unchanged. Enabling while the session has no peers first asks for the current
    // song's tempo (SetTempo), so that a session of its own takes the song's tempo.
    void SetEnabled(bool on);
    bool IsEnabled() const;
    // Beats from the last block's start to the session's next bar line while enabled, else 0.
    double GetBeatsToNextBar() const;
    // Whether the song's start and stop are exchanged with the session (off at first).
    void SetStartStopSync(bool on);
    bool GetStartStopSync() const;
    // A tempo above 30 BPM is stored and pushed to the session by the next block (limited to
    // 20...999 BPM there); lower ones are ignored.
    void SetTempo(double bpm);
    // The last known session tempo, or the tempo last asked for; 0 before either.
    double GetTempo() const;
    // Milliseconds by which the session's beats are taken earlier; also stored in the options.
    void SetLatencyCompensation(double milliseconds);
    double GetLatencyCompensation() const;

    // Audio thread: the per-block synchronisation; returns numSamples. Only while Link is enabled
    // and a current song exists; the sample clock advances by numSamples in every case.
    int ProcessBlock(int numSamples);

    //==========================================================================
    // Where a playing song should be to be in phase with the session at a bar line: offset =
    // WrapToRange (sessionBeat, quantum) - WrapToRange (position, quantum), one quantum less when
    // it exceeds half a quantum; target = position + offset. With foldIntoLoop (the song loops in
    // the timeline), a position before the loop end, a loop longer than 0.125 beats and a target
    // at or after the loop end, the target is folded into the loop.
    struct PhaseJump
    {
        double offset = 0.0;
        double target = 0.0;
    };
    static PhaseJump FindPhaseJump(double position, double sessionBeat, double quantum, bool foldIntoLoop,
                                   double loopStart, double loopEnd);

private:
    struct Session;
    std::unique_ptr<Session> session;

    JUCE_DECLARE_NON_COPYABLE(LinkSessionSync)
};
