#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace halvyn::audit
{
// What of an output lies above the band every input keeps under (17.5 kHz), in 5 ms frames
// against the output's own level around the frame: a click spreads over the whole spectrum,
// a shifted voice does not reach there. A click is heard against what sounds with it, so one
// in a quiet release or after the output turned dark and soft counts as much as one in the
// loudest note; under quietestAroundDb re the output's peak, what sounds around is taken as
// that level, so that a near silence does not make the tiniest residue a click.
constexpr double clickBandHz = 17500.0;
constexpr double clickFrameDb = -60.0;      // a frame above this re the level around holds a click
constexpr double clickAroundSeconds = 0.02; // either side of the frame
constexpr double quietestAroundDb = -40.0;

struct ClickFigures
{
    double loudestDb = -200.0; // the loudest frame's peak above the band, re the output's level around it
    int frames = 0;            // frames above clickFrameDb
};

ClickFigures clicksIn (const juce::AudioBuffer<float>& audio, double sampleRate);
} // namespace halvyn::audit
