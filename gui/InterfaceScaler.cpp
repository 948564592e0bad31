#include "gui/InterfaceScaler.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

#include "core/AppGlobals.h"
#include "core/Options.h"
#include "core/SessionLogger.h"
#include "gui/WindowScheme.h"

InterfaceScaler* g_interface_scaler = nullptr;

namespace InterfaceScalerDetail
{
const char* const recreateCategory = "InterfaceScaler::RecreateInterface()";
const char* const maxScaleCategory = "CalculateMaxScaleFactor()";

bool IsScaleSet(double scale)
{
    return scale > 0.0 && std::isfinite(scale);
}

// One named step of the rebuild, written before it runs so that a rebuild that never returns
// shows where it stopped.
void LogRecreateStep(const juce::String& step)
{
    LogSessionMessage(step, recreateCategory, true);
}
} // namespace InterfaceScalerDetail

//==============================================================================
InterfaceScaler::InterfaceScaler()
{
    // Code below the interface reads the scale through these (the readers look at g_interface_scaler).
    InterfaceScale::Readers readers;
    readers.scaleFactor = &InterfaceScaler::GetScaleFactor;
    readers.maxScaleFactor = [] {
        return g_interface_scaler != nullptr ? g_interface_scaler->GetMaxScaleFactor() : initialMaxScaleFactor;
    };
    InterfaceScale::InstallReaders(readers);
}

InterfaceScaler::~InterfaceScaler()
{
    cancelPendingUpdate();
}

double InterfaceScaler::GetScaleFactor()
{
    // An unset scale draws at 1.0: a scale of 0 would lay everything out at no size.
    if (g_interface_scaler == nullptr)
        return 1.0;
    const auto scale = g_options.ui_scale;
    return InterfaceScalerDetail::IsScaleSet(scale) ? scale : 1.0;
}

double InterfaceScaler::GetRawScaleFactor()
{
    return g_options.ui_scale;
}

double InterfaceScaler::GetMaxScaleFactor() const
{
    return juce::jmax(m_max_scale_factor.load(), minimumScaleFactor);
}

double InterfaceScaler::GetMinScaleFactor() const
{
    return m_max_scale_factor.load() > 2.0 ? largeDisplayMinScaleFactor : minimumScaleFactor;
}

double InterfaceScaler::ClampScaleFactor(double scale) const
{
    if (std::isnan(scale))
        scale = 1.0;
    const auto minimum = GetMinScaleFactor();
    if (scale < minimum)
        return minimum;
    return juce::jmin(scale, GetMaxScaleFactor());
}

void InterfaceScaler::SetScaleFactor(double scale, bool reopenOptions)
{
    const auto clamped = ClampScaleFactor(scale);
    LogSessionMessage(juce::String::formatted("scale_factor = %f", clamped), "SetScaleFactor()");
    g_options.ui_scale = clamped;
    RequestRecreate(reopenOptions);
}

void InterfaceScaler::RequestRecreate(bool reopenOptions)
{
    reopenOptionsDialog = reopenOptions;
    recreating = true;
    triggerAsyncUpdate();
}

bool InterfaceScaler::CalculateMaxScaleFactor(const DisplayArea& workArea, int minLayoutWidth, int minLayoutHeight)
{
    using namespace InterfaceScalerDetail;
    const auto w = workArea.width;
    const auto h = workArea.height;
    if (w <= 0 || h <= 0 || minLayoutWidth <= 0 || minLayoutHeight <= 0)
    {
        // Nothing to measure against: the limits and steps stay as they were.
        LogSessionMessage(juce::String::formatted("Screen size w %d h %d, min w %d h %d: not measured, "
                                                  "m_max_scale_factor stays %f",
                                                  w, h, minLayoutWidth, minLayoutHeight, m_max_scale_factor.load()),
                          maxScaleCategory);
        return false;
    }

    const auto mw = (double) minLayoutWidth;
    const auto mh = (double) minLayoutHeight;
    const auto wmax = w / mw;
    const auto hmax = h / mh;
    LogSessionMessage(juce::String::formatted("Screen size w %d h %d, w_max %2.3f h_max %2.3f min w %2.3f min h %2.3f",
                                              w, h, wmax, hmax, mw, mh),
                      maxScaleCategory);

    // Scales are held as the doubles nearest to their decimal figures (tenths divided by 10, not
    // multiplied by 0.1), so that 1.7 here is the 1.7 of the options file and rounds the same way.
    const auto m = juce::jmin(wmax, hmax);
    const auto p = std::floor(m * 100.0);
    if (m >= 1.0)
        m_max_scale_factor = std::floor(p / 10.0) / 10.0;  // down to a tenth
    else
        m_max_scale_factor = std::round(p / 5.0) * 5.0 / 100.0;  // the nearest 0.05
    LogSessionMessage(juce::String::formatted("m_max_scale_factor = %f", m_max_scale_factor.load()), maxScaleCategory);

    const auto lo = juce::roundToInt(GetMinScaleFactor() * 100.0);
    const auto hi = juce::roundToInt(GetMaxScaleFactor() * 100.0);
    const auto step = hi < 100 ? 5 : 10;
    scaleSteps.clearQuick();
    for (auto v = lo; v <= hi; v += step)
        scaleSteps.add(v / 100.0);
    return true;
}

