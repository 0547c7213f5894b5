#include "core/processing/RandomSource.h"

#include <chrono>
#include <random>

namespace
{
constexpr uint32_t multiplier = 214013u;
constexpr uint32_t increment = 2531011u;
constexpr int outputShift = 16;

constexpr uint32_t advance (uint32_t value) noexcept
{
    return value * multiplier + increment;
}

/** Spreads every input bit over the whole word (a 64-bit finaliser). */
uint64_t scramble (uint64_t x) noexcept
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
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

uint32_t RandomSource::systemSeed() noexcept
{
    uint64_t entropy = 0;

    // Some standard libraries have given a fixed sequence here, or throw when the system
    // has no source; the clock and a counter keep the seeds apart in either case.
    try
    {
        std::random_device device;
        entropy = (static_cast<uint64_t> (device()) << 32) ^ device();
    }
    catch (...)
    {
    }

    static std::atomic<uint64_t> calls{ 0 };
    const auto ticks = static_cast<uint64_t> (std::chrono::high_resolution_clock::now().time_since_epoch().count());
    const auto mixed = scramble (entropy ^ scramble (ticks ^ scramble (calls.fetch_add (1, std::memory_order_relaxed))));
    return static_cast<uint32_t> (mixed ^ (mixed >> 32));
}
