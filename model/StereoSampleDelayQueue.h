#pragma once
#include "audio/SampleRingBuffer.h"
#include "model/IOBox.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

class AudioParticle;

//==============================================================================
// A two-channel delay line in samples, for plug-in delay compensation by racks and processor
// slots and for the sample-delay processor. As a box it has two audio input and two audio output
// jacks: ReceiveAudio delays the event at an input jack into the output jack of the same index.
//
// Each channel has a ring of capacity = block size + delay samples holding exactly the delay
// between blocks: a block is written in, then as many samples are read back out, so the output
// is the input delayed by the delay. A block longer than the block size given to SetDelay is
// carried through in stretches of the block size, so it never overruns the ring.
//
// Threads: SetDelay runs on the server thread while the audio thread may process; each ring takes
// its own lock for every block it delays (and SetDelay swaps the new ring in under it, made
// outside). The audio thread functions allocate nothing.
class StereoSampleDelayQueue : public IOBox
{
public:
    // Capacity 0: no delay until SetDelay. Two audio input and two audio output jacks.
    StereoSampleDelayQueue();
    ~StereoSampleDelayQueue() override;

    // Server thread. Releases every event the jacks hold; capacity = block size + delay (negative
    // counts as 0; a block size of at least 1 when there is a delay); both rings are emptied and
    // then hold delay zero samples.
    void SetDelay(int blockSize, int delay);
    int GetDelay() const;
    int GetCapacity() const;

    // Audio thread: delays count samples (limited to the buffer) of the first two channels in
    // place. Nothing at capacity 0.
    void ProcessBuffer(juce::AudioBuffer<float>& buffer, int count);

    // Audio thread: the event for output jack `jack` for the event taken from input jack `jack`.
    // At capacity 0 the input itself. Otherwise, for jacks 0 and 1, count samples of the input's
    // channel 0 go through that jack's ring and come out in a new audio particle; other jacks get
    // a silent one. The input is released with its chain. Null (nothing to send) when the pool has
    // no particle.
    AudioParticle* ReceiveAudioParticle(int jack, AudioParticle* input, int count);
    // Audio thread: takes the event waiting at input jack `jack` and pushes its delayed event
    // (ReceiveAudioParticle) into output jack `jack`. Nothing is sent when the pool has no
    // particle.
    void ReceiveAudio(int jack, int count);

private:
    // Between blocks each ring holds exactly the delay.
    std::array<SampleRingBuffer, 2> rings;
    std::atomic<int> capacity { 0 };
    std::atomic<int> delay { 0 };
};
