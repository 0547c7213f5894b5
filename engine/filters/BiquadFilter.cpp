#include "engine/filters/BiquadFilter.h"

#include <algorithm>
#include <cmath>

namespace
{
// Delay-line values this small are already inaudible; zeroing them keeps a decaying tail
// from reaching denormals when flush-to-zero is off.
constexpr float inaudibleState = 1.0e-30f;
} // namespace

VectorBiquadState::VectorBiquadState (int numSections)
    : cascade (numSections)
    , delayLine (static_cast<size_t> (cascade.getNumSections() * BiquadCascade::delayValuesPerSection), true)
{
}

void VectorBiquadState::filter (const float* sectionTaps, float* samples, int numSamples) noexcept
{
    // The section is re-seeded from its own delay line so that new taps keep the memory.
    if (cascade.isInitialised())
        cascade.getDelayLine (delayLine);

    cascade.init (sectionTaps, cascade.isInitialised() ? delayLine.get() : nullptr);
    cascade.filter (samples, numSamples);
}

void VectorBiquadState::reset() noexcept
{
    cascade.clearDelayLine();
}

void VectorBiquadState::afterFiltering() noexcept
{
    const auto numValues = cascade.getNumSections() * BiquadCascade::delayValuesPerSection;
    cascade.getDelayLine (delayLine);

    auto needsClearing = false;
    auto allInaudible = true;

    for (int i = 0; i < numValues; ++i)
    {
        needsClearing = needsClearing || !std::isfinite (delayLine[i]);
        allInaudible = allInaudible && std::abs (delayLine[i]) < inaudibleState;
    }

    if (needsClearing || allInaudible)
        cascade.clearDelayLine();
}

BiquadFilter::BiquadFilter (uint32_t type)
    : filterType (type)
    , taps (static_cast<size_t> (BiquadCascade::tapsPerSection * sectionCount), true)
{
    makeStates();
}

BiquadFilter::~BiquadFilter() = default;

void BiquadFilter::prepare (int newNumChannels, double newSampleRate)
{
    ProcessBlock::prepare (newNumChannels, newSampleRate);

    const auto rate = static_cast<float> (newSampleRate);

    if (rate != coefficients.sampleRate)
        dirty = true;

    coefficients.sampleRate = rate;
    makeStates();
}

void BiquadFilter::reset()
{
    for (auto& state : states)
        state->reset();
}

void BiquadFilter::process (float* samples, unsigned numSamples, unsigned channel, const BiquadFilterParameters& parameters) noexcept
{
    const auto stateIndex = static_cast<size_t> (channel) * static_cast<size_t> (statesPerChannel);

    if (stateIndex >= states.size())
    {
        jassertfalse; // a channel the filter was not prepared for
        return;
    }

    auto& state = *states[stateIndex];
    const auto followsModulation = parameters.frequency.readsBuffer() && parameters.resonance.readsBuffer();
    const auto chunkLength = followsModulation ? std::min (modulationChunk, numSamples) : numSamples;

    for (unsigned start = 0; start < numSamples; start += chunkLength)
    {
        updateCoefficients (parameters.frequency.at (start), parameters.resonance.at (start), parameters.gain.at (start));
        state.filter (taps, samples + start, static_cast<int> (std::min (chunkLength, numSamples - start)));
        state.afterFiltering();
    }
}

void BiquadFilter::makeStates()
{
    states.clear();

    for (int i = 0; i < numChannels * statesPerChannel; ++i)
        states.push_back (std::make_unique<VectorBiquadState> (sectionCount));
}

void BiquadFilter::updateCoefficients (float frequency, float resonance, float gain) noexcept
{
    if (!dirty && frequency == lastFrequency && resonance == lastResonance && gain == lastGain && filterType == lastType)
        return;

    computeBiquadCoefficients (coefficients, frequency, resonance, gain, filterType);
    lastFrequency = frequency;
    lastResonance = resonance;
    lastGain = gain;
    lastType = filterType;
    dirty = false;

    // Every section of the cascade runs the same design.
    for (int section = 0; section < sectionCount; ++section)
    {
        auto* t = taps + section * BiquadCascade::tapsPerSection;
        t[0] = coefficients.b0;
        t[1] = coefficients.b1;
        t[2] = coefficients.b2;
        t[3] = 1.0f;
        t[4] = coefficients.a1;
        t[5] = coefficients.a2;
    }
}
