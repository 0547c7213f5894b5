/*
 * Generates phase ramps in cycles for the modulation sources. PhasorBase keeps one phase per
 * channel between blocks. Its runFree integrates a frequency in Hz, and its finishPhase adds the
 * offsets, applies the time-shape warp and wraps into [0, 1). Phasor and BeatPhasor each call
 * admitCall first, then fill the phase, then call finishPhase; BeatPhasor fills it either from the
 * host position or through runFree at a rate taken from the tempo. Both template instantiations
 * are made here because the member definitions live only in this file.
 */
#include "engine/modulation/Phasor.h"

#include "core/processing/VectorOps.h"
#include "engine/modulation/ModulationMath.h"

#include <algorithm>
#include <cmath>

namespace
{
using TimeUnits::secondsPerMinute;

// An entry given as a constant zero changes nothing, so it counts as absent.
bool isPresent (const ValueOrBuffer& entry) noexcept
{
    // A buffer always counts as present, even if it holds zeros; only a constant is tested against
    // zero.
    return entry.readsBuffer() || entry.value != 0.0f;
}

void addEntry (float* samples, const ValueOrBuffer& entry, unsigned numSamples) noexcept
{
    if (entry.readsBuffer())
        VectorOps::add (samples, entry.buffer, samples, numSamples);
    else if (entry.value != 0.0f)
        VectorOps::addConstant (samples, entry.value, samples, numSamples);
}

void wrapAll (float* samples, unsigned numSamples) noexcept
{
    for (unsigned i = 0; i < numSamples; ++i)
        samples[i] = ModulationMath::wrapPhase (samples[i]);
}
} // namespace

template <typename Parameters>
PhasorBase<Parameters>::PhasorBase()
    : warp (std::make_unique<Waveshaper>())
    , trigger (std::make_unique<TriggerDetector> (TriggerDetector::impulse))
    , phases (static_cast<size_t> (this->numChannels), 0.0f)
{
    warp->type = Waveshaper::phaseWarp;
    warp->positiveSign = true;
}

template <typename Parameters>
PhasorBase<Parameters>::~PhasorBase() = default;

template <typename Parameters>
void PhasorBase<Parameters>::prepare (int newNumChannels, double newSampleRate)
{
    ProcessBlock::prepare (newNumChannels, newSampleRate);
    warp->prepare (newNumChannels, newSampleRate);
    trigger->prepare();
    // resize keeps the phases of existing channels and zero-fills new ones; a negative count is
    // treated as 0.
    phases.resize (static_cast<size_t> (std::max (newNumChannels, 0)), 0.0f);
}

template <typename Parameters>
void PhasorBase<Parameters>::reset()
{
    warp->reset();
    std::fill (phases.begin(), phases.end(), 0.0f);
}

template <typename Parameters>
void PhasorBase<Parameters>::resetPhase (unsigned channel) noexcept
{
    if (channel < phases.size())
        phases[channel] = 0.0f;
}

template <typename Parameters>
void PhasorBase<Parameters>::setRetrigger (bool shouldRetrigger) noexcept
{
    retrigger.store (shouldRetrigger, std::memory_order_relaxed);
}

template <typename Parameters>
void PhasorBase<Parameters>::runFree (float* samples, unsigned numSamples, unsigned channel, const ValueOrBuffer& frequency, const float* noteStarts) noexcept
{
    // Without a note-start buffer there is nothing to restart at, and the phase carries on.
    const auto restarts = retrigger.load (std::memory_order_relaxed) && noteStarts != nullptr;
    // detect with no input gives an empty list, so the loop below never restarts when restarts is
    // false.
    const auto& starts = restarts ? trigger->detect (noteStarts, numSamples) : trigger->detect (nullptr, 0);
    const auto cyclesPerHz = 1.0 / this->sampleRate;
    auto nextStart = starts.begin();
    auto phase = static_cast<double> (phases[channel]);

    // The running phase is kept inside one cycle, in double precision: the same point of the
    // cycle as the plain sum, without losing resolution over long blocks at high rates.
    for (unsigned i = 0; i < numSamples; ++i)
    {
        // Only the next listed start is compared with the current sample, so starts are taken in
        // ascending order within the block.
        if (nextStart != starts.end() && *nextStart == static_cast<int64_t> (i))
        {
            phase = 0.0;
            ++nextStart;
        }

        // Sample i holds the phase before its own advance: at a 48000 Hz sample rate and a 480 Hz
        // frequency each step is 0.01 cycles, so the samples read 0, 0.01, 0.02, and so on, and
        // come back near 0 after 100 samples.
        samples[i] = static_cast<float> (phase);
        phase = ModulationMath::wrapPhase (phase + static_cast<double> (frequency.at (i)) * cyclesPerHz);
    }

    const auto stored = static_cast<float> (phase);
    // The double phase may round to 1.0f when narrowed, and a non-finite frequency makes it NaN;
    // in either case the next block restarts at 0.
    phases[channel] = std::isfinite (stored) && stored < 1.0f ? stored : 0.0f;
}

