#include "audio/midi/BMMidiDriverConnections.h"

#include <map>

namespace
{
struct Connections
{
    juce::CriticalSection lock;
    std::map<int, std::unique_ptr<BMMidiDriverInterface>> list;   // by driver id, guarded by lock
    BMMidiDriverInterface extra;
};

Connections& GetConnections()
{
    static Connections connections;
    return connections;
}
} // namespace

void SetDriverCCToggle(int driverId, int controller, bool on)
{
    if (controller < 0 || controller >= BMMidiDriverInterface::kNumRecords)
        return;
    auto& connections = GetConnections();
    const juce::ScopedLock sl(connections.lock);
    auto found = connections.list.find(driverId);
    if (found == connections.list.end())
        return;
    auto& driver = *found->second;
    if (driver.IsCCOn((uint8_t) controller) != on)
        driver.SetCCValue((uint8_t) controller, on ? 127 : 0);
}

void DisconnectAllDrivers()
{
    auto& connections = GetConnections();
    const juce::ScopedLock sl(connections.lock);
    for (auto& entry : connections.list)
        entry.second->Disconnect();
    connections.extra.Disconnect();
    connections.list.clear();
}

void BMMidiDriverConnections::Add(int driverId, std::unique_ptr<BMMidiDriverInterface> connection)
{
    if (connection == nullptr)
        return;
    auto& connections = GetConnections();
    const juce::ScopedLock sl(connections.lock);
    connections.list[driverId] = std::move(connection);
}

int BMMidiDriverConnections::GetNumConnections()
{
    auto& connections = GetConnections();
    const juce::ScopedLock sl(connections.lock);
    return (int) connections.list.size();
}

BMMidiDriverInterface& BMMidiDriverConnections::GetExtraRecord()
{
    return GetConnections().extra;
}
