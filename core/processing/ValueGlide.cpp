#include "core/processing/ValueGlide.h"

#include <cmath>

namespace
{
/** Closer than this to its target (-120 dB re full scale), the glide is there. */
constexpr float arrived = 1.0e-6f;
} // namespace

void ValueGlide::prepare (double sampleRate, double secondsPerStage) noexcept
{
    coefficient = sampleRate > 0.0 && secondsPerStage > 0.0 ? static_cast<float> (std::exp (-1.0 / (secondsPerStage * sampleRate))) : 0.0f;
    primed = false;
}

bool ValueGlide::restsOn (float target) noexcept
{
    // Nothing moves towards a value that is not a number (see next).
    if (! std::isfinite (target))
        return true;

    if (! primed)
    {
        first = second = target;
        primed = true;
    }

    return first == target && second == target;
}

float ValueGlide::next (float target) noexcept
{
    // A value that is not a number would stay in the glide for good: it holds where it was.
    if (! std::isfinite (target))
        return primed ? second : 0.0f;

    if (! primed)
    {
        first = second = target;
        primed = true;
        return target;
    }

    first = target + coefficient * (first - target);
    second = first + coefficient * (second - first);

    if (std::abs (first - target) < arrived && std::abs (second - target) < arrived)
        first = second = target;

    return second;
}

void ValueGlide::process (const float* targets, float* out, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        out[i] = next (targets[i]);
}

void ValueGlide::processTowards (float target, float* out, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        out[i] = next (target);
}
