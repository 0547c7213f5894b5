#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace halvyn::audit
{
// How far two renders of one bus differ: their largest sample difference against the
// reference's peak, in dB; identicalDb when they are the same to the bit.
constexpr double identicalDb = -300.0;

double largestDifferenceDb (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& other);
} // namespace halvyn::audit
