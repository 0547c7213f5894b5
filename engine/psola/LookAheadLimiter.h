#pragma once

#include "core/processing/ProcessBlock.h"
#include "core/processing/ValueOrBuffer.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// Holds a part's peaks under a ceiling given for each sample, by a gain that moves ahead of
// them within the shortest delay of the part's delay line, so that it never cuts a crest. The
// gain is worked out on the part as rendered, before the delay line, and applied to the
// delayed part. Times are counted on the part's own timeline, which the owner keeps.
class LookAheadLimiter
{
public:
    // [message thread] Sizes the rings for blocks of blockLength samples and a delay line of
    // delayCapacity samples; gains kept from before `now` count again only once rewritten.
    void prepare (double newSampleRate, size_t blockLength, int delayCapacity, int64_t now);
    // Drops every gain held: the part starts afresh at `now`, its delay line emptied.
    void reset (int64_t now) noexcept;

    // Works out the gain of the numSamples samples from `now`: each sample is held under its
    // ceiling and under the hold given for it, whichever is lower.
    void weigh (int64_t now, const float* samples, const float* ceilings, const float* holds, int numSamples) noexcept;
    // Applies the gains to the part after its delay line, whose delay in milliseconds is
    // given per sample; `now` is the time of the first output sample.
    void hold (int64_t now, float* samples, int numSamples, const ValueOrBuffer& delay) const noexcept;

    bool isPrepared() const noexcept { return ! limiterGains.empty(); }
    int64_t getSamplesWalked() const noexcept { return samplesWalked; }

private:
    // Smooths the final gains from `from` on.
    void smoothGains (int64_t from) noexcept;
    // Spreads the floors of the samples held flat over the smoothing to either side, for the
    // gains from the first not yet final up to the newest.
    void spreadFlatFloors (int64_t newest) noexcept;

    double sampleRate = ProcessBlock::defaultSampleRate;
    // How far the gain reaches ahead of a peak, in samples (it falls by 1 / limiterReach a
    // sample): within the delay line's shortest delay, less its reading lag.
    static constexpr int limiterReach = 96;
    // The slopes are smoothed over this many samples to either side. At a dip the smoothing
    // lifts the gain by the mean of the slopes' rise over the samples around it, a share of
    // the gain's full scale whatever the dip's depth: the slopes aim that much below the gain
    // that brings a peak to its ceiling.
    static constexpr int limiterSmoothing = 16;
    static constexpr float limiterLift = 0.25f * (2.0f * limiterSmoothing + 1.0f) / limiterReach;
    static constexpr float limiterSlope = 1.0f / static_cast<float> (limiterReach);
    // A peak so far above its ceiling that it needs a gain under that lift could not be aimed
    // below it. Its gain is held flat over the samples smoothed to either side instead, so
    // that their mean is that gain itself, and rises from there more steeply, back at one a
    // sample within the same reach however its steps round (a gain a step short of one at the
    // reach's end would follow where the blocks fall).
    static constexpr float limiterFlatSlope = 1.0f / static_cast<float> (limiterReach - limiterSmoothing - 1);
    // What a peak needs is taken a few parts in ten million under its ceiling over its
    // magnitude, so that rounding cannot carry the gained peak over its ceiling.
    static constexpr float limiterFloorMargin = 1.0f - 8.0f * std::numeric_limits<float>::epsilon();
    // The delay line's shortest read and the lag behind it, which give its shortest delay.
    static constexpr float shortestDelayLineRead = 64.0f;
    static constexpr float delayLineReadLag = 65.0f;
    // Rings: the slopes aimed for and worked out, over a block and a slope's reach, and the
    // gain each sample over its ceiling needs there; their smoothed mean, which the delay line
    // reads, over its longest delay and a block.
    std::vector<float> limiterTargets;
    std::vector<float> limiterFloors;
    // The floors held flat, spread (see spreadFlatFloors), from the first gain not yet final.
    std::vector<float> flatFloors;
    std::vector<float> limiterGains;
    std::vector<float> limiterSmoothed;
    // The gains and the smoothed gains are one at every time from these on up to the last
    // worked out.
    int64_t gainsAtOneFrom = std::numeric_limits<int64_t>::min() / 2;
    int64_t smoothedAtOneFrom = std::numeric_limits<int64_t>::min() / 2;
    int64_t limiterFinal = 0;
    int64_t lastLimited = 0;
    // The last sample held flat, far above its ceiling.
    int64_t lastFlat = std::numeric_limits<int64_t>::min() / 2;
    float limiterRising = 1.0f;
    float limiterFlatRising = 1.0f;
    int64_t samplesWalked = 0;
};
