#include "model/GlobalFileFlag.h"

#include <atomic>

namespace GlobalFileFlagDetail
{
std::atomic<bool> g_global_file_flag { false };
} // namespace GlobalFileFlagDetail

bool GetGlobalFileFlag()
{
    return GlobalFileFlagDetail::g_global_file_flag.load();
}

void SetGlobalFileFlag(bool on)
{
    GlobalFileFlagDetail::g_global_file_flag.store(on);
}
