#pragma once
#include "model/ChildListData.h"
#include "model/IOBox.h"
#include "model/ViewportData.h"

#include <juce_events/juce_events.h>

#include <atomic>

class TrackData;

//==============================================================================
// One song of the open set: an ordered list of tracks (its children, in display order, the main
// track last) with the song's tempo, time signature, loop, markers and view state.
//
// This holds the list of tracks and the song values that tracks and racks read: the tempo, the
// time signature, the loop, the play start marker, the send-track visibility flag and the
// program-wide clip scene count. The owned objects (rack bank, clip scenes, metronome, ...), the
// song's jobs, thread and timers and the song file arrive with the song subsystem; the job, the
// thread and the timers do nothing yet.
//
// Locks: none of its own here; changed under the graph server's lock like the rest of the model.
class SongData : public ChildListData,
                 public ViewportData,
                 public IOBox,
                 public juce::ThreadPoolJob,
                 public juce::MultiTimer,
                 public juce::Thread
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SongData>;

    // The number of clip scenes a new song gets and a new track makes clip slots for (8 unless
    // changed). Any thread.
    static int GetInitialClipSceneCount();
    static void SetInitialClipSceneCount(int count);

    // Tempo 120, 4/4, loop 0 to 16 (off), play start marker 0, send tracks shown; the jacks: one
    // MIDI input, one MIDI output, 64 audio inputs and 64 audio outputs.
    SongData();
    // Takes the job out of the worker pool (waiting for it) and stops the thread and timers.
    ~SongData() override;

    //==========================================================================
    // Replaced operations.

    // DT_SONG.
    int GetDataType() const override;
    // The file name of the folder that holds the song file; empty without a file.
    juce::String GetName() const override;

    // Pool job, thread and timers of the song: nothing yet.
    JobStatus runJob() override;
    void run() override;
    void timerCallback(int timerId) override;

    //==========================================================================
    // Tracks.
    // A negative index names the selected track; null outside the list.
    TrackData* GetTrack(int index) const;
    int GetNumTracks() const                        { return GetNumChildren(); }
    // Position of the track in the list, -1 when it is not there.
    int IndexOfTrack(const TrackData* track) const;
    // Hands every track its position (TrackData::SetIndex).
    void RenumberTracks();

    //==========================================================================
    // Values.
    double GetBpm() const                           { return bpm; }
    // Stores a tempo above 0 and gives it to every track (TrackData::SetTempo).
    void SetTempoValue(double newBpm);
    int GetTimeSignatureNumerator() const           { return timeSignatureNumerator; }
    int GetTimeSignatureDenominator() const         { return timeSignatureDenominator; }
    bool IsLooping() const                          { return loop; }
    double GetLoopStart() const                     { return loopStart; }
    double GetLoopEnd() const                       { return loopEnd; }
    double GetPlayStartMarker() const               { return playStartMarker; }
    // Stores the marker and hands it to every track (TrackData::SetPlayStartMarker).
    void SetPlayStartMarker(double beats);
    // Send tracks take a row in the track list only while this is on.
    bool AreSendTracksShown() const                 { return showSendTracks; }
    void SetSendTracksShown(bool shown)             { showSendTracks = shown; }
    const juce::File& GetFilePath() const           { return songFile; }
    void SetFilePath(const juce::File& file)        { songFile = file; }

private:
    double bpm = 120.0;
    double playStartMarker = 0.0;
    bool loop = false;
    double loopStart = 0.0;
    double loopEnd = 16.0;
    int timeSignatureNumerator = 4;
    int timeSignatureDenominator = 4;
    juce::File songFile;
    bool showSendTracks = true;

    static std::atomic<int> initialClipSceneCount;

    JUCE_DECLARE_NON_COPYABLE(SongData)
};
