#include "core/processing/VectorOps.h"

#include "core/processing/WideRegisters.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

void VectorOps::fill (float* dest, float value, size_t count) noexcept
{
    std::fill (dest, dest + count, value);
}

void VectorOps::zero (float* dest, size_t count) noexcept
{
    std::fill (dest, dest + count, 0.0f);
}

void VectorOps::copy (const float* src, float* dest, size_t count) noexcept
{
    if (src != dest && count > 0)
        std::memmove (dest, src, count * sizeof (float));
}

namespace
{
// The loops that the shifter's parts run over every block, in a wide build as well.
HALVYN_INLINE_LOOP void addLoop (const float* a, const float* b, float* dest, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        dest[i] = a[i] + b[i];
}

HALVYN_INLINE_LOOP void multiplyByConstantLoop (const float* src, float constant, float* dest, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        dest[i] = src[i] * constant;
}

HALVYN_INLINE_LOOP bool holdsOneValueLoop (const float* values, size_t count) noexcept
{
    // An integer reduction without an early exit, so that it vectorises.
    const auto first = count > 0 ? values[0] : 0.0f;
    auto differs = 0;

    for (size_t i = 1; i < count; ++i)
        differs |= values[i] != first ? 1 : 0;

    return differs == 0;
}
} // namespace

void VectorOps::add (const float* a, const float* b, float* dest, size_t count) noexcept
{
    runWidestBuild<addLoop> (a, b, dest, count);
}

void VectorOps::subtract (const float* a, const float* b, float* dest, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        dest[i] = a[i] - b[i];
}

void VectorOps::multiply (const float* a, const float* b, float* dest, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        dest[i] = a[i] * b[i];
}

void VectorOps::addConstant (const float* src, float constant, float* dest, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        dest[i] = src[i] + constant;
}

void VectorOps::multiplyByConstant (const float* src, float constant, float* dest, size_t count) noexcept
{
    runWidestBuild<multiplyByConstantLoop> (src, constant, dest, count);
}

void VectorOps::divideConstantBy (float constant, const float* src, float* dest, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        dest[i] = constant / src[i];
}

void VectorOps::maximum (const float* a, const float* b, float* dest, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        dest[i] = a[i] > b[i] ? a[i] : b[i];
}

float VectorOps::findMaximum (const float* src, size_t count, int& index) noexcept
{
    auto best = -std::numeric_limits<float>::infinity();
    index = -1;

    for (size_t i = 0; i < count; ++i)
    {
        if (src[i] > best || index < 0)
        {
            best = src[i];
            index = static_cast<int> (i);
        }
    }

    return best;
}

float VectorOps::findMaximumAbsolute (const float* src, size_t count) noexcept
{
    // The magnitudes are compared as their bit patterns, which order non-negative floats as
    // their values do, so that the loop vectorises as a float maximum (ordered around
    // not-a-number) cannot. A not-a-number's pattern lies above infinity's and counts as
    // zero: it never wins, as it never does against std::max.
    // Signed, as plain SSE2 compares signed integers only; a magnitude's pattern is never
    // negative.
    constexpr int32_t magnitudeBits = 0x7fffffff;
    constexpr int32_t infinityBits = 0x7f800000;
    int32_t best = 0;

    for (size_t i = 0; i < count; ++i)
    {
        int32_t bits = 0;
        std::memcpy (&bits, src + i, sizeof (bits));
        bits &= magnitudeBits;
        bits = bits > infinityBits ? 0 : bits;
        best = bits > best ? bits : best;
    }

    auto result = 0.0f;
    std::memcpy (&result, &best, sizeof (result));
    return result;
}

void VectorOps::findMinAndMax (const float* src, size_t count, float& minimum, float& maximum) noexcept
{
    minimum = count > 0 ? src[0] : 0.0f;
    maximum = minimum;

    for (size_t i = 1; i < count; ++i)
    {
        minimum = std::min (minimum, src[i]);
        maximum = std::max (maximum, src[i]);
    }
}

void VectorOps::ramp (float* dest, size_t count, float offset, float slope) noexcept
{
    const auto start = static_cast<double> (offset);
    const auto step = static_cast<double> (slope);

    // A 32-bit index converts to double in vector registers; no block comes near its range.
    for (int i = 0; i < static_cast<int> (count); ++i)
        dest[i] = static_cast<float> (start + step * static_cast<double> (i));
}

void VectorOps::clampBelow (const float* src, float level, float* dest, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        dest[i] = src[i] < level ? level : src[i];
}

void VectorOps::clampAbove (const float* src, float level, float* dest, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        dest[i] = src[i] > level ? level : src[i];
}

void VectorOps::replaceBelowAndAbove (const float* src, float lowLevel, float lowValue, float highLevel, float highValue, float* dest, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
    {
        const auto below = src[i] < lowLevel ? lowValue : src[i];
        dest[i] = below > highLevel ? highValue : below;
    }
}

void VectorOps::exp (const float* src, float* dest, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        dest[i] = std::exp (src[i]);
}

void VectorOps::sin (const float* src, float* dest, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        dest[i] = std::sin (src[i]);
}

void VectorOps::truncate (const float* src, float* dest, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        dest[i] = std::trunc (src[i]);
}

