#include "audio/LoadedSampleBuffers.h"

// Both lists are defined in shell/ProcessObjects.cpp (process-wide object order).

RefAudioSampleBuffer::Ptr FindLoadedSampleBuffer(const juce::String& filePath)
{
    const juce::ScopedLock listLock(g_loaded_sample_buffers.getLock());
    for (auto* buffer : g_loaded_sample_buffers)
        if (buffer != nullptr && buffer->GetName() == filePath)
            return buffer;
    return nullptr;
}

void ReleaseLoadedSampleBuffer(RefAudioSampleBuffer* buffer)
{
    if (buffer == nullptr)
        return;

    // Keeps the buffer alive until the lock is let go, whatever the caller holds.
    const RefAudioSampleBuffer::Ptr keepAlive(buffer);
    g_loaded_sample_buffers.removeObject(buffer);
}

void ReleaseLoadedSampleBufferForFile(const juce::String& filePath)
{
    const juce::ScopedLock listLock(g_loaded_sample_buffers.getLock());
    ReleaseLoadedSampleBuffer(FindLoadedSampleBuffer(filePath).get());
}
