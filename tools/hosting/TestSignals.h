#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace halvyn::hosting
{
// Built-in inputs, so the module can be exercised with no audio file at hand.
enum class TestSignal
{
    sine,  // 440 Hz at -6 dBFS
    sweep, // logarithmic, 50 Hz to 5 kHz, -6 dBFS
    sung,  // a glottal-pulse vowel moving between notes, drifting a little off pitch
    vowel  // the same vowel held steady on A3 (220 Hz)
};

bool parseTestSignal (const juce::String& name, TestSignal& signal);
juce::String testSignalNames();

// Mono signal of `numSamples` at `sampleRate`.
juce::AudioBuffer<float> makeTestSignal (TestSignal signal, double sampleRate, int numSamples);
} // namespace halvyn::hosting
