#include "PitchMeasures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvyn::audit
{
namespace
{
constexpr double longestLagSeconds = 0.15;
constexpr double onIntervalCents = 50.0;
constexpr int framesOnInterval = 3;
// Too few frames in common to tell a contour's lag.
constexpr int fewestCommonFrames = 20;
// A voice whose pitch spreads less than this (standard deviation, cents) has no contour.
constexpr double leastMovementCents = 10.0;

double movementCents (const PitchContour& c)
{
    double sum = 0.0, squares = 0.0;
    int n = 0;

    for (const auto hz : c.hz)
        if (hz > 0.0)
        {
            const auto cents = hzToCents (hz);
            sum += cents;
            squares += cents * cents;
            ++n;
        }

    return n > 1 ? std::sqrt (std::max (0.0, squares / n - (sum / n) * (sum / n))) : 0.0;
}

// A part's frame further than this from its interval is read at another octave or not at
// all: it would swamp the contour's shape.
constexpr double strayCents = 300.0;

bool voicedAt (const PitchContour& c, int k)
{
    return k >= 0 && k < static_cast<int> (c.hz.size()) && c.hz[static_cast<size_t> (k)] > 0.0;
}

double centsAt (const PitchContour& c, int k)
{
    return hzToCents (c.hz[static_cast<size_t> (k)]);
}

bool comparable (const PitchContour& voice, const PitchContour& part, int k, int lag, double semitones)
{
    return voicedAt (voice, k) && voicedAt (part, k + lag) && std::abs (centsAt (part, k + lag) - centsAt (voice, k) - 100.0 * semitones) < strayCents;
}

double correlationAt (const PitchContour& voice, const PitchContour& part, int lag, double semitones)
{
    const auto frames = static_cast<int> (voice.hz.size());
    double sv = 0.0, sp = 0.0;
    int n = 0;

    for (int k = 0; k < frames; ++k)
        if (comparable (voice, part, k, lag, semitones))
        {
            sv += centsAt (voice, k);
            sp += centsAt (part, k + lag);
            ++n;
        }

    if (n < fewestCommonFrames)
        return -1.0;

    const auto mv = sv / n, mp = sp / n;
    double cross = 0.0, ev = 0.0, ep = 0.0;

    for (int k = 0; k < frames; ++k)
        if (comparable (voice, part, k, lag, semitones))
        {
            const auto a = centsAt (voice, k) - mv, b = centsAt (part, k + lag) - mp;
            cross += a * b;
            ev += a * a;
            ep += b * b;
        }

    return ev > 0.0 && ep > 0.0 ? cross / std::sqrt (ev * ep) : -1.0;
}
// Where the values peak, taken between their frames by a parabola through the largest and
// its neighbours.
double peakBetweenFrames (const std::vector<double>& values)
{
    const auto best = static_cast<int> (std::max_element (values.begin(), values.end()) - values.begin());
    auto at = static_cast<double> (best);

    if (best > 0 && best + 1 < static_cast<int> (values.size()))
    {
        const auto a = values[static_cast<size_t> (best - 1)], b = values[static_cast<size_t> (best)], c = values[static_cast<size_t> (best + 1)];
        const auto curve = a - 2.0 * b + c;

        if (curve < 0.0)
            at += 0.5 * (a - c) / curve;
    }

    return at;
}
} // namespace

double percentile (std::vector<double> values, double share)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto at = std::clamp (share, 0.0, 1.0) * static_cast<double> (values.size() - 1);
    const auto low = static_cast<size_t> (std::floor (at));
    const auto high = std::min (low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double> (low));
}

IntervalError intervalError (const PitchContour& voice, const PitchContour& part, double semitones)
{
    std::vector<double> errors;
    const auto frames = static_cast<int> (std::min (voice.hz.size(), part.hz.size()));

    for (int k = 0; k < frames; ++k)
        if (voicedAt (voice, k) && voicedAt (part, k))
            errors.push_back (std::abs (centsAt (part, k) - centsAt (voice, k) - 100.0 * semitones));

    return { percentile (errors, 0.5), percentile (errors, 0.9), static_cast<int> (errors.size()) };
}

double partsLowestHz (const PitchContour& voice, double semitones)
{
    constexpr double below = 0.7;
    std::vector<double> voiced;
    for (const auto hz : voice.hz)
        if (hz > 0.0)
            voiced.push_back (hz);

    const auto lowest = percentile (voiced, 0.02) * std::exp2 (semitones / 12.0);
    return voiced.empty() || lowest >= lowestPitchHz ? lowestPitchHz : below * lowest;
}

double contourLagMs (const PitchContour& voice, const PitchContour& part, double semitones)
{
    return contourLagWithinMs (voice, part, semitones, 1000.0 * longestLagSeconds);
}

double contourLagWithinMs (const PitchContour& voice, const PitchContour& part, double semitones, double reachMs)
{
    if (movementCents (voice) < leastMovementCents)
        return std::numeric_limits<double>::quiet_NaN();

    const auto reach = std::max (1, static_cast<int> (reachMs / (1000.0 * voice.hopSeconds)));
    std::vector<double> match;

    for (int lag = -reach; lag <= reach; ++lag)
        match.push_back (correlationAt (voice, part, lag, semitones));

    return (peakBetweenFrames (match) - reach) * voice.hopSeconds * 1000.0;
}

