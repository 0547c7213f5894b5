#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace halvyn::audit
{
// Parts that are copies of one another, or of the voice, add in phase: four copies sum to
// four times the amplitude where four independent parts sum to twice it.
constexpr double inPhaseCorrelation = 0.9;

// The share of 20 ms frames, where both sound, in which `a` and `b` (`b` lying `offset`
// samples behind `a`) correlate above inPhaseCorrelation, channels taken together.
double inPhaseShare (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int offset);

// How much louder the mix sounds than its parts would as independent sounds: the median over
// 20 ms frames of the mix's power against the sum of the parts' powers, in dB, and its 90th
// percentile, which shows parts that double the voice only at onsets or on breath.
struct MixExcess
{
    double medianDb = 0.0, p90Db = 0.0;
};

MixExcess mixExcessDb (const juce::AudioBuffer<float>& mix, const std::vector<const juce::AudioBuffer<float>*>& parts);
} // namespace halvyn::audit
