#pragma once

#include "core/parameters/Parameter.h"

#include <vector>

/** A parameter whose positions are musical lengths in bars (1/16, 1bar, 4bars...). */
class SyncRateParameter final : public Parameter
{
public:
    /** Positions index the SyncRateSpec's rates. The default is the position of the first rate
        equal to defaultRate, or the count of rates when none is. rateKind 0 makes the
        parameter immediate and rounded; rateKind 1 gives it the rate values as choices. */
    SyncRateParameter (int parameterIndex, std::string parameterId, const SyncRateSpec& spec, SyncRate defaultRate, int numDisplayValues);

    /** "Off" for a zero numerator, "1bar", "4bars", otherwise "3/16". [any thread] */
    std::string getText (float value) const override;

    /** The rate at a position, clamped to the list. */
    SyncRate rateAt (float position) const noexcept;

    /** numerator / denominator of the rate at a position. */
    float rateValueAt (float position) const noexcept;

    const std::vector<SyncRate> rates;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SyncRateParameter)
};
