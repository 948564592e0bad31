#include "audio/AudioInterfaceProcessor.h"
#include "core/NumericCompare.h"
#include "hosting/StreamProcessorData.h"
#include "model/PatternData.h"
#include "model/RackData.h"
#include "model/TrackData.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"
#include "server/ServerServices.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <limits>

//==============================================================================
// Playback.

namespace PatternPlaybackDetail
{
constexpr double tolerance = 1.0e-4;
constexpr double accentLead = 0.125;
constexpr double minimumSoundingLength = 1.0e-5;
constexpr int mpeTimbreController = 74;
constexpr int pitchWheelCentre = 8192;
constexpr int pitchCount = 128;
} // namespace PatternPlaybackDetail

TrackData* PatternData::GetParentTrack() const
{
    return dynamic_cast<TrackData*>(GetParent());
}

StreamProcessorData* PatternData::GetFirstSignalChainProcessor() const
{
    auto* track = GetParentTrack();
    if (track == nullptr)
        track = GetOwnerTrack();
    auto* rack = track != nullptr ? track->GetRack() : nullptr;
    return rack != nullptr ? rack->GetFirstChainSelectedSlot() : nullptr;
}

void PatternData::SetActive(bool on)
{
    if (active == on)
        return;
    active = on;
    PostGuiNotice(DT_NOTE, DF_ACTIVE);
}

double PatternData::SongToPatternBeat(double songBeat, bool wrapToLoopEnd) const
{
    using namespace PatternPlaybackDetail;

    // 1. Outside the pattern: where it starts playing.
    if (songBeat < startBeat || songBeat > endBeat)
        return loopPlayStart;

    // 2 - 4. Into the pattern's content, wrapped into the loop region once past its start.
    double p = juce::jmax(0.0, songBeat - startBeat + loopPlayStart);
    if (! loop || DefinitelyLess(p, loopStartBeat, tolerance))
        return p;

    p = loopStartBeat + WrapToRange(p - loopStartBeat, GetLoopLengthBeats());

    // 5.
    if (wrapToLoopEnd && ApproximatelyEqual(p, loopStartBeat, tolerance))
        return loopEndBeat;
    return p;
}

void PatternData::RenderBlock(TrackData* track, double songBeat, double lengthBeats, double blockOffset)
{
    using namespace PatternPlaybackDetail;

    // 1.
    if (track != nullptr && GetParent() != track)
        SetParent(track);
    renderPosition = songBeat;

    // 2. A block that reaches the start begins rendering at the start.
    double rangeStart = songBeat;
    double length = lengthBeats;
    if (LessOrNearlyEqual(songBeat, startBeat, tolerance))
    {
        ResetPlayback();
        rangeStart = startBeat;
        length = lengthBeats - (startBeat - songBeat);
        blockOffset += startBeat - songBeat;
    }

    // 3. The range stops at the end (measured from where the range starts, so a pattern that
    // starts and ends inside one block does not render past its end).
    if (songBeat + lengthBeats > endBeat)
        length = endBeat - rangeStart;

    // 4. A block that starts on the loop end (within the tolerance: the wrap keeps a remainder
    // just below the loop length) starts the next pass.
    double g = SongToPatternBeat(rangeStart, false);
    if (loop && ApproximatelyEqual(g, loopEndBeat, tolerance))
        g = loopStartBeat;

    const bool seam = loop && DefinitelyLess(g, loopEndBeat, tolerance)
                      && LessOrNearlyEqual(loopEndBeat, g + length, tolerance);
    if (! seam)
    {
        // 5.
        if (IsActiveForPlayback())
            RenderEvents(g, length, blockOffset);
    }
    else
    {
        // 6. Up to the loop end, the notes still sounding end there, then on from the loop start
        // with nothing sounding.
        const double d = loopEndBeat - g;
        if (IsActiveForPlayback())
            RenderEvents(g, d, blockOffset);
        if (IsNotePattern())
            ReleaseNotesEndingBy(loopEndBeat + blockOffset);

        if (! recording)
        {
            // A remainder within the tolerance is left to the next block, which starts there.
            const double r = length - d;
            if (r > tolerance)
            {
                renderPosition = songBeat + d;
                if (IsActiveForPlayback())
                    RenderEvents(loopStartBeat, r, blockOffset + d);
            }
        }
    }

    // 8. The end inside this block: the sounding notes end with the pattern, at its end's place in
    // the block.
    if (LessOrNearlyEqual(endBeat, songBeat + lengthBeats, tolerance) && ! recordingIntoNewClip)
    {
        FlushNotesAt(playPosition + blockOffset + length);
        StopPlayback();
    }
}

