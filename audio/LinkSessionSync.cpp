#include "audio/LinkSessionSync.h"

#include "audio/AudioInterfaceProcessor.h"
#include "core/MusicalTime.h"
#include "core/NumericCompare.h"
#include "core/Options.h"
#include "model/SongData.h"
#include "server/GraphTE.h"
#include "server/RequestVocabulary.h"
#include "server/ServerAccessors.h"

#include <ableton/Link.hpp>
#include <ableton/link/HostTimeFilter.hpp>

#include <chrono>
#include <cmath>

namespace
{
constexpr double sessionStartTempo = 120.0;
// SetTempo ignores requests at or below this tempo.
constexpr double lowestRequestedTempo = 30.0;
// The tempo range pushed to the session.
constexpr double lowestSessionTempo = 20.0;
constexpr double highestSessionTempo = 999.0;
// The song takes the session tempo when they differ by more than this.
constexpr double songTempoTolerance = 0.001;
// The session tempo becomes the stored tempo when they differ by this much.
constexpr double sessionTempoTolerance = 0.0001;
// A stopped song's start marker stays while its bar phase is this close to the session's.
constexpr double markerPhaseTolerance = 0.0625;
// A loop at most this long takes no folded phase jump.
constexpr double shortestFoldedLoop = 0.125;
// How often the message thread looks for a session tempo to hand on to the song's tracks.
constexpr int tracksTempoIntervalMs = 50;
} // namespace

//==============================================================================
struct LinkSessionSync::Session : private juce::Timer
{
    using Clock = ableton::link::platform::Clock;

    Session() : link(sessionStartTempo)
    {
        link.enableStartStopSync(true);
        latencyMs = g_options.ableton_link_latency_comp_ms;
        startTimer(tracksTempoIntervalMs);
    }

    ~Session() override
    {
        stopTimer();
        link.enable(false);
    }

    // Message thread: a tempo that a block gave the song reaches its tracks (patterns, clips,
    // stretch ratios, automation and plug-in play heads), which the audio thread must not do.
    void timerCallback() override
    {
        if (! tracksTempoPending.exchange(false) || g_graph_server == nullptr)
            return;

        const juce::ScopedLock sl(g_graph_server->GetServerLock());
        if (auto* song = ServerGetSong(-1))
            song->SetTempoValue(song->GetBpm());
    }

    // Audio thread, the song side of a block under the server lock.
    void FollowSessionTempo(SongData& song, bool barCrossed);
    void FollowSessionPhase(SongData& song, double beatAtStart, double quantum, double blockBeats,
                            bool barCrossed);
    void ExchangeStartStop(SongData& song, ableton::Link::SessionState& state, std::chrono::microseconds startTime,
                           std::chrono::microseconds endTime, double beatAtStart, double quantum);

    static void QueueNotice(int dataType, int dataFunction)
    {
        if (auto* engine = AudioInterfaceProcessor::GetInstance())
            engine->GetEngineMessages().PushNotice(dataType, dataFunction);
    }

    ableton::Link link;
    // Reserved for its 512 points on construction: learning allocates nothing.
    ableton::link::HostTimeFilter<Clock> hostTimeFilter;

    // Written by the setters, read by the blocks.
    std::atomic<bool> startStopSync { false };
    std::atomic<double> tempo { 0.0 };
    std::atomic<double> requestedTempo { 0.0 };
    std::atomic<bool> tempoPushPending { false };
    // The pending tempo is the song's, asked for by enabling: it is dropped once peers are there.
    std::atomic<bool> pushOnlyWhileAlone { false };
    std::atomic<double> latencyMs { 0.0 };
    // Written by the blocks.
    std::atomic<double> beatsToNextBar { 0.0 };
    std::atomic<bool> tracksTempoPending { false };

    // The audio thread's own.
    juce::int64 sampleClock = 0;
    bool lastSongStopped = true;
    bool lastSongStoredPosition = false;
    // The song's tempo and bar length at the last block that held the server lock, for the
    // session side of a block that finds the lock busy.
    bool hadSong = false;
    double songTempo = sessionStartTempo;
    double songQuantum = 4.0;
};

//==============================================================================
LinkSessionSync::LinkSessionSync() : session(std::make_unique<Session>()) {}

LinkSessionSync::~LinkSessionSync() = default;

void LinkSessionSync::SetEnabled(bool on)
{
    auto& link = session->link;
    if (on == link.isEnabled())
        return;

    // Alone, the session takes the song's tempo; a session with peers keeps its own. Link finds
    // its peers only once enabled: a session joined before the next block keeps its tempo too.
    if (on && link.numPeers() == 0)
        if (auto* song = ServerGetSong(-1))
        {
            SetTempo(song->GetBpm());
            session->pushOnlyWhileAlone = true;
        }

    link.enable(on);
}

bool LinkSessionSync::IsEnabled() const
{
    return session->link.isEnabled();
}

double LinkSessionSync::GetBeatsToNextBar() const
{
    return IsEnabled() ? session->beatsToNextBar.load() : 0.0;
}

