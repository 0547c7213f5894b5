#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace halvyn::audit
{
// What of an output lies above the band every input keeps under (17.5 kHz), in 5 ms frames
// against the output's own peak: a click spreads over the whole spectrum, a shifted voice
// does not reach there.
constexpr double clickBandHz = 17500.0;
constexpr double clickFrameDb = -60.0; // a frame above this re the peak holds a click

struct ClickFigures
{
    double loudestDb = -200.0; // the loudest frame's peak above the band, re the output's peak
    int frames = 0;            // frames above clickFrameDb
};

ClickFigures clicksIn (const juce::AudioBuffer<float>& audio, double sampleRate);
} // namespace halvyn::audit
