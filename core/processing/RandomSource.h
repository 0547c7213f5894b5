#pragma once

#include <atomic>
#include <cstdint>

/** A small linear congruential generator giving 0 to 32767, the range the engine's
    random rules are written for. Its state is one atomic word advanced by
    compare-and-swap, so any thread may draw without a lock, an allocation or a race. */
class RandomSource final
{
public:
    /** The largest value next returns. */
    static constexpr int maxValue = 32767;

    explicit RandomSource (uint32_t initialSeed = 1) noexcept;

    /** Restarts the sequence from a seed. [any thread] */
    void seed (uint32_t newSeed) noexcept;

    /** The next value, 0 to maxValue. [any thread] */
    int next() noexcept;

    /** A seed from the system's nondeterministic source, mixed with the clock so that it
        differs between calls even where that source is weak or missing. [any thread] */
    static uint32_t systemSeed() noexcept;

private:
    std::atomic<uint32_t> state;
};
