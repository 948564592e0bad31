#include "model/AutoSaveTimer.h"

bool AutoSaveTimer::Tick(bool enabled, int intervalMinutes, bool songBusy, bool songPlaying)
{
    if (! enabled)
        return false;

    ++seconds;
    if (seconds / 60 < intervalMinutes)
        return false;

    seconds = 0;
    return ! songBusy && ! songPlaying;
}
