#include "engine/psola/ScaleCorrection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Notes this far out are not notes; the correction leaves them alone.
constexpr float largestCorrectedNote = 1.0e6f;
// The longest glide (about 87 s at 192 kHz).
constexpr double longestGlide = (1 << 24) - 1;

// The remainder of value / divisor in [0, divisor), whatever the sign of value.
int positiveRemainder (long value, int divisor) noexcept
{
    const auto remainder = static_cast<int> (value % divisor);
    return remainder < 0 ? remainder + divisor : remainder;
}
} // namespace

uint32_t ScaleCorrection::maskOf (const float* degrees, int numDegrees) noexcept
{
    uint32_t mask = 0;

    for (int i = 0; i < numDegrees; ++i)
        if (std::abs (degrees[i]) < largestCorrectedNote)
            mask |= 1u << positiveRemainder (std::lround (degrees[i]), pitchClasses);

    return mask;
}

void ScaleCorrection::reset() noexcept
{
    target = 0.0f;
    value = 0.0;
    step = 0.0;
    remaining = 0.0;
    time = 0.0;
}

float ScaleCorrection::correctionFor (float note, const Scale& scale, const ValueOrBuffer& glideSeconds, double at) noexcept
{
    if (! (scale.amount > 0.0f) || scale.mask == 0 || ! (std::abs (note) < largestCorrectedNote))
        return 0.0f;

    // The pitch class counts up from the key for notes below it too.
    const auto rounded = std::round (note);
    const auto pitchClass = positiveRemainder (static_cast<long> (rounded) - scale.key, pitchClasses);
    const auto position = (note - rounded) + static_cast<float> (pitchClass);

    // The nearest degree, counting the scale's notes in the octaves above and below as well,
    // so a note near the top of the octave can reach the next root; on equal distance the
    // lower note wins.
    auto nearest = 0.0f;
    auto nearestDistance = std::numeric_limits<float>::infinity();

    for (int octave = -1; octave <= 1; ++octave)
    {
        for (int degree = 0; degree < pitchClasses; ++degree)
        {
            if ((scale.mask & (1u << degree)) == 0)
                continue;

            const auto candidate = static_cast<float> (degree + octave * pitchClasses);
            const auto distance = std::abs (position - candidate);

            if (distance < nearestDistance)
            {
                nearest = candidate;
                nearestDistance = distance;
            }
        }
    }

    const auto wanted = (rounded - static_cast<float> (pitchClass) + nearest) - note;
    advance (at);

    if (wanted != target || std::isnan (wanted) || std::isnan (target))
    {
        const auto seconds = glideSeconds.at (static_cast<size_t> (std::max (at, 0.0)));
        const auto length = std::floor (static_cast<double> (seconds) * sampleRate);
        aim (wanted, length > 0.0 ? std::min (length, longestGlide) : 0.0);
    }

    return static_cast<float> (value) * scale.amount;
}

void ScaleCorrection::advance (double at) noexcept
{
    const auto elapsed = at - time;

    if (! (elapsed > 0.0))
        return;

    if (elapsed >= remaining)
    {
        value = target;
        remaining = 0.0;
    }
    else
    {
        value += step * elapsed;
        remaining -= elapsed;
    }

    time = at;
}

void ScaleCorrection::aim (float newTarget, double length) noexcept
{
    if (! std::isfinite (newTarget))
        return;

    target = newTarget;

    if (length <= 0.0)
    {
        value = newTarget;
        remaining = 0.0;
        return;
    }

    step = (newTarget - value) / length;
    remaining = length;
}
