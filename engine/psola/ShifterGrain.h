#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

// One windowed piece of the source, placed at its output position. Positions are relative
// to the first sample of the block last begun.
struct ShifterGrain
{
    bool voiced = false;
    double sourcePosition = 0.0;   // source position of the grain's start (its mark's)
    double sourcePeriod = 0.0;     // the mark's period
    double outputPosition = 0.0;   // output position of the grain's start
    double outputPeriod = 0.0;     // distance to the next grain's start
    double nextOutputPeriod = 0.0; // the next grain's outputPeriod once it is made
    float formantRatio = 1.0f;     // source read speed inside the grain
    float stereoOffset = 0.0f;     // channel time offset in samples; its sign selects the delayed side
    // The window's level moves linearly from the start to the peak and on to the end, so
    // that it never steps. Where grains cross, the rise of one and the fall of the other
    // move between the same two levels.
    float startGain = 1.0f; // at the start: the peak level of the grain before
    float peakGain = 1.0f;  // at the peak
    float endGain = 1.0f;   // at the end: the peak level of the grain after
    // A factor of the grain's own over its whole length, which keeps its peak, levelled,
    // under a ceiling above the source's recent peak. The window shapes it, so that a
    // peak held down never flattens a crest.
    float peakGuard = 1.0f;
    // A voiced grain sheds the source's mean under its window: in real-time mode it is cut
    // wherever its mark falls on the waveform, and what it carries of the source's lowest
    // partials adds up, from grain to grain, to an offset that drifts below hearing; below
    // the source, grains that leave gaps would turn an offset into a buzz at the output
    // period. The first channel's mean is weighed when the grain is made, for the
    // levelling; every channel's own when the channel first renders the grain.
    bool shedsOffset = false;
    float levelOffset = 0.0f;
    std::array<float, 2> channelOffsets{};
    uint8_t channelOffsetsKnown = 0; // one bit per channel in channelOffsets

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
};

// The first channel's source as the grains read it: samples[p] for p in [first, last].
struct ShifterSource
{
    const float* samples = nullptr;
    int first = 0;
    int last = -1;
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
