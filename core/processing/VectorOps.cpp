#include "core/processing/VectorOps.h"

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

void VectorOps::add (const float* a, const float* b, float* dest, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        dest[i] = a[i] + b[i];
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
    for (size_t i = 0; i < count; ++i)
        dest[i] = src[i] * constant;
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
    auto best = 0.0f;

    for (size_t i = 0; i < count; ++i)
        best = std::max (best, std::abs (src[i]));

    return best;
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
