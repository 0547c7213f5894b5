#pragma once

#include <algorithm>

// Units of time shared by every block that turns a time, a tempo or a chance into numbers.
namespace TimeUnits
{
constexpr double secondsPerMinute = 60.0;
constexpr double millisecondsPerSecond = 1000.0;
// Shorter times would give rates far above one step per sample.
constexpr double shortestTimeMs = 0.01;

// [any thread] How far a move of the given length in milliseconds goes in one sample.
inline double stepPerSample (float timeMs, double sampleRate) noexcept
{
    return millisecondsPerSecond / (std::max (static_cast<double> (timeMs), shortestTimeMs) * sampleRate);
}
} // namespace TimeUnits
