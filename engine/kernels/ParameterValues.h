#pragma once

#include "engine/midi/SafeConversions.h"
#include "engine/parameters/PitchParameterList.h"

/** How the kernel reads a parameter's value, and the strides between the parameters that
    repeat per LFO, so that every file of the kernel reads them alike. */
namespace ParameterValues
{
/** A switch is on from half way up. */
inline bool isOn (float value) noexcept
{
    constexpr float onThreshold = 0.5f;
    return value >= onThreshold;
}

/** A choice's position. */
inline int rounded (float value) noexcept
{
    return SafeConversions::roundSaturated<int> (value);
}

/** The distance between the same setting of two neighbouring LFOs. */
constexpr int lfoStride = ParameterIndex::Lfo2State - ParameterIndex::Lfo1State;
} // namespace ParameterValues