void PatternData::RenderEvents(double patternBeat, double lengthBeats, double blockOffset)
{
    if (! (lengthBeats > 0.0))
        return;

    playing = true;
    startQueued = false;

    if (! (GetLengthBeats() > 0.0))
        return;

    playPosition = patternBeat;

    if (IsNotePattern())
        RenderNotes(patternBeat, lengthBeats, blockOffset);
    else if (IsAudioPattern())
        RenderAudio(patternBeat, lengthBeats, blockOffset);
}

void PatternData::RenderNotes(double a, double b, double c)
{
    using namespace PatternPlaybackDetail;

    if (! IsActiveForPlayback() || c < 0.0 || a < 0.0 || semitones == nullptr)
        return;

    const double g = a + b;
    const double limit = loop ? loopEndBeat : std::numeric_limits<double>::max();

    for (int pitch = 0; pitch < pitchCount; ++pitch)
    {
        auto* row = semitones->GetRow(pitch);
        if (row == nullptr || row->IsEmpty())
            continue;

        const bool accentLane = IsDrumPattern() && pitch == 0;
        const double lead = accentLane ? accentLead : 0.0;
        const int count = row->CollectInRange(a + lead, g + lead, noteCursors[pitch], collectedNotes, maxCollectedNotes);

        for (int i = 0; i < count; ++i)
        {
            auto* note = collectedNotes[i];
            const double m = note->GetPlayStart();
            const double o = note->GetPlayEnd();

            if (note->IsRecording())
                continue;

            if (note->GetSuppressPlayback())
            {
                if (LessOrNearlyEqual(a, o, tolerance) && DefinitelyLess(o, g, tolerance))
                    note->SetSuppressPlayback(false);
                continue;
            }

            if (note->IsMuted())
                continue;

            if (accentLane)
            {
                // The accent boosts the notes that sound while it lasts, from 1/8 beat before it.
                const double accentStart = juce::jmax(0.0, m - accentLead);
                const double accentEnd = juce::jmax(0.0, o - accentLead);
                if (LessOrNearlyEqual(a, accentStart, tolerance) && DefinitelyLess(accentStart, g, tolerance))
                    accentVelocityBoost = juce::roundToInt(note->GetVelocity() * accent * 0.5);
                else if (LessOrNearlyEqual(a, accentEnd, tolerance) && LessOrNearlyEqual(accentEnd, g, tolerance))
                    accentVelocityBoost = 0;
                continue;
            }

            if (! IsNoteSounding(note))
            {
                const double onBeat = juce::jmax(m, a);
                if (DefinitelyLess(note->GetStart(), limit, tolerance) && o - onBeat > minimumSoundingLength)
                {
                    SendNoteOn(note, onBeat + c);
                    if (LessOrNearlyEqual(a, o, tolerance) && DefinitelyLess(o, g, tolerance))
                    {
                        SendNoteOff(note, o + c);
                        ForgetSoundingNote(pitch);
                    }
                }
                continue;
            }

            if (LessOrNearlyEqual(a, o, tolerance) && LessOrNearlyEqual(o, g, tolerance))
            {
                SendNoteOff(note, o + c);
                ForgetSoundingNote(pitch);
                continue;
            }

            // Retriggers at n evenly spaced points inside the note. The range is half-open, so a
            // point on a block boundary retriggers once.
            const int n = note->GetSubDivision();
            for (int j = 1; j <= n; ++j)
            {
                const double t = m + (o - m) * j / (n + 1);
                if (LessOrNearlyEqual(a, t, tolerance) && DefinitelyLess(t, g, tolerance))
                {
                    SendNoteOff(note, t + c);
                    ForgetSoundingNote(pitch);
                    SendNoteOn(note, t + c);
                }
            }
        }
    }
}

