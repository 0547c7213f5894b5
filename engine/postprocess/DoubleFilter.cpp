#include "engine/postprocess/DoubleFilter.h"

#include "core/processing/PitchConversions.h"
#include "core/processing/VectorOps.h"

#include <algorithm>
#include <cmath>

namespace
{
// The control sweeps a note range of this width; the low-pass sits 0.15 of it above note 0
// at control 0 and the high-pass 0.08 of it above note 0 at control 0.5.
constexpr float controlNoteRange = 254.0f;
constexpr float controlSlope = 0.8f;
constexpr float lowPassOffset = 0.15f;
constexpr float highPassOffset = 0.08f;
constexpr float controlMiddle = 0.5f;

// The section notes as note = noteScale * control + noteOffset.
constexpr float noteScale = controlNoteRange * controlSlope;
constexpr float lowPassNoteOffset = controlNoteRange * lowPassOffset;
constexpr float highPassNoteOffset = controlNoteRange * (highPassOffset - controlSlope * controlMiddle);

float clampCutoff (float frequency, double sampleRate) noexcept
{
    const auto highest = static_cast<float> (sampleRate) / DoubleFilter::highestCutoffDivisor;
    return std::clamp (frequency, DoubleFilter::lowestCutoff, highest);
}

float noteToCutoff (float note, double sampleRate) noexcept
{
    return clampCutoff (noteZeroFrequency * std::exp (logFrequencyPerNote * note), sampleRate);
}
} // namespace

DoubleFilter::DoubleFilter() = default;

float DoubleFilter::lowPassCutoff (float control, double rate) noexcept
{
    return noteToCutoff (noteScale * control + lowPassNoteOffset, rate);
}

float DoubleFilter::highPassCutoff (float control, double rate) noexcept
{
    return noteToCutoff (noteScale * control + highPassNoteOffset, rate);
}

void DoubleFilter::prepare (int newNumChannels, double newSampleRate)
{
    ProcessBlock::prepare (newNumChannels, newSampleRate);
    highPass.prepare (newNumChannels, newSampleRate);
    lowPass.prepare (newNumChannels, newSampleRate);
}

void DoubleFilter::reset()
{
    highPass.reset();
    lowPass.reset();
}

void DoubleFilter::process (float* samples, unsigned numSamples, unsigned channel, const DoubleFilterParameters& parameters) noexcept
{
    if (parameters.control == nullptr)
        return;

    const auto chunk = static_cast<unsigned> (lowCutoff.size);

    for (unsigned start = 0; start < numSamples; start += chunk)
        filterChunk (samples + start, std::min (chunk, numSamples - start), channel, parameters.control + start);
}

void DoubleFilter::filterChunk (float* samples, unsigned numSamples, unsigned channel, const float* control) noexcept
{
    controlToCutoff (control, noteScale, lowPassNoteOffset, lowCutoff.data, numSamples);
    controlToCutoff (control, noteScale, highPassNoteOffset, highCutoff.data, numSamples);

    const auto fixed = [] (float value) { return ValueOrBuffer { value, nullptr, false }; };

    // With the resonance given as one value each section designs one response per call,
    // from the first cutoff of the chunk.
    highPass.process (samples, numSamples, channel, BiquadFilterParameters { ValueOrBuffer { 0.0f, highCutoff.data, true }, fixed (sectionResonanceDb), fixed (0.0f) });
    lowPass.process (samples, numSamples, channel, BiquadFilterParameters { ValueOrBuffer { 0.0f, lowCutoff.data, true }, fixed (sectionResonanceDb), fixed (0.0f) });
}

void DoubleFilter::controlToCutoff (const float* control, float scale, float offset, float* cutoff, unsigned numSamples) const noexcept
{
    // Hz = noteZeroFrequency * e^(logFrequencyPerNote * (scale * control + offset)).
    VectorOps::multiplyByConstant (control, scale * logFrequencyPerNote, cutoff, numSamples);
    VectorOps::addConstant (cutoff, offset * logFrequencyPerNote, cutoff, numSamples);
    VectorOps::exp (cutoff, cutoff, numSamples);
    VectorOps::multiplyByConstant (cutoff, noteZeroFrequency, cutoff, numSamples);
    VectorOps::clampBelow (cutoff, lowestCutoff, cutoff, numSamples);
    VectorOps::clampAbove (cutoff, static_cast<float> (sampleRate) / highestCutoffDivisor, cutoff, numSamples);
}
