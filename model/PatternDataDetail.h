#pragma once
// Private to the PatternData*.cpp files: the helpers more than one of them uses.
#include <algorithm>

namespace PatternDataDetail
{
constexpr double tolerance = 1.0e-4;

inline double LimitBetween(double lower, double upper, double x)
{
    return std::max(lower, std::min(upper, x));
}
} // namespace PatternDataDetail
