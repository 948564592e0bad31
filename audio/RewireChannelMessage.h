#pragma once
#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

//==============================================================================
// One audio-channel message of the ReWire device, as the real-time thread fills it: code 210,
// the channel number (the entry's index once filled), a sample count and up to 65536 samples.
// A plain record with a fixed layout of 262152 bytes; the process-wide array of 64 is filled in
// place before the main function (code 210, channel 0, count 0, samples zero).
struct RewireChannelMessage
{
    static constexpr uint8_t kAudioChannelCode = 210;
    static constexpr int kMaxSamples = 65536;

    uint8_t messageCode;
    uint8_t channel;
    uint8_t unused[2];
    int32_t sampleCount;
    float samples[kMaxSamples];
};

static_assert(sizeof(RewireChannelMessage) == 262152, "the record's layout is fixed");
static_assert(offsetof(RewireChannelMessage, sampleCount) == 4, "the count follows the code and channel");
static_assert(offsetof(RewireChannelMessage, samples) == 8, "the samples follow the count");
