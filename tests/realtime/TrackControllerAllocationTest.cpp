#include <gtest/gtest.h>

#include "audio/AudioInterfaceProcessor.h"
#include "model/MidiEventRecord.h"
#include "model/MidiParticle.h"
#include "model/ParticlePools.h"
#include "model/TrackData.h"
#include "model/TrackInputTap.h"
#include "realtime/AllocationCounter.h"

namespace TrackControllerAllocationDetail
{
class CountingTap : public TrackInputTap
{
public:
    void HandleTrackInput(const MidiEventRecord&) override { ++events; }
    int events = 0;
};
} // namespace TrackControllerAllocationDetail

// What the live input does on the audio thread each block: the expression state changes, the
// controllers go to the instrument, the input taps and the MIDI output devices, and the block
// takes and releases them. The track, the engine and the pools exist before the counter starts.
TEST(TrackControllerAllocation, ControllerOutputAllocatesNothing)
{
    DestroyParticlePools();
    CreateParticlePools();

    {
        AudioInterfaceProcessor engine;
        TrackData::Ptr track = new TrackData(TrackData::instrumentTrackType);
        track->SetOutputChannel(3);
        track->SetOutputDeviceSlot(1);
        TrackControllerAllocationDetail::CountingTap tap;
        track->SetInputTap(&tap);

        int instrumentBlocks = 0;
        int outputBlocks = 0;
        AllocationCounter counter;
        for (int block = 0; block < 64; ++block)
        {
            const double v = (block % 17) / 16.0;
            track->SetPitchWheel(1.0 - v, 1, 0, true);
            track->SetModWheel(v);
            track->SetExpression(v * 0.5);
            track->SetSustain(block % 2 == 0 ? 1.0 : 0.0);
            track->SetChannelPressure(v);
            track->SendMidiMessage(juce::MidiMessage::noteOn(1, 60 + block % 12, (juce::uint8) 100), nullptr, true);
            track->SetOutputChannel(block % 2 == 0 ? 3 : 4);

            auto* toInstrument = track->TakeMidiInput(0);
            auto* toDevices = engine.TakeMidiOutput(0);
            instrumentBlocks += toInstrument != nullptr ? 1 : 0;
            outputBlocks += toDevices != nullptr ? 1 : 0;
            ReleaseParticle(toInstrument);
            ReleaseParticle(toDevices);
        }
        EXPECT_EQ(counter.GetAllocations(), 0u);
        EXPECT_GT(tap.events, 64);
        EXPECT_EQ(instrumentBlocks, 64);
        EXPECT_EQ(outputBlocks, 64);

        track->SetInputTap(nullptr);
    }

    DestroyParticlePools();
}
