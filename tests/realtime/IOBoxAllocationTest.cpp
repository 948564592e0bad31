#include <gtest/gtest.h>

#include "model/AudioJack.h"
#include "model/AudioParticle.h"
#include "model/AudioParticlePool.h"
#include "model/IOBox.h"
#include "model/MidiJack.h"
#include "model/MidiParticlePool.h"
#include "model/ParticlePools.h"
#include "realtime/AllocationCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// What one block does with jacks on the audio thread: obtain events, push them with gain ramps,
// crossfades and balance, pass them between boxes, read levels and output samples, take and
// release them, end held notes. The pools and the jacks exist before the counter starts, as they
// do once the audio device is set up.
TEST(IOBoxAllocation, JackBlockAllocatesNothing)
{
    constexpr int blockSize = 512;
    DestroyParticlePools();
    CreateParticlePools();
    g_audio_particle_pool->PrepareForBlockSize(blockSize);

    IOBox device;
    device.CreateAudioInputJacks(2);
    device.CreateMidiInputJacks(1);
    IOBox track;
    track.CopyJackLayout(&device);
    track.CreateAudioOutputJacks(2);
    track.CreateMidiOutputJacks(1);
    IOBox master;
    master.CreateAudioOutputJacks(2);
    master.CreateMidiOutputJacks(1);

    std::vector<float> samples((size_t) blockSize, 0.5f);
    const auto noteOn = juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100);
    const auto noteOff = juce::MidiMessage::noteOff(1, 60);

    AllocationCounter counter;
    double levels = 0.0;
    for (int block = 0; block < 64; ++block)
    {
        track.SetAudioOutputGains(block % 3 == 0 ? 1.0 : 0.25 + 0.01 * block);
        track.SetStereoBalance(block % 2 == 0 ? 0.3 : -0.2);
        track.SetOutputRampEnds(block % 4 == 0 ? 64 : 0, blockSize);
        if (block == 10)
            track.StartOutputCrossfade(0.5, 1);

        device.PushAudioInput(ObtainAudioParticle(samples.data(), blockSize), 0);
        device.PushAudioInput(ObtainAudioParticle(samples.data(), blockSize), 1);
        device.PushAudioInput(ObtainEmptyAudioParticle(), 5);   // no jack: released
        device.PushMidiInput(ObtainMidiParticleCopy(block % 2 == 0 ? noteOn : noteOff), 0);
        levels += device.GetFirstMidiInputLevel();

        device.PassInputsTo(&track);
        track.PushAudioOutput(ObtainAudioParticle(samples.data(), blockSize), 1, true);
        track.PassInputsToOutputsOf(&track);
        levels += track.GetAudioOutputLevel(0) + track.GetAudioOutputLevel(1);

        const float* data = nullptr;
        int count = 0;
        track.ReadAudioOutput(0, 0, data, count);
        EXPECT_EQ(count, blockSize);

        track.PassOutputsTo(&master);
        if (block % 8 == 6)   // a note is held after even blocks
            track.ReleaseHeldNotes(block % 16 == 6);
        ReleaseParticle(master.TakeAudioOutput(0));
        master.ClearAll();
        track.ClearAll();
        if (block % 16 == 15)
            track.ResetOutputRamps();
    }
    EXPECT_EQ(counter.GetAllocations(), 0u);
    EXPECT_GT(levels, 0.0);
    EXPECT_EQ(g_audio_particle_pool->GetInUseCount(), 0);
    EXPECT_EQ(g_midi_particle_pool->GetInUseCount(), 0);
    DestroyParticlePools();
}
