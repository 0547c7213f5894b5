#include "engine/psola/LookAheadLimiter.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
// Sets the entries of a ring whose size is a power of two for the times [from, to), a stretch
// no longer than the ring, in at most two runs.
void fillRing (std::vector<float>& ring, int64_t from, int64_t to, float value) noexcept
{
    if (to <= from || ring.empty())
        return;

    const auto size = static_cast<int64_t> (ring.size());
    const auto first = from & (size - 1);
    const auto count = std::min (to - from, size);
    const auto run = std::min (count, size - first);
    std::fill_n (ring.begin() + first, run, value);
    std::fill_n (ring.begin(), count - run, value);
}
} // namespace

void LookAheadLimiter::prepare (double newSampleRate, size_t blockLength, int delayCapacity, int64_t now)
{
    sampleRate = newSampleRate;

    // The targets, and the slopes worked on and smoothed, of a block and a slope's reach before
    // it; only the slopes' smoothed mean waits out the longest delay, and a block.
    const auto targetsLength = juce::nextPowerOfTwo (static_cast<int> (blockLength) + 4 * limiterReach);
    const auto gainsLength = juce::nextPowerOfTwo (delayCapacity + static_cast<int> (blockLength) + 4 * limiterReach);

    // Buffers of another length are replaced rather than resized, so that a shorter block
    // gives its memory back.
    if (limiterTargets.size() != static_cast<size_t> (targetsLength))
        std::vector<float> (static_cast<size_t> (targetsLength), 1.0f).swap (limiterTargets);

    if (limiterFloors.size() != static_cast<size_t> (targetsLength))
        std::vector<float> (static_cast<size_t> (targetsLength), 1.0f).swap (limiterFloors);

    if (flatFloors.size() != static_cast<size_t> (targetsLength))
        std::vector<float> (static_cast<size_t> (targetsLength), 1.0f).swap (flatFloors);

    if (limiterGains.size() != static_cast<size_t> (targetsLength))
        std::vector<float> (static_cast<size_t> (targetsLength), 1.0f).swap (limiterGains);

    if (limiterSmoothed.size() != static_cast<size_t> (gainsLength))
        std::vector<float> (static_cast<size_t> (gainsLength), 1.0f).swap (limiterSmoothed);

    // Gains kept from before are written again before they count as one.
    gainsAtOneFrom = now;
    smoothedAtOneFrom = now;
}

void LookAheadLimiter::reset (int64_t now) noexcept
{
    // What the part held before is dropped with its delay line, so older gains no longer
    // meet any sound; the targets a slope's reach back are read again, and hold nothing.
    if (! limiterTargets.empty())
    {
        const auto mask = static_cast<int64_t> (limiterTargets.size() - 1);

        for (auto t = now - limiterReach; t < now; ++t)
            limiterTargets[static_cast<size_t> (t & mask)] = 1.0f;

        // The floors are read as far back again as the smoothing reaches.
        for (auto t = now - limiterReach - limiterSmoothing; t < now; ++t)
            limiterFloors[static_cast<size_t> (t & mask)] = 1.0f;
    }

    if (! limiterGains.empty())
    {
        const auto mask = static_cast<int64_t> (limiterGains.size() - 1);

        for (auto t = now - limiterReach - 2 * limiterSmoothing; t < now - limiterReach; ++t)
            limiterGains[static_cast<size_t> (t & mask)] = 1.0f;
    }

    samplesWalked += limiterReach + 2 * limiterSmoothing;
    limiterRising = 1.0f;
    limiterFlatRising = 1.0f;
    limiterFinal = now - limiterReach;
    lastLimited = std::numeric_limits<int64_t>::min() / 2;
    lastFlat = lastLimited;

    // The gains go on from here, past times never written while the part rested: what the
    // rings hold there counts as one only once written again, or an old gain would come back.
    gainsAtOneFrom = limiterFinal;
    smoothedAtOneFrom = limiterFinal - limiterSmoothing;
}

