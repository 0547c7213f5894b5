#include "engine/modulation/ADSR.h"

#include "core/processing/VectorOps.h"
#include "engine/modulation/ModulationMath.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace VarnokDSP
{
namespace
{
// A fade or choke falls by the velocity gain over this many samples.
constexpr float fadeSamples = 128.0f;
constexpr float gateOn = 1.0f;

void fillRates (float* rates, unsigned numSamples, const ValueOrBuffer& time, double sampleRate) noexcept
{
    if (time.readsBuffer())
    {
        // A time that holds still over the block, the usual case, takes one evaluation.
        if (VectorOps::holdsOneValue (time.buffer, numSamples))
        {
            VectorOps::fill (rates, ModulationMath::rateForTime (time.buffer[0], sampleRate), numSamples);
            return;
        }

        for (unsigned i = 0; i < numSamples; ++i)
            rates[i] = ModulationMath::rateForTime (time.buffer[i], sampleRate);
    }
    else
    {
        VectorOps::fill (rates, ModulationMath::rateForConstantTime (time.value, sampleRate), numSamples);
    }
}
} // namespace

void ADSR::prepare (int newNumChannels, double newSampleRate)
{
    ProcessBlock::prepare (newNumChannels, newSampleRate);
    level = 0.0f;
}

void ADSR::reset()
{
    level = 0.0f;
    stage = release;
    gateWasOn = false;
}

void ADSR::render (float* output, unsigned numSamples, const float* gate, const float* velocityGain, const float* noteStarts, const ADSRParameters& parameters) noexcept
{
    jassert (numSamples <= static_cast<unsigned> (attackRate.size));
    numSamples = std::min (numSamples, static_cast<unsigned> (attackRate.size));

    if (stage == release || stage == choke)
        heldAttackTime = parameters.attackMs.first();

    computeRates (numSamples, parameters);

    if (holdsStill (numSamples, gate, velocityGain, noteStarts, parameters))
        VectorOps::fill (output, level, numSamples);
    else
        renderChunk (output, numSamples, gate, velocityGain, noteStarts, parameters);

    if (squaredOutput)
        VectorOps::squareInPlace (output, numSamples);
}

float ADSR::levelAfter (float* output, unsigned numSamples, const float* gate, const float* velocityGain, const float* noteStarts, const ADSRParameters& parameters) noexcept
{
    numSamples = std::min (numSamples, static_cast<unsigned> (attackRate.size));
    const auto kept = std::make_tuple (stage, heldAttackTime, level, gateWasOn, releaseFrom, attackLevel, lastVelocity);

    if (stage == release || stage == choke)
        heldAttackTime = parameters.attackMs.first();

    computeRates (numSamples, parameters);
    renderChunk (output, numSamples, gate, velocityGain, noteStarts, parameters);
    const auto reached = level;
    std::tie (stage, heldAttackTime, level, gateWasOn, releaseFrom, attackLevel, lastVelocity) = kept;
    return reached;
}

void ADSR::computeRates (unsigned numSamples, const ADSRParameters& parameters) noexcept
{
    if (useAttackBuffer && parameters.attackMs.readsBuffer())
        fillRates (attackRate.data, numSamples, parameters.attackMs, sampleRate);
    else
        VectorOps::fill (attackRate.data, ModulationMath::rateForConstantTime (heldAttackTime, sampleRate), numSamples);

    fillRates (decayRate.data, numSamples, parameters.decayMs, sampleRate);
    fillRates (releaseRate.data, numSamples, parameters.releaseMs, sampleRate);
}

bool ADSR::holdsStill (unsigned numSamples, const float* gate, const float* velocityGain, const float* noteStarts, const ADSRParameters& parameters) noexcept
{
    // Held at the sustain level with the gate on, nothing changing over the block and the
    // level not moving by a step, every sample is the level: the block is a fill, and the
    // state after it is the state before, as rendering sample by sample would leave it.
    if (numSamples == 0 || stage != decaySustain || ! gateWasOn)
        return false;

    if (std::any_of (gate, gate + numSamples, [] (float g)
                     { return g == 0.0f; }))
        return false;

    if (retriggerOnNoteStart && noteStarts != nullptr && std::any_of (noteStarts, noteStarts + numSamples, [] (float s)
                                                                      { return s != 0.0f; }))
        return false;

    if (! VectorOps::holdsOneValue (velocityGain, numSamples) || ! VectorOps::holdsOneValue (decayRate.data, numSamples) || (parameters.sustain.readsBuffer() && ! VectorOps::holdsOneValue (parameters.sustain.buffer, numSamples)))
        return false;

    const auto v = velocityGain[0];
    const auto target = parameters.sustain.at (0) * v;
    const auto step = (target - level) * decayRate.data[0];
    const auto upper = level < target ? target : 1.0f;
    const auto lower = level > target ? target : 0.0f;
    const auto next = std::max (std::min (level + step, upper), lower);

    if (! std::isfinite (next) || next != level)
        return false;

    attackLevel = level;
    lastVelocity = v;
    return true;
}

void ADSR::renderChunk (float* output, unsigned numSamples, const float* gate, const float* velocityGain, const float* noteStarts, const ADSRParameters& parameters) noexcept
{
    for (unsigned i = 0; i < numSamples; ++i)
    {
        const auto g = gate[i];
        const auto v = velocityGain[i];
        auto step = 0.0f;
        auto upper = 1.0f;
        auto lower = 0.0f;

        if (g == 0.0f && gateWasOn && stage != choke)
        {
            releaseFrom = level;
            stage = release;
        }
        else if ((g == gateOn && ! gateWasOn) || (retriggerOnNoteStart && noteStarts != nullptr && noteStarts[i] != 0.0f))
        {
            stage = legatoAttack ? attack : fadeBeforeAttack;
        }

        if (stage == fadeBeforeAttack || stage == choke)
        {
            // A velocity gain of zero would never empty the envelope and the note would never start.
            step = -(v > 0.0f ? v : 1.0f) / fadeSamples;

            if (stage == fadeBeforeAttack && level <= 0.0f)
                stage = attack;
        }
        else if (stage == attack && level >= v)
        {
            // Reaching or passing the velocity level ends the attack: a velocity gain that falls
            // below the level mid-attack hands over to the decay instead of holding the attack.
            stage = decaySustain;
        }
        else if (stage == attack)
        {
            step = v * attackRate.data[i];
            upper = v;
        }

        if (stage == decaySustain)
        {
            const auto target = parameters.sustain.at (i) * v;
            attackLevel = level;
            step = (target - level) * decayRate.data[i];

            if (level > target)
                lower = target;
            else if (level < target)
                upper = target;
        }

        if (stage == release && level <= 0.0f)
        {
            output[i] = 0.0f;
            level = 0.0f;
        }
        else
        {
            if (stage == release)
                step = -releaseFrom * releaseRate.data[i];

            output[i] = level;
            const auto next = std::max (std::min (level + step, upper), lower);
            // A non-finite input must not hold the envelope at not-a-number.
            level = std::isfinite (next) ? next : 0.0f;
        }

        if (stage == attack)
            attackLevel = level;

        // The gate is followed on every sample, silent release included, so that a rise right
        // after a fall at level zero is still seen.
        lastVelocity = v;
        gateWasOn = g != 0.0f;
    }
}
} // namespace VarnokDSP
