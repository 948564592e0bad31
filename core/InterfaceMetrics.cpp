#include "core/InterfaceMetrics.h"

#include <cmath>

#include "core/ModeFlags.h"

namespace InterfaceMetricsDetail
{
// Nearest integer, halves to even (the default rounding mode of the floating-point unit).
int RoundToEven(double value)
{
    return (int) std::nearbyint(value);
}
} // namespace InterfaceMetricsDetail

InterfaceMetrics::InterfaceMetrics()
{
    Reset();
}

void InterfaceMetrics::Reset()
{
    baseUnit = 65;
    margin = 3;
    spacing = 15;
    songImageHeight = 180;
    smallRowHeight = 26;
    Derive();
}

void InterfaceMetrics::Scale(double s)
{
    using InterfaceMetricsDetail::RoundToEven;
    baseUnit = RoundToEven(baseUnit * s);
    margin = RoundToEven(margin * s);
    spacing = RoundToEven(spacing * s);
    songImageHeight = RoundToEven(songImageHeight * s);
    smallRowHeight = RoundToEven(smallRowHeight * s);
    Derive();
}

void InterfaceMetrics::Derive()
{
    using InterfaceMetricsDetail::RoundToEven;
    rowHeight = RoundToEven(baseUnit / rowRatio);
    compactRowHeight = juce::jmin(RoundToEven(baseUnit * 0.62), RoundToEven(rowHeight * 1.353));
    onscreenKeyboardHeight = rowHeight * 3;

    if (IsLoopBuilderMode())
    {
        minMainWindowWidth = baseUnit * 4;
        minMainWindowHeight = rowHeight + 3 * songImageHeight;
    }
    else
    {
        minMainWindowWidth = baseUnit * 13;
        minMainWindowHeight = smallRowHeight + 9 * rowHeight + compactRowHeight + margin + 2 * spacing;
    }
}
