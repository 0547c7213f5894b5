#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace halvyn::audit
{
// Levels of an output against its input, in dB. The output lies `latency` samples behind
// the input; levels are over every channel together (mean power), so that a mono input and
// a stereo output compare as a listener hears them.
struct Span
{
    double start = 0.0, end = 0.0; // seconds of the input
};

constexpr double silentDb = -150.0;

double powerDb (const juce::AudioBuffer<float>& audio, int start, int length);

// The output's level over the spans against the input's over the same.
double levelAgainstInputDb (const juce::AudioBuffer<float>& output, int latency, const juce::AudioBuffer<float>& input, double sampleRate, const std::vector<Span>& spans);

// How far the output's 50 ms level moves against the input's over the spans: the spread
// (5th to 95th percentile) of their difference, window by window.
double swingAgainstInputDb (const juce::AudioBuffer<float>& output, int latency, const juce::AudioBuffer<float>& input, double sampleRate, const std::vector<Span>& spans);

// How far the output's own 50 ms level moves over the spans, where the input is not near
// silent: the spread (5th to 95th percentile) of its windows' levels. On a steady input this
// is the output's own flutter, whatever the input's noise does window by window.
double ownSwingDb (const juce::AudioBuffer<float>& output, int latency, const juce::AudioBuffer<float>& input, double sampleRate, const std::vector<Span>& spans);

// A note's first 30 ms against its steady level, less the input's own (dB): how much louder
// the output begins a note than its input does.
double onsetExcessDb (const juce::AudioBuffer<float>& output, int latency, const juce::AudioBuffer<float>& input, double sampleRate, double onset, const Span& steady);

// How long after the voice the output enters at a phrase start after silence (ms): when its
// 20 ms level first comes within 10 dB of its own level over `steady`, against when the
// input's does within 10 dB of the input's. A part that never does within
// latestEntrySeconds of the onset counts as entering then.
constexpr double entryWithinDb = 10.0;
constexpr double latestEntrySeconds = 0.3;
double entryDelayMs (const juce::AudioBuffer<float>& output, int latency, const juce::AudioBuffer<float>& input, double sampleRate, double onset, const Span& steady);

// The output's level against the input's over the last `seconds` before a release ends.
double releaseLevelDb (const juce::AudioBuffer<float>& output, int latency, const juce::AudioBuffer<float>& input, double sampleRate, double releaseEnd, double seconds);

// The loudest sample on any channel, in dB re full scale.
double peakDbfs (const juce::AudioBuffer<float>& audio);
} // namespace halvyn::audit
