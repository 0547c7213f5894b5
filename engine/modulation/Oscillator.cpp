/*
 * Turns a buffer of phases in cycles into one of seven bipolar waveforms in place. It either takes
 * the phase as given or makes it with its own Phasor from a frequency. The shape is read once per
 * block, so a change made from another thread applies from the next block.
 */
#include "engine/modulation/Oscillator.h"

#include "core/processing/VectorOps.h"

#include <algorithm>
#include <cmath>

namespace VarnokDSP
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
// The square's quarter-cycle shift puts its rising edge a quarter of the way into the cycle.
constexpr float squareShift = 0.25f;
constexpr float squareSplit = 0.5f;

// Phase 0 gives +1 and phase 0.5 gives -1.
void cosine (float* x, unsigned n) noexcept
{
    for (unsigned i = 0; i < n; ++i)
        x[i] = std::cos (twoPi * x[i]);
}

void sine (float* x, unsigned n) noexcept
{
    for (unsigned i = 0; i < n; ++i)
        x[i] = std::sin (twoPi * x[i]);
}

// +1 at the start of the cycle, -1 in its middle.
void triangle (float* x, unsigned n) noexcept
{
    // Phase 0.25 gives 1 - 4 * 0.25 = 0, and phase 0.5 gives -1.
    for (unsigned i = 0; i < n; ++i)
        x[i] = 1.0f - 4.0f * std::min (x[i], 1.0f - x[i]);
}
} // namespace

Oscillator::Oscillator()
    : phaseOffsets{ 0.0f, 0.0f, 0.0f, 0.0f, squareShift, 0.0f, 0.0f }
    , phasor (std::make_unique<Phasor>())
    , noise (std::make_unique<Noise>())
{
}

Oscillator::~Oscillator() = default;

void Oscillator::prepare (int newNumChannels, double newSampleRate)
{
    ProcessBlock::prepare (newNumChannels, newSampleRate);
    phasor->prepare (newNumChannels, newSampleRate);
    noise->prepare (newNumChannels, newSampleRate);
}

void Oscillator::reset()
{
    phasor->reset();
    noise->reset();
}

void Oscillator::process (float* x, unsigned numSamples, unsigned channel, const OscillatorParameters& parameters) noexcept
{
    jassert (numSamples <= static_cast<unsigned> (ProcessBlock::maxBlockSize));
    const auto n = std::min (numSamples, static_cast<unsigned> (ProcessBlock::maxBlockSize));
    const auto currentShape = getShape();

    if (currentShape < 0 || currentShape >= numShapes)
    {
        VectorOps::zero (x, n);
        return;
    }

    if (! parameters.phaseGiven)
    {
        PhasorParameters phasorParameters;
        phasorParameters.frequency = parameters.frequency;
        phasor->process (x, n, channel, phasorParameters);
    }

    const auto offset = phaseOffsets[static_cast<size_t> (currentShape)];

    // The fractional part brings a shifted phase back into one cycle: with the square's 0.25,
    // phase 0.8 becomes 0.05.
    if (offset > 0.0f)
    {
        VectorOps::addConstant (x, offset, x, n);
        VectorOps::fractionalPart (x, x, n);
    }

    switch (currentShape)
    {
        // The free functions need VarnokDSP:: because inside this member, plain cosine, sine and
        // triangle name the Shape constants.
        case cosine: return VarnokDSP::cosine (x, n);
        case sine: return VarnokDSP::sine (x, n);
        case triangle: return VarnokDSP::triangle (x, n);
        // 2x - 1 runs from -1 at the cycle start to nearly +1 at its end; the falling saw below is
        // its mirror, 1 - 2x.
        case risingSaw:
            VectorOps::multiplyByConstant (x, 2.0f, x, n);
            VectorOps::addConstant (x, -1.0f, x, n);
            return;
        case square: return splitAtLevel (x, squareSplit, 1.0f, x, n);
        // Noise ignores the phase and overwrites it.
        case noiseShape: return noise->generate (x, n);
        case fallingSaw:
            VectorOps::multiplyByConstant (x, -2.0f, x, n);
            VectorOps::addConstant (x, 1.0f, x, n);
            return;
        default: return;
    }
}
} // namespace VarnokDSP
