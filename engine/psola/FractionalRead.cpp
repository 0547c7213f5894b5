/*
 * Works out four Lagrange taps for a fraction once, then applies them as a four-sample filter
 * under a window, adding the result into out.
 */
#include "engine/psola/FractionalRead.h"

// Worked: fraction 0 gives taps 0, 1, 0, 0, so the read lands exactly on source + 1.
std::array<float, 4> lagrangeTaps (double fraction) noexcept
{
    const auto before = fraction + 1.0;
    const auto after = fraction - 1.0;
    const auto twoAfter = fraction - 2.0;

    return { static_cast<float> (-fraction * after * twoAfter / 6.0),
             static_cast<float> (before * after * twoAfter / 2.0),
             static_cast<float> (-before * fraction * twoAfter / 2.0),
             static_cast<float> (before * fraction * after / 6.0) };
}

void addWindowedFractionalRead (const float* source, const std::array<float, 4>& taps, const float* window, float* out, size_t count) noexcept
{
    const auto t0 = taps[0], t1 = taps[1], t2 = taps[2], t3 = taps[3];
    const float* __restrict x = source;
    const float* __restrict w = window;
    float* __restrict y = out;

    // Each output reads source[i] to source[i + 3], so source must hold count + 3 samples.
    for (size_t i = 0; i < count; ++i)
        y[i] += w[i] * (t0 * x[i] + t1 * x[i + 1] + t2 * x[i + 2] + t3 * x[i + 3]);
}
