#include "engine/modulation/Noise.h"

namespace VarnokDSP
{
namespace
{
constexpr uint32_t multiplier = 435898247u;
constexpr uint32_t increment = 382842987u;
constexpr uint32_t low31Bits = 0x7fffffffu;
constexpr int32_t halfRange = 1 << 30;
constexpr float scale = 1.0f / static_cast<float> (halfRange);
} // namespace

void Noise::generate (float* out, unsigned numSamples) noexcept
{
    for (unsigned i = 0; i < numSamples; ++i)
    {
        // The low 31 bits always fit a signed integer, and so does their difference from 2^30.
        const auto centred = static_cast<int32_t> (state & low31Bits) - halfRange;
        out[i] = static_cast<float> (centred) * scale;
        state = state * multiplier + increment;
    }
}
} // namespace VarnokDSP
