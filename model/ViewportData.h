#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// The visible range of an editor over a timeline: a start and an end inside a lower and an upper
// bound, with zoom and scroll operations and its own XML attributes. Songs, patterns and drum
// sounds carry one (as a base class); the graph server's zoom requests (DF_ZOOM, DF_ZOOM_IN,
// DF_ZOOM_OUT) act on it. Positions are doubles in the owner's timeline unit (quarter notes for
// songs and patterns, samples for drum sounds).
//
// No lock: changed under the graph server's lock like the rest of the model.
class ViewportData
{
public:
    static constexpr double defaultMaximumSpan = 172800.0;
    static constexpr double limitedMaximumSpan = 7200.0;
    // The smallest distance SetStart and SetEnd keep from the far bound.
    static constexpr double minimumGap = 0.01;

    // 0 to 24 within 0 to 600, zoom limit off.
    ViewportData();
    virtual ~ViewportData();

    //==========================================================================
    // Virtual operations (patterns replace both, songs ScrollTo).

    // Keeps the length: s := x limited to [lower bound, upper bound - length]; SetStart (s);
    // answers SetEnd (s + length).
    virtual double ScrollTo(double position);
    // upper bound := x, or 0 when x is not above 0.
    virtual void SetUpperBound(double value);

    //==========================================================================
    double GetStart() const         { return start; }
    double GetEnd() const           { return end; }
    double GetLength() const        { return end - start; }
    double GetLowerBound() const    { return lowerBound; }
    double GetUpperBound() const    { return upperBound; }
    double GetZoomAnchor() const    { return zoomAnchor; }
    bool IsZoomLimitOn() const      { return zoomLimitOn; }
    double GetMaximumSpan() const   { return maximumSpan; }

    // start := x limited to [lower bound, upper bound - 0.01]; answers the new start.
    double SetStart(double x);
    // end := x limited to [lower bound + 0.01, upper bound]; answers the new end.
    double SetEnd(double x);
    // lower bound := x, or 0 when x is not above 0.
    void SetLowerBound(double value);
    // The position that zooming keeps in place while it lies inside the visible range.
    void SetZoomAnchor(double position) { zoomAnchor = position; }

    // Scales the visible length by factor around the zoom anchor (or the middle of the view).
    // drumSound is set for drum sounds, whose unit is samples: zooming out is refused once the
    // view is longer than the 32-bit sample range would be in quarter notes at 120 beats per
    // minute and sampleRate (the engine's current rate; a rate of 0 or less makes that range 0, so
    // a drum sound is not zoomed out before an audio device is set up), zooming in once it is
    // shorter than 400. Without drumSound: out is refused beyond 2147483647, in below 0.125. With
    // the zoom limit on, a view at least the maximum span long is never zoomed, and zooming out
    // past the upper bound raises it (through SetUpperBound) while the new end stays below half
    // the maximum span. A refused zoom changes nothing.
    void Zoom(double factor, bool drumSound, double sampleRate);
    // Zoom with 0.5 and with 2.0.
    void ZoomIn(bool drumSound, double sampleRate);
    void ZoomOut(bool drumSound, double sampleRate);

    // Zoom limit on, maximum span 7200.
    void EnableZoomLimit();

    // Copies start, end, lower and upper bound (not the zoom settings).
    void CopyFrom(const ViewportData& other);

    // Reads "viewport_start", "viewport_end", "viewport_lower_bound" and "viewport_upper_bound"
    // (the current values as defaults) and repairs them: values not above 0 (or not numbers)
    // become 0, an infinite start or lower bound 0, an infinite end or upper bound 4; an upper
    // bound at or below the lower bound sets the lower bound to 0, an end at or beyond the upper
    // bound becomes the upper bound, an end at or before the start moves the start to the lower
    // bound. A null element does nothing.
    void ReadXml(const juce::XmlElement* element);
    // Writes the four attributes in that order. A null element does nothing.
    void WriteXml(juce::XmlElement* element) const;

private:
    bool zoomLimitOn = false;
    double maximumSpan = defaultMaximumSpan;
    double zoomAnchor = 0.0;
    double start = 0.0;
    double end = 24.0;
    double lowerBound = 0.0;
    double upperBound = 600.0;
};
