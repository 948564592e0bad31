#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

class PeakData;

//==============================================================================
// An audio buffer of 32-bit float samples shared by counted references, with a name and optional
// peak data. Loaded samples, recordings, stretched audio and drum samples live in one.
//
// used_channels (at least 1) and used_samples (at least 0, may be set below the buffer's size)
// say how much of the buffer holds audio.
//
// Shared between the audio thread, loader jobs and views through counted references; the samples
// are not locked (one writer fills a buffer before it is shared). The name and the peak data are
// set before sharing too.
class RefAudioSampleBuffer : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RefAudioSampleBuffer>;

    // An empty buffer; both counts 0.
    RefAudioSampleBuffer();
    // A cleared buffer of max(1, channels) channels and max(0, samples) samples, so that the
    // channels in use always exist; used_channels = channels, but 1 below 2; used_samples =
    // samples, but 0 when negative.
    RefAudioSampleBuffer(int channels, int samples);
    // Copies the samples and both counts; the name starts empty and no peak data is shared.
    RefAudioSampleBuffer(const RefAudioSampleBuffer& other);
    RefAudioSampleBuffer& operator=(const RefAudioSampleBuffer&) = delete;
    ~RefAudioSampleBuffer() override;

    juce::AudioBuffer<float>& GetBuffer()               { return buffer; }
    const juce::AudioBuffer<float>& GetBuffer() const   { return buffer; }

    int GetUsedChannels() const                         { return usedChannels; }
    int GetUsedSamples() const                          { return usedSamples; }
    // At least 1.
    void SetUsedChannels(int channels);
    // Limited to 0..the buffer's size.
    void SetUsedSamples(int samples);

    void SetName(const juce::String& newName);
    juce::String GetName() const;

    // The waveform peaks of these samples, or null. A reference is taken to the new object and the
    // old one dropped; nothing when it is the current one.
    void SetPeakData(PeakData* peakData);
    PeakData* GetPeakData() const                       { return peakData.get(); }

private:
    juce::AudioBuffer<float> buffer;
    int usedChannels = 0;
    int usedSamples = 0;
    juce::String name;
    juce::ReferenceCountedObjectPtr<PeakData> peakData;
};
