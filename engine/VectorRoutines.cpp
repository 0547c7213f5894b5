/*
 * Plain scalar loops behind the declarations in VectorRoutines.h. linearInterpolate clamps
 * positions to the table's ends and blends neighbouring entries in double precision; the
 * multiply-adds work element by element; splitAtLevel hands off to
 * VectorOps::replaceBelowAndAbove.
 */
#include "engine/VectorRoutines.h"

#include "core/processing/VectorOps.h"

#include <cmath>

void linearInterpolate (const float* positions, const float* table, uint64_t tableSize, float* out, uint64_t count) noexcept
{
    // An empty table gives zeros rather than reading table[0].
    if (tableSize == 0)
    {
        VectorOps::zero (out, static_cast<size_t> (count));
        return;
    }

    const auto lastIndex = tableSize - 1;
    const auto lastPosition = static_cast<float> (lastIndex);

    for (uint64_t i = 0; i < count; ++i)
    {
        const auto position = positions[i];

        // Each position is read before out[i] is written, which lets positions and out be one
        // array. A not-a-number position fails both comparisons and takes the last entry.
        if (position < 0.0f)
        {
            out[i] = table[0];
        }
        else if (position < lastPosition)
        {
            // Example: position 2.25 with table[2] = 4 and table[3] = 8 gives cell 2 and fraction
            // 0.25, so 4 * 0.75 + 2 = 5; position < lastPosition keeps index + 1 in range.
            const auto cell = std::floor (position);
            const auto index = static_cast<uint64_t> (cell);
            const auto fraction = position - cell;
            const auto upper = fraction * table[index + 1];
            out[i] = static_cast<float> (static_cast<double> (table[index]) * (1.0 - static_cast<double> (fraction)) + static_cast<double> (upper));
        }
        else
        {
            out[i] = table[lastIndex];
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
