#pragma once

#include <atomic>

//==============================================================================
// The count behind the graph server's auto-save timer, which ticks once a second (message
// thread). While auto-saving is on each tick adds a second; once the whole minutes counted reach
// the interval the tick answers whether to auto-save the current song now: not while the song
// is busy writing (its own save or a freeze) or plays. The count then starts again from 0 either
// way.
class AutoSaveTimer
{
public:
    // One tick. enabled: the option "autosave_song"; intervalMinutes: "autosave_interval_time"
    // as it stands (the options reader keeps it at 1 or more; 0 would save on every tick). True
    // when the caller is to call SongData::AutoSave now.
    bool Tick(bool enabled, int intervalMinutes, bool songBusy, bool songPlaying);
    int GetSeconds() const                          { return seconds.load(); }
    // Any thread: every change request starts the count again.
    void Reset()                                    { seconds = 0; }

private:
    std::atomic<int> seconds { 0 };
};
