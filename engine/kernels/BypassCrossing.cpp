/*
 * Ramps a gain between 1 and 0 by a fixed step a sample, storing each sample's level so a caller
 * can cross two signals.
 */
#include "engine/kernels/BypassCrossing.h"

#include <algorithm>
#include <cmath>

void BypassCrossing::prepare (double sampleRate) noexcept
{
    constexpr double crossingSeconds = 0.01;
    // At 48000 Hz the step is 1/480; under 50 Hz the round gives 0 and the max makes the step 1.
    step = static_cast<float> (1.0 / std::max (1.0, std::round (crossingSeconds * sampleRate)));
}

void BypassCrossing::render (bool bypassing, int numSamples) noexcept
{
    const auto target = bypassing ? 0.0f : 1.0f;
    bypassedThroughout = level == 0.0f && target == 0.0f;
    fading = level != target;

    auto* out = levels.data.get();
    const auto n = static_cast<int> (std::clamp<juce::int64> (numSamples, 0, levels.size));

    for (int i = 0; i < n; ++i)
    {
        level = target > level ? std::min (level + step, target) : std::max (level - step, target);
        out[i] = level;
    }
}
