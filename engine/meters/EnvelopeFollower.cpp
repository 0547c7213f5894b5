/*
 * Follows the level of each channel in a block. A process call measures the block's peak, ramps
 * that channel's stored envelope toward it at the attack or release rate, and writes the ramp over
 * the caller's buffer. It then squares the ramp and scales it by the amount. One envelope value
 * per channel is kept between calls; prepare sizes and zeroes these values, and reset zeroes them.
 */
#include "engine/meters/EnvelopeFollower.h"

#include "core/processing/TimeUnits.h"
#include "core/processing/VectorOps.h"

#include <algorithm>
#include <cmath>

EnvelopeFollower::EnvelopeFollower()
    : state (static_cast<size_t> (numChannels), 0.0f)
{
}

void EnvelopeFollower::prepare (int newNumChannels, double newSampleRate)
{
    ProcessBlock::prepare (newNumChannels, newSampleRate);
    inputGain.prepare (newNumChannels, newSampleRate);
    state.assign (static_cast<size_t> (std::max (newNumChannels, 0)), 0.0f);
}

void EnvelopeFollower::reset()
{
    std::fill (state.begin(), state.end(), 0.0f);
}

void EnvelopeFollower::process (float* samples, unsigned numSamples, unsigned channel, const EnvelopeFollowerParameters& parameters) noexcept
{
    // An out-of-range channel asserts, and a zero count returns silently; either way the buffer
    // and the state are left untouched.
    if (channel >= state.size() || numSamples == 0)
    {
        jassert (channel < state.size());
        return;
    }

    // Gain is applied to a scratch copy, at most the scratch size, so the caller's samples stay
    // unchanged until the envelope overwrites them.
    const auto count = std::min (numSamples, static_cast<unsigned> (scratch.size));
    VectorOps::copy (samples, scratch.data, count);
    inputGain.process (scratch.data, count, parameters.inputGain);

    // The square root of the peak is the target, so a peak of 0.25 targets 0.5.
    auto level = std::sqrt (VectorOps::findMaximumAbsolute (scratch.data, count));

    // An infinite input reads as full level rather than driving the envelope to not-a-number.
    if (! std::isfinite (level))
        level = maximumOutput;

    const auto current = state[channel];
    float slope, lower, upper;

    if (level >= current)
    {
        // The slope is the gap times the per-sample step. The clamps stop the ramp at the target,
        // so a rise never passes the level and a fall never drops below it.
        slope = static_cast<float> ((level - current) * stepFor (parameters.attackMs.first()));
        upper = std::min (level, maximumOutput);
        lower = minimumOutput;
    }
    else
    {
        slope = static_cast<float> (-(current - level) * stepFor (parameters.releaseMs.first()));
        lower = std::max (level, minimumOutput);
        upper = maximumOutput;
    }

    VectorOps::ramp (samples, numSamples, current, slope);
    VectorOps::clampBelow (samples, lower, samples, numSamples);
    VectorOps::clampAbove (samples, upper, samples, numSamples);

    // The stored envelope is one step past the block's last sample, kept inside the same bounds.
    const auto next = std::clamp (slope + samples[numSamples - 1], lower, upper);
    // A non-finite input would otherwise hold the envelope at not-a-number for good.
    state[channel] = std::isfinite (next) ? next : 0.0f;

    // Squaring undoes the square root, so a held peak of 0.25 ends at 0.25 before the amount is
    // applied.
    VectorOps::squareInPlace (samples, numSamples);

    if (parameters.amount.readsBuffer())
        VectorOps::multiply (samples, parameters.amount.buffer, samples, numSamples);
    else
        VectorOps::multiplyByConstant (samples, parameters.amount.value, samples, numSamples);
}

double EnvelopeFollower::stepFor (float timeMs) const noexcept
{
    // A zero time gives a step of 1, so the envelope reaches its target by the second sample.
    if (timeMs == 0.0f)
        return 1.0;

    return TimeUnits::stepPerSample (timeMs, sampleRate);
}
