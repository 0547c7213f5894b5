#include "core/processing/Gain.h"

#include "core/processing/VectorOps.h"

#include <algorithm>
#include <cmath>

namespace
{
// ln(10) / 20: turns decibels into the exponent of e.
constexpr double decibelsToNepers = 0.11512925464970002;
constexpr float decibelsToNepersSingle = 0.115129255f;
} // namespace

void Gain::process (float* samples, unsigned numSamples, const GainParameters& parameters) noexcept
{
    if (! parameters.perSample || parameters.gainDbBuffer == nullptr)
    {
        const auto factor = static_cast<float> (std::exp (static_cast<double> (parameters.gainDb) * decibelsToNepers));
        VectorOps::multiplyByConstant (samples, factor, samples, numSamples);
        return;
    }

    // The scratch holds one block; longer runs go through it in pieces.
    const auto chunkCapacity = static_cast<unsigned> (scratch.size);

    for (unsigned start = 0; start < numSamples; start += chunkCapacity)
    {
        const auto count = std::min (chunkCapacity, numSamples - start);
        const auto* gainDb = parameters.gainDbBuffer + start;

        // A gain that holds still over the run, the usual case, takes one exponential, and
        // none of the multiplications when it is unity.
        if (VectorOps::holdsOneValue (gainDb, count))
        {
            const auto factor = std::exp (gainDb[0] * decibelsToNepersSingle);

            if (factor != 1.0f)
                VectorOps::multiplyByConstant (samples + start, factor, samples + start, count);

            continue;
        }

        VectorOps::multiplyByConstant (parameters.gainDbBuffer + start, decibelsToNepersSingle, scratch.data, count);
        VectorOps::exp (scratch.data, scratch.data, count);
        VectorOps::multiply (samples + start, scratch.data, samples + start, count);
    }
}
