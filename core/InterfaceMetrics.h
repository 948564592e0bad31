#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// The sizes the views lay themselves out with, in logical pixels with the interface scale already
// applied: a view never multiplies them again. The window scheme holds the one record and
// rebuilds it (Reset, then Scale) whenever the interface scale changes.
//
// Three kinds of field: base fields, reset to their value at scale 1 and multiplied by the scale;
// derived fields, recomputed from the others after every rebuild; and the mode-dependent main
// window limits (loop-builder mode lays out a smaller window).
//
// Rounding is to the nearest integer with halves to even, as everywhere in the metrics.
class InterfaceMetrics
{
public:
    // The record at scale 1.
    InterfaceMetrics();

    // Every base field back to its value at scale 1, then the derived fields.
    void Reset();

    // Multiplies the base fields by s, then derives the rest. Call after Reset.
    void Scale(double s);

    // Recomputes the derived fields from the base fields.
    void Derive();

    //==============================================================================
    int minMainWindowWidth = 0;      // derived: baseUnit x 13 (loop-builder mode: baseUnit x 4)
    int minMainWindowHeight = 0;     // derived: smallRowHeight + 9 rows + compactRowHeight + margin
                                     // + 2 x spacing (loop-builder mode: a row and 3 song images)
    int baseUnit = 0;                // x s: 65; button widths, icon width
    int rowHeight = 0;               // derived: the standard control height, baseUnit / rowRatio
    int compactRowHeight = 0;        // derived
    int margin = 0;                  // x s: 3
    int spacing = 0;                 // x s: 15
    int songImageHeight = 0;         // x s: 180
    int smallRowHeight = 0;          // x s: 26
    int onscreenKeyboardHeight = 0;  // derived: the on-screen MIDI input's minimum height, 3 rows

    // The settings object's ratio of the base unit to the row height.
    static constexpr double rowRatio = 1.6129032258064517;
};
