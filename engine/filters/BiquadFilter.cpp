/*
 * Runs one designed second-order section per channel over audio, with filter memory that survives
 * coefficient changes. BiquadFilter owns a BiquadState per channel, rebuilt by prepare, and a
 * shared block of taps that updateCoefficients fills from computeBiquadCoefficients only when the
 * parameters, type or sample rate changed. Each BiquadState copies its delay line out and re-seeds
 * its cascade whenever taps are set, and afterFiltering clears memory that went non-finite or
 * decayed to nothing. Two filters can run over one channel in series directly, or split into
 * addInSeries and finishInSeries around a shared BiquadStreams pass.
 */
#include "engine/filters/BiquadFilter.h"

#include <algorithm>
#include <cmath>

namespace
{
// Delay-line values this small are already inaudible; zeroing them keeps a decaying tail
// from reaching denormals when flush-to-zero is off.
constexpr float inaudibleState = 1.0e-30f;
} // namespace

// The scratch delay line is sized for the cascade's sections and zero-filled; setTaps and
// afterFiltering reuse it so no allocation happens on the audio thread.
BiquadState::BiquadState (int numSections)
    : cascade (numSections)
    , delayLine (static_cast<size_t> (cascade.getNumSections() * BiquadCascade::delayValuesPerSection), true)
{
}

// Taps are set on every call, but setTaps carries the memory over, so a changed design continues
// from the previous samples instead of restarting.
void BiquadState::filter (const float* sectionTaps, float* samples, int numSamples) noexcept
{
    setTaps (sectionTaps);
    cascade.filter (samples, numSamples);
}

void BiquadState::filterInSeries (BiquadState& first, const float* firstTaps, BiquadState& second, const float* secondTaps, float* samples, int numSamples) noexcept
{
    first.setTaps (firstTaps);
    second.setTaps (secondTaps);
    BiquadCascade::filterInSeries (first.cascade, second.cascade, samples, numSamples);
}

// Only the taps are set here; the filtering itself happens later, when the caller runs
// streams.filter.
void BiquadState::addInSeries (BiquadStreams& streams, BiquadState& first, const float* firstTaps, BiquadState& second, const float* secondTaps, float* samples, int numSamples) noexcept
{
    first.setTaps (firstTaps);
    second.setTaps (secondTaps);
    streams.add (first.cascade, second.cascade, samples, numSamples);
}

void BiquadState::setTaps (const float* sectionTaps) noexcept
{
    // The section is re-seeded from its own delay line so that new taps keep the memory.
    if (cascade.isInitialised())
        cascade.getDelayLine (delayLine);

    // The argument is evaluated before init runs, so isInitialised still reports the state before
    // this call; the first call seeds zeros and later calls seed the delay line just read.
    cascade.init (sectionTaps, cascade.isInitialised() ? delayLine.get() : nullptr);
}

void BiquadState::readMemory (float* memory) const noexcept
{
    if (cascade.isInitialised())
        cascade.getDelayLine (memory);
    else
        std::fill (memory, memory + cascade.getNumSections() * BiquadCascade::delayValuesPerSection, 0.0f);
}

// Unlike setTaps, the memory comes from the caller rather than from the cascade's current delay
// line.
void BiquadState::seed (const float* sectionTaps, const float* memory) noexcept
{
    cascade.init (sectionTaps, memory);
}

// Only the memory is zeroed; the taps stay, so the next filter call continues with the same
// design.
void BiquadState::reset() noexcept
{
    cascade.clearDelayLine();
}

