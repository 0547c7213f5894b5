/*
 * Adds a bias to a block of samples, sends each one through the chosen transfer curve with a
 * per-sample amount, then optionally adds a sine ripple and a 20 Hz highpass against DC, all in
 * place. The curve math sits in the static shape, so it needs no instance. The highpass is the
 * only state, kept per channel inside the filter, so prepare must size it and reset clears only
 * it.
 */
#include "engine/modulation/Waveshaper.h"

#include "core/processing/VectorOps.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float halfPi = juce::MathConstants<float>::halfPi;
constexpr float percentToFraction = 0.01f;

constexpr float gainPerAmount = 10.0f;
constexpr float gainAtZeroAmount = 0.5f;
constexpr float warpPerAmount = 0.98f;
// Keeps the warp's k inside (-1, 1), where the curve has no pole on -1..+1.
constexpr float largestWarpAmount = 1.0f;
constexpr float exponentPerAmount = 0.75f;

constexpr float tubeSlopePerAmount = 6.0f;
constexpr float tubeNormPerAmount = 0.1f;
constexpr float tubeAsymmetryPerAmount = 0.15f;
constexpr float tubeBumpPerAmount = 0.26f;
constexpr float tubeBumpCycles = 6.0f;
constexpr float tubeBumpEnd = 1.0f / 3.0f;

constexpr float rippleLevel = 0.3f;
constexpr float rippleCycles = 5.0f;
constexpr float rippleRateScale = 5.0f;
constexpr float rippleRateBase = 0.1f;

constexpr float dcFrequencyHz = 20.0f;
constexpr float dcResonanceDb = -3.0f;

float clip (float x) noexcept
{
    return std::clamp (x, -1.0f, 1.0f);
}

// A ratio whose normaliser vanishes falls back to the curve's limit there.
float ratioOr (float numerator, float denominator, float limit) noexcept
{
    return denominator != 0.0f ? numerator / denominator : limit;
}

float tube (float x, float d) noexcept
{
    // With d = 0 this is atan(x) / atan(1) with no asymmetry or bump, so tube(1, 0) = 1; raising d
    // steepens the arctangent and lowers its peak through norm.
    const auto k = tubeSlopePerAmount * d + 1.0f;
    const auto norm = 1.0f + tubeNormPerAmount * d;
    const auto a = ratioOr (std::atan (k * x), std::atan (k) * norm, ratioOr (x, norm, x));
    const auto b = 1.0f - tubeAsymmetryPerAmount * d * (std::atan (2.0f * x + 1.0f) / std::atan (2.0f) + 1.0f);
    // The bump is a raised cosine only for x in 0..1/3: at x = 1/3 the cosine is cos(2π) = 1, so c
    // is back to 0 there and stays 0 above it and below 0.
    const auto c = tubeBumpPerAmount * d * (1.0f - std::cos (tubeBumpCycles * pi * std::min (std::max (x, 0.0f), tubeBumpEnd)));
    return a * b + c;
}
} // namespace

Waveshaper::Waveshaper()
    : dcFilter (std::make_unique<BiquadFilter> (highPassBiquad))
{
}

Waveshaper::~Waveshaper() = default;

void Waveshaper::prepare (int newNumChannels, double newSampleRate)
{
    ProcessBlock::prepare (newNumChannels, newSampleRate);
    dcFilter->prepare (newNumChannels, newSampleRate);
}

void Waveshaper::reset()
{
    dcFilter->reset();
}

