#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace halvyn::audit
{
// A sounding part that falls by more than 40 dB within a millisecond and then sounds again:
// a hole no note asked for.
struct Gaps
{
    int count = 0;
    double deepestDb = 0.0; // the deepest fall re the millisecond before it (0 when none)
    int firstAt = -1;       // sample of the first
};

Gaps gapsIn (const juce::AudioBuffer<float>& audio, double sampleRate);

// How far each note's first sound on the played parts (any of `parts`) lies from its note's
// time plus the latency told, for notes that begin while the parts are silent: the one
// furthest from it, in ms (not a number when no note begins in silence).
double entryDelayMs (const std::vector<const juce::AudioBuffer<float>*>& parts, int latency, const std::vector<double>& noteStarts, double sampleRate);
} // namespace halvyn::audit
