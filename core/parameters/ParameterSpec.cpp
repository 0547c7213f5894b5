/*
 * Builds flag sets and sync-rate specs: makeSyncRateSpec fills an integer spec whose positions
 * 0..count-1 index the rates and whose choices hold each rate as a fraction of bars.
 */
#include "core/parameters/ParameterSpec.h"

int combineFlags (std::initializer_list<int> flagValues) noexcept
{
    int flags = noParameterFlags;

    for (const auto flag : flagValues)
        flags |= flag;

    return flags;
}

SyncRateSpec makeSyncRateSpec (const std::vector<SyncRate>& rates, bool reverse, std::initializer_list<int> flagValues)
{
    SyncRateSpec spec;
    spec.minValue = 0.0f;
    spec.maxValue = static_cast<float> (rates.size()) - 1.0f;
    spec.type = ParameterType::integer;
    spec.flags = combineFlags (flagValues);
    spec.scale = 1.0f;
    spec.rateKind = SyncRateSpec::positionsAreChoices;
    spec.rates = rates;

    // Reversing here keeps the choices aligned with the rates, since the choices are built from
    // spec.rates afterwards.
    if (reverse)
        spec.rates.assign (rates.rbegin(), rates.rend());

    spec.choices.reserve (spec.rates.size());

    for (const auto& rate : spec.rates)
        spec.choices.push_back (static_cast<float> (rate.numerator) / static_cast<float> (rate.denominator));

    return spec;
}
