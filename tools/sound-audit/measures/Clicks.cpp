#include "Clicks.h"

#include "SignalAnalysis.h"

#include <algorithm>
#include <cmath>

namespace halvyn::audit
{
namespace
{
constexpr double frameSeconds = 0.005;
// The high pass's taps at 48 kHz (its stop band lies 74 dB down about 380 Hz below the
// band); as many per second at other rates.
constexpr int tapsAt48k = 383;
constexpr float silence = 1.0e-7f;

int tapsFor (double sampleRate)
{
    return 2 * static_cast<int> (std::lround (0.5 * tapsAt48k * sampleRate / 48000.0)) + 1;
}
} // namespace

ClickFigures clicksIn (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    ClickFigures figures;
    const auto n = audio.getNumSamples();
    const auto peak = n > 0 ? audio.getMagnitude (0, n) : 0.0f;

    if (peak < silence || sampleRate * 0.5 <= clickBandHz)
        return figures;

    const auto frame = static_cast<int> (frameSeconds * sampleRate);
    const auto frameCount = static_cast<size_t> (n / frame + 1);
    std::vector<float> loudest (frameCount, 0.0f), level (frameCount, 0.0f);
    const auto taps = tapsFor (sampleRate);
    // Where the filter reaches past the render's first or last sample it sees a step to
    // silence that the render does not hold: a line still sounding when the render ends is
    // the render's edge, not a click of the module's.
    const auto reach = taps / 2;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        const auto* samples = audio.getReadPointer (channel);
        const auto high = analysis::sincFiltered (samples, n, sampleRate, clickBandHz, taps, true);

        for (int i = 0; i < n; ++i)
        {
            auto& l = level[static_cast<size_t> (i / frame)];
            l = std::max (l, std::abs (samples[i]));
        }

        for (int i = reach; i < n - reach; ++i)
        {
            auto& l = loudest[static_cast<size_t> (i / frame)];
            l = std::max (l, std::abs (high[static_cast<size_t> (i)]));
        }
    }

    const auto aroundFrames = static_cast<int> (std::lround (clickAroundSeconds / frameSeconds));
    const auto quietest = peak * static_cast<float> (std::pow (10.0, quietestAroundDb / 20.0));

    for (size_t k = 0; k < frameCount; ++k)
    {
        const auto from = static_cast<size_t> (std::max (0, static_cast<int> (k) - aroundFrames));
        const auto to = std::min (frameCount, k + static_cast<size_t> (aroundFrames) + 1);
        const auto around = std::max (quietest, *std::max_element (level.begin() + static_cast<std::ptrdiff_t> (from), level.begin() + static_cast<std::ptrdiff_t> (to)));
        const auto l = loudest[k];
        const auto db = l > 0.0f ? 20.0 * std::log10 (l / around) : -200.0;
        figures.loudestDb = std::max (figures.loudestDb, db);
        figures.frames += db > clickFrameDb ? 1 : 0;
    }

    return figures;
}
} // namespace halvyn::audit
