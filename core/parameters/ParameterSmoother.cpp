/*
 * Builds a smoother, creating its ramp only when the parameter ramps.
 */
#include "core/parameters/ParameterSmoother.h"

ParameterSmoother::ParameterSmoother (bool withRamp, bool roundsToInteger)
    : ramp (withRamp ? std::make_unique<LinearRamp> (0.0f) : nullptr)
    , roundToInteger (roundsToInteger)
{
}