void BiquadState::afterFiltering() noexcept
{
    const auto numValues = cascade.getNumSections() * BiquadCascade::delayValuesPerSection;
    cascade.getDelayLine (delayLine);

    auto needsClearing = false;
    auto allInaudible = true;

    // Every value is inspected. One NaN or infinity anywhere clears the whole line, while all
    // values must be below 1e-30 for the decayed tail to be cleared; a single value of 1e-29 keeps
    // everything.
    for (int i = 0; i < numValues; ++i)
    {
        needsClearing = needsClearing || ! std::isfinite (delayLine[i]);
        allInaudible = allInaudible && std::abs (delayLine[i]) < inaudibleState;
    }

    if (needsClearing || allInaudible)
        cascade.clearDelayLine();
}

// Taps start at zero, and states are made for whatever channel count the base block holds before
// prepare.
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

    // A new sample rate marks the design dirty, so the next update recomputes even when frequency,
    // resonance and gain are unchanged.
    if (rate != coefficients.sampleRate)
        dirty = true;

    coefficients.sampleRate = rate;
    // Rebuilding the states discards every channel's memory.
    makeStates();
}

void BiquadFilter::reset()
{
    for (auto& state : states)
        state.reset();
}

void BiquadFilter::resetChannel (unsigned channel) noexcept
{
    const auto first = static_cast<size_t> (channel) * static_cast<size_t> (statesPerChannel);

    // The upper bound is clamped to the number of states, so a channel beyond the prepared ones
    // resets nothing.
    for (auto i = first; i < std::min (first + static_cast<size_t> (statesPerChannel), states.size()); ++i)
        states[i].reset();
}

void BiquadFilter::process (float* samples, unsigned numSamples, unsigned channel, const BiquadFilterParameters& parameters) noexcept
{
    auto* channelState = stateFor (channel);

    if (channelState == nullptr)
    {
        jassertfalse; // a channel the filter was not prepared for
        return;
    }

    auto& state = *channelState;
    // With modulation, 200 samples run as chunks of 64, 64, 64 and 8, each designed from the
    // parameters at sample 0, 64, 128 and 192. Without modulation, the whole call is one chunk
    // designed from sample 0.
    const auto chunkLength = followsModulation (parameters) ? std::min (modulationChunk, numSamples) : numSamples;

    for (unsigned start = 0; start < numSamples; start += chunkLength)
    {
        updateCoefficients (parameters.frequency.at (start), parameters.resonance.at (start), parameters.gain.at (start));
        state.filter (taps, samples + start, static_cast<int> (std::min (chunkLength, numSamples - start)));
        state.afterFiltering();
    }
}

void BiquadFilter::readMemory (unsigned channel, float* memory) noexcept
{
    if (auto* state = stateFor (channel))
        state->readMemory (memory);
    else
        std::fill (memory, memory + BiquadCascade::delayValuesPerSection * sectionCount, 0.0f);
}

// The design is set before seeding so that the taps match the memory's design; a channel beyond
// the prepared ones is ignored.
void BiquadFilter::seedMemory (unsigned channel, float frequency, float resonance, float gain, const float* memory) noexcept
{
    if (auto* state = stateFor (channel))
    {
        updateCoefficients (frequency, resonance, gain);
        state->seed (taps, memory);
    }
}

void BiquadFilter::processInSeries (BiquadFilter& first, const BiquadFilterParameters& firstParameters, BiquadFilter& second, const BiquadFilterParameters& secondParameters, float* samples, unsigned numSamples, unsigned channel) noexcept
{
    if (! designInSeries (first, firstParameters, second, secondParameters, samples, numSamples, channel))
        return;

    // Both states exist here, because designInSeries returns true only when it found both.
    auto& firstState = *first.stateFor (channel);
    auto& secondState = *second.stateFor (channel);
    BiquadState::filterInSeries (firstState, first.taps, secondState, second.taps, samples, static_cast<int> (numSamples));
    firstState.afterFiltering();
    secondState.afterFiltering();
}

