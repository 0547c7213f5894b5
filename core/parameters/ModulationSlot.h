#pragma once

#include "core/parameters/ModulationDestination.h"

#include <cstdint>
#include <vector>

/** One routing of a modulation source: a position in a destination list and the block
    buffer of its amount (-100..100). */
struct ModulationSlot
{
    /** A position in the slot's destination list (the value of a Destination selector). */
    int destination = 0;
    /** The block buffer of the matching Amount parameter. */
    const float* amount = nullptr;

    /** Adds source × amount × the destination's depth to the destination's buffer in the
        destination's own linear domain (Hz for a note-domain destination, 0..1 for a
        curved one, positions for a choice list), then converts back, quantises and clamps.
        With bipolar set on both the call and the destination, source is read as -0.5..0.5
        with doubled depth. scratch holds at least numSamples floats. [audio thread] */
    void apply (uint64_t numSamples,
                const float* source,
                float* scratch,
                const std::vector<ModulationDestination>& destinations,
                bool bipolar,
                float depthScale) const noexcept;

    /** The same over the first count entries of a list, for owners that serve several
        nested lists from one. [audio thread] */
    void apply (uint64_t numSamples,
                const float* source,
                float* scratch,
                const ModulationDestination* destinations,
                size_t count,
                bool bipolar,
                float depthScale) const noexcept;
};
