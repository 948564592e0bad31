#include "core/InterfaceScale.h"

#include <atomic>
#include <cmath>

namespace
{
std::atomic<double (*)()> scaleFactorReader { nullptr };
std::atomic<double (*)()> maxScaleFactorReader { nullptr };
std::atomic<const InterfaceMetrics* (*)()> liveMetricsReader { nullptr };
} // namespace

void InterfaceScale::InstallReaders(const Readers& readers)
{
    if (readers.scaleFactor != nullptr)
        scaleFactorReader.store(readers.scaleFactor);
    if (readers.maxScaleFactor != nullptr)
        maxScaleFactorReader.store(readers.maxScaleFactor);
    if (readers.liveMetrics != nullptr)
        liveMetricsReader.store(readers.liveMetrics);
}

double InterfaceScale::GetScaleFactor()
{
    const auto reader = scaleFactorReader.load();
    return reader != nullptr ? reader() : 1.0;
}

double InterfaceScale::GetMaxScaleFactor()
{
    const auto reader = maxScaleFactorReader.load();
    return reader != nullptr ? reader() : initialMaxScaleFactor;
}

const InterfaceMetrics* InterfaceScale::GetLiveMetrics()
{
    const auto reader = liveMetricsReader.load();
    return reader != nullptr ? reader() : nullptr;
}

double InterfaceScale::RoundScaleFactor(double value)
{
    const auto rounded = std::floor(value * 100.0 + 0.5) / 100.0;
    return rounded > 0.0 && std::isfinite(rounded) ? rounded : 0.0;
}
