#pragma once

#include "core/parameters/LinearRamp.h"

#include <atomic>
#include <memory>

/** Carries a parameter's value to the audio thread: a ramp for ramped parameters, a
    plain value for immediate ones. */
class ParameterSmoother final
{
public:
    ParameterSmoother (bool withRamp, bool roundsToInteger);

    /** Present unless the parameter is immediate; created at value 0. */
    const std::unique_ptr<LinearRamp> ramp;
    /** The current value of an immediate parameter. Written on any thread. */
    std::atomic<float> value{ 0.0f };
    /** Ramp targets are rounded to integers. */
    const bool roundToInteger;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSmoother)
};
