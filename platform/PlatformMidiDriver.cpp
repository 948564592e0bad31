#include "platform/PlatformMidiDriver.h"

bool PlatformMidiDriver::IsOpen() const
{
    return false;   // the maker's MIDI driver exists only on another system
}

bool PlatformMidiDriver::SendRequest(uint32_t, const void*, int, void*, int)
{
    return false;
}

void PlatformMidiDriver::Close()
{
}
