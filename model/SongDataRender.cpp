// The song's share of each audio block. The transport's pending start, pre-roll, scheduled stop,
// scene follow, the tracks' blocks and render passes, the audition buffer and the metronome join
// this render with the transport; what is here runs in its place in the order of the steps.
#include "model/SongData.h"

#include "audio/AudioInterfaceProcessor.h"
#include "core/MusicalTime.h"
#include "core/NumericCompare.h"
#include "model/AudioParticle.h"
#include "model/MidiParticle.h"
#include "model/ParticlePools.h"
#include "model/RackBankData.h"
#include "model/RackData.h"

namespace SongDataRenderDetail
{
// A block that ends this far past the loop end or more (playback started behind the loop) does
// not wrap.
constexpr double loopWrapWindow = 0.25;

// The rack's two audio outputs into the song's output jacks left and right.
void PushRackOutputs(RackData& rack, IOBox& song, int left, int right)
{
    if (auto* audio = rack.TakeAudioOutput(0))
        song.PushAudioOutput(audio, left, true);
    if (auto* audio = rack.TakeAudioOutput(1))
        song.PushAudioOutput(audio, right, true);
}

const float* PeekOutputSamples(const IOBox& song, int index)
{
    auto* audio = song.PeekAudioOutput(index);
    return audio != nullptr && audio->GetBuffer().getNumChannels() > 0 ? audio->GetBuffer().getReadPointer(0)
                                                                       : nullptr;
}
} // namespace SongDataRenderDetail

void SongData::Render()
{
    using namespace SongDataRenderDetail;

    // While loading, an offline render or a freeze owns the song, the block leaves it alone.
    if (! IsLiveRenderEnabled())
        return;

    ClearOutputs();
    const juce::ScopedLock renderGuard(renderLock);

    const int blockSize = AudioInterfaceProcessor::GetBlockSize();
    const double sampleRate = AudioInterfaceProcessor::GetSampleRate();

    // The block's length in beats at the current tempo; everything after this reads it.
    const double blockBeats = SamplesToBeats((double) blockSize, bpm, sampleRate, sampleRate);
    blockLength = blockBeats;

    // MIDI input: the control values of the song's MIDI input are taken from every event; the
    // note tracks take their copies here once tracks route MIDI input, then the events go back to
    // their pool.
    if (auto* events = TakeMidiInput(0))
    {
        TrackMidiControls(events);
        ReleaseParticle(events);
    }

    // Audio input: the armed, monitoring and selected audio tracks take their copies here once
    // tracks route audio input; the song's input jacks are emptied either way.
    ClearInputs();

    // The rack bank into the output jacks: racks with an output channel go to that jack pair,
    // the others into the master rack, which renders last.
    if (auto* bank = GetRackBank())
    {
        auto* master = bank->GetMasterRack();
        for (int i = 0; i < bank->GetNumRacks(); ++i)
        {
            auto* rack = bank->GetRack(i);
            if (rack == nullptr || rack == master)
                continue;

            const int left = rack->GetOutputChannelLeft();
            if (left >= 0)
            {
                const int right = rack->GetOutputChannelRight() >= 0 ? rack->GetOutputChannelRight() : left + 1;
                PushRackOutputs(*rack, *this, left, right);
            }
            else if (master != nullptr)
            {
                rack->PassOutputsToInputsOf(master);
            }
            else
            {
                rack->ClearOutputs();
            }
        }

        if (master != nullptr)
        {
            master->Process();
            const int left = master->GetOutputChannelLeft() >= 0 ? master->GetOutputChannelLeft() : 0;
            const int right = master->GetOutputChannelRight() >= 0 ? master->GetOutputChannelRight() : 1;
            PushRackOutputs(*master, *this, left, right);

            // The song's level bars and other taps hear the main output.
            const auto* leftSamples = PeekOutputSamples(*this, left);
            const auto* rightSamples = PeekOutputSamples(*this, right);
            if (leftSamples != nullptr && rightSamples != nullptr)
                CallOutputTaps(leftSamples, rightSamples, blockSize);
        }
    }

    // The transport moves on while the song plays (the server's transport hold, for the live
    // surface, pauses this once it exists).
    if (playing)
    {
        const bool timelineLooping = loop && ! recordClipsToTimeline;
        const double position = timelinePosition;
        double next = position + blockBeats;
        runningPosition += blockBeats;

        if (pendingJump)
        {
            if (timelineLooping && LessOrNearlyEqual(position, loopEnd, g_compare_tolerance) && loopEnd < next
                && next - loopEnd > pendingJumpPoint)
            {
                pendingJump = false;
                next = next - loopEnd + pendingJumpTarget;
            }
            else if (LessOrNearlyEqual(position, pendingJumpPoint, g_compare_tolerance) && pendingJumpPoint < next)
            {
                pendingJump = false;
                next = next - pendingJumpPoint + pendingJumpTarget;
            }
        }

        timelinePosition = next;
        if (timelineLooping && ! ApproximatelyEqual(loopEnd, playStartMarker, g_compare_tolerance)
            && DefinitelyLess(loopEnd, next, g_compare_tolerance) && next < loopEnd + loopWrapWindow)
            timelinePosition = next - loopEnd + loopStart;

        clipLauncherPosition += blockBeats;
    }

    started = false;
}
