#include "core/processing/RandomSource.h"

namespace
{
constexpr uint32_t multiplier = 214013u;
constexpr uint32_t increment = 2531011u;
constexpr int outputShift = 16;

constexpr uint32_t advance (uint32_t value) noexcept
{
    return value * multiplier + increment;
}
} // namespace

RandomSource::RandomSource (uint32_t initialSeed) noexcept
    : state (initialSeed)
{
}

void RandomSource::seed (uint32_t newSeed) noexcept
{
    state.store (newSeed, std::memory_order_relaxed);
}

int RandomSource::next() noexcept
{
    auto current = state.load (std::memory_order_relaxed);

    while (! state.compare_exchange_weak (current, advance (current), std::memory_order_relaxed))
    {
    }

    return static_cast<int> ((advance (current) >> outputShift) & static_cast<uint32_t> (maxValue));
}
