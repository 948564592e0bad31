#include "gui/WindowScheme.h"

#include "core/InterfaceScale.h"

#include <cmath>

WindowScheme* g_scheme = nullptr;

WindowScheme::WindowScheme()
{
    // Code below the interface reads the live metrics through this (the reader looks at g_scheme).
    InterfaceScale::Readers readers;
    readers.liveMetrics = []() -> const InterfaceMetrics* { return g_scheme != nullptr ? &g_scheme->metrics : nullptr; };
    InterfaceScale::InstallReaders(readers);
}

WindowScheme::~WindowScheme() = default;

bool WindowScheme::IsUnchanged(double s) const
{
    return std::abs(s - scale) < 0.0001;
}

void WindowScheme::RebuildMetrics(double s)
{
    metrics.Reset();
    metrics.Scale(s);
}

void WindowScheme::SetScale(double s)
{
    if (IsUnchanged(s))
        return;
    scale = s;
    storeScale = s;
    RebuildMetrics(s);
    // The skin pictures and fonts are rebuilt here once the skins load.
}

void WindowScheme::ApplyScaleToMetrics(double s)
{
    if (IsUnchanged(s))
        return;
    RebuildMetrics(s);
}

WindowScheme::LayoutSize WindowScheme::GetMinimumLayoutSize() const
{
    const InterfaceMetrics atScaleOne;
    return { atScaleOne.minMainWindowWidth, atScaleOne.minMainWindowHeight };
}
