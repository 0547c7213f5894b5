#pragma once

#include <array>
#include <cstddef>

// Reading a signal between its samples for the shifter's grains. A grain placed at a
// fractional output position reads its source at one constant fraction of a sample, so the
// interpolator's taps are worked out once per grain and the read runs as a short filter.

// The taps of the third-order Lagrange interpolator for a point `fraction` (0 to 1) of a
// sample past a whole position: they weigh the sample before it, the sample at it and the
// two after it.
std::array<float, 4> lagrangeTaps (double fraction) noexcept;

// [any thread] out[i] += window[i] * (taps[0] source[i] + taps[1] source[i + 1]
// + taps[2] source[i + 2] + taps[3] source[i + 3]): a windowed run of samples read at a
// constant fraction past source + 1. out must not overlap source or window.
void addWindowedFractionalRead (const float* source, const std::array<float, 4>& taps, const float* window, float* out, size_t count) noexcept;
