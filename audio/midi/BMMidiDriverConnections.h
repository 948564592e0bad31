#pragma once
#include "audio/BMMidiDriverInterface.h"

#include <memory>

//==============================================================================
// The process-wide connections to the maker's MIDI driver, each with its driver id, plus one
// extra connection record. The program itself opens no driver connection, so the list stays
// empty and the extra record unconnected unless a connector adds one (Add).
//
// Threads: the message thread or the MIDI controller map, one at a time (under the list lock).

// In the connection with the driver id: sends the controller 127 (on) or 0 (off) when its
// remembered state differs. Nothing without such a connection.
void SetDriverCCToggle(int driverId, int controller, bool on);

// Disconnects every listed connection and the extra record, then empties the list.
void DisconnectAllDrivers();

class BMMidiDriverConnections
{
public:
    // Lists a connection under the driver id (an id listed already is replaced).
    static void Add(int driverId, std::unique_ptr<BMMidiDriverInterface> connection);
    static int GetNumConnections();
    static BMMidiDriverInterface& GetExtraRecord();
};
