#include "engine/psola/SineSquaredRamp.h"

#include <juce_core/juce_core.h>

// On 64-bit x86 Linux the ramp also comes in eight-wide registers, chosen once at start-up
// where the processor has them. The arithmetic is the same, element by element and without
// fused multiply-adds, so both give the same bits. Elsewhere (MinGW does not keep the stack
// aligned for 32-byte registers) only the baseline build is used.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__)
#define HALVYN_WIDE_SINE_RAMP 1
#else
#define HALVYN_WIDE_SINE_RAMP 0
#endif

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Taylor coefficients of sin y up to y^11; on [0, pi/2] the next term is below 6e-10.
constexpr float c3 = -1.0f / 6.0f;
constexpr float c5 = 1.0f / 120.0f;
constexpr float c7 = -1.0f / 5040.0f;
constexpr float c9 = 1.0f / 362880.0f;
constexpr float c11 = -1.0f / 39916800.0f;

// Inlined into each build of the ramp, so that each vectorises for its own registers.
#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline void
renderRamp (float* out, size_t count, float start, float step, float level, int firstIndex) noexcept
{
    // A 32-bit index converts to float in vector registers; windows are far shorter.
    for (int i = 0; i < static_cast<int> (count); ++i)
    {
        const auto phase = start + step * static_cast<float> (firstIndex + i);
        // sin x = sin (pi - x): fold the falling half onto the rising one.
        const auto folded = pi - phase;
        const auto y = phase < folded ? phase : folded;
        const auto y2 = y * y;
        const auto sine = y * (1.0f + y2 * (c3 + y2 * (c5 + y2 * (c7 + y2 * (c9 + y2 * c11)))));
        out[i] = level * sine * sine;
    }
}

#if HALVYN_WIDE_SINE_RAMP
// AVX2 without FMA: the compiler may not fuse a multiply and an add, which would round once
// instead of twice.
__attribute__ ((target ("avx2"))) void renderWideRamp (float* out, size_t count, float start, float step, float level, int firstIndex) noexcept
{
    renderRamp (out, count, start, step, level, firstIndex);
}

const bool hasWideRegisters = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
#endif
} // namespace

void sineSquaredRamp (float* out, size_t count, float start, float step, float level, int firstIndex) noexcept
{
#if HALVYN_WIDE_SINE_RAMP
    if (hasWideRegisters)
    {
        renderWideRamp (out, count, start, step, level, firstIndex);
        return;
    }
#endif

    renderRamp (out, count, start, step, level, firstIndex);
}
