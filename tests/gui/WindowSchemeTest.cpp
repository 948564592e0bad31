#include <gtest/gtest.h>

#include "core/InterfaceMetrics.h"
#include "core/Options.h"
#include "gui/WindowScheme.h"

namespace WindowSchemeTestSupport
{
InterfaceMetrics MetricsAt(double scale)
{
    InterfaceMetrics metrics;
    metrics.Reset();
    metrics.Scale(scale);
    return metrics;
}

// Loop-builder mode for the lifetime of the object.
class ScopedLoopBuilderMode
{
public:
    ScopedLoopBuilderMode() : previous(g_options.loop_builder_mode) { g_options.loop_builder_mode = true; }
    ~ScopedLoopBuilderMode() { g_options.loop_builder_mode = previous; }

private:
    const bool previous;
};
} // namespace WindowSchemeTestSupport

TEST(InterfaceMetrics, SizesAtScaleOne)
{
    const InterfaceMetrics m;
    EXPECT_EQ(m.baseUnit, 65);
    EXPECT_EQ(m.rowHeight, 40);
    EXPECT_EQ(m.compactRowHeight, 40);
    EXPECT_EQ(m.onscreenKeyboardHeight, 120);
    EXPECT_EQ(m.minMainWindowWidth, 845);
    EXPECT_EQ(m.minMainWindowHeight, 459);
}

TEST(InterfaceMetrics, ScalingRoundsHalvesToEven)
{
    const auto m = WindowSchemeTestSupport::MetricsAt(1.5);
    EXPECT_EQ(m.baseUnit, 98);   // 97.5
    EXPECT_EQ(m.margin, 4);      // 4.5
    EXPECT_EQ(m.spacing, 22);    // 22.5
    EXPECT_EQ(m.smallRowHeight, 39);
    EXPECT_EQ(m.rowHeight, 61);
    EXPECT_EQ(m.compactRowHeight, 61);
    EXPECT_EQ(m.onscreenKeyboardHeight, 183);
    EXPECT_EQ(m.minMainWindowWidth, 98 * 13);
    EXPECT_EQ(m.minMainWindowHeight, 39 + 9 * 61 + 61 + 4 + 2 * 22);
}

TEST(InterfaceMetrics, RebuildDoesNotCarryThePreviousScale)
{
    auto m = WindowSchemeTestSupport::MetricsAt(1.5);
    m.Reset();
    m.Scale(1.0);
    const InterfaceMetrics fresh;
    EXPECT_EQ(m.baseUnit, fresh.baseUnit);
    EXPECT_EQ(m.margin, fresh.margin);
    EXPECT_EQ(m.minMainWindowHeight, fresh.minMainWindowHeight);
}

TEST(InterfaceMetrics, LoopBuilderModeLaysOutASmallerWindow)
{
    const WindowSchemeTestSupport::ScopedLoopBuilderMode mode;
    const InterfaceMetrics m;
    EXPECT_EQ(m.minMainWindowWidth, 65 * 4);
    EXPECT_EQ(m.minMainWindowHeight, 40 + 3 * 180);
}

TEST(WindowScheme, MinimumLayoutSizeIsAtScaleOneWhateverTheCurrentScale)
{
    WindowScheme scheme;
    scheme.SetScale(2.0);
    EXPECT_EQ(scheme.metrics.minMainWindowWidth, 130 * 13);

    const auto size = scheme.GetMinimumLayoutSize();
    EXPECT_EQ(size.width, 845);
    EXPECT_EQ(size.height, 459);

    const WindowSchemeTestSupport::ScopedLoopBuilderMode mode;
    EXPECT_EQ(scheme.GetMinimumLayoutSize().width, 260);
}

TEST(WindowScheme, ScaleChangesBelowATenThousandthAreIgnored)
{
    WindowScheme scheme;
    EXPECT_DOUBLE_EQ(scheme.GetScale(), 0.0);
    EXPECT_DOUBLE_EQ(scheme.GetStoreScale(), 1.0);

    scheme.SetScale(1.5);
    EXPECT_DOUBLE_EQ(scheme.GetStoreScale(), 1.5);
    EXPECT_EQ(scheme.metrics.rowHeight, 61);

    scheme.metrics.rowHeight = -1; // marks the record: a rebuild would overwrite it
    scheme.SetScale(1.50009);
    scheme.ApplyScaleToMetrics(1.49991);
    EXPECT_EQ(scheme.metrics.rowHeight, -1);
    EXPECT_DOUBLE_EQ(scheme.GetScale(), 1.5);

    scheme.SetScale(1.5002);
    EXPECT_EQ(scheme.metrics.rowHeight, 61);
    EXPECT_DOUBLE_EQ(scheme.GetScale(), 1.5002);
}

TEST(WindowScheme, MetricsAloneDoNotChangeTheScale)
{
    WindowScheme scheme;
    scheme.ApplyScaleToMetrics(1.5);
    EXPECT_EQ(scheme.metrics.rowHeight, 61);
    EXPECT_DOUBLE_EQ(scheme.GetScale(), 0.0);

    // the first full rebuild still runs, at any scale
    scheme.metrics.rowHeight = -1;
    scheme.SetScale(1.5);
    EXPECT_EQ(scheme.metrics.rowHeight, 61);
    EXPECT_DOUBLE_EQ(scheme.GetScale(), 1.5);
}