void PatternData::SendNoteOn(NoteData* note, double x)
{
    using namespace PatternPlaybackDetail;

    if (note == nullptr)
        return;

    // 1 - 2. Probability: a probability at or below the tolerance never plays.
    int velocity = juce::jlimit(0, 127, note->GetVelocity() + accentVelocityBoost);
    const double probability = note->GetProbability();
    const bool plays = ApproximatelyEqual(probability, 1.0, tolerance)
                       || (probability > tolerance && LessOrNearlyEqual(random.nextDouble(), probability, tolerance));
    if (! plays)
        velocity = 0;

    // 3.
    if (IsDrumPattern() && plays)
        velocity = JitterVelocity(velocity, note->GetVelocityJitter(), random);

    // 4. The accent lane only marks its time.
    const int pitch = juce::jlimit(0, pitchCount - 1, note->GetSemitone());
    if (IsDrumPattern() && pitch == 0)
    {
        RememberSoundingNote(note);
        return;
    }

    // A sounding note of this pitch ends before the new note-on, so that both at the block's
    // start still leave the new note sounding.
    EndSoundingNotesLike(note);

    // 5 - 6.
    auto* track = GetParentTrack();
    auto* rack = track != nullptr ? track->GetRack() : nullptr;
    const auto noteVelocity = (juce::uint8) velocity;
    if (rack != nullptr && rack->IsFirstProcessorMarked())
    {
        int channel = ServerAllocateMidiChannel();
        if (channel < 2)
        {
            channel = nextLocalMpeChannel;
            nextLocalMpeChannel = nextLocalMpeChannel >= 16 ? 2 : nextLocalMpeChannel + 1;
        }
        note->SetMidiChannel(channel);
        SendMidiToTrack(juce::MidiMessage::pitchWheel(channel, pitchWheelCentre), x, note);
        SendMidiToTrack(juce::MidiMessage::noteOn(channel, pitch, noteVelocity), x, note);
        SendMidiToTrack(juce::MidiMessage::controllerEvent(channel, mpeTimbreController, 64), x, note);
    }
    else
    {
        SendMidiToTrack(juce::MidiMessage::noteOn(1, pitch, noteVelocity), x, note);
    }

    // 7.
    RememberSoundingNote(note);
}

void PatternData::SendNoteOff(NoteData* note, double x)
{
    using namespace PatternPlaybackDetail;

    if (note == nullptr || GetParentTrack() == nullptr)
        return;
    if (x < 0.0)
        x = note->GetEnd();

    const int channel = note->IsMpeEnabled() ? note->GetMidiChannel() : 1;
    const int pitch = juce::jlimit(0, pitchCount - 1, note->GetSemitone());
    SendMidiToTrack(juce::MidiMessage::noteOff(channel, pitch, (juce::uint8) 0), x, note);
}

void PatternData::SendMidiToTrack(const juce::MidiMessage& message, double x, const NoteData* note)
{
    auto* track = GetParentTrack();
    if (track == nullptr)
        return;

    // Beats after the start of the range being rendered (play_position), as samples into the
    // block; beats before it (a release at beat 0) are the block's start.
    const double rate = AudioInterfaceProcessor::GetSampleRate();
    const int blockSize = AudioInterfaceProcessor::GetBlockSize();
    const double offset = juce::jmax(0.0, x - playPosition);
    double samples = bpm > 0.0 ? offset * 60.0 / bpm * rate : 0.0;
    samples = juce::jlimit(0.0, (double) juce::jmax(0, blockSize - 1), samples);

    juce::MidiMessage stamped(message);
    stamped.setTimeStamp(AudioInterfaceProcessor::GetLastCallbackTime() + samples * 1000.0 / rate);
    track->SendMidiMessage(stamped, note, true);
}

NoteData::Ptr PatternData::TakeSoundingNote(int index)
{
    const juce::ScopedLock sl(soundingNotesLock);
    if (! juce::isPositiveAndBelow(index, numSoundingNotes))
        return nullptr;

    NoteData::Ptr entry = std::move(soundingNotes[index]);
    for (int i = index; i + 1 < numSoundingNotes; ++i)
        soundingNotes[i] = std::move(soundingNotes[i + 1]);
    soundingNotes[--numSoundingNotes] = nullptr;
    return entry;
}

