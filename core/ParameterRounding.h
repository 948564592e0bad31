#pragma once
#include <juce_core/juce_core.h>

//==============================================================================
// How a parameter snaps a new value before storing it. A parameter keeps its mode as a 32-bit
// integer and saves it with its state (attribute "QIndex"), so the numbers are stored data and
// keep their meanings. A negative mode means the value is not snapped at all.
enum class ParameterQuantizeMode : juce::int32
{
    Off = -1,             // the parameter does not snap its values
    None = 0,             // unchanged
    PowerOfTwo = 1,       // the nearest power of two
    MultipleOfThree = 2,  // 1, 3, 6, 9 ... above 1; 1, 1/3, 1/6, 1/9 ... up to 1
    NoteLength = 3,       // a power of two, its dotted or its triplet length (lengths in measures)
    Integer = 4,          // the nearest whole number, halves up
    NextEven = 5,         // the even number above the whole part
    UpToEven = 6,         // the whole part raised to an even number
    FivesPlusOne = 7      // one more than the whole part down to a multiple of 5
};

// Any thread; pure. The value snapped by the mode (a ParameterQuantizeMode number); modes other
// than 1 to 7 give the value unchanged. The whole part of a value is its truncation toward zero;
// the whole-number modes give whole numbers. Results are not limited to the parameter's range.
// Values outside a mode's domain come back unchanged: values that are not finite, and in the modes
// that work on the whole part (2, 5, 6, 7) values whose whole part (in mode 2 up to 1, the whole
// part of 1 / value) does not fit a 32-bit integer.
double QuantizeParameterValue(double value, juce::int32 mode);

// Any thread; pure. The power of two nearest to a positive value on a logarithmic scale (a value
// whose logarithm lies halfway between two powers goes up): 0.7 gives 0.5, 0.75 gives 1, 6 gives
// 8. 0 gives 0; a negative value, which has no nearest power of two, comes back unchanged.
double RoundToPowerOfTwo(double value);
