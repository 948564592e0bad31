#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "audio/device/Metronome.h"
#include "common/TestHome.h"
#include "core/Options.h"
#include "core/SharedConstants.h"
#include "model/AudioParticlePool.h"
#include "model/ParticlePools.h"
#include "realtime/AllocationCounter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

// What the song's render asks of its metronome on the audio thread: queue clicks (more than fit,
// so that the cap is reached), render blocks that sound, wait and change size, and release the
// jacks' particles. The click file, the pools and the metronome exist before the counter starts,
// as they do once a song is open and the device is set up.
TEST(MetronomeAllocation, ClicksAndBlocksAllocateNothing)
{
    TestHome home;
    const auto savedLibrary = g_options.library_directory;
    const bool savedOnPlay = g_options.metronome_active_on_play;
    const bool savedOnRecord = g_options.metronome_active_on_record;
    const double previousRate = AudioInterfaceProcessor::GetSampleRate();
    const int previousBlock = AudioInterfaceProcessor::GetBlockSize();

    g_options.library_directory = home.GetFolder().getChildFile("Library");
    const auto click = g_options.library_directory.getChildFile(g_skins_folder_name).getChildFile("click.wav");
    ASSERT_TRUE(click.getParentDirectory().createDirectory());
    {
        juce::AudioBuffer<float> samples(1, 4410);
        for (int i = 0; i < samples.getNumSamples(); ++i)
            samples.setSample(0, i, 0.5f * (float) std::sin(0.06 * i));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(click.createOutputStream().release(), 44100.0, 1, 16, {}, 0));
        ASSERT_NE(writer, nullptr);
        writer->writeFromAudioSampleBuffer(samples, 0, samples.getNumSamples());
    }

    AudioInterfaceProcessor::SetSampleRate(44100.0);
    AudioInterfaceProcessor::SetBufferSize(512);
    DestroyParticlePools();
    CreateParticlePools();
    g_audio_particle_pool->PrepareForBlockSize(1024);

    g_options.metronome_active_on_play = false;
    g_options.metronome_active_on_record = true;
    Metronome metronome;
    ASSERT_TRUE(metronome.IsReady());
    metronome.SetVolume(0.7);

    const int blockSizes[] = { 512, 512, 256, 1024, 512 };
    int sounding = 0;
    AllocationCounter counter;
    for (int block = 0; block < 200; ++block)
    {
        const int size = blockSizes[block % 5];
        AudioInterfaceProcessor::SetBufferSize(size);
        const int clicks = block % 10 == 0 ? Metronome::maxPendingClicks + 20 : 2;
        for (int i = 0; i < clicks; ++i)
            metronome.PlayClick(i % 4 == 0, (i * 97) % size);

        const bool records = block % 3 != 0;
        metronome.RenderBlock(true, records, block % 7 == 0);
        const float* data = nullptr;
        int n = 0;
        metronome.ReadAudioOutput(0, 0, data, n);
        if (data != nullptr && records)
            sounding += data[n / 2] != 0.0f ? 1 : 0;
        ReleaseParticle(metronome.TakeAudioOutput(0));
        ReleaseParticle(metronome.TakeAudioOutput(1));
        metronome.Render(false);    // no graph server here: no song
    }
    EXPECT_EQ(counter.GetAllocations(), 0u);
    EXPECT_GT(sounding, 0);

    DestroyParticlePools();
    AudioInterfaceProcessor::SetSampleRate(previousRate);
    AudioInterfaceProcessor::SetBufferSize(previousBlock);
    g_options.library_directory = savedLibrary;
    g_options.metronome_active_on_play = savedOnPlay;
    g_options.metronome_active_on_record = savedOnRecord;
}
