#pragma once

#include <cstddef>

// [any thread] out[i] = (level + levelStep * k) * sin^2 (start + step * k), k = firstIndex + i,
// for phases from about 0 to pi: the rising and falling halves of the shifter's grain windows,
// at a level that may move linearly along them. A window rendered in pieces, each from its own
// firstIndex, comes out the same as in one piece. A polynomial the compiler vectorises,
// accurate to a few parts in 10^7, stands in for a per-sample sine.
void sineSquaredRamp (float* out, size_t count, float start, float step, float level = 1.0f, int firstIndex = 0, float levelStep = 0.0f) noexcept;
