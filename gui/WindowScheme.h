#pragma once
#include <juce_core/juce_core.h>

#include "core/InterfaceMetrics.h"

//==============================================================================
// The single holder of the interface's look: the interface metrics that follow from the
// interface scale, and (as the look grows) the colour sets, fonts and skin pictures.
//
// One instance, g_scheme, created by HostApplication::initialise and deleted at shutdown. Until
// the start-up sequence calls SetScale the metrics hold their values at scale 1.
//
// Message thread, except where the start-up thread holds the message-manager lock.
class WindowScheme
{
public:
    WindowScheme();
    ~WindowScheme();

    // Full rebuild at a new interface scale: stores it as the scale and the store scale and
    // rebuilds the metrics. Nothing happens when s is within 0.0001 of the current scale; the
    // first call (the scale starts at 0) always rebuilds.
    void SetScale(double s);

    // Only the metrics, rebuilt at s (nothing when s is within 0.0001 of the current scale); s is
    // not stored. The default interface scale is applied this way before the first SetScale.
    void ApplyScaleToMetrics(double s);

    struct LayoutSize
    {
        int width = 0;
        int height = 0;
    };

    // The main window's minimum layout size at scale 1, whatever the current scale.
    LayoutSize GetMinimumLayoutSize() const;

    double GetScale() const { return scale; }
    double GetStoreScale() const { return storeScale; }

    //==============================================================================
    // Read directly by the views.
    InterfaceMetrics metrics;

private:
    bool IsUnchanged(double s) const;
    void RebuildMetrics(double s);

    double scale = 0.0;       // 0 until the first SetScale
    double storeScale = 1.0;  // the store views' scale; every scale change writes both

    JUCE_DECLARE_NON_COPYABLE(WindowScheme)
};

// Owned by the application object; null before initialise and after shutdown.
extern WindowScheme* g_scheme;
