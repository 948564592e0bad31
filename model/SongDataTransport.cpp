// The song's transport: play with count-in, pause, the scheduled and the immediate stop, the
// positions the render and the views read, tap tempo and the tempo from MIDI clock.
#include "model/SongData.h"

#include "audio/AudioInterfaceProcessor.h"
#include "core/MusicalTime.h"
#include "core/NumericCompare.h"
#include "model/ClipPatternData.h"
#include "model/TrackData.h"
#include "server/GraphRequests.h"
#include "server/RequestVocabulary.h"

#include <cmath>

namespace SongDataTransportDetail
{
// How far ahead a stop request in the timeline stops at the least, in beats (the options' stop
// lead default).
constexpr double defaultStopLead = 0.0625;
constexpr double minimumStopLead = 0.25;
// Tap tempo averages at most this many intervals.
constexpr int maxTapIntervals = 4;
// Four quarter notes of MIDI clock (24 per quarter note).
constexpr int midiClockIntervalsPerMeasurement = 96;
constexpr double midiClocksPerQuarter = 24.0;

// One engine block in beats at the tempo; 0 while no device has set a block size.
double EngineBlockBeats(double bpm)
{
    const double sampleRate = AudioInterfaceProcessor::GetSampleRate();
    return SamplesToBeats((double) AudioInterfaceProcessor::GetBlockSize(), bpm, sampleRate, sampleRate);
}
} // namespace SongDataTransportDetail

//==============================================================================
void SongData::Play(bool countIn)
{
    using namespace SongDataTransportDetail;

    // The integrated device, when one is bound, is told to play here once the song holds its
    // binding (IntegratedDevice).

    if (! playing)
    {
        // Not yet part of the song: ResumeInstrumentSlots (the slots' hold flags go down),
        // ApplyDelayCompensation and UpdateLaunchProgress.

        // Every track is prepared at the play start marker; TrackData::ResetPatternAt (timeline
        // view) and TrackData::ResumeClipsAt (clip grid) do not exist yet, the marker does.
        for (int i = 0; i < GetNumTracks(); ++i)
            if (auto* track = GetTrack(i))
                track->SetPlayStartMarker(timelinePosition);

        // ResetBankJacks (racks with an automation set reset their jacks) is not yet part of the
        // song.

        if (countIn || preRollPosition != 0.0)
        {
            preRollFlag = true;
            if (preRollPosition == 0.0)
            {
                const double blockBeats = EngineBlockBeats(bpm);
                const double fraction = WrapToRange(playStartMarker, 1.0);
                const double barLength = (4.0 / (double) timeSignatureDenominator) * (double) timeSignatureNumerator;
                // Without a block size (no device yet) the count-in is the bar itself.
                const double countInLength = blockBeats > 0.0 ? std::ceil(barLength / blockBeats) * blockBeats
                                                              : barLength;
                SetPreRollPosition(-countInLength - fraction);
            }
            PostGuiNotice(DT_SONG, DF_PRE_ROLL);
        }
        else
        {
            preRollFlag = false;
            // The ReWire device gets its start request at the play start marker here, and the
            // processor slots are told the transport plays (SetSlotsResumed (false) after a
            // pause, else SetSlotsPlaying (true)) and every track is started (StartAllTracks),
            // once those members exist.
            playing = true;
            started = true;
            midiClockValue = 0;
            // The ControlInputManager is given the play start marker and the tempo here once it
            // follows songs.
            PostGuiNotice(DT_SONG, DF_PLAY);
            PostGuiNotice(DT_SONG, DF_PAUSE);
        }
    }

    pause = false;
}

void SongData::Pause()
{
    pause = true;
    if (playing)
        SetStopPosition((IsClipGridView() ? clipLauncherPosition : timelinePosition)
                        + SongDataTransportDetail::EngineBlockBeats(bpm));
}

void SongData::RequestStop()
{
    using namespace SongDataTransportDetail;

    // With an integrated device bound the stop is immediate (Stop (true)) once the song holds
    // its binding.
    if (pause)
    {
        pause = false;
        Stop(true);
    }
    else if (playing)
    {
        const double blockBeats = EngineBlockBeats(bpm);
        if (IsClipGridView())
        {
            const double step = GetLaunchStep();
            double ahead = step - WrapToRange(clipLauncherPosition, step);
            if (ahead < blockBeats)
                ahead += step;
            if (HasStoredPosition())
                ahead = blockBeats;
            SetStopPosition(clipLauncherPosition + ahead);
        }
        else
        {
            // The stop lead is the options' once they carry it.
            const double ahead = juce::jmax(defaultStopLead, blockBeats, minimumStopLead);
            SetStopPosition(std::ceil(timelinePosition + ahead));
        }
    }
    else if (! IsRecording())
    {
        // SuspendInstrumentSlots (the selected slots' hold flags go up) is not yet part of the
        // song.
        SetPlayStartMarker(0.0);
        PostGuiNotice(DT_SONG, DF_PLAY_START_MARKER);
    }

    PostGuiNotice(DT_SONG, DF_STOP);
}