void BiquadFilter::addInSeries (BiquadStreams& streams, BiquadFilter& first, const BiquadFilterParameters& firstParameters, BiquadFilter& second, const BiquadFilterParameters& secondParameters, float* samples, unsigned numSamples, unsigned channel) noexcept
{
    // Where designInSeries processed at once, every chunk already ended with afterFiltering,
    // which changes nothing when it runs again: finishInSeries may follow as usual.
    if (designInSeries (first, firstParameters, second, secondParameters, samples, numSamples, channel))
        BiquadState::addInSeries (streams, *first.stateFor (channel), first.taps, *second.stateFor (channel), second.taps, samples, static_cast<int> (numSamples));
}

bool BiquadFilter::designInSeries (BiquadFilter& first, const BiquadFilterParameters& firstParameters, BiquadFilter& second, const BiquadFilterParameters& secondParameters, float* samples, unsigned numSamples, unsigned channel) noexcept
{
    const auto* firstState = first.stateFor (channel);
    const auto* secondState = second.stateFor (channel);

    // Filters that re-design every chunk, or one filter named twice, run one after the other.
    if (firstState == nullptr || secondState == nullptr || firstState == secondState || numSamples == 0 || followsModulation (firstParameters) || followsModulation (secondParameters))
    {
        // The fallback processes the two filters one after the other, which is the output the
        // joint pass reproduces; with no samples, both calls do nothing.
        first.process (samples, numSamples, channel, firstParameters);
        second.process (samples, numSamples, channel, secondParameters);
        return false;
    }

    // Neither filter follows modulation here, so the values at the first sample hold for the whole
    // call, as in process.
    first.updateCoefficients (firstParameters.frequency.first(), firstParameters.resonance.first(), firstParameters.gain.first());
    second.updateCoefficients (secondParameters.frequency.first(), secondParameters.resonance.first(), secondParameters.gain.first());
    return true;
}

void BiquadFilter::finishInSeries (BiquadFilter& first, BiquadFilter& second, unsigned channel) noexcept
{
    auto* firstState = first.stateFor (channel);
    auto* secondState = second.stateFor (channel);

    if (firstState != nullptr)
        firstState->afterFiltering();

    // The check runs afterFiltering once when both filters share one state.
    if (secondState != nullptr && secondState != firstState)
        secondState->afterFiltering();
}

BiquadState* BiquadFilter::stateFor (unsigned channel) noexcept
{
    const auto stateIndex = static_cast<size_t> (channel) * static_cast<size_t> (statesPerChannel);
    // Each channel's first state sits at channel times statesPerChannel.
    return stateIndex < states.size() ? &states[stateIndex] : nullptr;
}

bool BiquadFilter::followsModulation (const BiquadFilterParameters& parameters) noexcept
{
    // Both values must be read from buffers; if only one is, the filter uses the first sample of
    // each value for the whole call.
    return parameters.frequency.readsBuffer() && parameters.resonance.readsBuffer();
}

void BiquadFilter::makeStates()
{
    // jmax keeps a negative product from turning into a huge size_t count.
    const auto numStates = static_cast<size_t> (juce::jmax (0, numChannels * statesPerChannel));
    states.clear();
    states.reserve (numStates);

    for (size_t i = 0; i < numStates; ++i)
        states.emplace_back (sectionCount);
}

void BiquadFilter::updateCoefficients (float frequency, float resonance, float gain) noexcept
{
    // The cache skips redesigning when nothing changed, so a steady parameter costs one comparison
    // per chunk instead of a tan and two decibel conversions.
    if (! dirty && frequency == lastFrequency && resonance == lastResonance && gain == lastGain && filterType == lastType)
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
        // Each section takes six taps in the cascade's {b0, b1, b2, a0, a1, a2} order, and a0 is 1
        // because computeBiquadCoefficients already normalised the design.
        auto* t = taps + section * BiquadCascade::tapsPerSection;
        t[0] = coefficients.b0;
        t[1] = coefficients.b1;
        t[2] = coefficients.b2;
        t[3] = 1.0f;
        t[4] = coefficients.a1;
        t[5] = coefficients.a2;
    }
}
