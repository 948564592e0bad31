#pragma once
#include <atomic>

//==============================================================================
// The program's lists of plug-ins and the plug-in browser's filtered view of them. The graph
// server owns the one long-lived instance.
//
// The filtered view is rebuilt when the browser's filter changes; the force-refresh flag makes
// the next filter request rebuild it even when the filter is the same (after the plug-in lists
// themselves have changed).
class PluginManager
{
public:
    PluginManager() = default;

    // Any thread. The next filter request rebuilds the filtered view and clears the flag.
    void SetForceRefresh()                          { forceRefresh = true; }
    bool IsForceRefresh() const                     { return forceRefresh.load(); }

private:
    std::atomic<bool> forceRefresh { false };
};
