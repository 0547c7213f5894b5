#pragma once

#include <cstdint>

// Small vector routines of the engine's own, beside the general operations in VectorOps.
// All of them are safe on any thread and allocate nothing.

// Reads table at fractional positions with linear interpolation; positions before the
// table give its first entry, positions at or past its last entry give the last one.
// positions and out may be the same array. Tables hold at most 2^31 - 1 entries.
void linearInterpolate (const float* positions, const float* table, uint64_t tableSize, float* out, uint64_t count) noexcept;

// out = x * y + z; z may be out.
void multiplyAdd (const float* x, const float* y, const float* z, float* out, uint64_t count) noexcept;

// out = k * x + z; z may be out.
void multiplyAddConstant (const float* x, float k, const float* z, float* out, uint64_t count) noexcept;

// Elements below level become -value, then elements above level become value
// (a phase in [0, 1) split at 0.5 with value 1 is a square wave).
void splitAtLevel (const float* in, float level, float value, float* out, unsigned count) noexcept;
