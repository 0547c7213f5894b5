/*
 * Measures how the parts of a render add up. inPhaseShare splits two signals into frames of up to
 * 960 samples, skips frames more than 40 dB under either signal's own loudest frame, and returns
 * the share of the rest whose channel-averaged correlation exceeds inPhaseCorrelation. mixExcessDb
 * compares each sounding frame's mix power with the summed linear powers of the parts, and returns
 * the median and 90th percentile of that excess.
 */
#include "Coherence.h"

#include "LevelMeasures.h"
#include "PitchMeasures.h"

#include <algorithm>
#include <cmath>

namespace halvyn::audit
{
namespace
{
constexpr int frameAt48k = 960;
// A frame counts as sounding this far under the signal's own loudest frame.
constexpr double soundingDb = -40.0;

int frameFor (int numSamples)
{
    // A buffer shorter than 960 samples becomes one frame of its own length, never less than 1, so
    // the frame count below never divides by zero.
    return std::min (frameAt48k, std::max (1, numSamples));
}

double channelMean (const juce::AudioBuffer<float>& audio, int i)
{
    double sum = 0.0;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        sum += audio.getSample (channel, i);

    return sum / std::max (1, audio.getNumChannels());
}

std::vector<double> framePowers (const juce::AudioBuffer<float>& audio, int offset, int frame, int frames)
{
    std::vector<double> powers;

    for (int k = 0; k < frames; ++k)
        powers.push_back (powerDb (audio, k * frame + offset, frame));

    return powers;
}
} // namespace

double inPhaseShare (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int offset)
{
    const auto frame = frameFor (a.getNumSamples());
    // Only whole frames where both signals hold samples are counted. For example, a of 4800, b of
    // 4000 and offset 200 give 3800 / 960 = 3 frames, and the remainder is dropped.
    const auto frames = std::min (a.getNumSamples(), b.getNumSamples() - offset) / frame;

    if (frames <= 0)
        return 0.0;

    const auto pa = framePowers (a, 0, frame, frames), pb = framePowers (b, offset, frame, frames);
    const auto loudA = *std::max_element (pa.begin(), pa.end()), loudB = *std::max_element (pb.begin(), pb.end());
    int sounding = 0, inPhase = 0;

    for (int k = 0; k < frames; ++k)
    {
        if (pa[static_cast<size_t> (k)] < loudA + soundingDb || pb[static_cast<size_t> (k)] < loudB + soundingDb)
            continue;

        double cross = 0.0, ea = 0.0, eb = 0.0;

        for (int i = k * frame; i < (k + 1) * frame; ++i)
        {
            const auto x = channelMean (a, i), y = channelMean (b, i + offset);
            cross += x * y;
            ea += x * x;
            eb += y * y;
        }

        ++sounding;
        // A sounding frame with zero energy in either signal counts as sounding but not in phase.
        inPhase += ea > 0.0 && eb > 0.0 && cross / std::sqrt (ea * eb) > inPhaseCorrelation ? 1 : 0;
    }

    return sounding > 0 ? static_cast<double> (inPhase) / sounding : 0.0;
}

MixExcess mixExcessDb (const juce::AudioBuffer<float>& mix, const std::vector<const juce::AudioBuffer<float>*>& parts)
{
    const auto frame = frameFor (mix.getNumSamples());
    const auto frames = mix.getNumSamples() / frame;

    if (frames <= 0 || parts.empty())
        return {};

    const auto mixPowers = framePowers (mix, 0, frame, frames);
    const auto loudest = *std::max_element (mixPowers.begin(), mixPowers.end());
    std::vector<double> excess;

    for (int k = 0; k < frames; ++k)
    {
        if (mixPowers[static_cast<size_t> (k)] < loudest + soundingDb)
            continue;

        double sum = 0.0;
        for (const auto* part : parts)
            sum += std::pow (10.0, powerDb (*part, k * frame, frame) / 10.0);

        if (sum > 0.0)
            excess.push_back (mixPowers[static_cast<size_t> (k)] - 10.0 * std::log10 (sum));
    }

    return { percentile (excess, 0.5), percentile (excess, 0.9) };
}
} // namespace halvyn::audit
