#pragma once
#include <juce_core/juce_core.h>

class SongData;

//==============================================================================
// What the application does with the current song when the system suspends or ends it (SIGTERM
// on this platform; never on a normal quit, where the user has answered the save question).

enum class SuspendSaveResult
{
    noSong,         // no current song: nothing written
    savedToFile,    // the song was written over its own file
    autoSaved,      // the auto-save copy was written
    nothingWritten  // the auto-save had nothing to do (unchanged, untitled, kiosk mode...) or failed
};

// Message thread. A song that has been saved, is not read-only and may be saved on suspend
// (option "save_song_on_suspend") is written over its own file (SongData::SaveOnSuspend); when
// that does not succeed, and for every other song, the song is auto-saved (SongData::AutoSave).
SuspendSaveResult SaveSongOnSuspend(SongData* song);
