#pragma once

#include <cstddef>

// [any thread] out[i] = level * sin^2 (start + step * (firstIndex + i)) for phases from about
// 0 to pi: the rising and falling halves of the shifter's grain windows. A window rendered in
// pieces, each from its own firstIndex, comes out the same as in one piece. A polynomial the compiler vectorises,
// accurate to a few parts in 10^7, stands in for a per-sample sine.
void sineSquaredRamp (float* out, size_t count, float start, float step, float level = 1.0f, int firstIndex = 0) noexcept;