void LinkSessionSync::SetStartStopSync(bool on)
{
    session->startStopSync = on;
}

bool LinkSessionSync::GetStartStopSync() const
{
    return session->startStopSync.load();
}

void LinkSessionSync::SetTempo(double bpm)
{
    if (! (bpm > lowestRequestedTempo) || ! std::isfinite(bpm))
        return;

    session->tempo = bpm;
    session->requestedTempo = bpm;
    session->pushOnlyWhileAlone = false;
    session->tempoPushPending = true;
}

double LinkSessionSync::GetTempo() const
{
    return session->tempo.load();
}

void LinkSessionSync::SetLatencyCompensation(double milliseconds)
{
    if (! std::isfinite(milliseconds))
        return;

    session->latencyMs = milliseconds;
    g_options.ableton_link_latency_comp_ms = milliseconds;
}

double LinkSessionSync::GetLatencyCompensation() const
{
    return session->latencyMs.load();
}

//==============================================================================
LinkSessionSync::PhaseJump LinkSessionSync::FindPhaseJump(double position, double sessionBeat, double quantum,
                                                          bool foldIntoLoop, double loopStart, double loopEnd)
{
    PhaseJump jump;
    jump.offset = WrapToRange(sessionBeat, quantum) - WrapToRange(position, quantum);
    if (jump.offset > quantum * 0.5)
        jump.offset -= quantum;
    jump.target = position + jump.offset;

    const double loopLength = loopEnd - loopStart;
    if (foldIntoLoop && position < loopEnd && loopLength > shortestFoldedLoop && jump.target >= loopEnd)
        jump.target = loopStart + WrapToRange(jump.target - loopStart, loopLength);

    return jump;
}

//==============================================================================
int LinkSessionSync::ProcessBlock(int numSamples)
{
    auto& s = *session;
    const auto clock = s.sampleClock;
    s.sampleClock += numSamples;

    if (numSamples <= 0 || ! s.link.isEnabled() || g_graph_server == nullptr)
        return numSamples;

    // The song side needs the server lock; a busy lock (a request running) is not waited for.
    const juce::ScopedTryLock songLock(g_graph_server->GetServerLock());
    SongData* song = songLock.isLocked() ? ServerGetSong(-1) : nullptr;
    if (songLock.isLocked())
    {
        s.hadSong = song != nullptr;
        if (song != nullptr)
        {
            s.songTempo = song->GetBpm();
            s.songQuantum = GetBeatsPerBar(song->GetTimeSignatureNumerator(), song->GetTimeSignatureDenominator());
        }
    }
    if (! s.hadSong)
        return numSamples;

    // 1. Host times of the block's start and end.
    const double sampleRate = AudioInterfaceProcessor::GetSampleRate();
    const auto startTime = s.hostTimeFilter.sampleTimeToHostTime((double) clock);
    const auto endTime = startTime + std::chrono::microseconds(
                                         (juce::int64) std::llround((double) numSamples * 1.0e6 / sampleRate));

    // 2. The session as the audio thread sees it.
    auto state = s.link.captureAudioSessionState();

    // 3. Where the block lies on the session's beats.
    const double songTempo = s.songTempo;
    const double quantum = s.songQuantum;
    const int latencySamples = MillisecondsToSamples((float) s.latencyMs.load(), sampleRate);
    const double latencyBeats = SampleCountToBeats(latencySamples, songTempo, sampleRate, sampleRate);
    const double blockBeats = SampleCountToBeats(numSamples, songTempo, sampleRate, sampleRate);
    const double beatAtStart = state.beatAtTime(startTime, quantum) - latencyBeats;
    const double beatAtEnd = state.beatAtTime(endTime, quantum) - latencyBeats;
    s.beatsToNextBar = quantum - WrapToRange(beatAtStart, quantum);

    // 4. A tempo asked for goes to the session, the beat at the block's end staying in place.
    if (s.tempoPushPending.exchange(false) && ! (s.pushOnlyWhileAlone.exchange(false) && s.link.numPeers() > 0))
        state.setTempo(juce::jlimit(lowestSessionTempo, highestSessionTempo, s.requestedTempo.load()), endTime);

    // 5.
    const bool barCrossed = std::floor(beatAtEnd / quantum) > std::floor(beatAtStart / quantum);

    if (song != nullptr)
    {
        // 6. and 7.
        s.FollowSessionTempo(*song, barCrossed);
        s.FollowSessionPhase(*song, beatAtStart, quantum, blockBeats, barCrossed);
    }

    // 8. The session's tempo becomes the stored tempo.
    if (std::abs(state.tempo() - s.tempo.load()) >= sessionTempoTolerance)
        s.tempo = state.tempo();

    // 9.
    if (song != nullptr)
        s.ExchangeStartStop(*song, state, startTime, endTime, beatAtStart, quantum);

    // 10.
    s.link.commitAudioSessionState(state);
    return numSamples;
}

