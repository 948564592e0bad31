#pragma once
#include <juce_core/juce_core.h>

#include "model/RefAudioSampleBuffer.h"

//==============================================================================
// The process-wide lists of audio held whole in memory, shared by counted references so that
// every player of one file plays one buffer. A buffer's name is the full path of its file.
//
// g_loaded_sample_buffers: files loaded whole (WavMemoryLoader). The in-memory player adds each
// buffer it has loaded, once (addIfNotAlreadyThere, which takes the list's lock).
// g_prepared_sample_buffers: prepared (time-stretched or resampled) copies, looked up by the
// copy's path before a player loads one.
//
// Each list has its own re-entrant lock (the array's own); every search and change holds it.
// Both start empty before the main function; clearing the open set and shutdown empty them.
// Any thread but the audio thread.
using SampleBufferList = juce::ReferenceCountedArray<RefAudioSampleBuffer, juce::CriticalSection>;

extern SampleBufferList g_loaded_sample_buffers;
extern SampleBufferList g_prepared_sample_buffers;

// The first buffer of g_loaded_sample_buffers whose file path equals the path exactly (letter
// case counts), or null.
RefAudioSampleBuffer::Ptr FindLoadedSampleBuffer(const juce::String& filePath);

// Drops g_loaded_sample_buffers' reference to the buffer; null or a buffer that is not in the
// list changes nothing.
void ReleaseLoadedSampleBuffer(RefAudioSampleBuffer* buffer);

// ReleaseLoadedSampleBuffer (FindLoadedSampleBuffer (filePath)).
void ReleaseLoadedSampleBufferForFile(const juce::String& filePath);
