/*
 * Applies one modulation slot to the buffer of its chosen destination. The buffer is first moved
 * into the domain where modulation adds linearly: notes become frequencies, curved parameters
 * become normalised values and choices become list positions. Then source × gain × amount is added
 * per sample, the buffer is converted back, quantised, and clamped to the destination's range.
 * Slots that point at no destination, and silent amounts or sources, leave the buffer as it is.
 */
#include "core/parameters/ModulationSlot.h"

#include "core/parameters/Parameter.h"
#include "core/parameters/ParameterBufferList.h"
#include "core/parameters/ParameterConversions.h"
#include "core/parameters/ValueCurves.h"
#include "core/processing/PitchConversions.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Depth per unit of amount on a curved destination: 1 % of its normalised range. */
constexpr float normalisedDepth = 0.01f;
/** Centre of a unipolar source read as bipolar. */
constexpr float bipolarCentre = 0.5f;
constexpr float bipolarDepthFactor = 2.0f;

// A direct buffer wins over the list. A negative copyIndex reads copy 0.
float* targetBufferOf (const ModulationDestination& d) noexcept
{
    if (d.directBuffer != nullptr)
        return d.directBuffer;

    if (d.bufferList == nullptr || d.parameter == nullptr || d.parameter->index < 0)
        return nullptr;

    return d.bufferList->getBuffer (static_cast<uint64_t> (std::max<int64_t> (d.copyIndex, 0)),
                                    static_cast<uint64_t> (d.parameter->index));
}

// Silent means the first value is 0 and isConstant reports the block constant.
bool isSilent (const float* values, int count) noexcept
{
    return values[0] == 0.0f && isConstant (values, count);
}

// The parameter's quantiseHint is carried from sample to sample and left in the parameter
// afterwards.
void toChoicePositions (Parameter& p, float* values, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        p.quantiseHint = quantiseToChoices (p, values[i], p.quantiseHint);
        values[i] = p.quantiseHint;
    }
}

// Rounds every value, then snaps it to the choice that listIndex picks for it.
void quantise (const Parameter* p, float* values, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        values[i] = std::round (values[i]);

    if (p == nullptr || ! p->hasChoices())
        return;

    for (int i = 0; i < count; ++i)
        values[i] = p->choices[static_cast<size_t> (p->listIndex (values[i], p->choices.size()))];
}
} // namespace

void ModulationSlot::apply (uint64_t numSamples,
                            const float* source,
                            float* scratch,
                            const std::vector<ModulationDestination>& destinations,
                            bool bipolar,
                            float depthScale) const noexcept
{
    apply (numSamples, source, scratch, destinations.data(), destinations.size(), bipolar, depthScale);
}

void ModulationSlot::apply (uint64_t numSamples,
                            const float* source,
                            float* scratch,
                            const ModulationDestination* destinations,
                            size_t count,
                            bool bipolar,
                            float depthScale) const noexcept
{
    if (destination < 0 || static_cast<size_t> (destination) >= count || destinations == nullptr || amount == nullptr || numSamples == 0)
        return;

    const auto& d = destinations[static_cast<size_t> (destination)];
    auto* b = targetBufferOf (d);

    if (b == nullptr)
        return;

    // At most bufferLength samples are modulated, however long the block is.
    const auto n = static_cast<int> (std::min (numSamples, ParameterBufferList::bufferLength));
    const auto readsBipolar = bipolar && d.bipolar;

    // A silent source is skipped only when it is read as unipolar, because a bipolar read turns 0
    // into -0.5, which still moves the destination.
    if (isSilent (amount, n) || (! readsBipolar && isSilent (source, n)))
        return;

    auto gain = depthScale * d.depth;

    if (d.noteDomain)
        notesToFrequencies (b, n);

    // On a curved destination the gain becomes 1 % of the normalised range per unit of amount,
    // replacing both depthScale and the destination's depth.
    if (d.toNormalised != nullptr)
    {
        d.toNormalised (d.minValue, d.maxValue, b, n);
        gain = normalisedDepth;
    }

    if (d.quantise && d.parameter != nullptr && d.parameter->hasChoices())
        toChoicePositions (*d.parameter, b, n);

    const auto* s = source;

    if (readsBipolar)
    {
        // Centring maps a 0 to 1 source onto -0.5 to 0.5, and doubling the gain restores the full
        // swing: source 1, depth 0.2 and amount 1 add 0.5 × 0.4 = 0.2.
        for (int i = 0; i < n; ++i)
            scratch[i] = source[i] - bipolarCentre;

        s = scratch;
        gain *= bipolarDepthFactor;
    }

    for (int i = 0; i < n; ++i)
        b[i] += s[i] * gain * amount[i];

    if (d.fromNormalised != nullptr)
        d.fromNormalised (d.minValue, d.maxValue, b, n);

    if (d.noteDomain)
        frequenciesToNotes (b, n);

    if (d.quantise)
        quantise (d.parameter, b, n);

    auto low = d.minValue;
    auto high = d.maxValue;

    if (d.noteDomain)
    {
        // Buffer values are notes again by this point, so the frequency range is converted to
        // notes to match.
        low = frequencyToNote (low);
        high = frequencyToNote (high);
    }

    // Taking the min and max first lets a range whose bounds are reversed still clamp.
    for (int i = 0; i < n; ++i)
        b[i] = std::clamp (b[i], std::min (low, high), std::max (low, high));
}
