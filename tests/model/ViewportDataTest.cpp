#include <gtest/gtest.h>

#include "model/ViewportData.h"

#include <limits>

TEST(ViewportData, SettersClampToTheBounds)
{
    ViewportData view;
    EXPECT_DOUBLE_EQ(view.GetStart(), 0.0);
    EXPECT_DOUBLE_EQ(view.GetEnd(), 24.0);
    EXPECT_DOUBLE_EQ(view.GetLowerBound(), 0.0);
    EXPECT_DOUBLE_EQ(view.GetUpperBound(), 600.0);

    struct Case
    {
        const char* what;
        double value, expected;
        bool setStart;
    };
    const Case cases[] = {
        { "start below lower bound", -5.0, 0.0, true },
        { "start at the top keeps the gap", 599.999, 599.99, true },
        { "start inside", 12.5, 12.5, true },
        { "end at 0 keeps the gap", 0.0, 0.01, false },
        { "end beyond upper bound", 900.0, 600.0, false },
        { "end inside", 30.0, 30.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ViewportData v;
        const double answer = c.setStart ? v.SetStart(c.value) : v.SetEnd(c.value);
        EXPECT_NEAR(answer, c.expected, 1e-9);
        EXPECT_NEAR(c.setStart ? v.GetStart() : v.GetEnd(), c.expected, 1e-9);
    }

    view.SetLowerBound(-3.0);
    view.SetUpperBound(-1.0);
    EXPECT_EQ(view.GetLowerBound(), 0.0);
    EXPECT_EQ(view.GetUpperBound(), 0.0);
}

TEST(ViewportData, ScrollKeepsTheLengthInsideTheBounds)
{
    ViewportData view;   // 0..24 of 0..600
    EXPECT_DOUBLE_EQ(view.ScrollTo(100.0), 124.0);
    EXPECT_DOUBLE_EQ(view.GetStart(), 100.0);
    EXPECT_DOUBLE_EQ(view.ScrollTo(590.0), 600.0);
    EXPECT_DOUBLE_EQ(view.GetStart(), 576.0);
    EXPECT_DOUBLE_EQ(view.ScrollTo(-50.0), 24.0);
    EXPECT_DOUBLE_EQ(view.GetStart(), 0.0);
}

TEST(ViewportData, ZoomAndRefusals)
{
    struct Case
    {
        const char* what;
        double start, end, upper, anchor;
        bool limit;
        double factor;
        bool drumSound;
        double sampleRate;
        double expectedStart, expectedEnd;
    };
    const Case cases[] = {
        { "in around anchor at 0", 0, 24, 600, 0, false, 0.5, false, 44100, 0, 12 },
        { "out around anchor at 0", 0, 12, 600, 0, false, 2.0, false, 44100, 0, 24 },
        { "anchor outside: middle", 10, 20, 600, 50, false, 0.5, false, 44100, 12.5, 17.5 },
        { "out clamped to the bounds", 0, 400, 600, 0, false, 2.0, false, 44100, 0, 600 },
        { "in refused below 0.125", 1, 1.12, 600, 1, false, 0.5, false, 44100, 1, 1.12 },
        { "in allowed at 0.125", 1, 1.125, 600, 1, false, 0.5, false, 44100, 1, 1.0625 },
        { "drum sound in refused below 400", 0, 399, 100000, 0, false, 0.5, true, 44100, 0, 399 },
        { "drum sound in allowed at 400", 0, 400, 100000, 0, false, 0.5, true, 44100, 0, 200 },
        // 2^31 - 1 samples at 120 bpm and 44100 Hz are about 97391 quarter notes.
        { "drum sound out refused beyond the sample range", 0, 97400, 300000, 0, false, 2.0, true, 44100, 0, 97400 },
        { "drum sound out allowed below it", 0, 97300, 300000, 0, false, 2.0, true, 44100, 0, 194600 },
        { "drum sound out refused without a rate", 0, 500, 100000, 0, false, 2.0, true, 0, 0, 500 },
        { "limit: 7200 long ignores in", 0, 7200, 10000, 0, true, 0.5, false, 44100, 0, 7200 },
        { "limit: 7200 long ignores out", 0, 7200, 10000, 0, true, 2.0, false, 44100, 0, 7200 },
        { "limit: out raises the upper bound", 0, 400, 600, 0, true, 2.0, false, 44100, 0, 800 },
        { "limit: no raise at half the span", 0, 2000, 2000, 0, true, 2.0, false, 44100, 0, 2000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ViewportData view;
        view.SetUpperBound(c.upper);
        view.SetEnd(c.end);
        view.SetStart(c.start);
        view.SetZoomAnchor(c.anchor);
        if (c.limit)
            view.EnableZoomLimit();
        view.Zoom(c.factor, c.drumSound, c.sampleRate);
        EXPECT_NEAR(view.GetStart(), c.expectedStart, 1e-9);
        EXPECT_NEAR(view.GetEnd(), c.expectedEnd, 1e-9);
    }
}

TEST(ViewportData, ZoomingInStopsAtTheSmallestLength)
{
    ViewportData view;
    for (int i = 0; i < 40; ++i)
        view.ZoomIn(false, 44100.0);
    // 24 halves down to 0.09375 (the first length below 0.125), then stops.
    EXPECT_NEAR(view.GetLength(), 0.09375, 1e-12);
    view.ZoomOut(false, 44100.0);
    EXPECT_NEAR(view.GetLength(), 0.1875, 1e-12);
}

TEST(ViewportData, LimitRaisesUpperBoundThroughTheVirtualSlot)
{
    struct CountingViewport : ViewportData
    {
        int raises = 0;
        void SetUpperBound(double value) override
        {
            ++raises;
            ViewportData::SetUpperBound(value);
        }
    };
    CountingViewport view;
    view.SetEnd(400.0);
    view.EnableZoomLimit();
    view.ZoomOut(false, 44100.0);
    EXPECT_EQ(view.raises, 1);
    EXPECT_DOUBLE_EQ(view.GetUpperBound(), 800.0);
}

TEST(ViewportData, XmlRoundTripAndRepairs)
{
    ViewportData written;
    written.SetUpperBound(1000.0);
    written.SetEnd(333.3333333333333);
    written.SetStart(1.0 / 3.0);
    written.SetLowerBound(0.125);
    juce::XmlElement element("song");
    written.WriteXml(&element);
    ASSERT_EQ(element.getNumAttributes(), 4);
    EXPECT_EQ(element.getAttributeName(0), "viewport_start");
    EXPECT_EQ(element.getAttributeName(1), "viewport_end");
    EXPECT_EQ(element.getAttributeName(2), "viewport_lower_bound");
    EXPECT_EQ(element.getAttributeName(3), "viewport_upper_bound");

    ViewportData read;
    read.ReadXml(&element);
    EXPECT_EQ(read.GetStart(), written.GetStart());
    EXPECT_EQ(read.GetEnd(), written.GetEnd());
    EXPECT_EQ(read.GetLowerBound(), 0.125);
    EXPECT_EQ(read.GetUpperBound(), 1000.0);

    struct Case
    {
        const char* what;
        const char* start;
        const char* end;
        const char* lower;
        const char* upper;
        double expectedStart, expectedEnd, expectedLower, expectedUpper;
    };
    const Case cases[] = {
        { "negative start", "-3", "24", "0", "600", 0, 24, 0, 600 },
        { "upper below end", "2", "24", "0", "10", 2, 10, 0, 10 },
        { "upper at lower", "0", "24", "50", "50", 0, 24, 0, 50 },
        { "end at start", "8", "8", "3", "600", 3, 8, 3, 600 },
        { "not numbers", "x", "24", "y", "600", 0, 24, 0, 600 },
        { "missing attributes keep the values", nullptr, nullptr, nullptr, nullptr, 0, 24, 0, 600 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::XmlElement e("song");
        if (c.start != nullptr)
        {
            e.setAttribute("viewport_start", c.start);
            e.setAttribute("viewport_end", c.end);
            e.setAttribute("viewport_lower_bound", c.lower);
            e.setAttribute("viewport_upper_bound", c.upper);
        }
        ViewportData v;
        v.ReadXml(&e);
        EXPECT_DOUBLE_EQ(v.GetStart(), c.expectedStart);
        EXPECT_DOUBLE_EQ(v.GetEnd(), c.expectedEnd);
        EXPECT_DOUBLE_EQ(v.GetLowerBound(), c.expectedLower);
        EXPECT_DOUBLE_EQ(v.GetUpperBound(), c.expectedUpper);
    }

    ViewportData untouched;
    untouched.ReadXml(nullptr);
    untouched.WriteXml(nullptr);
    EXPECT_DOUBLE_EQ(untouched.GetEnd(), 24.0);
}
