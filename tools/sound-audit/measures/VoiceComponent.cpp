/*
 * Measures how strongly a shifted part still sounds at the voice's pitch rather than its own. The
 * part is cut into Hann-windowed frames, each frame's power is measured at the voice's tracked
 * frequency and at that frequency moved by the interval, and the median of their dB ratios over
 * voiced frames is returned.
 */
#include "VoiceComponent.h"

#include "PitchMeasures.h"

#include <cmath>
#include <complex>
#include <limits>

namespace halvyn::audit
{
namespace
{
constexpr double frameSeconds = 0.04, hopSeconds = 0.02;
constexpr double twoPi = 6.283185307179586;

// The Hann-windowed frame's power at one frequency.
double powerAt (const float* frame, int length, double hz, double sampleRate)
{
    std::complex<double> sum;
    // Phase step per sample of a single-bin DFT at hz, so the frequency need not fall on an FFT
    // bin.
    const auto step = -twoPi * hz / sampleRate;

    for (int n = 0; n < length; ++n)
    {
        const auto window = 0.5 - 0.5 * std::cos (twoPi * n / (length - 1));
        sum += window * static_cast<double> (frame[n]) * std::polar (1.0, step * n);
    }

    return std::norm (sum);
}
} // namespace

double voicePitchComponentDb (const std::vector<float>& part, const PitchContour& voice, double semitones, double sampleRate)
{
    const auto length = static_cast<int> (frameSeconds * sampleRate);
    const auto hop = static_cast<int> (hopSeconds * sampleRate);
    const auto ratio = std::exp2 (semitones / 12.0);
    std::vector<double> levels;

    for (int start = 0; start + length <= static_cast<int> (part.size()); start += hop)
    {
        // Maps the frame's centre to the contour frame covering it, using the contour's own hop.
        const auto k = static_cast<size_t> ((start + length / 2) / (voice.hopSeconds * sampleRate));

        if (k >= voice.hz.size() || voice.hz[k] <= 0.0)
            continue;

        const auto own = powerAt (part.data() + start, length, voice.hz[k], sampleRate);
        const auto shifted = powerAt (part.data() + start, length, voice.hz[k] * ratio, sampleRate);

        if (shifted > 0.0)
            levels.push_back (10.0 * std::log10 (std::max (own, 1.0e-30) / shifted));
    }

    // NaN when no frame was voiced or the part is shorter than one frame.
    return levels.empty() ? std::numeric_limits<double>::quiet_NaN() : percentile (levels, 0.5);
}
} // namespace halvyn::audit