float Waveshaper::shape (int curveType, float x, float d, bool positive) noexcept
{
    switch (curveType)
    {
        case hardClip: return clip (x);
        case cubicSoftClip:
        {
            const auto c = clip (x);
            // At c = ±1 this gives ±1.5 × 2/3 = ±1 with zero slope, so the curve meets the clip
            // level smoothly.
            return 1.5f * (c - c * c * c / 3.0f);
        }
        case tanhCurve:
        {
            const auto g = gainPerAmount * d + gainAtZeroAmount;
            // Dividing by tanh(g) maps x = 1 to 1 for any gain; g is 0.5 at d = 0 and is zero only
            // at d = -0.05, where the limit x is returned.
            return ratioOr (std::tanh (g * x), std::tanh (g), x);
        }
        case exponentialCurve:
        {
            const auto g = gainPerAmount * d + gainAtZeroAmount;
            // Not normalised: at x = 1 and d = 0 the output is 1 − e^−0.5, about 0.39.
            return x >= 0.0f ? 1.0f - std::exp (-g * x) : std::exp (g * x) - 1.0f;
        }
        case sineCurve: return std::sin (halfPi * x);
        // The Chebyshev curves take an unclipped x, so inputs beyond ±1 grow fast and only the
        // output is held to ±1.
        case chebyshev2: return clip (2.0f * x * x - 1.0f);
        case chebyshev3: return clip (4.0f * x * x * x - 3.0f * x);
        case chebyshev4:
        {
            const auto xx = x * x;
            return clip (8.0f * xx * xx - 8.0f * xx + 1.0f);
        }
        case chebyshev5:
        {
            const auto xx = x * x;
            return clip (16.0f * xx * xx * x - 20.0f * xx * x + 5.0f * x);
        }
        case phaseWarp:
        {
            // Beyond -1..+1, or with |k| reaching 1, the curve has a pole; both are held at the edge.
            const auto amount = std::clamp (d, -largestWarpAmount, largestWarpAmount);
            const auto k = (positive ? warpPerAmount : -warpPerAmount) * amount;
            const auto c = clip (x);
            // Both ends stay fixed, since c = 1 gives (1 − k) / (1 − k) = 1. Example: amount 0.5
            // with positive gives k = 0.49, and c = 0.5 maps to 0.5 × 0.51 / 1.0 = 0.255; the
            // other sign bends the opposite way.
            return c * (1.0f - k) / (1.0f + k - 2.0f * k * std::abs (c));
        }
        case powerCurve:
        {
            // pow of zero with a zero or negative exponent, which d at or above 4/3 gives, returns
            // 1 or infinity, so zero is kept at zero here.
            if (x == 0.0f)
                return 0.0f;

            // The exponent is 1 − 0.75 d: d = 1 gives |x|^0.25, lifting 0.0625 to 0.5.
            const auto magnitude = std::pow (std::abs (x), 1.0f - exponentPerAmount * d);
            return x > 0.0f ? magnitude : -magnitude;
        }
        case tubeCurve: return tube (x, d);
        default: return x;
    }
}

bool Waveshaper::isConstantZero (const ValueOrBuffer& entry, unsigned numSamples) noexcept
{
    if (! entry.readsBuffer())
        return entry.value == 0.0f;

    return std::all_of (entry.buffer, entry.buffer + numSamples, [] (float v)
                        { return v == 0.0f; });
}

void Waveshaper::process (float* samples, unsigned numSamples, unsigned channel, const WaveshaperParameters& parameters) noexcept
{
    jassert (numSamples <= static_cast<unsigned> (biasBuffer.size));
    numSamples = std::min (numSamples, static_cast<unsigned> (biasBuffer.size));

    if (parameters.biasPercent.readsBuffer())
    {
        // Percent becomes a fraction, so a bias of 25 adds 0.25 to each sample.
        VectorOps::multiplyByConstant (parameters.biasPercent.buffer, percentToFraction, biasBuffer.data, numSamples);
        VectorOps::add (samples, biasBuffer.data, samples, numSamples);
    }
    else if (parameters.biasPercent.value != 0.0f)
    {
        VectorOps::addConstant (samples, parameters.biasPercent.value * percentToFraction, samples, numSamples);
    }

    // Types outside 0..11 leave the samples as they are. An all-zero warp amount gives k = 0, the
    // identity within -1..+1, so the per-sample loop is skipped.
    const auto curveApplies = type >= hardClip && type < numCurves && ! (type == phaseWarp && isConstantZero (parameters.amount, numSamples));

    if (curveApplies)
    {
        for (unsigned i = 0; i < numSamples; ++i)
            amountBuffer.data[i] = parameters.amount.at (i);

        for (unsigned i = 0; i < numSamples; ++i)
            samples[i] = shape (type, samples[i], amountBuffer.data[i], positiveSign);
    }

    if (ripple && type != hardClip)
    {
        for (unsigned i = 0; i < numSamples; ++i)
        {
            depthBuffer.data[i] = parameters.rippleDepth.at (i);
            rateBuffer.data[i] = parameters.rippleRate.at (i);
        }

        for (unsigned i = 0; i < numSamples; ++i)
        {
            const auto y = samples[i];
            // Example: depth 1, rate 0 and y = 1 add 0.3 × sin(5π × 0.1) = 0.3; the hard clip
            // never gets a ripple.
            samples[i] = y + rippleLevel * depthBuffer.data[i] * std::sin (rippleCycles * pi * y * (rippleRateScale * rateBuffer.data[i] + rippleRateBase));
        }
    }

    if (dcBlock)
    {
        // Cutoff and resonance are constants set afresh each block; the filter's per-channel state
        // carries across blocks.
        BiquadFilterParameters filterParameters;
        filterParameters.frequency.value = dcFrequencyHz;
        filterParameters.resonance.value = dcResonanceDb;
        dcFilter->process (samples, numSamples, channel, filterParameters);
    }
}
