#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace halvyn::audit
{
// A sounding part that falls by more than 40 dB within a millisecond and then sounds again,
// on any of its channels: a hole no note asked for. The fall is counted from where the part sounds, within 40 dB of
// its loudest over the last 20 ms, so that a release already faded that far and cut where the
// next note begins is no hole. A part far below its voice is made of grains that stand apart,
// each followed by a silence once a period of its note: a fall that the part makes as deep
// about one period of a note it plays before or after is its waveform, not a hole.
struct Gaps
{
    int count = 0;
    double deepestDb = 0.0; // the deepest fall re the millisecond before it (0 when none)
    int firstAt = -1;       // sample of the first
};

// A note a part may be playing, in the bus's samples: from its sound's start to past the
// end of its release, with its period.
struct PlayedPeriod
{
    int from = 0, to = 0;
    double period = 0.0;
};

Gaps gapsIn (const juce::AudioBuffer<float>& audio, double sampleRate, const std::vector<PlayedPeriod>& notes = {});

// How far each note's first sound on the played parts (any of `parts`) lies from its note's
// time plus the latency told, for notes that begin while the parts are silent: the one
// furthest from it, in ms (not a number when no note begins in silence).
double entryDelayMs (const std::vector<const juce::AudioBuffer<float>*>& parts, int latency, const std::vector<double>& noteStarts, double sampleRate);
} // namespace halvyn::audit
