/*
 * Builds a sync-rate parameter from its spec and maps positions to rates and to text. The base
 * Parameter gets an integer spec, made immediate and stripped of choices when positions are
 * values. Every lookup goes through rateAt.
 */
#include "core/parameters/SyncRateParameter.h"

#include <algorithm>

namespace
{
ParameterSpec baseSpecOf (const SyncRateSpec& spec)
{
    ParameterSpec base = spec;
    base.type = ParameterType::integer;

    if (spec.rateKind == SyncRateSpec::positionIsValue)
    {
        // With positionIsValue the parameter is immediate and has no choices, so the stored value
        // is the position itself.
        base.flags |= immediateFlag;
        base.choices.clear();
    }

    return base;
}

float defaultPositionOf (const std::vector<SyncRate>& rates, SyncRate defaultRate)
{
    const auto found = std::find (rates.begin(), rates.end(), defaultRate);
    // A rate that is not in the list gives the distance to the end, rates.size(); three rates and
    // no match give a default of 3.
    return static_cast<float> (std::distance (rates.begin(), found));
}
} // namespace

SyncRateParameter::SyncRateParameter (int parameterIndex, std::string parameterId, const SyncRateSpec& spec, SyncRate defaultRate, int numDisplayValues)
    : Parameter (parameterIndex,
                 std::move (parameterId),
                 baseSpecOf (spec),
                 defaultPositionOf (spec.rates, defaultRate),
                 numDisplayValues,
                 // Only positions that are values themselves step; rate values never do,
                 // whatever the SyncRateSpec's choice list holds.
                 spec.rateKind == SyncRateSpec::positionIsValue)
    , rates (spec.rates)
{
}

SyncRate SyncRateParameter::rateAt (float position) const noexcept
{
    // An empty list gives a default SyncRate of 0/1, which getText shows as Off.
    if (rates.empty())
        return {};

    return rates[static_cast<size_t> (listIndex (position, rates.size()))];
}

float SyncRateParameter::rateValueAt (float position) const noexcept
{
    const auto rate = rateAt (position);
    return static_cast<float> (rate.numerator) / static_cast<float> (rate.denominator);
}

std::string SyncRateParameter::getText (float value) const
{
    const auto rate = rateAt (value);

    if (rate.numerator == 0)
        return "Off";

    // Whole bars read 1/1 as 1bar and 4/1 as 4bars; any other rate keeps its fraction, such as
    // 3/16.
    if (rate.denominator == 1)
        return rate.numerator == 1 ? "1bar" : std::to_string (rate.numerator) + "bars";

    return std::to_string (rate.numerator) + "/" + std::to_string (rate.denominator);
}
