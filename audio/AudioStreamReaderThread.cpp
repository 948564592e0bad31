#include "audio/AudioStreamReaderThread.h"

std::atomic<AudioStreamReaderThread*> AudioStreamReaderThread::instance { nullptr };

AudioStreamReaderThread::AudioStreamReaderThread(bool runThread)
    : juce::Thread("AudioStreamReaderThreadPool"), runsThread(runThread)
{
    callbacks.ensureStorageAllocated(8);
    AudioStreamReaderThread* expected = nullptr;
    instance.compare_exchange_strong(expected, this);
}

AudioStreamReaderThread::~AudioStreamReaderThread()
{
    AudioStreamReaderThread* expected = this;
    instance.compare_exchange_strong(expected, nullptr);
    stopThread(1000);
}

AudioStreamReaderThread* AudioStreamReaderThread::GetInstance()
{
    return instance.load();
}

void AudioStreamReaderThread::Register(AudioStreamReaderCallback* callback)
{
    if (callback == nullptr)
        return;
    {
        const juce::ScopedLock sl(listLock);
        callbacks.addIfNotAlreadyThere(callback);
    }
    if (runsThread && ! isThreadRunning())
        startThread();
    notify();
}

void AudioStreamReaderThread::Unregister(AudioStreamReaderCallback* callback)
{
    const juce::ScopedLock sl(listLock);
    callbacks.removeAllInstancesOf(callback);
}

void AudioStreamReaderThread::Notify()
{
    notify();
}

bool AudioStreamReaderThread::IsRegistered(AudioStreamReaderCallback* callback) const
{
    const juce::ScopedLock sl(listLock);
    return callbacks.contains(callback);
}

void AudioStreamReaderThread::ServiceAll()
{
    const juce::ScopedLock sl(listLock);
    for (auto* callback : callbacks)
        if (callback->NeedsService())
            callback->Service();
}

void AudioStreamReaderThread::run()
{
    while (! threadShouldExit())
    {
        wait(-1);
        if (threadShouldExit())
            break;
        juce::Thread::sleep(10);
        ServiceAll();
    }
}
