#include "engine/modulation/RandomOscillator.h"

#include "core/processing/VectorOps.h"

#include <algorithm>

namespace VarnokDSP
{
namespace
{
// Just under half a cycle: the shifted phase crosses 0.5 upwards just after the phase itself
// passes 0, so the hold triggers at the start of each cycle.
constexpr float cycleStartShift = 0.49999f;
} // namespace

RandomOscillator::RandomOscillator()
    : noise (std::make_unique<Noise>())
    , hold (std::make_unique<SampleAndHold>())
{
}

void RandomOscillator::prepare (int newNumChannels, double newSampleRate)
{
    ProcessBlock::prepare (newNumChannels, newSampleRate);
    noise->prepare (newNumChannels, newSampleRate);
    hold->prepare (newNumChannels, newSampleRate);
}

void RandomOscillator::reset()
{
    noise->reset();
    hold->reset();
}

void RandomOscillator::process (float* samples, unsigned numSamples, unsigned channel, const RandomOscillatorParameters&) noexcept
{
    jassert (numSamples <= static_cast<unsigned> (noiseBuffer.size));
    numSamples = std::min (numSamples, static_cast<unsigned> (noiseBuffer.size));

    noise->generate (noiseBuffer.data, numSamples);
    VectorOps::addConstant (samples, cycleStartShift, samples, numSamples);
    VectorOps::fractionalPart (samples, samples, numSamples);
    hold->process (noiseBuffer.data, samples, samples, channel, numSamples);
}
} // namespace VarnokDSP
