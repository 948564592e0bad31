#pragma once

//==============================================================================
// The interface scale and the live interface metrics as code below the interface reads them.
// The interface's scaler and window scheme install their readers here when they are made;
// until then (and in programs without an interface) everything lays out at scale 1.
//
// Any thread may read; the readers are installed on the message thread.
class InterfaceMetrics;

namespace InterfaceScale
{
// The value rounded to two decimals. The options loader applies it to ui_scale; a value that is
// not a positive number gives 0, "not set".
double RoundScaleFactor(double value);

// The largest scale before the display has been measured.
inline constexpr double initialMaxScaleFactor = 3.0;

struct Readers
{
    double (*scaleFactor)() = nullptr;              // the scale the interface draws at
    double (*maxScaleFactor)() = nullptr;           // the largest scale the display allows
    const InterfaceMetrics* (*liveMetrics)() = nullptr;  // the window scheme's record, or nullptr
};

// Installs the interface's readers (a null member keeps the one installed before).
void InstallReaders(const Readers& readers);

double GetScaleFactor();      // 1.0 without an interface
double GetMaxScaleFactor();   // initialMaxScaleFactor without an interface
// The window scheme's metrics, or nullptr while there is no scheme: callers fall back to the
// record at scale 1.
const InterfaceMetrics* GetLiveMetrics();
} // namespace InterfaceScale