void LookAheadLimiter::weigh (int64_t now, const float* samples, const float* ceilings, const float* holds, int numSamples) noexcept
{
    // The part passes through its delay line, at least the shortest delay, after this: its
    // peaks are held under their ceilings by a gain that moves ahead of them within that
    // delay, falling and rising in straight lines over a few milliseconds, never at the crest
    // itself. Each sample's gain is the least of the straight-line slopes down to every sample
    // that stands above its ceiling or whose hold is below one, and of the flat-bottomed ones
    // down to every sample that stands far above it.
    if (limiterGains.empty())
        return;

    const auto count = static_cast<int64_t> (std::max (numSamples, 0));
    samplesWalked += count;
    const auto mask = static_cast<int64_t> (limiterTargets.size() - 1);
    int64_t i = 0;

    while (i < count)
    {
        const auto time = now + i;
        // A run never wraps around the ring of targets.
        const auto n = static_cast<int> (std::min (count - i, mask + 1 - (time & mask)));
        const auto* y = samples + i;
        const auto* ceiling = ceilings + i;
        const auto* hold = holds + i;
        auto* targets = limiterTargets.data() + (time & mask);
        auto* floors = limiterFloors.data() + (time & mask);

        // Without branches, so that the loop vectorises.
        auto held = 0;
        auto flat = 0;

        for (int k = 0; k < n; ++k)
        {
            const auto magnitude = std::abs (y[k]);
            const auto over = static_cast<float> (magnitude > ceiling[k]);
            const auto needed = ceiling[k] / std::max (magnitude, std::numeric_limits<float>::min());
            // Bounded, so that a silent sample under a ceiling far above full scale gives a
            // finite factor rather than an infinity that the mask below would turn into NaN.
            const auto limited = std::clamp (needed - limiterLift, 0.0f, 1.0f);
            // Chosen rather than masked: one less the gain would round a tiny gain away.
            const auto least = magnitude > ceiling[k] ? std::min (needed * limiterFloorMargin, 1.0f) : 1.0f;
            const auto farOver = static_cast<float> (least < limiterLift);
            const auto target = std::min (1.0f + over * (1.0f - farOver) * (limited - 1.0f), hold[k]);
            targets[k] = target;
            floors[k] = least;
            held += static_cast<int> (std::min (target, least) < 1.0f);
            flat += static_cast<int> (farOver);
        }

        if (held > 0)
        {
            for (int k = n - 1; k >= 0; --k)
            {
                if (std::min (targets[k], floors[k]) < 1.0f)
                {
                    lastLimited = time + k;
                    break;
                }
            }
        }

        if (flat > 0)
        {
            for (int k = n - 1; k >= 0; --k)
            {
                if (floors[k] < limiterLift)
                {
                    lastFlat = time + k;
                    break;
                }
            }
        }

        i += n;
    }

    // Every sample at least a slope's length behind the newest is now final.
    const auto newest = now + count - 1;
    const auto finalUpTo = newest - limiterReach;
    const auto gainMask = static_cast<int64_t> (limiterGains.size() - 1);

    if (finalUpTo < limiterFinal)
        return;

    const auto smoothFrom = limiterFinal - limiterSmoothing;

    if (lastLimited < limiterFinal - limiterReach)
    {
        // Nothing held anywhere near: the gain stays at one (and where it has stayed at one
        // for the ring's whole length, the ring holds nothing else).
        if (limiterFinal - gainsAtOneFrom < static_cast<int64_t> (limiterGains.size()))
        {
            fillRing (limiterGains, limiterFinal, finalUpTo + 1, 1.0f);
            samplesWalked += std::min (finalUpTo + 1 - limiterFinal, static_cast<int64_t> (limiterGains.size()));
        }

        limiterRising = 1.0f;
        limiterFlatRising = 1.0f;
        limiterFinal = finalUpTo + 1;
        smoothGains (smoothFrom);
        return;
    }

    // Down to each held sample from ahead of it...
    auto falling = 1.0f;
    auto flatFalling = 1.0f;
    const auto flatNear = lastFlat > limiterFinal - limiterReach;
    samplesWalked += (newest - limiterFinal + 1) + (finalUpTo - limiterFinal + 1);

    if (flatNear)
        spreadFlatFloors (newest);

    for (auto t = newest; t >= limiterFinal; --t)
    {
        falling = std::min (limiterTargets[static_cast<size_t> (t & mask)], std::min (falling + limiterSlope, 1.0f));
        auto gain = falling;

        if (flatNear)
        {
            flatFalling = std::min (flatFloors[static_cast<size_t> (t - limiterFinal)], std::min (flatFalling + limiterFlatSlope, 1.0f));
            gain = std::min (gain, flatFalling);
        }

        if (t <= finalUpTo)
            limiterGains[static_cast<size_t> (t & gainMask)] = gain;
    }

    gainsAtOneFrom = finalUpTo + 1;

    // ...and back up after it.
    for (auto t = limiterFinal; t <= finalUpTo; ++t)
    {
        limiterRising = std::min (limiterTargets[static_cast<size_t> (t & mask)], std::min (limiterRising + limiterSlope, 1.0f));
        auto& gain = limiterGains[static_cast<size_t> (t & gainMask)];
        gain = std::min (gain, limiterRising);

        if (flatNear)
        {
            limiterFlatRising = std::min (flatFloors[static_cast<size_t> (t - limiterFinal)], std::min (limiterFlatRising + limiterFlatSlope, 1.0f));
            gain = std::min (gain, limiterFlatRising);
        }
    }

    // Nothing held flat lies within reach of what comes next.
    if (! flatNear)
        limiterFlatRising = 1.0f;

    limiterFinal = finalUpTo + 1;
    smoothGains (smoothFrom);
}