void VectorOps::fractionalPart (const float* src, float* dest, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        dest[i] = src[i] - std::trunc (src[i]);
}

void VectorOps::squareInPlace (float* srcDest, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        srcDest[i] *= srcDest[i];
}

namespace
{
// Positions are read this many at a time: their cells and fractions in one pass, the table
// entries in a second, the blend in a third, so that the first and last vectorise.
constexpr size_t interpolationChunk = 64;
// Cells are held as 32-bit integers, which vectorise; larger tables cannot be read whole.
constexpr uint64_t largestInterpolatedTable = 0x7fffffff;

// a where mask has all bits set, b where it has none. Chosen on the bits: a conditional
// float operation is kept as a branch, which would stop the loop from vectorising.
float select (int32_t mask, float a, float b) noexcept
{
    int32_t bitsA, bitsB;
    std::memcpy (&bitsA, &a, sizeof (float));
    std::memcpy (&bitsB, &b, sizeof (float));
    const auto chosen = (bitsA & mask) | (bitsB & ~mask);
    float result;
    std::memcpy (&result, &chosen, sizeof (float));
    return result;
}
} // namespace

void linearInterpolate (const float* positions, const float* table, uint64_t tableSize, float* out, uint64_t count) noexcept
{
    if (tableSize == 0)
    {
        VectorOps::zero (out, static_cast<size_t> (count));
        return;
    }

    jassert (tableSize <= largestInterpolatedTable);
    const auto lastIndex = std::min (tableSize, largestInterpolatedTable) - 1;
    const auto lastPosition = static_cast<float> (lastIndex);
    const auto first = table[0];
    const auto last = table[lastIndex];

    int32_t cells[interpolationChunk];
    int32_t insideMasks[interpolationChunk];
    float fractions[interpolationChunk];
    float outside[interpolationChunk];
    float lower[interpolationChunk];
    float upper[interpolationChunk];

    for (uint64_t start = 0; start < count; start += interpolationChunk)
    {
        const auto n = static_cast<size_t> (std::min<uint64_t> (interpolationChunk, count - start));
        const auto* p = positions + start;

        for (size_t i = 0; i < n; ++i)
        {
            const auto position = p[i];
            // Not-a-number is neither before nor inside, so it reads the last entry.
            const auto before = -static_cast<int32_t> (position < 0.0f);
            const auto inside = -static_cast<int32_t> ((position >= 0.0f) & (position < lastPosition));
            // Positions outside read the first cell, which exists whenever some position is
            // inside; adding zero turns -0 into +0, the fraction floor would give it.
            const auto clamped = select (inside, position + 0.0f, 0.0f);
            // Truncation is floor for positions at or above zero.
            cells[i] = static_cast<int32_t> (clamped);
            fractions[i] = clamped - static_cast<float> (cells[i]);
            insideMasks[i] = inside;
            outside[i] = select (before, first, last);
        }

        for (size_t i = 0; i < n; ++i)
        {
            lower[i] = table[cells[i]];
            upper[i] = table[cells[i] + (insideMasks[i] & 1)];
        }

        auto* o = out + start;

        for (size_t i = 0; i < n; ++i)
        {
            const auto fraction = fractions[i];
            const auto interpolated = static_cast<float> (static_cast<double> (lower[i]) * (1.0 - static_cast<double> (fraction)) + static_cast<double> (fraction * upper[i]));
            o[i] = select (insideMasks[i], interpolated, outside[i]);
        }
    }
}

void multiplyAdd (const float* x, const float* y, const float* z, float* out, uint64_t count) noexcept
{
    for (uint64_t i = 0; i < count; ++i)
        out[i] = x[i] * y[i] + z[i];
}

void multiplyAddConstant (const float* x, float k, const float* z, float* out, uint64_t count) noexcept
{
    for (uint64_t i = 0; i < count; ++i)
        out[i] = k * x[i] + z[i];
}

void splitAtLevel (const float* in, float level, float value, float* out, unsigned count) noexcept
{
    VectorOps::replaceBelowAndAbove (in, level, -value, level, value, out, count);
}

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

namespace
{
HALVYN_INLINE_LOOP void addWindowedRead (const float* __restrict x, const std::array<float, 4>& taps, const float* __restrict w, float* __restrict y, size_t count) noexcept
{
    const auto t0 = taps[0], t1 = taps[1], t2 = taps[2], t3 = taps[3];

    for (size_t i = 0; i < count; ++i)
        y[i] += w[i] * (t0 * x[i] + t1 * x[i + 1] + t2 * x[i + 2] + t3 * x[i + 3]);
}

} // namespace

void addWindowedFractionalRead (const float* source, const std::array<float, 4>& taps, const float* window, float* out, size_t count) noexcept
{
    runWidestBuild<addWindowedRead> (source, taps, window, out, count);
}

void VectorOps::replaceNonFinite (float* srcDest, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        if (! std::isfinite (srcDest[i]))
            srcDest[i] = 0.0f;
}

bool VectorOps::holdsOneValue (const float* values, size_t count) noexcept
{
    return runWidestBuild<holdsOneValueLoop> (values, count);
}
