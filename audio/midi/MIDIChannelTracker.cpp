#include "audio/midi/MIDIChannelTracker.h"

#include "audio/AudioInterfaceProcessor.h"
#include "model/IOBox.h"
#include "model/MidiEventRecord.h"
#include "model/ParticlePools.h"

#include <algorithm>
#include <cmath>

namespace
{
// The event record's flag byte that marks events of an MPE controller.
constexpr int trackerMpeFlagIndex = 0;
} // namespace

MIDIChannelTracker::MIDIChannelTracker(int trackerMode, int midiChannel)
    : mode(trackerMode), channel(midiChannel)
{
}

void MIDIChannelTracker::SetTarget(int value, float newSpeed)
{
    speed = std::max(newSpeed, 0.0f);
    target = std::max(value, 0);
    if (current < 0)
        current = target;
}

void MIDIChannelTracker::Process(IOBox* owner, int samples)
{
    if (owner == nullptr || current == target)
        return;

    if (speed > 0.0f)
    {
        const double rate = AudioInterfaceProcessor::GetSampleRate();
        const double f = (1000.0 / speed) * samples / (rate > 0.0 ? rate : 44100.0);
        const double scale = mode == 0 ? 2048.0 : (mode == 3 ? 8192.0 : 127.0);
        const int step = (int) std::lround(f * scale);
        if (current < target)
            current = std::min(current + step, target);
        else
            current = std::max(current - step, target);
    }
    else
    {
        current = target;
    }

    if (mode != 0 && mode != 3)
        return;

    MidiEventRecord record(juce::MidiMessage::pitchWheel(channel, juce::jlimit(0, 16383, current)));
    record.SetFlag(trackerMpeFlagIndex, 1);
    if (auto* particle = ObtainMidiParticle(record))
        owner->PushMidiInput(particle, 0);
}

MIDIChannelTrackers MakeChannelTrackers(int mode)
{
    MIDIChannelTrackers trackers;
    for (int channel = 1; channel <= 16; ++channel)
        trackers[(size_t) channel - 1] = std::make_unique<MIDIChannelTracker>(mode, channel);
    return trackers;
}

void SetChannelTarget(MIDIChannelTrackers& trackers, int channel, int value, float speed)
{
    if (channel < 1 || channel > 16 || trackers[(size_t) channel - 1] == nullptr)
        return;
    trackers[(size_t) channel - 1]->SetTarget(value, speed);
}

void ProcessChannelTrackers(MIDIChannelTrackers& trackers, IOBox* owner, int samples)
{
    for (auto& tracker : trackers)
        if (tracker != nullptr)
            tracker->Process(owner, samples);
}
