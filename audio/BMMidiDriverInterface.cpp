#include "audio/BMMidiDriverInterface.h"

#include "platform/PlatformMidiDriver.h"

BMMidiDriverInterface::BMMidiDriverInterface()
    : BMMidiDriverInterface(std::make_unique<PlatformMidiDriver>())
{
}

BMMidiDriverInterface::BMMidiDriverInterface(std::unique_ptr<PlatformMidiDriver> newDriver)
    : driver(std::move(newDriver))
{
    connected = driver != nullptr && driver->IsOpen();
}

BMMidiDriverInterface::~BMMidiDriverInterface() = default;

bool BMMidiDriverInterface::SetCCParams(const CCParams& record)
{
    if (driver == nullptr
        || !driver->SendRequest(PlatformMidiDriver::kSetControllerParams, record.GetWireData(), CCParams::kWireSize,
                                nullptr, 0))
        return false;

    records[record.GetController()].CopyWireAndTextsFrom(record);
    return true;
}

bool BMMidiDriverInterface::GetCCParams(uint8_t kind, uint8_t controller, CCParams& record)
{
    if (driver == nullptr)
        return false;

    const uint8_t request[2] = { controller, kind };
    uint8_t answer[CCParams::kWireSize] = {};
    if (!driver->SendRequest(PlatformMidiDriver::kGetControllerParams, request, 2, answer, CCParams::kWireSize))
        return false;

    std::copy(answer, answer + CCParams::kWireSize, record.GetWireData());
    record.UpdateOnFromWire();
    return true;
}

void BMMidiDriverInterface::SetCCValue(uint8_t controller, uint8_t value)
{
    if (driver == nullptr || !driver->IsOpen())
        return;

    const uint8_t request[2] = { controller, value };
    if (!driver->SendRequest(PlatformMidiDriver::kSendControllerValue, request, 2, nullptr, 0))
        return;

    records[controller].SetValue(value);
    juce::Thread::sleep(1);
}

bool BMMidiDriverInterface::IsCCOn(uint8_t controller) const
{
    return records[controller].GetValue() > 0;
}

void BMMidiDriverInterface::Disconnect()
{
    if (!connected)
        return;

    for (int controller = 0; controller < 128; ++controller)
    {
        CCParams answer;
        if (GetCCParams(CCParams::kControlChangeKind, (uint8_t) controller, answer) && answer.IsSwitch())
            SetCCValue((uint8_t) controller, records[(size_t) controller].IsOn() ? 127 : 0);
    }

    driver->SendRequest(PlatformMidiDriver::kUnregisterEvent, nullptr, 0, nullptr, 0);   // a failure is ignored
    driver->Close();
    connected = false;
}

bool BMMidiDriverInterface::IsConnected() const
{
    return connected;
}

const CCParams& BMMidiDriverInterface::GetRecord(uint8_t controller) const
{
    return records[controller];
}