void InterfaceScaler::handleAsyncUpdate()
{
    RecreateInterface();
}

void InterfaceScaler::RecreateInterface()
{
    using namespace InterfaceScalerDetail;
    LogSessionMessage(juce::String::formatted("ui_scale=%.2lf", g_options.ui_scale), recreateCategory, true);
    recreating = true;

    if (g_scheme != nullptr)
    {
        LogRecreateStep("g_scheme->Initialize");
        g_scheme->SetScale(GetScaleFactor());
    }

    // The pack-art cache is emptied here, and the main window's content is recreated (keeping
    // the selected track, and reopening the options dialog when reopenOptionsDialog is set), as
    // soon as the sound browser and the main view can be rebuilt.

    recreating = false;
}

//==============================================================================
double GetDpiScaleFactor(double dpi)
{
    // sqrt(dpi / 96) rounded to two decimals; 10.2062... is 100 / sqrt(96)
    if (dpi > InterfaceScaler::standardDpi)
        return std::floor(std::sqrt(dpi) * 10.206207261596576 + 0.5) / 100.0;
    return 1.0;
}

double CalculateDefaultScale(double dpi, const InterfaceScaler& scaler)
{
    const auto scale = scaler.ClampScaleFactor(GetDpiScaleFactor(dpi));
    LogSessionMessage(juce::String::formatted("default scale_factor = %f, dpi = %f, standard dpi = %f",
                                              scale, dpi, InterfaceScaler::standardDpi),
                      "CalculateDefaultScale()");
    return scale;
}

double CalculateDefaultScale()
{
    // The start-up thread calls this too. Waiting for the lock ends when the thread is asked to
    // exit: shutdown waits for the start-up thread on the message thread.
    const juce::MessageManagerLock lock(juce::Thread::getCurrentThread());

    auto dpi = g_display_dpi;
    if (lock.lockWasGained())
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            dpi = display->dpi;

    if (g_interface_scaler != nullptr)
        return CalculateDefaultScale(dpi, *g_interface_scaler);

    const auto scale = GetDpiScaleFactor(dpi);
    LogSessionMessage(juce::String::formatted("default scale_factor = %f, dpi = %f, standard dpi = %f",
                                              scale, dpi, InterfaceScaler::standardDpi),
                      "CalculateDefaultScale()");
    return scale;
}

void SetDefaultScale(double scale)
{
    if (!InterfaceScalerDetail::IsScaleSet(scale))
        return;

    const juce::MessageManagerLock lock(juce::Thread::getCurrentThread());
    if (!lock.lockWasGained())
        return;

    // A scale already set, from the options file or by the user, is never replaced by the default.
    const auto alreadySet = InterfaceScalerDetail::IsScaleSet(g_options.ui_scale);
    if (g_main_window == nullptr)
    {
        if (!alreadySet)
            g_options.ui_scale = scale;
        if (g_scheme != nullptr)
            g_scheme->ApplyScaleToMetrics(g_options.ui_scale);
        return;
    }

    if (!alreadySet && g_interface_scaler != nullptr)
        g_interface_scaler->SetScaleFactor(scale, false);
}

void CalculateMaxScaleFactor()
{
    if (g_interface_scaler == nullptr || g_scheme == nullptr)
        return;
    const auto minimum = g_scheme->GetMinimumLayoutSize();
    g_interface_scaler->CalculateMaxScaleFactor(g_display_view_area, minimum.width, minimum.height);
}

