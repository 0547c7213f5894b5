#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace halvyn::integration
{
/** Voices of our own beside the built-in sung line, each band-limited (made of its harmonics
    up to 7.5 kHz, its hisses of noise through resonators around 5 kHz) and peaking at -6 dBFS. */
enum class VoiceLine
{
    high,  // an "ah" sung legato from C5 to A5 (523 to 880 Hz), two notes a second
    low,   // an "ah" sung legato from E2 to D3 (82 to 147 Hz), two notes a second
    speech // two spoken phrases of changing vowels around 110 to 200 Hz, with hisses and pauses
};

/** The voice, mono, of `numSamples` at `sampleRate`. */
juce::AudioBuffer<float> makeVoiceLine (VoiceLine line, double sampleRate, int numSamples);
} // namespace halvyn::integration
