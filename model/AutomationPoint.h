#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// One point of an automation curve: a position in beats, a raw value in the curve's range and the
// way the curve arrives at it (step: the previous value holds; line: a straight line; control: the
// segments on both sides bend into one cubic through the two neighbours).
//
// A control point carries its cubic: the Hermite spline through its previous neighbour, itself and
// its next neighbour, built by the owning curve (AutomationCurve::BuildSplineAt). The table is a
// fixed-size value: building and evaluating it never allocates.
//
// Locks: none of its own. Points are changed under the graph server's lock and read by playback
// under the same lock (see AutomationCurve).
class AutomationPoint : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AutomationPoint>;

    static constexpr int stepType = 1;
    static constexpr int lineType = 2;
    static constexpr int controlType = 3;

    // The cubic of a control point: three knots with their slopes, and the four coefficients of
    // each of the two intervals (c0 + c1 t + c2 t^2 + c3 t^3, t = x - knot).
    struct SplineTable
    {
        double knots[3] {};
        double coefficients[2][4] {};
        bool valid = false;

        // The value at x; the first and last intervals carry on outside the knots. 0 when not valid.
        double Evaluate(double x) const;
    };

    AutomationPoint() = default;
    AutomationPoint(double position, double value, int type);
    // Copies position, value, type, range and spline table; not the selected and spline-built flags.
    AutomationPoint(const AutomationPoint& other);

    double GetPosition() const                      { return position; }
    // A negative position stores 0.
    void SetPosition(double newPosition);
    double GetValue() const                         { return value; }
    void SetValue(double newValue)                  { value = newValue; }
    int GetType() const                             { return type; }
    void SetType(int newType)                       { type = newType; }
    bool IsControlPoint() const                     { return type == controlType; }
    bool IsStepPoint() const                        { return type == stepType; }
    bool IsLinePoint() const                        { return type == lineType; }
    bool IsSelected() const                         { return selected; }
    void SetSelected(bool shouldBeSelected)         { selected = shouldBeSelected; }

    void SetRange(double low, double high)          { lowRange = low; highRange = high; }
    double GetLowRange() const                      { return lowRange; }
    double GetHighRange() const                     { return highRange; }
    // (value - low) / (high - low) clamped to 0..1; 0 for an empty range.
    double GetNormalizedValue() const;

    // 0 when the positions differ by less than 1e-4, -1 when a lies below b by 1e-4 or more,
    // else 1. The order of a curve's points.
    static int ComparePositions(const AutomationPoint& a, const AutomationPoint& b);

    // Builds the cubic through (x0, y0), (x1, y1), (x2, y2): the slope at the middle knot is the
    // chord slope from the first to the last knot, the end slopes are the two adjacent chord
    // slopes, each s softened to s * |s| when -0.75 < s < 0.75 (a chord shorter than 0.001 beat
    // counts as 0.001 long). Only when x0 < x1 < x2; otherwise the point keeps the spline it had
    // and false is returned. No allocation: any thread.
    bool BuildSpline(double x0, double y0, double x1, double y1, double x2, double y2);
    bool IsSplineBuilt() const                      { return splineBuilt; }
    // The spline's value at x; 0 while no spline was built. No allocation: any thread.
    double GetSplineValue(double x) const;
    const SplineTable& GetSplineTable() const       { return spline; }

    // Reads nothing unless the tag is "point". "position" (0), "value" (0); the type is control
    // when a "control_point" attribute is present, else step when "step_function" is present,
    // else line; a "type" of "step", "line" or "control" then overrides it. False when nothing
    // was read.
    bool ReadXml(const juce::XmlElement* element);
    // A new "point" element: "position", "value" and "type" ("step", "line" or "control"; no
    // "type" for any other value). The caller owns it.
    std::unique_ptr<juce::XmlElement> CreateXml() const;

private:
    double position = 0.0;
    double value = 0.0;
    double lowRange = 0.0;
    double highRange = 0.0;
    int type = stepType;
    bool selected = false;
    bool splineBuilt = false;
    SplineTable spline;

    AutomationPoint& operator=(const AutomationPoint&) = delete;
    JUCE_LEAK_DETECTOR(AutomationPoint)
};
