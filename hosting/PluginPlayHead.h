#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

//==============================================================================
// The transport description that a track's, a rack's or a slot's processors read: one stored
// position record. A new play head stands at 120 beats per minute in 4/4, position 0, frame rate
// 24 fps, not playing, not recording, not looping (loop 0 to 0).
//
// Threads: the song writes it once per block on the audio thread (and the render while it renders
// offline); plug-ins read it on the audio thread. Each read and write copies the record under a
// spin lock held only for the copy: nothing allocates.
class PluginPlayHead : public juce::AudioPlayHead
{
public:
    PluginPlayHead();
    ~PluginPlayHead() override;

    //==========================================================================
    // juce::AudioPlayHead: the stored record (every field set); the transport is not ours to
    // control, so the three transport calls do nothing.
    juce::Optional<PositionInfo> getPosition() const override;
    bool canControlTransport() override;
    void transportPlay(bool shouldStartPlaying) override;
    void transportRecord(bool shouldStartRecording) override;
    void transportRewind() override;

    //==========================================================================
    // A copy of the stored record.
    juce::AudioPlayHead::CurrentPositionInfo GetCurrentPositionInfo() const;

    double GetBpm() const;
    void SetBpm(double bpm);
    void SetTimeSignature(int numerator, int denominator);
    // Quarter-note position and the position of the last bar start.
    void SetPpqPosition(double ppqPosition, double ppqPositionOfLastBarStart);
    void SetTime(juce::int64 timeInSamples, double timeInSeconds);
    bool IsPlaying() const;
    void SetPlaying(bool playing);
    void SetRecording(bool recording);
    void SetLoop(bool looping, double ppqLoopStart, double ppqLoopEnd);

private:
    mutable juce::SpinLock lock;
    juce::AudioPlayHead::CurrentPositionInfo info;

    JUCE_DECLARE_NON_COPYABLE(PluginPlayHead)
};
