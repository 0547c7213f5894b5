#include "engine/psola/SineSquaredRamp.h"

#include "core/processing/WideRegisters.h"

#include <juce_core/juce_core.h>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Taylor coefficients of sin y up to y^11; on [0, pi/2] the next term is below 6e-10.
constexpr float c3 = -1.0f / 6.0f;
constexpr float c5 = 1.0f / 120.0f;
constexpr float c7 = -1.0f / 5040.0f;
constexpr float c9 = 1.0f / 362880.0f;
constexpr float c11 = -1.0f / 39916800.0f;

HALVYN_INLINE_LOOP void renderRamp (float* out, size_t count, float start, float step, float level, int firstIndex, float levelStep) noexcept
{
    // A 32-bit index converts to float in vector registers; windows are far shorter.
    for (int i = 0; i < static_cast<int> (count); ++i)
    {
        const auto k = static_cast<float> (firstIndex + i);
        const auto phase = start + step * k;
        // sin x = sin (pi - x): fold the falling half onto the rising one.
        const auto folded = pi - phase;
        const auto y = phase < folded ? phase : folded;
        const auto y2 = y * y;
        const auto sine = y * (1.0f + y2 * (c3 + y2 * (c5 + y2 * (c7 + y2 * (c9 + y2 * c11)))));
        // A level that does not move is level itself, to the last bit.
        out[i] = (level + levelStep * k) * sine * sine;
    }
}

} // namespace

void sineSquaredRamp (float* out, size_t count, float start, float step, float level, int firstIndex, float levelStep) noexcept
{
    runWidestBuild<renderRamp> (out, count, start, step, level, firstIndex, levelStep);
}
