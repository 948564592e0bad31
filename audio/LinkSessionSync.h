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
class LinkSessionSync
{
public:
    LinkSessionSync();
    ~LinkSessionSync();

    void SetEnabled(bool on);
    bool IsEnabled() const;
    // Beats from the last block's start to the session's next bar line while enabled, else 0.
    double GetBeatsToNextBar() const;
    void SetStartStopSync(bool on);
    bool GetStartStopSync() const;
    // A tempo above 30 BPM is stored and pushed to the session by the next block; lower ones are
    // ignored.
    void SetTempo(double bpm);
    double GetTempo() const;
    void SetLatencyCompensation(double milliseconds);
    double GetLatencyCompensation() const;
    // Audio thread: the per-block synchronisation; returns numSamples.
    int ProcessBlock(int numSamples);

private:
    struct Session;
    std::unique_ptr<Session> session;

    JUCE_DECLARE_NON_COPYABLE(LinkSessionSync)
};
