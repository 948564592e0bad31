#pragma once
#include "server/GraphNotice.h"
#include "server/GuiCallback.h"

#include <mutex>
#include <utility>
#include <vector>

//==============================================================================
// A receiver that keeps the (data type, data function) of every notice delivered to it, for the
// tests that check what a change posted. Notices arrive on the message thread.
class TestNoticeLog : public GuiCallback
{
public:
    void HandleGuiNotice(const GraphNotice& notice) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        entries.emplace_back(notice.dataType, notice.dataFunction);
    }

    int Count(int dataType, int dataFunction) const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const auto& entry : entries)
            n += entry.first == dataType && entry.second == dataFunction ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::pair<int, int>> entries;
};
