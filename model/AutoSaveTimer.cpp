#include "model/AutoSaveTimer.h"

bool AutoSaveTimer::Tick(bool enabled, int intervalMinutes, bool freezeRunning, bool songPlaying)
{
    if (! enabled)
        return false;

    ++seconds;
    const int interval = intervalMinutes < 1 ? 1 : intervalMinutes;
    if (seconds / 60 < interval)
        return false;

    seconds = 0;
    return ! freezeRunning && ! songPlaying;
}
