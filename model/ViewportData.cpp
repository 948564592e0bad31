#include "model/ViewportData.h"

#include "core/MusicalTime.h"
#include "core/NumericCompare.h"
#include "core/XmlHelpers.h"

#include <cmath>

namespace ViewportDataDetail
{
const char* const startAttribute = "viewport_start";
const char* const endAttribute = "viewport_end";
const char* const lowerBoundAttribute = "viewport_lower_bound";
const char* const upperBoundAttribute = "viewport_upper_bound";

// Zooming in stops below these lengths; zooming out beyond the largest 32-bit sample count.
constexpr double smallestDrumSoundLength = 400.0;
constexpr double smallestTimelineLength = 0.125;
constexpr double largestSampleCount = 2147483647.0;
constexpr double drumSoundReferenceTempo = 120.0;

// x when it is above 0, else 0 (also for NaN).
double PositiveOrZero(double x)
{
    return x > 0.0 ? x : 0.0;
}

// juce::jlimit asserts on an empty range: the lower limit wins there, as a max-then-min would.
double LimitToRange(double lower, double upper, double x)
{
    return std::max(lower, std::min(upper, x));
}
} // namespace ViewportDataDetail

ViewportData::ViewportData() = default;
ViewportData::~ViewportData() = default;

double ViewportData::SetStart(double x)
{
    start = ViewportDataDetail::LimitToRange(lowerBound, upperBound - minimumGap, x);
    return start;
}

double ViewportData::SetEnd(double x)
{
    end = ViewportDataDetail::LimitToRange(lowerBound + minimumGap, upperBound, x);
    return end;
}

void ViewportData::SetLowerBound(double value)
{
    lowerBound = ViewportDataDetail::PositiveOrZero(value);
}

void ViewportData::SetUpperBound(double value)
{
    upperBound = ViewportDataDetail::PositiveOrZero(value);
}

double ViewportData::ScrollTo(double position)
{
    const double length = GetLength();
    const double s = ViewportDataDetail::LimitToRange(lowerBound, upperBound - length, position);
    SetStart(s);
    return SetEnd(s + length);
}

void ViewportData::Zoom(double factor, bool drumSound, double sampleRate)
{
    using namespace ViewportDataDetail;
    const double length = GetLength();
    if (zoomLimitOn && length >= maximumSpan)
        return;

    if (factor > 1.0)
    {
        const double longest = drumSound
            ? SamplesToBeats(largestSampleCount, drumSoundReferenceTempo, sampleRate, sampleRate)
            : largestSampleCount;
        if (longest < length)
            return;
    }
    else if (factor < 1.0)
    {
        if (length < (drumSound ? smallestDrumSoundLength : smallestTimelineLength))
            return;
    }

    const double centre = (zoomAnchor >= start && zoomAnchor <= end) ? zoomAnchor : start + length / 2.0;
    const double newStart = LimitToRange(lowerBound, upperBound, centre - (centre - start) * factor);
    double newEnd = centre + (end - centre) * factor;

    if (zoomLimitOn && factor > 0.0 && newEnd > upperBound && newEnd < maximumSpan / 2.0)
    {
        SetUpperBound(newEnd);
        newEnd = LimitToRange(lowerBound, upperBound, newEnd);
    }

    if (newStart < newEnd)
    {
        SetStart(newStart);
        SetEnd(newEnd);
    }
}

void ViewportData::ZoomIn(bool drumSound, double sampleRate)
{
    Zoom(0.5, drumSound, sampleRate);
}

void ViewportData::ZoomOut(bool drumSound, double sampleRate)
{
    Zoom(2.0, drumSound, sampleRate);
}

void ViewportData::EnableZoomLimit()
{
    zoomLimitOn = true;
    maximumSpan = limitedMaximumSpan;
}

void ViewportData::CopyFrom(const ViewportData& other)
{
    start = other.start;
    end = other.end;
    lowerBound = other.lowerBound;
    upperBound = other.upperBound;
}

void ViewportData::ReadXml(const juce::XmlElement* element)
{
    using namespace ViewportDataDetail;
    if (element == nullptr)
        return;

    start = PositiveOrZero(element->getDoubleAttribute(startAttribute, start));
    end = PositiveOrZero(element->getDoubleAttribute(endAttribute, end));
    lowerBound = PositiveOrZero(element->getDoubleAttribute(lowerBoundAttribute, lowerBound));
    upperBound = PositiveOrZero(element->getDoubleAttribute(upperBoundAttribute, upperBound));

    if (std::isinf(start))
        start = 0.0;
    if (std::isinf(lowerBound))
        lowerBound = 0.0;
    if (std::isinf(end))
        end = 4.0;
    if (std::isinf(upperBound))
        upperBound = 4.0;

    if (LessOrNearlyEqual(upperBound, lowerBound, g_compare_tolerance))
        lowerBound = 0.0;
    if (LessOrNearlyEqual(upperBound, end, g_compare_tolerance))
        end = upperBound;
    if (LessOrNearlyEqual(end, start, g_compare_tolerance))
        start = lowerBound;
}

void ViewportData::WriteXml(juce::XmlElement* element) const
{
    using namespace ViewportDataDetail;
    if (element == nullptr)
        return;
    element->setAttribute(startAttribute, FormatXmlDouble(start));
    element->setAttribute(endAttribute, FormatXmlDouble(end));
    element->setAttribute(lowerBoundAttribute, FormatXmlDouble(lowerBound));
    element->setAttribute(upperBoundAttribute, FormatXmlDouble(upperBound));
}
