#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The one vector layer of the system: the elementwise and reduction operations on float
// vectors that every block uses, and below them the few routines of the engine's own built
// on them. Plain loops the compiler vectorises; destination and source may be the same
// array. All functions are safe on any thread and allocate nothing.
struct VectorOps final
{
    // Called when the processor is prepared; plain loops have no code path to select.
    static void initialise() noexcept {}

    static void fill (float* dest, float value, size_t count) noexcept;
    static void zero (float* dest, size_t count) noexcept;
    static void copy (const float* src, float* dest, size_t count) noexcept;

    static void add (const float* a, const float* b, float* dest, size_t count) noexcept;
    // dest = a - b
    static void subtract (const float* a, const float* b, float* dest, size_t count) noexcept;
    static void multiply (const float* a, const float* b, float* dest, size_t count) noexcept;
    static void addConstant (const float* src, float constant, float* dest, size_t count) noexcept;
    static void multiplyByConstant (const float* src, float constant, float* dest, size_t count) noexcept;
    // dest = constant / src
    static void divideConstantBy (float constant, const float* src, float* dest, size_t count) noexcept;
    static void maximum (const float* a, const float* b, float* dest, size_t count) noexcept;

    // The largest element; index receives its first position (-1 and -infinity for no elements).
    static float findMaximum (const float* src, size_t count, int& index) noexcept;
    // The largest absolute value (0 for no elements); not-a-number elements are passed over.
    static float findMaximumAbsolute (const float* src, size_t count) noexcept;
    /** True when all count values equal the first (and for no values). */
    static bool holdsOneValue (const float* values, size_t count) noexcept;
    static void findMinAndMax (const float* src, size_t count, float& minimum, float& maximum) noexcept;

    // dest[i] = offset + slope * i
    static void ramp (float* dest, size_t count, float offset, float slope) noexcept;

    // Elements below level become level.
    static void clampBelow (const float* src, float level, float* dest, size_t count) noexcept;
    // Elements above level become level.
    static void clampAbove (const float* src, float level, float* dest, size_t count) noexcept;
    // Elements below lowLevel become lowValue, then elements above highLevel become highValue.
    static void replaceBelowAndAbove (const float* src, float lowLevel, float lowValue, float highLevel, float highValue, float* dest, size_t count) noexcept;

    static void exp (const float* src, float* dest, size_t count) noexcept;
    static void sin (const float* src, float* dest, size_t count) noexcept;
    // Truncation towards zero.
    static void truncate (const float* src, float* dest, size_t count) noexcept;
    // src minus its truncation towards zero.
    static void fractionalPart (const float* src, float* dest, size_t count) noexcept;
    static void squareInPlace (float* srcDest, size_t count) noexcept;
    // Not-a-number and infinite elements become 0.
    static void replaceNonFinite (float* srcDest, size_t count) noexcept;
};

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

// The taps of the third-order Lagrange interpolator for a point `fraction` (0 to 1) of a
// sample past a whole position: they weigh the sample before it, the sample at it and the
// two after it. A run read at one constant fraction then costs a short filter, not a gather.
std::array<float, 4> lagrangeTaps (double fraction) noexcept;

// out[i] += window[i] * (taps[0] source[i] + taps[1] source[i + 1] + taps[2] source[i + 2]
// + taps[3] source[i + 3]): a windowed run of samples read at a constant fraction past
// source + 1. out must not overlap source or window.
void addWindowedFractionalRead (const float* source, const std::array<float, 4>& taps, const float* window, float* out, size_t count) noexcept;
