#pragma once

#include "engine/psola/ShifterBlock.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// One windowed piece of the source, placed at its output position. Positions are relative
// to the first sample of the block last begun. The scheduler makes it, and it is fixed from
// then on: the pieces that read it keep what they work out from it (its levels, its offsets
// on each channel) in state of their own, by its serial.
struct ShifterGrain
{
    uint64_t serial = 0; // the grain's number among those the part has made
    bool voiced = false;
    double sourcePosition = 0.0;   // source position of the grain's start (its mark's)
    double sourcePeriod = 0.0;     // the mark's period
    double outputPosition = 0.0;   // output position of the grain's start
    double outputPeriod = 0.0;     // distance to the next grain's start
    double nextOutputPeriod = 0.0; // the next grain's outputPeriod once it is made
    float formantRatio = 1.0f;     // source read speed inside the grain
    float stereoOffset = 0.0f;     // channel time offset in samples; its sign selects the delayed side
    // Whether the grain begins a chain, whose levels are followed afresh, and whether it
    // follows the grain made before it, which is still sounding.
    bool beginsChain = false;
    bool followsLast = false;
    // Whether it reads a low phrase's newest periods early as the voice rises from a rest, at
    // a period the voice bears out.
    bool readsAttackEarly = false;
    // A voiced grain sheds the source's mean under its window: in real-time mode it is cut
    // wherever its mark falls on the waveform, and what it carries of the source's lowest
    // partials adds up, from grain to grain, to an offset that drifts below hearing; below
    // the source, grains that leave gaps would turn an offset into a buzz at the output
    // period. The first channel's mean is weighed when the grain is made, for the
    // levelling; every channel's own when the channel first renders the grain.
    bool shedsOffset = false;
    float levelOffset = 0.0f;
    // Whether its mark lies over input with no pitch heard, as breath or a whisper: nothing
    // there repeats over the mark's period.
    bool unpitched = false;

    // The rising half of the window.
    double risingLength() const noexcept { return std::min (outputPeriod, sourcePeriod); }
    // The falling half of the window.
    double fallingLength() const noexcept { return std::min (nextOutputPeriod, sourcePeriod); }
    double length() const noexcept { return risingLength() + fallingLength(); }
    // Where the grain has ended: no output sample at or after this position is left.
    double endPosition() const noexcept { return outputPosition + length(); }
    // The grain's own time at its first output sample, the first whole sample at or
    // after its start.
    double firstSampleOffset() const noexcept { return std::ceil (outputPosition) - outputPosition; }

    // Whether the grain falls over the next one's rise: it starts falling where the next one
    // starts, unless it lies below its source and has begun to fall already. Only then does
    // the next grain set where its fall ends.
    bool fallsOverNext() const noexcept { return outputPeriod <= sourcePeriod; }
    // The grain as it stood when made, before the next one was: it falls as long as it rises.
    ShifterGrain asMade() const noexcept
    {
        auto made = *this;
        made.nextOutputPeriod = outputPeriod;
        return made;
    }
};

// Where the grains of a chain that ended inside the block stop: those before `grains` in the
// part's pool stop at block position `at`, where the part starts afresh.
struct GrainCut
{
    size_t grains = 0;
    int at = 0;
};

// State a piece keeps of its own for each grain, by the grain's serial, over the latest grains
// made. While a grain sounds, fewer than `size` are made after it: it ends within its source
// period after the next one starts, and grains are made no closer than a few samples apart,
// no more than a block's pool of them at a time. A grain the store no longer holds has no
// state.
template <typename State>
class PerGrain
{
public:
    static constexpr size_t size = 1024;

    PerGrain()
        : entries (size)
    {
    }

    // The state kept for a grain, made afresh where it has none.
    State& operator[] (uint64_t serial) noexcept
    {
        auto& entry = entries[static_cast<size_t> (serial & (size - 1))];

        if (entry.serial != serial)
            entry = { serial, State{} };

        return entry.state;
    }

    // The state kept for a grain, or null.
    const State* find (uint64_t serial) const noexcept
    {
        const auto& entry = entries[static_cast<size_t> (serial & (size - 1))];
        return entry.serial == serial ? &entry.state : nullptr;
    }

    State* find (uint64_t serial) noexcept
    {
        auto& entry = entries[static_cast<size_t> (serial & (size - 1))];
        return entry.serial == serial ? &entry.state : nullptr;
    }

private:
    // No grain is ever given this serial.
    static constexpr uint64_t noGrain = ~uint64_t{ 0 };

    struct Entry
    {
        uint64_t serial = noGrain;
        State state{};
    };

    std::vector<Entry> entries;
};

namespace ShifterTime
{
// Positions are counted from the block start and carry rounding that differs with where
// blocks begin; what a grain sounds like is worked out from them on a grid of 2^-20 sample,
// fine beyond hearing, on which that rounding almost never shows.
inline double onGrid (double position) noexcept
{
    constexpr double grid = 1 << 20;
    return std::round (position * grid) / grid;
}

// std::floor of a position, as a whole number, without a call into the maths library: the
// baseline x86-64 target has no rounding instruction, and the overlap probes take three floors
// each. The same value as static_cast<long> (std::floor (x)) for every x that fits a long.
inline long floorToLong (double x) noexcept
{
    const auto truncated = static_cast<long> (x);
    return truncated - static_cast<long> (static_cast<double> (truncated) > x);
}

// Distances to two marks closer than this are equal.
constexpr double tieTolerance = 1.0e-6;
} // namespace ShifterTime
