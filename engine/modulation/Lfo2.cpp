/*
 * Produces one block of low-frequency modulation per channel by running owned stages in place on
 * the output buffer. A phase generator writes the phase in cycles: Phasor in Hz when free running,
 * BeatPhasor in bars otherwise. The waveform stage then replaces the phase with a bipolar shape or
 * with held random values, and the optional smoother and lowpass, depth, offset and a clamp
 * follow. The setters store relaxed atomics or forward to the stages, so process uses whatever was
 * last set. prepare passes the channel count and rate on to every stage and must come before
 * process.
 */
#include "engine/modulation/Lfo2.h"

#include "core/processing/VectorOps.h"

#include <algorithm>
#include <cmath>

namespace VarnokDSP
{
namespace
{
// A rate that is a whole number of 64ths of a bar has no triplet in it.
constexpr float straightDivisionsPerBar = 64.0f;

constexpr float outputFilterHz = 1000.0f;
constexpr float outputFilterResonanceDb = -3.0f;

// The oscillator shape of each waveform choice; the random choice keeps the last one.
constexpr int oscillatorShapes[Lfo2::numWaveforms] = { Oscillator::cosine, Oscillator::triangle, Oscillator::risingSaw, Oscillator::fallingSaw, Oscillator::square, -1 };
} // namespace

// straightRates runs from the longest cycle to the shortest, which lets syncedRateFor take the
// first rate below a triplet as the longest straight rate under it.
Lfo2::Lfo2()
    : phasor (std::make_unique<Phasor>())
    , beatPhasor (std::make_unique<BeatPhasor>())
    , oscillator (std::make_unique<Oscillator>())
    , random (std::make_unique<RandomOscillator>())
    , smooth (std::make_unique<Smooth>())
    , filter (std::make_unique<BiquadFilter> (lowPassBiquad))
    , straightRates{ 256.0f, 128.0f, 64.0f, 32.0f, 16.0f, 8.0f, 4.0f, 2.0f, 1.0f, 1.0f / 2.0f, 3.0f / 8.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 4.0f, 3.0f / 16.0f, 1.0f / 6.0f, 1.0f / 8.0f, 1.0f / 12.0f, 1.0f / 16.0f, 1.0f / 24.0f, 1.0f / 32.0f, 1.0f / 64.0f, 1.0f / 128.0f, 1.0f / 256.0f }
{
}

Lfo2::~Lfo2() = default;

void Lfo2::prepare (int newNumChannels, double newSampleRate)
{
    ProcessBlock::prepare (newNumChannels, newSampleRate);
    phasor->prepare (newNumChannels, newSampleRate);
    beatPhasor->prepare (newNumChannels, newSampleRate);
    oscillator->prepare (newNumChannels, newSampleRate);
    random->prepare (newNumChannels, newSampleRate);
    smooth->prepare (newNumChannels, newSampleRate);
    filter->prepare (newNumChannels, newSampleRate);
}

// Clears only running state; the waveform, sync mode, triplet and retrigger settings stay as they
// were set.
void Lfo2::reset()
{
    phasor->reset();
    beatPhasor->reset();
    oscillator->reset();
    random->reset();
    smooth->reset();
    filter->reset();
}

void Lfo2::setWaveform (int newWaveform) noexcept
{
    if (newWaveform < 0 || newWaveform >= numWaveforms)
    {
        jassertfalse; // not a waveform choice
        return;
    }

    waveform.store (newWaveform, std::memory_order_relaxed);

    // Only the source switches here, so the table's -1 never reaches the oscillator.
    if (newWaveform == randomWaveform)
    {
        source.store (randomSource, std::memory_order_relaxed);
        return;
    }

    // Choice 1 maps to Oscillator::triangle and choice 3 to fallingSaw, so the choices do not
    // follow the order of the Shape enum.
    oscillator->setShape (oscillatorShapes[newWaveform]);
    source.store (oscillatorSource, std::memory_order_relaxed);
}

void Lfo2::setSyncMode (int newSyncMode) noexcept
{
    syncMode.store (newSyncMode, std::memory_order_relaxed);
}

void Lfo2::setNoTriplets (bool noTriplets) noexcept
{
    tripletsAllowed.store (! noTriplets, std::memory_order_relaxed);
}

void Lfo2::setRetrigger (bool shouldRetrigger) noexcept
{
    phasor->setRetrigger (shouldRetrigger);
    beatPhasor->setRetrigger (shouldRetrigger);
}

void Lfo2::setTransport (double tempoBpm, bool isPlaying, double hostPositionQuarterNotes, int64_t subBlockStartSample) noexcept
{
    beatPhasor->setTransport (tempoBpm, isPlaying, hostPositionQuarterNotes, subBlockStartSample);
}

float Lfo2::syncedRateFor (float syncRateBars, float currentRate) const noexcept
{
    // 1/3 bar gives 21.33 divisions and counts as a triplet; 3/16 gives exactly 12 and passes
    // through unchanged.
    const auto divisions = syncRateBars * straightDivisionsPerBar;

    if (tripletsAllowed.load (std::memory_order_relaxed) || divisions == std::floor (divisions))
        return syncRateBars;

    // The next straight rate below the triplet one; below the shortest the rate stays as it was.
    const auto shorter = std::find_if (straightRates.begin(), straightRates.end(), [syncRateBars] (float rate)
                                       { return rate < syncRateBars; });
    // With triplets off, 1/3 skips 3/8 and both 1/3 entries and returns 1/4; below 1/256 nothing
    // qualifies, and currentRate comes back.
    return shorter != straightRates.end() ? *shorter : currentRate;
}

void Lfo2::process (float* output, unsigned numSamples, unsigned channel, const Lfo2Parameters& parameters) noexcept
{
    jassert (numSamples <= static_cast<unsigned> (ProcessBlock::maxBlockSize));
    const auto n = std::min (numSamples, static_cast<unsigned> (ProcessBlock::maxBlockSize));

    if (n == 0)
        return;

    // An unprepared channel gets silence instead of reaching the stages' per-channel state.
    if (channel >= static_cast<unsigned> (numChannels))
    {
        jassertfalse; // a channel the LFO was not prepared for
        VectorOps::zero (output, n);
        return;
    }

    const auto mode = syncMode.load (std::memory_order_relaxed);

    // Any other mode, including an unknown value, takes the bar-synced path.
    if (mode == freeRunning)
    {
        PhasorParameters phase;
        phase.perChannelOffsets = parameters.perChannelOffsets;
        phase.timeOffset = parameters.timeOffset;
        phase.timeShape = parameters.timeShape;
        phase.noteStarts = parameters.noteStarts;
        phase.frequency = parameters.freeRate;
        phasor->process (output, n, channel, phase);
    }
    else
    {
        // Passing the previous rateBars keeps it when no straight rate lies below the request, and
        // a rate change only lands at block boundaries.
        beatPhasor->rateBars = syncedRateFor (parameters.syncRate.first(), beatPhasor->rateBars);

        BeatPhasorParameters phase;
        phase.perChannelOffsets = parameters.perChannelOffsets;
        phase.timeOffset = parameters.timeOffset;
        phase.timeShape = parameters.timeShape;
        phase.noteStarts = parameters.noteStarts;
        // In synced mode, and in hostBeat mode while the host is stopped, the BeatPhasor runs
        // freely at the tempo's rate.
        phase.followHost = mode == hostBeat;
        beatPhasor->process (output, n, channel, phase);
    }

    if (source.load (std::memory_order_relaxed) == randomSource)
    {
        random->process (output, n, channel, RandomOscillatorParameters{});
    }
    else
    {
        OscillatorParameters shape;
        // output already holds the phase, so the oscillator's own phasor and frequency go unused.
        shape.phaseGiven = true;
        oscillator->process (output, n, channel, shape);
    }

    if (smoothOn)
    {
        SmoothParameters smoothing;
        smoothing.timeMs = parameters.smoothing;
        smooth->process (output, n, channel, smoothing);
    }

    if (filterOn)
    {
        BiquadFilterParameters lowpass;
        lowpass.frequency.value = outputFilterHz;
        lowpass.resonance.value = outputFilterResonanceDb;
        filter->process (output, n, channel, lowpass);
    }

    // A null depth or offset skips its step, which acts as depth 1 and offset 0.
    if (parameters.depth != nullptr)
        VectorOps::multiply (output, parameters.depth, output, n);

    if (parameters.offset != nullptr)
        VectorOps::add (output, parameters.offset, output, n);

    // The clamp comes last, so depth above 1 saturates: depth 1.5 on a peak of 1 gives 1.5, which
    // is clamped to 1.
    VectorOps::clampBelow (output, -1.0f, output, n);
    VectorOps::clampAbove (output, 1.0f, output, n);
}
} // namespace VarnokDSP
