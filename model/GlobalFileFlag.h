#pragma once

//==============================================================================
// The process-wide file flag: raised while an auto-save copy of a song is being built. While it
// is up the song writer leaves out the automated-test file and the load-time purges of media and
// temporary files do nothing. Any thread (an atomic).
bool GetGlobalFileFlag();
void SetGlobalFileFlag(bool on);
