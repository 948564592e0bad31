#include "model/AutomationPoint.h"

#include "core/NumericCompare.h"
#include "core/XmlHelpers.h"

namespace AutomationPointDetail
{
// An end slope of the control cubic: gentle slopes are softened to s * |s|.
double SoftenSlope(double s)
{
    return (s > -0.75 && s < 0.75) ? s * std::abs(s) : s;
}

// The cubic on [x0, x1] with end values y0, y1 and end slopes d0, d1, as powers of (x - x0).
void MakeHermiteInterval(double x0, double y0, double d0, double x1, double y1, double d1, double (&c)[4])
{
    const double h = x1 - x0;
    const double slope = (y1 - y0) / h;
    c[0] = y0;
    c[1] = d0;
    c[2] = (3.0 * slope - 2.0 * d0 - d1) / h;
    c[3] = (d0 + d1 - 2.0 * slope) / (h * h);
}
} // namespace AutomationPointDetail

//==============================================================================
double AutomationPoint::SplineTable::Evaluate(double x) const
{
    if (! valid)
        return 0.0;

    const int interval = x < knots[1] ? 0 : 1;
    const double t = x - knots[interval];
    const double* c = coefficients[interval];
    return c[0] + t * (c[1] + t * (c[2] + t * c[3]));
}

//==============================================================================
AutomationPoint::AutomationPoint(double newPosition, double newValue, int newType)
    : value(newValue), type(newType)
{
    SetPosition(newPosition);
}

AutomationPoint::AutomationPoint(const AutomationPoint& other)
    : juce::ReferenceCountedObject(),
      position(other.position),
      value(other.value),
      lowRange(other.lowRange),
      highRange(other.highRange),
      type(other.type),
      spline(other.spline)
{
}

void AutomationPoint::SetPosition(double newPosition)
{
    position = newPosition < 0.0 ? 0.0 : newPosition;
}

double AutomationPoint::GetNormalizedValue() const
{
    const double span = highRange - lowRange;
    if (span <= 0.0)
        return 0.0;
    return juce::jlimit(0.0, 1.0, (value - lowRange) / span);
}

int AutomationPoint::ComparePositions(const AutomationPoint& a, const AutomationPoint& b)
{
    if (ApproximatelyEqual(a.position, b.position, g_compare_tolerance))
        return 0;
    return a.position < b.position ? -1 : 1;
}

bool AutomationPoint::BuildSpline(double x0, double y0, double x1, double y1, double x2, double y2)
{
    if (! (x0 < x1 && x1 < x2))
        return false;

    const double d0 = AutomationPointDetail::SoftenSlope(GetSlope(x0, y0, x1, y1));
    const double d1 = GetSlope(x0, y0, x2, y2);
    const double d2 = AutomationPointDetail::SoftenSlope(GetSlope(x1, y1, x2, y2));

    SplineTable table;
    table.knots[0] = x0;
    table.knots[1] = x1;
    table.knots[2] = x2;
    AutomationPointDetail::MakeHermiteInterval(x0, y0, d0, x1, y1, d1, table.coefficients[0]);
    AutomationPointDetail::MakeHermiteInterval(x1, y1, d1, x2, y2, d2, table.coefficients[1]);
    table.valid = true;

    spline = table;
    splineBuilt = true;
    return true;
}

double AutomationPoint::GetSplineValue(double x) const
{
    return splineBuilt ? spline.Evaluate(x) : 0.0;
}

//==============================================================================
bool AutomationPoint::ReadXml(const juce::XmlElement* element)
{
    if (element == nullptr || ! element->hasTagName("point"))
        return false;

    SetPosition(element->getDoubleAttribute("position", 0.0));
    value = element->getDoubleAttribute("value", 0.0);

    if (element->hasAttribute("control_point"))
        type = controlType;
    else if (element->hasAttribute("step_function"))
        type = stepType;
    else
        type = lineType;

    const juce::String typeText = element->getStringAttribute("type");
    if (typeText == "step")
        type = stepType;
    else if (typeText == "line")
        type = lineType;
    else if (typeText == "control")
        type = controlType;

    return true;
}

std::unique_ptr<juce::XmlElement> AutomationPoint::CreateXml() const
{
    auto element = std::make_unique<juce::XmlElement>("point");
    element->setAttribute("position", FormatXmlDouble(position));
    element->setAttribute("value", FormatXmlDouble(value));

    if (type == stepType)
        element->setAttribute("type", "step");
    else if (type == lineType)
        element->setAttribute("type", "line");
    else if (type == controlType)
        element->setAttribute("type", "control");

    return element;
}
