#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

/** Conversions from floating point to integers that stay defined for every input: a host
    can hand over any tempo or position, and casting an out-of-range or non-finite value to an
    integer is undefined behaviour. */
namespace SafeConversions
{
/** Truncates towards zero, saturating at the ends of Integer's range; NaN gives 0. */
template <typename Integer>
Integer truncateSaturated (double value) noexcept
{
    if (std::isnan (value))
        return 0;

    constexpr auto lowest = static_cast<double> (std::numeric_limits<Integer>::lowest());
    // The largest double below the type's maximum + 1, so the cast itself stays in range.
    const auto highest = std::nextafter (static_cast<double> (std::numeric_limits<Integer>::max()) + 1.0, 0.0);

    if (value <= lowest)
        return std::numeric_limits<Integer>::lowest();

    if (value >= highest)
        return std::numeric_limits<Integer>::max();

    return static_cast<Integer> (value);
}

/** floor, then as truncateSaturated. */
template <typename Integer>
Integer floorSaturated (double value) noexcept
{
    return truncateSaturated<Integer> (std::floor (value));
}

/** Round half away from zero, then as truncateSaturated. */
template <typename Integer>
Integer roundSaturated (double value) noexcept
{
    return truncateSaturated<Integer> (std::round (value));
}

/** Finite and above zero: usable as a tempo, a rate or a length. */
inline bool isUsablePositive (double value) noexcept
{
    return std::isfinite (value) && value > 0.0;
}
} // namespace SafeConversions
