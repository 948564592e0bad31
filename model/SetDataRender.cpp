// The set's share of each audio block and its ramp trackers.
#include "model/SetData.h"

#include "audio/AudioInterfaceProcessor.h"
#include "model/SongData.h"

#include <juce_audio_basics/juce_audio_basics.h>

void SetData::Render()
{
    // The set's MIDI input (song selection, tempo and start messages of the MIDI devices) is
    // handled here first once SetData::ProcessMidiInput exists; until then the events go on to
    // the song with the other inputs.

    auto* song = GetSongAt(-1);
    if (song == nullptr)
    {
        ClearAll();
        return;
    }

    const int samples = AudioInterfaceProcessor::GetBlockSize();
    for (const int kind : { 3, 0, 1 })
        if (auto* bank = FindRampBank(kind))
            ProcessChannelTrackers(*bank, song, samples);

    PassInputsTo(song);
    song->Render();
    song->PassOutputsTo(this);
}

MIDIChannelTrackers* SetData::FindRampBank(int kind)
{
    for (size_t i = 0; i < rampBanks.size(); ++i)
        if (rampBankKinds[i] == kind)
            return &rampBanks[i];
    return nullptr;
}

void SetData::SetRampTarget(int kind, const juce::MidiMessage& message, float rate)
{
    auto* bank = FindRampBank(kind);
    const int channel = message.getChannel();
    if (bank == nullptr || channel < 1 || channel > 16 || message.getRawDataSize() < 3)
        return;

    const auto* bytes = message.getRawData();
    const int value = kind == 1 ? (bytes[2] & 0x7f) : ((bytes[1] & 0x7f) | ((bytes[2] & 0x7f) << 7));
    SetChannelTarget(*bank, channel, value, rate);
}

MIDIChannelTracker* SetData::GetRampTracker(int kind, int channel) const
{
    for (size_t i = 0; i < rampBanks.size(); ++i)
        if (rampBankKinds[i] == kind && channel >= 1 && channel <= 16)
            return rampBanks[i][(size_t) (channel - 1)].get();
    return nullptr;
}
