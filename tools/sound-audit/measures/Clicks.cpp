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
    std::vector<float> loudest (static_cast<size_t> (n / frame + 1), 0.0f);
    const auto taps = tapsFor (sampleRate);
    // Where the filter reaches past the render's first or last sample it sees a step to
    // silence that the render does not hold: a line still sounding when the render ends is
    // the render's edge, not a click of the module's.
    const auto reach = taps / 2;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        const auto high = analysis::sincFiltered (audio.getReadPointer (channel), n, sampleRate, clickBandHz, taps, true);

        for (int i = reach; i < n - reach; ++i)
        {
            auto& l = loudest[static_cast<size_t> (i / frame)];
            l = std::max (l, std::abs (high[static_cast<size_t> (i)]));
        }
    }

    for (const auto l : loudest)
    {
        const auto db = l > 0.0f ? 20.0 * std::log10 (l / peak) : -200.0;
        figures.loudestDb = std::max (figures.loudestDb, db);
        figures.frames += db > clickFrameDb ? 1 : 0;
    }

    return figures;
}
} // namespace halvyn::audit
