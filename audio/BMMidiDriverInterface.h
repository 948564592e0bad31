#pragma once
#include <juce_core/juce_core.h>

#include "model/CCParams.h"

#include <array>
#include <cstdint>
#include <memory>

class PlatformMidiDriver;

//==============================================================================
// The program's client of a hardware MIDI driver's control-panel requests: it reads and writes
// the driver's per-controller records and sends controller values used as on/off switches. It
// keeps a table of 256 records indexed by controller number.
//
// The program opens no driver connection: an interface built with the platform's driver stays
// disconnected, SetCCValue returns at once, Disconnect does nothing and the table keeps its
// construction values. Failed requests give false (or nothing); nothing is shown or logged.
//
// Threads: the caller's (message thread or the MIDI controller map); one thread at a time.
class BMMidiDriverInterface
{
public:
    static constexpr int kNumRecords = 256;

    // Unconnected, with the platform's driver connection.
    BMMidiDriverInterface();
    // With a given connection (connected when it is open).
    explicit BMMidiDriverInterface(std::unique_ptr<PlatformMidiDriver> driver);
    virtual ~BMMidiDriverInterface();

    // Stores the record's wire part in the driver; on success copies the wire part and texts
    // into the table record indexed by the record's byte 2.
    virtual bool SetCCParams(const CCParams& record);
    // Asks the driver for the record of (kind, controller); on success the wire part is the
    // driver's answer and on = switch flag and value above 0. On failure the record is unchanged.
    virtual bool GetCCParams(uint8_t kind, uint8_t controller, CCParams& record);

    // Sends a controller value; on success stores it as the table record's value and waits 1 ms.
    // Nothing without an open driver.
    void SetCCValue(uint8_t controller, uint8_t value);
    // The table record's value is above 0.
    bool IsCCOn(uint8_t controller) const;

    // When connected: every switch controller 0..127 the driver answers for gets 127 when its
    // table record is on, else 0; the notification is unregistered (a failure is ignored), the
    // connection closed. Always leaves the interface disconnected.
    void Disconnect();
    bool IsConnected() const;

    const CCParams& GetRecord(uint8_t controller) const;

private:
    std::unique_ptr<PlatformMidiDriver> driver;
    bool connected = false;
    std::array<CCParams, kNumRecords> records;

    JUCE_DECLARE_NON_COPYABLE(BMMidiDriverInterface)
};
