#pragma once
#include <juce_audio_formats/juce_audio_formats.h>

#include "audio/AudioInterfaceProcessor.h"
#include "common/TestAudioFiles.h"
#include "core/AppGlobals.h"

#include <memory>

// Generated audio files for the clip player tests, and the format manager and engine rate the
// players read them with.
namespace PlayerTestFiles
{
// Never near silence, different in every sample of a 1000-sample cycle; the right side is the
// negated left side.
inline float SignalAt(int channel, juce::int64 index)
{
    const float value = 0.25f + 0.5f * (float) (index % 1000) / 1000.0f;
    return channel == 0 ? value : -value;
}

// A 32-bit float WAV of the signal; false when it could not be written.
inline bool WriteSignalWav(const juce::File& file, int frames, int channels, double sampleRate = 44100.0)
{
    juce::WavAudioFormat wav;
    return TestAudioFiles::WriteAudioFile(file, wav, sampleRate, channels, frames,
                                          [](int channel, int index) { return SignalAt(channel, index); }, 32);
}

// Installs a format manager of the basic formats and an engine rate for the scope's lifetime.
class PlayerEnvironment
{
public:
    explicit PlayerEnvironment(double engineRate = 44100.0)
        : previousRate(AudioInterfaceProcessor::GetSampleRate())
    {
        formats.registerBasicFormats();
        previousFormats = std::exchange(g_audio_format_manager, &formats);
        AudioInterfaceProcessor::SetSampleRate(engineRate);
    }
    ~PlayerEnvironment()
    {
        g_audio_format_manager = previousFormats;
        AudioInterfaceProcessor::SetSampleRate(previousRate);
    }

private:
    double previousRate;
    juce::AudioFormatManager formats;
    juce::AudioFormatManager* previousFormats = nullptr;
};
} // namespace PlayerTestFiles
