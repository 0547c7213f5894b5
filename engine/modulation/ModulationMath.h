#pragma once

#include "core/processing/TimeUnits.h"

#include <cmath>

// Small rules shared by the modulation sources: how a time becomes a per-sample rate and how
// a phase wraps into one cycle.
namespace ModulationMath
{
// [any thread] The per-sample rate of a time read from a buffer: no special case for 0.
inline float rateForTime (float timeMs, double sampleRate) noexcept
{
    return static_cast<float> (TimeUnits::stepPerSample (timeMs, sampleRate));
}

// [any thread] The per-sample rate of a time in milliseconds; a constant time of exactly 0
// means an immediate move and gives 1.
inline float rateForConstantTime (float timeMs, double sampleRate) noexcept
{
    if (timeMs == 0.0f)
        return 1.0f;

    return rateForTime (timeMs, sampleRate);
}

// [any thread] The phase inside [0, 1): a negative phase wraps up to the same point of the
// cycle rather than staying negative, so the waveforms never see values outside one cycle.
inline double wrapPhase (double phase) noexcept
{
    const auto wrapped = phase - std::floor (phase);
    return wrapped < 1.0 ? wrapped : 0.0;
}

inline float wrapPhase (float phase) noexcept
{
    const auto wrapped = phase - std::floor (phase);
    return wrapped < 1.0f ? wrapped : 0.0f;
}
} // namespace ModulationMath
