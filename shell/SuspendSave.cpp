#include "shell/SuspendSave.h"

#include "core/Options.h"
#include "model/SongData.h"

SuspendSaveResult SaveSongOnSuspend(SongData* song)
{
    if (song == nullptr)
        return SuspendSaveResult::noSong;

    if (song->HasBeenSaved() && ! song->IsReadOnly() && g_options.save_song_on_suspend && song->SaveOnSuspend())
        return SuspendSaveResult::savedToFile;

    return song->AutoSave() ? SuspendSaveResult::autoSaved : SuspendSaveResult::nothingWritten;
}
