#include "core/VULevels.h"

#include <atomic>

namespace VULevels
{
namespace
{
std::atomic<Receiver> installed { nullptr };
}

void InstallReceiver(Receiver receiver)
{
    installed.store(receiver);
}

bool HasReceiver()
{
    return installed.load() != nullptr;
}

void Push(const Key& key, double left, double right)
{
    if (auto receiver = installed.load())
        receiver(key, left, right);
}
} // namespace VULevels
