#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <vector>

#include "common/TestHome.h"
#include "core/AppGlobals.h"
#include "core/FolderHelpers.h"
#include "core/Options.h"
#include "core/SessionLogger.h"
#include "gui/InterfaceScaler.h"
#include "gui/WindowScheme.h"

namespace InterfaceScalerTestSupport
{
// Pumps the message loop until the condition holds or the time is up.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 3000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

// Runs a function on a thread of its own, as the start-up thread runs the default scale.
class FunctionThread : public juce::Thread
{
public:
    explicit FunctionThread(std::function<void()> f) : juce::Thread("Scaler Test Thread"), body(std::move(f)) {}
    ~FunctionThread() override { stopThread(5000); }
    void run() override
    {
        body();
        done = true;
    }
    std::atomic<bool> done { false };

private:
    std::function<void()> body;
};

void ExpectSteps(const juce::Array<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ((size_t) actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(actual[(int) i], expected[i]) << "step " << i; // exactly the decimal figure
}

InterfaceMetrics MetricsAt(double scale)
{
    InterfaceMetrics metrics;
    metrics.Reset();
    metrics.Scale(scale);
    return metrics;
}

void ExpectSameLayout(const InterfaceMetrics& a, const InterfaceMetrics& b)
{
    EXPECT_EQ(a.baseUnit, b.baseUnit);
    EXPECT_EQ(a.rowHeight, b.rowHeight);
    EXPECT_EQ(a.minMainWindowWidth, b.minMainWindowWidth);
    EXPECT_EQ(a.minMainWindowHeight, b.minMainWindowHeight);
}
} // namespace InterfaceScalerTestSupport

// The process-wide objects the scaler reads, with this test's own scaler and window scheme in
// place and everything restored afterwards. Log lines go to a logs folder of the test's own.
class InterfaceScalerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedScaler = g_interface_scaler;
        savedScheme = g_scheme;
        savedMainWindow = g_main_window;
        savedUiScale = g_options.ui_scale;
        savedViewArea = g_display_view_area;
        savedDpi = g_display_dpi;
        savedLogsFolder = GetLogsFolder();

        logs = home.GetFolder().getChildFile("logs");
        logs.createDirectory();
        SetLogsFolder(logs);
        ResetSessionLogForTesting();

        g_interface_scaler = &scaler;
        g_scheme = &scheme;
        g_main_window = nullptr;
        g_options.ui_scale = 0.0;
    }

    void TearDown() override
    {
        g_interface_scaler = savedScaler;
        g_scheme = savedScheme;
        g_main_window = savedMainWindow;
        g_options.ui_scale = savedUiScale;
        g_display_view_area = savedViewArea;
        g_display_dpi = savedDpi;
        SetLogsFolder(savedLogsFolder);
        ResetSessionLogForTesting();
    }

    // A display on which a 1000 x 600 layout fits at 1.7 at most.
    void MeasureFullHdDisplay() { ASSERT_TRUE(scaler.CalculateMaxScaleFactor({ 0, 0, 1920, 1040 }, 1000, 600)); }

    juce::StringArray LogTexts() const
    {
        juce::StringArray texts;
        const auto content = logs.getChildFile("sessionlog_current.txt").loadFileAsString();
        for (const auto& line : juce::StringArray::fromTokens(content, "\n", ""))
            if (line.isNotEmpty())
                texts.add(line.fromFirstOccurrenceOf("] ", false, false).upToLastOccurrenceOf("\r", false, false));
        return texts;
    }

    TestHome home;
    juce::File logs;
    InterfaceScaler scaler;
    WindowScheme scheme;

private:
    InterfaceScaler* savedScaler = nullptr;
    WindowScheme* savedScheme = nullptr;
    MainWindow* savedMainWindow = nullptr;
    double savedUiScale = 0.0;
    DisplayArea savedViewArea;
    double savedDpi = 0.0;
    juce::File savedLogsFolder;
};

