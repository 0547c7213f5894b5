#pragma once

#include <cstddef>

// [any thread] out[i] = level * sin^2 (start + step * i) for phases from about 0 to pi: the
// rising and falling halves of the shifter's grain windows. A polynomial the compiler vectorises,
// accurate to a few parts in 10^7, stands in for a per-sample sine.
void sineSquaredRamp (float* out, size_t count, float start, float step, float level = 1.0f) noexcept;
