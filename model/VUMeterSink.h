#pragma once
#include <atomic>

//==============================================================================
// Where the engine's meters go: the meter registry of the interface implements this and installs
// itself; while none is installed the engine feeds no meter. A level pair is bound under
// (data type, data function, index, owner index), as the meters look it up.
//
// Audio thread and pool threads: PushLevels must not allocate, lock for long or log.
// Install and Get: any thread (the installed sink must outlive the rendering that reads it).
class VUMeterSink
{
public:
    virtual ~VUMeterSink() = default;

    virtual void PushLevels(int dataType, int dataFunction, int index, int ownerIndex,
                            double first, double second) = 0;

    static void Install(VUMeterSink* sink)      { installed().store(sink, std::memory_order_release); }
    static VUMeterSink* Get()                   { return installed().load(std::memory_order_acquire); }

private:
    static std::atomic<VUMeterSink*>& installed()
    {
        static std::atomic<VUMeterSink*> sink { nullptr };
        return sink;
    }
};