void PatternData::EndSoundingNotesLike(const NoteData* note)
{
    for (int i = GetNumSoundingNotes() - 1; i >= 0; --i)
    {
        NoteData::Ptr entry;
        {
            const juce::ScopedLock sl(soundingNotesLock);
            if (i < numSoundingNotes
                && (soundingNotes[i]->GetUid() == note->GetUid() || soundingNotes[i]->GetSemitone() == note->GetSemitone()))
                entry = TakeSoundingNote(i);
        }
        if (entry != nullptr)
            SendNoteOff(entry.get(), 0.0);
    }
}

void PatternData::RememberSoundingNote(NoteData* note)
{
    if (note == nullptr)
        return;

    EndSoundingNotesLike(note);

    const juce::ScopedLock sl(soundingNotesLock);
    if (numSoundingNotes < PatternPlaybackDetail::pitchCount)
        soundingNotes[numSoundingNotes++] = note;
}

void PatternData::ForgetSoundingNote(int pitch)
{
    NoteData::Ptr removed;
    const juce::ScopedLock sl(soundingNotesLock);
    for (int i = 0; i < numSoundingNotes; ++i)
    {
        if (soundingNotes[i]->GetSemitone() == pitch)
        {
            removed = TakeSoundingNote(i);
            break;
        }
    }
}

bool PatternData::IsNoteSounding(const NoteData* note) const
{
    if (note == nullptr)
        return false;

    const juce::ScopedLock sl(soundingNotesLock);
    for (int i = 0; i < numSoundingNotes; ++i)
        if (soundingNotes[i]->GetSemitone() == note->GetSemitone())
            return true;
    return false;
}

int PatternData::GetNumSoundingNotes() const
{
    const juce::ScopedLock sl(soundingNotesLock);
    return numSoundingNotes;
}

void PatternData::ReleaseAllNotes(double x)
{
    for (auto entry = TakeSoundingNote(0); entry != nullptr; entry = TakeSoundingNote(0))
        SendNoteOff(entry.get(), x);
}

void PatternData::ReleaseNotesEndingBy(double x)
{
    // Every entry still sounding ends at x: one whose end lies before x missed its own note-off
    // (it was shortened while it sounded) and would otherwise hang.
    if (IsNotePattern())
        ReleaseAllNotes(x);
}

void PatternData::FlushNotesAt(double x)
{
    if (IsNotePattern())
        ReleaseAllNotes(x);
}

void PatternData::ClearSuppressPlayback()
{
    if (semitones != nullptr)
        semitones->ClearSuppressPlayback();
}

void PatternData::ResetPlayback()
{
    ClearSuppressPlayback();
    releaseProgress = 1.0;
    startQueued = true;
    stopQueued = false;
}

double PatternData::StartPlayback(double songBeat, double period)
{
    ResetPlayback();
    if (loop)
        return startBeat;

    if (songBeat != 0.0 && period != 0.0)
        songBeat = songBeat + period - WrapToRange(songBeat, period);
    startBeat = songBeat;
    return startBeat;
}

void PatternData::StopPlayback()
{
    playing = false;
    startQueued = false;
    stopQueued = false;
    playPosition = loopPlayStart;

    ReleaseAllNotes(0.0);
    releaseProgress = 1.0;
}

int PatternData::JitterVelocity(int velocity, double jitter, juce::Random& generator)
{
    if (! (jitter > 0.0))
        return velocity;

    const int l = juce::roundToInt(juce::jmin(jitter, 1.0) * 127.0);
    const int h = l / 2;
    if (h <= 0)
        return velocity;

    int lo = velocity - h, hi = velocity + h;
    if (velocity + h >= 128)
    {
        lo = 127 - l;
        hi = 127;
    }
    else if (velocity < h)
    {
        lo = 0;
        hi = l;
    }
    return lo + generator.nextInt(hi - lo);
}

double PatternData::JitterPan(double pan, double jitter, juce::Random& generator)
{
    if (! (jitter > 0.0))
        return pan;

    const double r = generator.nextDouble() * 2.0 * jitter - jitter;
    pan += r;
    if (pan > 1.0)
        pan = 1.0 - r;
    else if (pan < -1.0)
        pan = -1.0 - r;
    return pan;
}
