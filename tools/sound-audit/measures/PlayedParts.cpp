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
constexpr double recentSeconds = 0.02;
constexpr double belowRecent = 0.01; // -40 dB re the part's loudest of late
constexpr double ownFall = 0.03;     // -30 dB: a fall nearly as deep as a hole's
constexpr double periodReach = 0.125;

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

// Whether the part comes back, within 20 dB of `level`, between the stretch of `hole` samples
// at `at` and the one at `start`: only then are the two falls apart, and not one long hole.
bool soundsBetween (const std::vector<float>& envelope, int at, int start, int hole, float level)
{
    const auto from = std::min (at, start) + hole;
    const auto length = std::max (at, start) - from;
    return length > 0 && loudestIn (envelope, from, length) > recovered * level;
}

// Whether the part falls by 30 dB within a millisecond somewhere between `from` and `to`
// (the stretch of `hole` samples starting there against the millisecond before it), apart
// from the fall at `at`.
bool fallsBetween (const std::vector<float>& envelope, int at, int from, int to, int hole, int before)
{
    const auto last = static_cast<int> (envelope.size()) - hole;
    const auto level = loudestIn (envelope, at - before, before);

    for (int start = std::max (from, before); start <= std::min (to, last); ++start)
        if (loudestIn (envelope, start, hole) < ownFall * loudestIn (envelope, start - before, before) && soundsBetween (envelope, at, start, hole, level))
            return true;

    return false;
}

// Whether the part falls so about one or two periods before or after `at` (grains that stand
// apart may alternate in shape), of any of the notes it may be playing there or of a pitch
// between them, which a glide or a bend passes through.
bool fallsSoOncePerPeriod (const std::vector<float>& envelope, int at, int hole, int before, const std::vector<PlayedPeriod>& notes)
{
    auto shortest = std::numeric_limits<double>::max(), longest = 0.0;

    for (const auto& n : notes)
    {
        if (at >= n.from && at <= n.to && n.period >= 1.0)
        {
            shortest = std::min (shortest, n.period);
            longest = std::max (longest, n.period);
        }
    }

    if (! (longest > 0.0))
        return false;

    for (const auto periods : { 1.0, 2.0 })
    {
        const auto nearest = static_cast<int> (std::floor (periods * shortest * (1.0 - periodReach)));
        const auto furthest = static_cast<int> (std::ceil (periods * longest * (1.0 + periodReach)));

        if (fallsBetween (envelope, at, at - furthest, at - nearest, hole, before) || fallsBetween (envelope, at, at + nearest, at + furthest, hole, before))
            return true;
    }

    return false;
}
} // namespace

namespace
{
struct Hole
{
    int at = 0;
    double depthDb = 0.0;
};

std::vector<Hole> holesIn (const std::vector<float>& envelope, double sampleRate, const std::vector<PlayedPeriod>& notes)
{
    std::vector<Hole> holes;
    const auto hole = std::max (2, static_cast<int> (holeSeconds * sampleRate));
    const auto before = static_cast<int> (beforeSeconds * sampleRate);
    const auto recent = static_cast<int> (recentSeconds * sampleRate);
    const auto n = static_cast<int> (envelope.size());

    for (int i = before; i + hole + before < n; ++i)
    {
        const auto level = loudestIn (envelope, i - before, before);

        if (level < sounding)
            continue;

        const auto inside = loudestIn (envelope, i, hole);

        if (inside < holeFall * level && loudestIn (envelope, i + hole, before) > recovered * level && level >= belowRecent * loudestIn (envelope, i - recent, recent) && ! fallsSoOncePerPeriod (envelope, i, hole, before, notes))
        {
            holes.push_back ({ i, 20.0 * std::log10 (std::max (inside, 1.0e-12f) / level) });
            i += hole + before;
        }
    }

    return holes;
}
} // namespace

Gaps gapsIn (const juce::AudioBuffer<float>& audio, double sampleRate, const std::vector<PlayedPeriod>& notes)
{
    // Each channel on its own: a drop-out on one channel is heard though the other sounds on.
    std::vector<Hole> holes;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        const auto* samples = audio.getReadPointer (channel);
        std::vector<float> envelope (static_cast<size_t> (audio.getNumSamples()));
        std::transform (samples, samples + audio.getNumSamples(), envelope.begin(), [] (float x)
                        { return std::abs (x); });
        const auto found = holesIn (envelope, sampleRate, notes);
        holes.insert (holes.end(), found.begin(), found.end());
    }

    std::sort (holes.begin(), holes.end(), [] (const Hole& a, const Hole& b)
               { return a.at < b.at; });

    // A hole on both channels at once is one hole.
    const auto apart = std::max (2, static_cast<int> (holeSeconds * sampleRate)) + static_cast<int> (beforeSeconds * sampleRate);
    Gaps gaps;
    auto last = std::numeric_limits<int>::min() / 2;

    for (const auto& h : holes)
    {
        gaps.deepestDb = std::min (gaps.deepestDb, h.depthDb);

        if (h.at - last > apart)
        {
            gaps.firstAt = gaps.count == 0 ? h.at : gaps.firstAt;
            ++gaps.count;
        }

        last = h.at;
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
