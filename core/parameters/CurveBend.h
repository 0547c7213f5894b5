#pragma once

#include <cmath>

/** Bends x in -1..1 by c in about -0.98..0.98 while keeping 0 and ±1 fixed: c = 0 gives
    x, positive c bends towards 0, negative c towards ±1. Used for controller, velocity
    and random shaping. */
inline float applyCurve (float x, float c) noexcept
{
    return (x - x * c) / (c - 2.0f * c * std::abs (x) + 1.0f);
}
