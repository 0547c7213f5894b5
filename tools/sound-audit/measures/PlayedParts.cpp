#include "PlayedParts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvyn::audit
{
namespace
{
constexpr double holeFall = 0.01;   // -40 dB
constexpr double recovered = 0.1;   // back within 20 dB after the hole
constexpr float sounding = 1.0e-4f; // -80 dBFS
constexpr double holeSeconds = 1.0 / 3000.0;
constexpr double beforeSeconds = 0.001;
constexpr double silentBeforeSeconds = 0.02, earliestSeconds = 0.01;

// The largest magnitude over every channel of every buffer, sample by sample.
std::vector<float> envelopeOf (const std::vector<const juce::AudioBuffer<float>*>& buffers)
{
    size_t n = 0;
    for (const auto* b : buffers)
        n = std::max (n, static_cast<size_t> (b->getNumSamples()));

    std::vector<float> envelope (n, 0.0f);

    for (const auto* b : buffers)
        for (int channel = 0; channel < b->getNumChannels(); ++channel)
            for (int i = 0; i < b->getNumSamples(); ++i)
                envelope[static_cast<size_t> (i)] = std::max (envelope[static_cast<size_t> (i)], std::abs (b->getSample (channel, i)));

    return envelope;
}

float loudestIn (const std::vector<float>& envelope, int from, int length)
{
    const auto a = std::clamp (from, 0, static_cast<int> (envelope.size()));
    const auto b = std::clamp (from + length, 0, static_cast<int> (envelope.size()));
    return a < b ? *std::max_element (envelope.begin() + a, envelope.begin() + b) : 0.0f;
}
} // namespace

Gaps gapsIn (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    Gaps gaps;
    const auto envelope = envelopeOf ({ &audio });
    const auto hole = std::max (2, static_cast<int> (holeSeconds * sampleRate));
    const auto before = static_cast<int> (beforeSeconds * sampleRate);
    const auto n = static_cast<int> (envelope.size());

    for (int i = before; i + hole + before < n; ++i)
    {
        const auto level = loudestIn (envelope, i - before, before);

        if (level < sounding)
            continue;

        const auto inside = loudestIn (envelope, i, hole);

        if (inside < holeFall * level && loudestIn (envelope, i + hole, before) > recovered * level)
        {
            const auto depth = 20.0 * std::log10 (std::max (inside, 1.0e-12f) / level);
            gaps.deepestDb = std::min (gaps.deepestDb, depth);
            gaps.firstAt = gaps.count == 0 ? i : gaps.firstAt;
            ++gaps.count;
            i += hole + before;
        }
    }

    return gaps;
}

double entryDelayMs (const std::vector<const juce::AudioBuffer<float>*>& parts, int latency, const std::vector<double>& noteStarts, double sampleRate)
{
    const auto envelope = envelopeOf (parts);
    const auto silentBefore = static_cast<int> (silentBeforeSeconds * sampleRate);
    const auto earliest = static_cast<int> (earliestSeconds * sampleRate);
    auto furthest = std::numeric_limits<double>::quiet_NaN();

    for (const auto start : noteStarts)
    {
        const auto expected = static_cast<int> (std::lround (start * sampleRate)) + latency;

        if (loudestIn (envelope, expected - silentBefore, silentBefore - earliest) >= sounding)
            continue;

        auto i = expected - earliest;
        while (i < static_cast<int> (envelope.size()) && envelope[static_cast<size_t> (std::max (i, 0))] < sounding)
            ++i;

        if (i >= static_cast<int> (envelope.size()))
            continue;

        const auto delay = 1000.0 * (i - expected) / sampleRate;
        furthest = std::isnan (furthest) || std::abs (delay) > std::abs (furthest) ? delay : furthest;
    }

    return furthest;
}
} // namespace halvyn::audit