template <typename Parameters>
void PhasorBase<Parameters>::finishPhase (float* samples, unsigned numSamples, unsigned channel, const Parameters& parameters) noexcept
{
    // Offsets add in cycles: phase 0.9 with a time offset of 0.25 sums to 1.15, and the final wrap
    // gives 0.15.
    if (phaseOffset != 0.0f)
        VectorOps::addConstant (samples, phaseOffset, samples, numSamples);

    addEntry (samples, parameters.timeOffset, numSamples);

    if (parameters.perChannelOffsets != nullptr && parameters.perChannelOffsets[channel] != nullptr)
        VectorOps::add (samples, parameters.perChannelOffsets[channel], samples, numSamples);

    if (isPresent (parameters.timeShape))
    {
        // The warp gets phases already inside one cycle, and its output is wrapped again below.
        wrapAll (samples, numSamples);
        WaveshaperParameters warpParameters;
        warpParameters.amount = parameters.timeShape;
        warp->process (samples, numSamples, channel, warpParameters);
    }

    wrapAll (samples, numSamples);
}

template <typename Parameters>
bool PhasorBase<Parameters>::admitCall (float* samples, unsigned& numSamples, unsigned channel) noexcept
{
    jassert (numSamples <= static_cast<unsigned> (accumulator.size));
    numSamples = std::min (numSamples, static_cast<unsigned> (accumulator.size));

    if (channel < phases.size())
        return true;

    jassertfalse; // a channel the phasor was not prepared for
    VectorOps::zero (samples, numSamples);
    return false;
}

template class PhasorBase<PhasorParameters>;
template class PhasorBase<BeatPhasorParameters>;

void Phasor::process (float* samples, unsigned numSamples, unsigned channel, const PhasorParameters& parameters) noexcept
{
    if (! admitCall (samples, numSamples, channel))
        return;

    runFree (samples, numSamples, channel, parameters.frequency, parameters.noteStarts);
    finishPhase (samples, numSamples, channel, parameters);
}

BeatPhasor::BeatPhasor() = default;

void BeatPhasor::setTransport (double tempoBpm, bool isPlaying, double hostPositionQuarterNotes, int64_t subBlockStartSample) noexcept
{
    // A non-finite or negative tempo gives 0 beats per second, which makes both BeatPhasor paths
    // stand still.
    beatsPerSecond = std::isfinite (tempoBpm) ? std::max (tempoBpm, 0.0) / secondsPerMinute : 0.0;
    playing = isPlaying;
    const auto hostPosition = std::isfinite (hostPositionQuarterNotes) ? std::max (hostPositionQuarterNotes, 0.0) : 0.0;
    // Moves the position from the host block's start to this sub-block's start: at 120 bpm (2
    // beats per second), 48000 Hz and sample 24000, position 8 becomes 9.
    beatPosition = beatsPerSecond / sampleRate * static_cast<double> (subBlockStartSample) + hostPosition;
}

void BeatPhasor::process (float* samples, unsigned numSamples, unsigned channel, const BeatPhasorParameters& parameters) noexcept
{
    if (! admitCall (samples, numSamples, channel))
        return;

    // Four beats to the bar whatever the host's time signature; a cycle of no length stands still.
    const auto cycleBeats = static_cast<double> (rateBars) * static_cast<double> (beatsPerBar);
    const auto validCycle = std::isfinite (cycleBeats) && cycleBeats > 0.0;

    if (parameters.followHost && playing)
    {
        const auto beatsPerSample = beatsPerSecond / sampleRate;

        // Nothing is carried over: the phase is the host's position, divided in double precision
        // so that late song positions keep their resolution.
        for (unsigned i = 0; i < numSamples; ++i)
            samples[i] = validCycle ? static_cast<float> (ModulationMath::wrapPhase ((beatPosition + i * beatsPerSample) / cycleBeats)) : 0.0f;
    }
    else
    {
        ValueOrBuffer frequency;
        // At 2 beats per second and a 2-beat cycle this is 1 Hz; an invalid cycle gives 0 Hz, and
        // the phase holds.
        frequency.value = validCycle ? static_cast<float> (beatsPerSecond / cycleBeats) : 0.0f;
        runFree (samples, numSamples, channel, frequency, parameters.noteStarts);
    }

    finishPhase (samples, numSamples, channel, parameters);
}
