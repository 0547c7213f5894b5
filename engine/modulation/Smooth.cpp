/*
 * Runs each channel's samples through a one-pole lowpass in place. The coefficient is recomputed
 * per sample from a time in milliseconds. One output per channel is kept between calls so
 * consecutive blocks join without a step. prepare sizes that per-channel state and reset zeroes
 * it.
 */
#include "engine/modulation/Smooth.h"

#include "engine/modulation/ModulationMath.h"

#include <algorithm>
#include <cmath>

namespace VarnokDSP
{
Smooth::Smooth()
    : states (static_cast<size_t> (numChannels), 0.0f)
{
}

void Smooth::prepare (int newNumChannels, double newSampleRate)
{
    ProcessBlock::prepare (newNumChannels, newSampleRate);
    states.resize (static_cast<size_t> (std::max (newNumChannels, 0)), 0.0f);
}

void Smooth::reset()
{
    std::fill (states.begin(), states.end(), 0.0f);
}

bool Smooth::isConstantZero (const ValueOrBuffer& time, unsigned numSamples) noexcept
{
    // A constant time is settled by its first value alone; a buffer needs every sample checked.
    if (time.first() != 0.0f)
        return false;

    if (! time.readsBuffer())
        return true;

    return std::all_of (time.buffer, time.buffer + numSamples, [] (float t)
                        { return t == 0.0f; });
}

void Smooth::process (float* samples, unsigned numSamples, unsigned channel, const SmoothParameters& parameters) noexcept
{
    if (channel >= states.size() || numSamples == 0)
    {
        jassert (channel < states.size());
        return;
    }

    jassert (numSamples <= static_cast<unsigned> (coefficient.size));
    numSamples = std::min (numSamples, static_cast<unsigned> (coefficient.size));

    // A time of zero everywhere leaves the samples as they are and the channel's stored output
    // untouched.
    if (isConstantZero (parameters.timeMs, numSamples))
        return;

    for (unsigned i = 0; i < numSamples; ++i)
    {
        // Capped at 1 so that a very short time makes the output follow the input exactly instead
        // of overshooting it.
        coefficient.data[i] = std::min (1.0f, ModulationMath::rateForTime (parameters.timeMs.at (i), sampleRate));
        complement.data[i] = 1.0f - coefficient.data[i];
    }

    auto y = states[channel];

    for (unsigned i = 0; i < numSamples; ++i)
    {
        // Example: coefficient 0.25 from state 0 with inputs 1, 1 gives 0.25, then 0.25 + 0.75 ×
        // 0.25 = 0.4375.
        y = coefficient.data[i] * samples[i] + complement.data[i] * y;
        samples[i] = y;
    }

    // One non-finite input must not hold the filter at not-a-number from then on.
    states[channel] = std::isfinite (y) ? y : 0.0f;
}
} // namespace VarnokDSP
