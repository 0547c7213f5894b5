/*
 * Keeps the process-wide modulation range factor in a relaxed atomic, and binds a named
 * destination entry to a parameter. Binding copies in the parameter's range, a depth equal to that
 * range times the factor, and for continuous parameters its curves and note domain.
 */
#include "core/parameters/ModulationDestination.h"

#include "core/parameters/Parameter.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
constexpr float defaultModulationRangeFactor = 0.01f;
std::atomic<float> modulationRangeFactor{ defaultModulationRangeFactor };
} // namespace

float getModulationRangeFactor() noexcept
{
    return modulationRangeFactor.load (std::memory_order_relaxed);
}

void setModulationRangeFactor (float factor) noexcept
{
    modulationRangeFactor.store (factor, std::memory_order_relaxed);
}

void bindModulationDestination (std::vector<ModulationDestination>& destinations, Parameter* p)
{
    if (p == nullptr)
        return;

    // Only the first entry with a matching name is bound; entries sharing that name stay unbound.
    const auto found = std::find_if (destinations.begin(), destinations.end(), [p] (const auto& d)
                                     { return d.name == p->id; });

    if (found == destinations.end())
        return;

    auto& d = *found;
    const auto r = getModulationRangeFactor();
    d.parameter = p;
    d.minValue = p->minValue;
    d.maxValue = p->maxValue;

    // Integer parameters keep their unscaled range and get no curves. With choices, the range
    // spans the first and last choice, and the depth counts steps: 5 choices at factor 0.01 give
    // 0.04.
    if (p->type == ParameterType::integer)
    {
        if (p->hasChoices())
        {
            d.minValue = std::min (p->choices.front(), p->choices.back());
            d.maxValue = std::max (p->choices.front(), p->choices.back());
            d.depth = static_cast<float> (p->choices.size() - 1) * r;
        }
        else
        {
            d.depth = std::abs (d.maxValue - d.minValue) * r;
        }

        d.quantise = true;
        return;
    }

    // Continuous ranges are scaled; min 0, max 10 and scale 2 give 0 to 20 and a depth of 0.2.
    d.minValue = p->minValue * p->scale;
    d.maxValue = p->maxValue * p->scale;
    d.depth = std::abs (d.maxValue - d.minValue) * r;
    d.noteDomain = p->rampsInNotes();
    d.fromNormalised = p->fromNormalised;
    d.toNormalised = p->toNormalised;
}
