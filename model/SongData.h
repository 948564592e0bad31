#pragma once
#include "model/ChildListData.h"
#include "model/IOBox.h"
#include "model/ViewportData.h"

#include <juce_events/juce_events.h>

#include <atomic>

class RackBankData;
class RackData;
class StreamProcessorData;
class TrackData;

//==============================================================================
// One song of the open set: an ordered list of tracks (its children, in display order, the main
// track last) with the song's tempo, time signature, loop, markers and view state.
//
// This holds the list of tracks, the rack bank (the racks of the tracks and the master rack,
// which keeps the solo rule) and the song values that tracks and racks read: the tempo, the time
// signature, the loop, the play start marker, the send-track visibility flag and the
// program-wide clip scene count; and solo as it spreads over the tracks. The other owned objects
// (clip scenes, metronome, ...), the main track, the song's jobs, thread and timers and the song
// file arrive with the song subsystem; the job, the thread and the timers do nothing yet.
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
    // Racks. The bank lives as long as the song (its parent is the song).
    RackBankData* GetRackBank() const               { return rackBank.get(); }
    // The rack of the bank at that index, or null.
    RackData* GetRackAt(int index) const;
    // The first sub-track master whose selected processor slot (its first chain's instrument) is
    // the slot; null for null or when none.
    TrackData* FindDeviceTrack(const StreamProcessorData* slot) const;

    //==========================================================================
    // Solo (request thread, under the graph server's lock). A track counts as soloed when its
    // rack is soloed or its own solo flag is set.

    // Solos or unsolos the track at index and what goes with it: a sub-track master whose
    // instrument is selected takes the following tracks fed by that instrument along; an
    // instrument sub track takes its driving master along. Then UpdateMuteBySolo. Nothing for an
    // index that is not a track.
    void SetTrackSolo(int index, bool on);
    // Only for a track with a rack: the main track solos the bank's master rack (switching every
    // solo off and back on), any other track its own rack through the bank. Posts
    // (DT_TRACK, DF_SOLO).
    void ApplySolo(TrackData* track, bool on);
    // Unsolos a soloed track (used when it is removed), then UpdateMuteBySolo.
    void ClearTrackSolo(int index);
    // With some track other than the main track soloed, every other such track gets muted by
    // solo and every soloed one loses it; with none soloed, all lose it.
    void UpdateMuteBySolo();
    static bool IsTrackSoloed(const TrackData* track);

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
    juce::ReferenceCountedObjectPtr<RackBankData> rackBank;

    static std::atomic<int> initialClipSceneCount;

    JUCE_DECLARE_NON_COPYABLE(SongData)
};
