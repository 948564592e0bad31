#pragma once
#include <juce_core/juce_core.h>

#include <cstdint>

//==============================================================================
// A control connection to the maker's own MIDI driver: device I/O control requests sent on the
// driver's handle. This system has no such driver, so the connection is never open and every
// request fails; the requests are virtual so that a stand-in driver can answer them.
//
// Threads: any thread; one connection is used by one thread at a time.
class PlatformMidiDriver
{
public:
    // Request codes (device type 0x22, buffered transfer, any access).
    static constexpr uint32_t kUnregisterEvent = 0x222404;
    static constexpr uint32_t kSetControllerParams = 0x222410;   // IOCTL_SET_CC_PARAMS
    static constexpr uint32_t kGetControllerParams = 0x222418;   // IOCTL_GET_CC_PARAMS
    static constexpr uint32_t kSendControllerValue = 0x22245C;

    virtual ~PlatformMidiDriver() = default;

    // Whether a driver handle is open. Never on this system.
    virtual bool IsOpen() const;

    // Sends `code` with inputSize bytes of input and receives up to outputSize bytes; true when
    // the driver answered with exactly outputSize bytes. False without an open handle.
    virtual bool SendRequest(uint32_t code, const void* input, int inputSize, void* output, int outputSize);

    // Closes the handle; nothing when none is open.
    virtual void Close();
};
