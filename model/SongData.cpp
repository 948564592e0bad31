#include "model/SongData.h"

#include "model/TrackData.h"
#include "server/RequestVocabulary.h"
#include "shell/AppGlobals.h"
#include "shell/WorkerThreadPool.h"

std::atomic<int> SongData::initialClipSceneCount { 8 };

int SongData::GetInitialClipSceneCount()
{
    return initialClipSceneCount.load();
}

void SongData::SetInitialClipSceneCount(int count)
{
    initialClipSceneCount.store(juce::jmax(0, count));
}

SongData::SongData()
    : juce::ThreadPoolJob("SongDataJob"),
      juce::Thread("SongData")
{
    SetTypeTag(DT_SONG);
    CreateMidiInputJacks(1);
    CreateMidiOutputJacks(1);
    CreateAudioInputJacks(64);
    CreateAudioOutputJacks(64);
}

SongData::~SongData()
{
    if (g_worker_thread_pool != nullptr)
        g_worker_thread_pool->RemoveJob(this);

    stopTimer(0);
    stopTimer(1);
    stopTimer(2);
    stopThread(-1);
}

int SongData::GetDataType() const
{
    return DT_SONG;
}

juce::String SongData::GetName() const
{
    if (songFile == juce::File())
        return {};

    return songFile.getParentDirectory().getFileName();
}

juce::ThreadPoolJob::JobStatus SongData::runJob()
{
    return jobHasFinished;
}

void SongData::run()
{
}

void SongData::timerCallback(int timerId)
{
    stopTimer(timerId);
}

TrackData* SongData::GetTrack(int index) const
{
    return dynamic_cast<TrackData*>(GetChild(index));
}

int SongData::IndexOfTrack(const TrackData* track) const
{
    return IndexOfChildObject(track);
}

void SongData::RenumberTracks()
{
    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            track->SetIndex(i);
}

void SongData::SetTempoValue(double newBpm)
{
    if (newBpm <= 0.0)
        return;

    bpm = newBpm;

    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            track->SetTempo(newBpm);
}

void SongData::SetPlayStartMarker(double beats)
{
    playStartMarker = beats;

    for (int i = 0; i < GetNumTracks(); ++i)
        if (auto* track = GetTrack(i))
            track->SetPlayStartMarker(beats);
}