void SongData::Stop(bool suspendSlots)
{
    // Stop does nothing while the audio device is being closed, once the program keeps that
    // flag; an integrated device bound to the song is told to stop here once the song holds its
    // binding. SetSlotsPlaying (false) is not yet part of the song.
    const bool wasPlaying = playing;
    const bool wasRecordingTimeline = timelineRecording;
    playing = false;
    preRollFlag = false;

    if (! pause)
    {
        for (int i = 0; i < GetNumTracks(); ++i)
        {
            auto* track = GetTrack(i);
            if (track == nullptr)
                continue;

            track->StopTimelinePatterns();
            // Each clip slot is stopped at once here (StopClip (track, slot, force)) once clip
            // launching is part of the song.
            track->SetPlayStartMarker(playStartMarker);
            // The take being recorded is trimmed at the loop (TrackData::GetTimelineRecordingPattern,
            // ResolveOverlaps), the track's timeline recording ends (StopTimelineRecording (true))
            // and its clip recording target is cleared here once tracks record.
            track->SetPitchWheel(GetPitchWheel(), 1, 0, true);
            track->SetModWheel(GetModulation());
            track->SetSustain(GetSustain());
            track->SetExpression(GetExpression());
            track->SetChannelPressure(GetAftertouch());
        }

        // In the timeline view every rack of the bank moves its automation to the play start
        // marker here once racks play automation.

        // SetTimelineRecording (false, false), which ends every track's take, is not yet part of
        // the song: only the flag goes down.
        timelineRecording = false;
        clipRecording = false;
    }

    if (pause)
    {
        // SetSlotsResumed (true) is not yet part of the song; the positions stay.
    }
    else
    {
        clipLauncherPosition = 0.0;
        SetPlayMarker(playStartMarker);
    }

    // UpdateLaunchProgress is not yet part of the song.
    pendingJump = false;
    if (! pause)
        playingScene = -1;
    SetStopPosition(-1.0);

    // The selected slot of every rack's first signal chain clears its hold state here, and with
    // suspendSlots SuspendInstrumentSlots runs, once slots keep a hold state.
    juce::ignoreUnused(suspendSlots);

    // When it was playing, a MIDI Stop (0xFC) goes to the song's MIDI outputs here once the graph
    // server sends to MIDI output devices (SendToMidiOutputDevice).

    if (wasRecordingTimeline && ! pause)
        PostGuiNotice(DT_SONG, DF_RECORD);
    if (pause)
        PostGuiNotice(DT_SONG, DF_PAUSE);
    else if (wasPlaying)
        PostGuiNotice(DT_SONG, DF_STOP);
}

void SongData::RequestPlayFrom(double position)
{
    if (! IsRecording())
        RequestStop();
    pendingStart = true;
    pendingStartCounter = 0;
    pendingStartPosition = juce::jmax(position, 0.0);
}

//==============================================================================
void SongData::SetPlayMarker(double beats)
{
    timelinePosition = beats;
    runningPosition = beats;
}

double SongData::GetPlayPosition() const
{
    if (IsTimelineView() || recordClipsToTimeline)
        return timelinePosition;
    if (IsClipGridView())
        return clipLauncherPosition;
    return 0.0;
}

double SongData::GetLauncherPosition() const
{
    return recordClipsToTimeline ? timelinePosition : clipLauncherPosition;
}

void SongData::SetStopPosition(double beats)
{
    if (! ApproximatelyEqual(beats, stopPosition, g_compare_tolerance))
        stopPosition = beats;
}

void SongData::SetPreRollPosition(double beats)
{
    const double position = juce::jmin(beats, 0.0);
    preRollPosition = position;
    preRollStart = position;
    if (position < 0.0)
        preRollFlag = true;
}

double SongData::GetLaunchStep() const
{
    if (patternLaunchBeat <= 0)
        return 1.0;
    return (4.0 / (double) timeSignatureDenominator) * ((double) patternLaunchBeat * (double) timeSignatureNumerator);
}

bool SongData::IsRecording() const
{
    if (IsTimelineView())
        return timelineRecording;
    if (IsClipGridView())
        return clipRecording;
    return false;
}

//==============================================================================
void SongData::TapTempo()
{
    TapTempoAt(juce::Time::getMillisecondCounterHiRes());
}

void SongData::TapTempoAt(double milliseconds)
{
    if (milliseconds >= lastTapTime + tapTimeOut)
    {
        tapIntervals.clearQuick();
    }
    else
    {
        if (tapIntervals.size() >= SongDataTransportDetail::maxTapIntervals)
            tapIntervals.remove(0);
        tapIntervals.add(milliseconds - lastTapTime);

        double sum = 0.0;
        for (auto interval : tapIntervals)
            sum += interval;

        if (sum > 0.0)
        {
            const double tapped = (double) tapIntervals.size() * 60000.0 / sum;
            if (tapped > 0.0)
            {
                // Timer 0 is (re)started with 1000 ms here to send the pending tempo once the
                // song's timers run.
                pendingTempo = (int) tapped;
                PostGuiNotice(DT_SONG, DF_BPM_TAP_TEMPO);
            }
        }
    }

    lastTapTime = milliseconds;
}

void SongData::ResetMidiClock(double milliseconds)
{
    // The start message is no clock: its time stamp would otherwise count as an interval (or sit
    // in the list as one), so the measurement after a start only takes clock-to-clock intervals.
    juce::ignoreUnused(milliseconds);
    midiClockIntervals.clearQuick();
    lastMidiClockTime = 0.0;
}

void SongData::HandleMidiClock(double milliseconds)
{
    using namespace SongDataTransportDetail;

    if (lastMidiClockTime > 0.0)
    {
        juce::DefaultElementComparator<double> ascending;
        midiClockIntervals.addSorted(ascending, milliseconds - lastMidiClockTime);
    }
    lastMidiClockTime = milliseconds;

    if (midiClockIntervals.size() < midiClockIntervalsPerMeasurement)
        return;

    double sum = 0.0;
    for (auto interval : midiClockIntervals)
        sum += interval;
    const int n = midiClockIntervals.size();
    midiClockIntervals.clearQuick();

    if (sum <= 0.0)
        return;

    const int measured = juce::roundToInt((double) n * (1000.0 / midiClocksPerQuarter) / sum * 60.0);
    if (midiClockSetsTempo && measured >= 50 && measured < 255 && (double) measured != bpm)
        SetBpm((double) measured);
}
