/*
 * Takes the largest absolute sample difference over the samples and channels both buffers share,
 * in dB against the reference's peak over those samples on all its channels. Only buffers of equal
 * shape with no difference at all get identicalDb.
 */
#include "Identity.h"

#include <algorithm>
#include <cmath>

namespace halvyn::audit
{
double largestDifferenceDb (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& other)
{
    const auto n = std::min (reference.getNumSamples(), other.getNumSamples());
    const auto channels = std::min (reference.getNumChannels(), other.getNumChannels());
    float largest = 0.0f;

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < n; ++i)
            largest = std::max (largest, std::abs (reference.getSample (channel, i) - other.getSample (channel, i)));

    // Buffers of different length or channel count are never identical, even when their shared
    // part matches; they get the floored ratio below instead.
    if (largest == 0.0f && reference.getNumSamples() == other.getNumSamples() && reference.getNumChannels() == other.getNumChannels())
        return identicalDb;

    const auto peak = std::max (n > 0 ? reference.getMagnitude (0, n) : 0.0f, 1.0e-9f);
    return 20.0 * std::log10 (std::max (largest, 1.0e-15f) / peak);
}
} // namespace halvyn::audit
