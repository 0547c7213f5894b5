#pragma once

#include "PitchContour.h"

#include <vector>

namespace halvyn::audit
{
// How strongly a shifted part still carries the voice's own pitch: its content at the
// voice's fundamental against its content at its own (the voice's moved by its interval),
// in dB, the median over 40 ms frames where the voice is voiced. Heard as roughness, and
// read by pitch trackers as the wrong octave for a part an octave up.
double voicePitchComponentDb (const std::vector<float>& part, const PitchContour& voice, double semitones, double sampleRate);
} // namespace halvyn::audit