void LookAheadLimiter::spreadFlatFloors (int64_t newest) noexcept
{
    // The floors of the samples held flat, from the smoothing's reach before the first gain
    // not yet final up to the newest; what lies past the newest is not known yet and counts
    // as held by nothing.
    const auto mask = static_cast<int64_t> (limiterFloors.size() - 1);
    const auto first = limiterFinal - limiterSmoothing;
    const auto count = static_cast<int> (newest - first + 1);
    constexpr auto window = 2 * limiterSmoothing + 1;
    auto* floors = flatFloors.data();

    for (int k = 0; k < count; ++k)
    {
        const auto needed = limiterFloors[static_cast<size_t> ((first + k) & mask)];
        floors[k] = needed < limiterLift ? needed : 1.0f;
    }

    std::fill_n (floors + count, window, 1.0f);

    // Each entry becomes the least over the window that starts there, doubling what it spans
    // each time, so that the entry of each time from the first gain not yet final on holds the
    // least over the smoothing around it.
    auto spanned = 1;

    for (; 2 * spanned <= window; spanned *= 2)
        for (int k = 0; k < count; ++k)
            floors[k] = std::min (floors[k], floors[k + spanned]);

    for (int k = 0; k < count; ++k)
        floors[k] = std::min (floors[k], floors[k + window - spanned]);
}

void LookAheadLimiter::smoothGains (int64_t from) noexcept
{
    // The slopes' mean over the samples around each, once all of them are final; where none
    // of them dips it is one.
    const auto mask = static_cast<int64_t> (limiterGains.size() - 1);
    const auto floorMask = static_cast<int64_t> (limiterFloors.size() - 1);
    const auto smoothedMask = static_cast<int64_t> (limiterSmoothed.size() - 1);
    const auto to = limiterFinal - 1 - limiterSmoothing;

    if (lastLimited < from - limiterReach - limiterSmoothing)
    {
        if (from - smoothedAtOneFrom < static_cast<int64_t> (limiterSmoothed.size()))
        {
            fillRing (limiterSmoothed, from, to + 1, 1.0f);
            samplesWalked += std::min (to + 1 - from, static_cast<int64_t> (limiterSmoothed.size()));
        }

        return;
    }

    smoothedAtOneFrom = to + 1;

    constexpr auto taps = 2 * limiterSmoothing + 1;
    auto sum = 0.0;
    samplesWalked += (to - from + 1) + 2 * limiterSmoothing;

    for (auto k = from - limiterSmoothing; k < from + limiterSmoothing; ++k)
        sum += static_cast<double> (limiterGains[static_cast<size_t> (k & mask)]);

    for (auto t = from; t <= to; ++t)
    {
        sum += static_cast<double> (limiterGains[static_cast<size_t> ((t + limiterSmoothing) & mask)]);
        // Where a sample was held flat, the mean is its floor but for rounding, which must not
        // carry it over.
        const auto needed = limiterFloors[static_cast<size_t> (t & floorMask)];
        const auto mean = static_cast<float> (sum / taps);
        limiterSmoothed[static_cast<size_t> (t & smoothedMask)] = needed < limiterLift ? std::min (mean, needed) : mean;
        sum -= static_cast<double> (limiterGains[static_cast<size_t> ((t - limiterSmoothing) & mask)]);
    }
}

void LookAheadLimiter::hold (int64_t now, float* samples, int numSamples, const ValueOrBuffer& delay) const noexcept
{
    // The delay line gives each output sample the part as it was its delay ago; that sample's
    // gain (see weigh) is final by then.
    if (limiterSmoothed.empty())
        return;

    const auto gainMask = static_cast<int64_t> (limiterSmoothed.size() - 1);
    // The gain is the straight-line slopes' mean over a few dozen samples around, which rounds
    // their corners; what that lifts at a peak the slopes' margin below the ceiling allows.
    const auto latest = limiterFinal - 1 - limiterSmoothing;

    if (lastLimited < limiterFinal - static_cast<int64_t> (limiterSmoothed.size()) + limiterReach + limiterSmoothing)
        return;

    const auto samplesPerMillisecond = static_cast<float> (sampleRate) * 0.001f;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto ms = delay.readsBuffer() ? delay.buffer[i] : delay.value;
        const auto lag = std::max (ms * samplesPerMillisecond, shortestDelayLineRead) + delayLineReadLag;
        const auto t = std::min (now + i - static_cast<int64_t> (std::lround (lag)), latest);
        samples[i] *= limiterSmoothed[static_cast<size_t> (t & gainMask)];
    }
}