namespace
{
// Faster than a vibrato or a speaker's inflection moves (about 3 cents a millisecond at
// most): a glide or a leap between notes.
constexpr double leapCentsPerMs = 6.0;
// A voice whose pitch moves less than this (rms, cents a millisecond) over the frames
// compared has no shape to follow: a held vowel's slight vibrato is lost in the estimator's
// own wander.
constexpr double leastCentsPerMs = 0.3;
constexpr int fewestSmoothFrames = 20;

double slopeAt (const PitchContour& c, int k)
{
    return (centsAt (c, k + 1) - centsAt (c, k - 1)) / (2.0 * c.hopSeconds * 1000.0);
}

// The voice's frames that sound between sounding neighbours with no glide or leap within
// `guard` frames either way: a part that follows a leap late lies far off the voice for a
// while, and those frames would outweigh all the others.
std::vector<bool> smoothFrames (const PitchContour& c, int guard)
{
    const auto frames = static_cast<int> (c.hz.size());
    std::vector<bool> sounding (c.hz.size(), false), leaping (c.hz.size(), false), smooth (c.hz.size(), false);

    for (int k = 1; k + 1 < frames; ++k)
        if (voicedAt (c, k - 1) && voicedAt (c, k) && voicedAt (c, k + 1))
        {
            sounding[static_cast<size_t> (k)] = true;
            leaping[static_cast<size_t> (k)] = std::abs (slopeAt (c, k)) > leapCentsPerMs;
        }

    for (int k = 0; k < frames; ++k)
    {
        auto near = false;
        for (int j = std::max (0, k - guard); j <= std::min (frames - 1, k + guard) && ! near; ++j)
            near = leaping[static_cast<size_t> (j)];

        smooth[static_cast<size_t> (k)] = sounding[static_cast<size_t> (k)] && ! near;
    }

    return smooth;
}

// Whether the part sounds near its interval from `reach` frames before the voice's frame to
// `reach` frames after it.
bool partAround (const PitchContour& voice, const PitchContour& part, int k, int reach, double semitones)
{
    for (int at = k - reach; at <= k + reach; ++at)
        if (! voicedAt (part, at) || std::abs (centsAt (part, at) - centsAt (voice, k) - 100.0 * semitones) >= strayCents)
            return false;

    return true;
}

// The spread (variance, cents squared) of the part's pitch `lag` frames on against the
// voice's, over the frames given.
double spreadAtLag (const PitchContour& voice, const PitchContour& part, const std::vector<int>& frames, int lag)
{
    double sum = 0.0, squares = 0.0;

    for (const auto k : frames)
    {
        const auto d = centsAt (part, k + lag) - centsAt (voice, k);
        sum += d;
        squares += d * d;
    }

    const auto n = static_cast<double> (frames.size());
    return squares / n - (sum / n) * (sum / n);
}
} // namespace

double pitchLagWithinNotesMs (const PitchContour& voice, const PitchContour& part, double semitones)
{
    const auto reach = static_cast<int> (std::lround (longestPitchLagMs / 1000.0 / voice.hopSeconds));
    // A part up to `reach` late ends its own glide as much after the voice's.
    const auto smooth = smoothFrames (voice, 2 * reach);
    std::vector<int> frames;
    double slopes = 0.0;

    for (int k = 0; k < static_cast<int> (smooth.size()); ++k)
        if (smooth[static_cast<size_t> (k)] && partAround (voice, part, k, reach, semitones))
        {
            frames.push_back (k);
            slopes += slopeAt (voice, k) * slopeAt (voice, k);
        }

    if (static_cast<int> (frames.size()) < fewestSmoothFrames || std::sqrt (slopes / static_cast<double> (frames.size())) < leastCentsPerMs)
        return std::numeric_limits<double>::quiet_NaN();

    // The least spread, as the largest of its negatives.
    std::vector<double> spread;
    for (int lag = -reach; lag <= reach; ++lag)
        spread.push_back (-spreadAtLag (voice, part, frames, lag));

    return (peakBetweenFrames (spread) - reach) * voice.hopSeconds * 1000.0;
}

double timeToIntervalMs (const PitchContour& voice, const PitchContour& part, double semitones, double fromSeconds)
{
    const auto frames = static_cast<int> (std::min (voice.hz.size(), part.hz.size()));
    auto first = static_cast<int> (std::ceil (fromSeconds / voice.hopSeconds));

    while (first < frames && ! voicedAt (voice, first))
        ++first;

    const auto last = std::min (frames, first + static_cast<int> (longestTimeToIntervalMs / 1000.0 / voice.hopSeconds));
    int run = 0;

    for (int k = first; k < last; ++k)
    {
        const auto on = voicedAt (voice, k) && voicedAt (part, k) && std::abs (centsAt (part, k) - centsAt (voice, k) - 100.0 * semitones) < onIntervalCents;
        run = on ? run + 1 : 0;

        if (run == framesOnInterval)
            return (k - framesOnInterval + 1 - first) * voice.hopSeconds * 1000.0;
    }

    return longestTimeToIntervalMs;
}
} // namespace halvyn::audit
