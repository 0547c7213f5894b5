#pragma once

#include "core/processing/ProcessBlock.h"

#include <cstdint>

namespace VarnokDSP
{
// The shared pseudo-random generator of the modulation sources: a 32-bit linear congruential
// sequence whose values lie in -1..+1. Every generator starts from the same seed, so two
// generators built alike produce the same sequence.
class Noise final : public ProcessBlock
{
public:
    static constexpr uint32_t initialSeed = 404933u;

    Noise() = default;

    // [audio thread] Writes the next numSamples values; the sequence carries over between calls.
    void generate (float* out, unsigned numSamples) noexcept;

private:
    // Unsigned, so that the multiply wraps modulo 2^32 instead of overflowing a signed integer.
    uint32_t state = initialSeed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Noise)
};
} // namespace VarnokDSP