//==============================================================================
TEST(InterfaceScalerDpi, ScaleFollowsTheSquareRootOfTheDensityInHundredths)
{
    const struct
    {
        double dpi, scale;
    } cases[] = {
        { 0.0, 1.0 }, { 72.0, 1.0 }, { 96.0, 1.0 }, { 97.0, 1.01 }, { 120.0, 1.12 },
        { 144.0, 1.22 }, { 192.0, 1.41 }, { 288.0, 1.73 }, { std::numeric_limits<double>::quiet_NaN(), 1.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetDpiScaleFactor(c.dpi), c.scale) << "dpi " << c.dpi;
}

TEST(InterfaceScalerRounding, RoundsToHundredthsAndTreatsNonsenseAsNotSet)
{
    const auto inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double value, rounded;
    } cases[] = {
        { 1.226, 1.23 }, { 0.994, 0.99 }, { 3.0, 3.0 }, { 1.5, 1.5 }, { 0.0, 0.0 }, { 0.004, 0.0 },
        { -1.5, 0.0 }, { inf, 0.0 }, { -inf, 0.0 }, { std::numeric_limits<double>::quiet_NaN(), 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(InterfaceScale::RoundScaleFactor(c.value), c.rounded) << "value " << c.value;
}

TEST_F(InterfaceScalerTest, MaximumAndStepsFollowTheWorkArea)
{
    using InterfaceScalerTestSupport::ExpectSteps;
    const struct
    {
        int w, h, mw, mh;
        double max, min;
        std::vector<double> steps;
    } cases[] = {
        // 1.92 wide, 1.733 high: down to a tenth, steps of 0.1
        { 1920, 1040, 1000, 600, 1.7, 0.7, { 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7 } },
        // smaller than the layout (0.83): the nearest 0.05, steps of 0.05
        { 830, 1000, 1000, 600, 0.85, 0.7, { 0.70, 0.75, 0.80, 0.85 } },
        // far too small: the maximum never goes below 0.7
        { 500, 300, 1000, 600, 0.7, 0.7, { 0.7 } },
        // exactly 2.0 is not a large display
        { 2000, 1200, 1000, 600, 2.0, 0.7,
          { 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 2.0 } },
        // above 2.0 the minimum rises to 1.0
        { 3000, 1400, 1000, 600, 2.3, 1.0,
          { 1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 2.0, 2.1, 2.2, 2.3 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String::formatted("%d x %d for %d x %d", c.w, c.h, c.mw, c.mh).toStdString());
        ASSERT_TRUE(scaler.CalculateMaxScaleFactor({ 0, 0, c.w, c.h }, c.mw, c.mh));
        EXPECT_EQ(scaler.GetMaxScaleFactor(), c.max);
        EXPECT_NEAR(scaler.GetMinScaleFactor(), c.min, 1e-9);
        ExpectSteps(scaler.GetScaleSteps(), c.steps);
    }
}

TEST_F(InterfaceScalerTest, AnEmptyWorkAreaOrLayoutKeepsTheLastMeasurement)
{
    MeasureFullHdDisplay();
    const auto steps = scaler.GetScaleSteps();

    EXPECT_FALSE(scaler.CalculateMaxScaleFactor({ 0, 0, 0, 0 }, 1000, 600));
    EXPECT_FALSE(scaler.CalculateMaxScaleFactor({ 0, 0, 1920, 1040 }, 0, 600));
    EXPECT_FALSE(scaler.CalculateMaxScaleFactor({ 0, 0, 1920, -5 }, 1000, 600));

    EXPECT_NEAR(scaler.GetMaxScaleFactor(), 1.7, 1e-9);
    EXPECT_EQ(scaler.GetScaleSteps(), steps);
}

TEST_F(InterfaceScalerTest, GlobalMeasurementUsesTheViewAreaAndTheSchemesMinimumLayout)
{
    // 845 x 459 at scale 1 on a 1920 x 1040 work area: 2.27 wide, 2.27 high
    g_display_view_area = { 0, 40, 1920, 1040 };
    CalculateMaxScaleFactor();
    EXPECT_NEAR(scaler.GetMaxScaleFactor(), 2.2, 1e-9);
    EXPECT_NEAR(scaler.GetMinScaleFactor(), 1.0, 1e-9);

    // without a window scheme nothing is measured
    g_scheme = nullptr;
    g_display_view_area = { 0, 0, 800, 600 };
    CalculateMaxScaleFactor();
    EXPECT_NEAR(scaler.GetMaxScaleFactor(), 2.2, 1e-9);
}

TEST_F(InterfaceScalerTest, DefaultScaleIsClampedIntoTheScalersRange)
{
    // Not yet measured: up to 3.0, and 1.0 at least.
    EXPECT_NEAR(CalculateDefaultScale(144.0, scaler), 1.22, 1e-9);
    EXPECT_NEAR(CalculateDefaultScale(72.0, scaler), 1.0, 1e-9);

    ASSERT_TRUE(scaler.CalculateMaxScaleFactor({ 0, 0, 1280, 700 }, 1000, 600)); // up to 1.1
    EXPECT_NEAR(CalculateDefaultScale(192.0, scaler), 1.1, 1e-9);
    EXPECT_NEAR(CalculateDefaultScale(96.0, scaler), 1.0, 1e-9);
}

TEST_F(InterfaceScalerTest, ScaleFactorIsOneUntilTheScalerAndTheScaleExist)
{
    EXPECT_DOUBLE_EQ(InterfaceScaler::GetScaleFactor(), 1.0); // ui_scale not set
    EXPECT_DOUBLE_EQ(InterfaceScaler::GetRawScaleFactor(), 0.0);

    g_options.ui_scale = 1.5;
    EXPECT_DOUBLE_EQ(InterfaceScaler::GetScaleFactor(), 1.5);

    g_interface_scaler = nullptr;
    EXPECT_DOUBLE_EQ(InterfaceScaler::GetScaleFactor(), 1.0);
    EXPECT_DOUBLE_EQ(InterfaceScaler::GetRawScaleFactor(), 1.5);
}

TEST_F(InterfaceScalerTest, SetScaleFactorClampsAndRebuildsLaterOnTheMessageThread)
{
    using namespace InterfaceScalerTestSupport;
    MeasureFullHdDisplay();

    const struct
    {
        double requested, stored;
    } cases[] = {
        { 1.25, 1.25 }, { 3.0, 1.7 }, { 0.2, 0.7 }, { std::numeric_limits<double>::quiet_NaN(), 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.requested);
        const auto schemeScaleBefore = scheme.GetScale();
        scaler.SetScaleFactor(c.requested, false);

        EXPECT_NEAR(g_options.ui_scale, c.stored, 1e-9);
        EXPECT_TRUE(scaler.IsRecreating());
        EXPECT_DOUBLE_EQ(scheme.GetScale(), schemeScaleBefore); // nothing rebuilt yet

        ASSERT_TRUE(PumpUntil([this] { return !scaler.IsRecreating(); }));
        EXPECT_NEAR(scheme.GetScale(), c.stored, 1e-9);
        ExpectSameLayout(scheme.metrics, MetricsAt(c.stored));
    }
}

TEST_F(InterfaceScalerTest, RebuildWithoutAScaleUsesScaleOne)
{
    using namespace InterfaceScalerTestSupport;
    scaler.RequestRecreate(true);
    EXPECT_TRUE(scaler.IsRecreating());
    ASSERT_TRUE(PumpUntil([this] { return !scaler.IsRecreating(); }));

    EXPECT_DOUBLE_EQ(scheme.GetScale(), 1.0);
    ExpectSameLayout(scheme.metrics, MetricsAt(1.0));
    EXPECT_DOUBLE_EQ(g_options.ui_scale, 0.0);
}

TEST_F(InterfaceScalerTest, DefaultScaleNeverReplacesAScaleThatIsSet)
{
    using namespace InterfaceScalerTestSupport;
    SetDefaultScale(1.3);
    EXPECT_DOUBLE_EQ(g_options.ui_scale, 1.3);
    ExpectSameLayout(scheme.metrics, MetricsAt(1.3));
    EXPECT_DOUBLE_EQ(scheme.GetScale(), 0.0); // only the metrics; the full rebuild comes later

    SetDefaultScale(1.1);
    EXPECT_DOUBLE_EQ(g_options.ui_scale, 1.3);

    SetDefaultScale(std::numeric_limits<double>::quiet_NaN());
    SetDefaultScale(-1.0);
    EXPECT_DOUBLE_EQ(g_options.ui_scale, 1.3);
}

TEST_F(InterfaceScalerTest, DefaultScaleFromTheStartupThreadWaitsForTheMessageThread)
{
    using namespace InterfaceScalerTestSupport;
    std::atomic<double> result { 0.0 };
    FunctionThread thread([&] {
        result = CalculateDefaultScale();
        SetDefaultScale(result);
    });
    thread.startThread();
    ASSERT_TRUE(PumpUntil([&] { return thread.done.load(); }));

    EXPECT_GE(result.load(), 1.0);
    EXPECT_DOUBLE_EQ(g_options.ui_scale, result.load());
    ExpectSameLayout(scheme.metrics, MetricsAt(result.load()));
}

TEST_F(InterfaceScalerTest, StartupThreadAskedToExitStopsWaitingForTheMessageThread)
{
    // Shutdown stops the start-up thread from the message thread, which then pumps no messages:
    // a thread waiting for the message-manager lock must give up rather than hang shutdown.
    g_display_dpi = 144.0;
    std::atomic<double> result { 0.0 };
    InterfaceScalerTestSupport::FunctionThread thread([&] {
        result = CalculateDefaultScale();
        SetDefaultScale(result);
    });
    thread.startThread();
    juce::Thread::sleep(100); // the thread now waits for the lock: this thread pumps nothing

    thread.signalThreadShouldExit();
    EXPECT_TRUE(thread.stopThread(3000));

    EXPECT_NEAR(result.load(), 1.22, 1e-9); // the dpi read at start-up
    EXPECT_DOUBLE_EQ(g_options.ui_scale, 0.0);
}

TEST_F(InterfaceScalerTest, WritesItsFindingsToTheSessionLog)
{
    MeasureFullHdDisplay();
    scaler.SetScaleFactor(1.2, false);
    CalculateDefaultScale(144.0, scaler);
    InterfaceScalerTestSupport::PumpUntil([this] { return !scaler.IsRecreating(); });

    const auto texts = LogTexts();
    EXPECT_TRUE(texts.contains("[CalculateMaxScaleFactor()] Screen size w 1920 h 1040, w_max 1.920 h_max 1.733 "
                               "min w 1000.000 min h 600.000"))
        << texts.joinIntoString("\n");
    EXPECT_TRUE(texts.contains("[CalculateMaxScaleFactor()] m_max_scale_factor = 1.700000"));
    EXPECT_TRUE(texts.contains("[SetScaleFactor()] scale_factor = 1.200000"));
    EXPECT_TRUE(texts.contains("[CalculateDefaultScale()] default scale_factor = 1.220000, dpi = 144.000000, "
                               "standard dpi = 96.000000"));
    EXPECT_TRUE(texts.contains("[InterfaceScaler::RecreateInterface()] ui_scale=1.20"));
    EXPECT_TRUE(texts.contains("[InterfaceScaler::RecreateInterface()] g_scheme->Initialize"));
}
