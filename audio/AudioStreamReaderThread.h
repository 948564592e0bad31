#pragma once
#include <juce_core/juce_core.h>

#include <atomic>

//==============================================================================
// A client of the stream reader thread: a streaming player that fills its buffers from disk.
class AudioStreamReaderCallback
{
public:
    virtual ~AudioStreamReaderCallback() = default;
    // Reader thread: whether the client has buffers to fill.
    virtual bool NeedsService() = 0;
    // Reader thread: fills them.
    virtual void Service() = 0;
};

//==============================================================================
// The one thread, "AudioStreamReaderThreadPool", that fills the buffers of every streaming player.
// It sleeps until notified (a player registers, restarts or swaps a buffer), waits 10 ms so that a
// burst of restarts is served once, then services every client that needs it.
//
// The first object built is the process-wide one (start-up creates it). An object built with
// runThread false never starts its thread: offline renders drive it with ServiceAll between their
// blocks.
//
// Register and Unregister run on any thread but the reader thread and wait for a running pass to
// end (the pass holds the list lock), so a client that has unregistered is no longer called.
class AudioStreamReaderThread : private juce::Thread
{
public:
    explicit AudioStreamReaderThread(bool runThread = true);
    // Stops the thread (waiting up to 1000 ms); stops being the process-wide object.
    ~AudioStreamReaderThread() override;

    // The process-wide reader, or null.
    static AudioStreamReaderThread* GetInstance();

    // Appended when absent; the thread starts when it should run and does not; then notified.
    void Register(AudioStreamReaderCallback* callback);
    void Unregister(AudioStreamReaderCallback* callback);
    // Any thread (audio thread included): wakes the reader. Allocates nothing.
    void Notify();
    // Under the list lock, every client that needs service is serviced in order.
    void ServiceAll();

    bool IsRegistered(AudioStreamReaderCallback* callback) const;

private:
    void run() override;

    juce::CriticalSection listLock;
    juce::Array<AudioStreamReaderCallback*> callbacks;
    const bool runsThread;

    static std::atomic<AudioStreamReaderThread*> instance;

    JUCE_DECLARE_NON_COPYABLE(AudioStreamReaderThread)
};
