#pragma once
#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
// A locked ring of float samples for one channel: the channels of a ResamplingFifo, and a small
// queue of its own wherever samples are written at one pace and read at another.
//
// Threads: Reset allocates and runs outside the audio thread; Write, Read and the index steps
// run on any thread (the audio thread included), take the ring's lock briefly and allocate
// nothing.
class SampleRingBuffer
{
public:
    // An empty ring (size 0): writes and reads do nothing.
    SampleRingBuffer() = default;

    // Indices and fill to 0; the ring becomes exactly `size` zero samples (negative counts as 0).
    // With heldZeros the first heldZeros of them (at most size) count as written, as one step: a
    // delay line of that many samples. The new array is made outside the lock.
    void Reset(int size, int heldZeros = 0);
    // Indices and fill to 0; the samples are kept.
    void Rewind();

    // Appends n samples at the write index, wrapping at the end. A null source, n <= 0, or a
    // write that does not fit the free space is dropped whole (nothing unread is overwritten).
    void Write(const float* samples, int n);
    // Appends n zero samples, as many as fit.
    void WriteSilence(int n);
    // Takes n samples from the read index, wrapping. Only with a destination, n > 0 and at least
    // n samples held; otherwise the destination is left untouched.
    void Read(float* destination, int n);
    // Writes the n samples in and reads as many back out in their place, in stretches of the free
    // space, under one hold of the lock: a ring that holds d samples between calls gives every
    // sample back d samples later. Nothing with a null pointer, or without free space.
    void PassThrough(float* samples, int n);
    // Steps the read index back by n (at most the free space), so that the last n samples read
    // are read again.
    void Unread(int n);

    int GetSize() const;
    int GetFill() const;

private:
    juce::CriticalSection lock;
    std::vector<float> samples;
    int readIndex = 0;
    int writeIndex = 0;
    int fill = 0;

    JUCE_DECLARE_NON_COPYABLE(SampleRingBuffer)
};
