#pragma once
#include <juce_events/juce_events.h>

#include <atomic>

#include "core/InterfaceScale.h"

struct DisplayArea;

//==============================================================================
// The whole interface is drawn at one scale factor, the option ui_scale (0 while not set). The
// scaler works out a default from the display's density, the largest scale at which the main
// window still fits the display's work area, and the steps offered in between; when the scale
// changes it rebuilds the interface on the message thread.
//
// One scaler, g_interface_scaler, created by HostApplication::initialise and deleted at shutdown.
// Rebuild requests while one is pending merge into one rebuild.
class InterfaceScaler : public juce::AsyncUpdater
{
public:
    InterfaceScaler();
    ~InterfaceScaler() override;

    // Any thread. ui_scale when g_interface_scaler exists and the scale is set, else 1.0.
    static double GetScaleFactor();

    // Any thread. ui_scale as it is, 0 while not set.
    static double GetRawScaleFactor();

    // The largest scale at which the main window fits, at least minimumScaleFactor.
    double GetMaxScaleFactor() const;

    // 1.0 when the largest scale is above 2.0 (a large display), else minimumScaleFactor.
    double GetMinScaleFactor() const;

    // A scale clamped into GetMinScaleFactor..GetMaxScaleFactor; a value that is not a number
    // gives 1.0 clamped.
    double ClampScaleFactor(double scale) const;

    // The scales the options offer, ascending. Message thread.
    const juce::Array<double>& GetScaleSteps() const { return scaleSteps; }

    // Message thread. Clamps the scale, stores it as ui_scale and requests a rebuild, after
    // which the options dialog reopens when asked.
    void SetScaleFactor(double scale, bool reopenOptions);

    // Message thread. Requests a rebuild at the current scale.
    void RequestRecreate(bool reopenOptions);

    // Any thread. From the request of a rebuild until it has finished.
    bool IsRecreating() const { return recreating.load(); }

    // Message thread. The largest scale at which a main window of the minimum layout size (at
    // scale 1) fits the work area, rounded down to a tenth (to the nearest 0.05 below scale 1),
    // and the steps from the minimum to it: 0.05 apart when the largest is below 1, else 0.1.
    // A work area or layout size without width or height leaves everything as it was and
    // returns false.
    bool CalculateMaxScaleFactor(const DisplayArea& workArea, int minLayoutWidth, int minLayoutHeight);

    // Message thread, through the asynchronous update. Reloads the look at ui_scale and
    // recreates the main window's content.
    void RecreateInterface();

    static constexpr double minimumScaleFactor = 0.7;
    static constexpr double largeDisplayMinScaleFactor = 1.0;
    static constexpr double initialMaxScaleFactor = InterfaceScale::initialMaxScaleFactor;  // until the display is measured
    static constexpr double standardDpi = 96.0;

private:
    void handleAsyncUpdate() override;

    bool reopenOptionsDialog = false;
    std::atomic<bool> recreating { false };
    std::atomic<double> m_max_scale_factor { initialMaxScaleFactor };  // read under the message-manager lock by the start-up thread
    juce::Array<double> scaleSteps;

    JUCE_DECLARE_NON_COPYABLE(InterfaceScaler)
};

// Owned by the application object; null before initialise and after shutdown.
extern InterfaceScaler* g_interface_scaler;

//==============================================================================
// Any thread (the start-up thread calls it): the default scale for the primary display, sqrt of
// its dpi over 96 rounded to two decimals (1.0 at 96 dpi or less), clamped into the range of
// g_interface_scaler. Takes the message-manager lock while it reads the display; when the
// calling thread is asked to exit meanwhile, the dpi read at start-up (g_display_dpi) is used.
double CalculateDefaultScale();

// The same for a given dpi and scaler, without touching the display.
double CalculateDefaultScale(double dpi, const InterfaceScaler& scaler);

// The scale for a dpi before clamping: sqrt(dpi / 96) rounded to two decimals, 1.0 at 96 or less.
double GetDpiScaleFactor(double dpi);

// Any thread. Makes the scale the interface scale unless ui_scale is already set: before the main
// window exists it stores it and sets the window scheme's metrics for it; afterwards it goes
// through InterfaceScaler::SetScaleFactor. Off the message thread it takes the message-manager
// lock, and does nothing when the calling thread is asked to exit before it gets it. A scale that
// is not a positive number is ignored.
void SetDefaultScale(double scale);

// Message thread. Measures the largest scale of g_interface_scaler for g_display_view_area and
// the window scheme's minimum layout size; nothing without g_interface_scaler or g_scheme.
void CalculateMaxScaleFactor();

// RoundScaleFactor (two decimals; 0 for "not set") is in core/InterfaceScale.h.