void LinkSessionSync::Session::FollowSessionTempo(SongData& song, bool barCrossed)
{
    // A playing song changes tempo only at a bar line, a stopped one at once. The song keeps
    // its tempo folded into its own range; a session beyond that range is followed by the fold.
    const double sessionTempo = tempo.load();
    if (! (sessionTempo > 0.0) || std::abs(song.GetBpm() - SongData::FoldBpm(sessionTempo)) <= songTempoTolerance)
        return;
    if (song.IsPlaying() && ! barCrossed)
        return;

    if (song.SetBpmFromEngine(sessionTempo))
    {
        tracksTempoPending = true;
        QueueNotice(DT_SONG, DF_BPM);
    }
}

void LinkSessionSync::Session::FollowSessionPhase(SongData& song, double beatAtStart, double quantum, double blockBeats,
                                                  bool barCrossed)
{
    if (! song.IsPlaying())
    {
        if (! song.IsTimelineView())
            return;

        // A start marker request is ignored while the song records: the timeline recording here;
        // the record-clips mode (SongData::IsRecordClipsMode) comes with the song transport.
        if (song.IsRecordingTimeline())
            return;

        // The song starts on the session's bar lines: a start marker off the bar phase moves to
        // the next bar line of the song after it, which is in phase with the session's. (The
        // session's own next bar is a beat count of the session, often thousands of beats past
        // the song's end, so the marker does not take it.) SetPlayStartMarker only stores the
        // marker and hands it to the tracks: quiet and without allocation, as this thread needs.
        const double nextBar = (std::floor(beatAtStart / quantum) + 1.0) * quantum;
        const double marker = song.GetPlayStartMarker();
        if (std::abs(WrapToRange(nextBar, quantum) - WrapToRange(marker, quantum)) > markerPhaseTolerance)
        {
            song.SetPlayStartMarker(juce::jmax(0.0, std::ceil(marker / quantum) * quantum));
            QueueNotice(DT_SONG, DF_PLAY_START_MARKER);
        }
        return;
    }

    if (! barCrossed)
        return;

    // TODO(transport): a playing song comes back into the session's bar phase at a bar line. This
    // needs the song's play position (SongData::GetPlayPosition), its loop mode outside the loop
    // builder (SongData::IsModeSetOutsideLoopBuilder) and the move of the play position that
    // DF_PLAY_MARKER makes (SongData::SetTimelinePosition in the timeline view, else
    // SongData::SetStoppedPosition), which come with the song transport. Then:
    //     const auto jump = FindPhaseJump (position, beatAtStart, quantum,
    //                                      song.IsTimelineView() && song.IsModeSetOutsideLoopBuilder(),
    //                                      song.GetLoopStart(), song.GetLoopEnd());
    //     when std::abs (jump.offset) > blockBeats: move the play position to jump.target and
    //     QueueNotice (DT_SONG, DF_PLAY_MARKER).
    juce::ignoreUnused(beatAtStart, quantum, blockBeats);
}

void LinkSessionSync::Session::ExchangeStartStop(SongData& song, ableton::Link::SessionState& state,
                                                 std::chrono::microseconds startTime, std::chrono::microseconds endTime,
                                                 double beatAtStart, double quantum)
{
    const bool stopped = ! song.IsPlaying();
    // A stop position is kept while a stop is scheduled (SongData::HasStoredPosition).
    const bool storedPosition = song.GetStopPosition() >= 0.0;

    // Without the exchange the states are only followed, so that switching it on acts on the
    // changes that come after.
    if (! startStopSync.load())
    {
        lastSongStopped = stopped;
        lastSongStoredPosition = storedPosition;
        return;
    }

    // TODO(transport): first, a count-in that ends within this block (the song's pre-roll flag, and
    // block length > -pre-roll position) marks the session playing from the start time:
    //     state.setIsPlaying (true, startTime); and nothing more this block.
    // The count-in state comes with the song transport.

    if (stopped != lastSongStopped)
    {
        if (stopped)
            state.setIsPlaying(false, endTime);
        lastSongStopped = stopped;
        return;
    }

    if (storedPosition != lastSongStoredPosition)
    {
        // A scheduled stop: the session stops when it reaches its next bar line.
        if (storedPosition)
            state.setIsPlaying(false, state.timeAtBeat(beatAtStart + beatsToNextBar.load(), quantum));
        lastSongStoredPosition = storedPosition;
        return;
    }

    if (state.isPlaying() && stopped)
    {
        // TODO(transport): start the song (not while it counts in). In the clip grid outside the loop
        // builder (SongData::IsClipGridView, SongData::IsLoopBuilderView) the song plays its
        // current clip scene (SongData::PlayScene) and (DT_PATTERN, DF_PLAY) is queued with
        // QueueNotice; otherwise the transport starts without count-in (SongData::Play (false)).
    }
    else if (! state.isPlaying() && ! stopped)
    {
        // TODO(transport): stop the song (SongData::Stop).
    }
}
