#pragma once

#include "core/processing/ProcessBlock.h"
#include "core/processing/ValueOrBuffer.h"
#include "engine/psola/LaneSums.h"
#include "engine/psola/ShifterGrain.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// Whatever the levelling of each grain misses (a voice that moves faster than the marks, a
// note change in real-time mode, an onset, a part far below its source) must still never
// stand above the voice. The limiter follows the source the part is held against, block by
// block: its recent peak gives a ceiling for each of the part's samples, and its power over
// the last periods the power the part may reach. One gain holds the part under both. It is
// worked out on the part as rendered, before the part's delay line, and moves ahead of the
// part's peaks within that line's shortest delay, so that it never cuts a crest; it is
// applied to the delayed part.
class PartLimiter
{
public:
    // maxGrainStarts: the most grains that begin sounding in one block.
    explicit PartLimiter (size_t maxGrainStarts);

    // [message thread] Sizes the limiter for blocks of blockLength samples and a delay line of
    // delayCapacity samples, and forgets the source followed.
    void prepare (double newSampleRate, size_t blockLength, int delayCapacity);
    // Drops all that was weighed and every gain held.
    void reset() noexcept;
    // The part's timeline moves on by numSamples.
    void age (int numSamples) noexcept { limiterTime += numSamples; }

    // A block begins: nothing weighed.
    void beginBlock() noexcept { peaksWeighed = false; }
    // Whether the part is given its source to be held against (a part driven alone is not).
    void setLevelled (bool shouldBeLevelled) noexcept { levelled = shouldBeLevelled; }
    bool isLevelled() const noexcept { return levelled; }

    // The grains sounding in the block, in order, where each begins and the periods it
    // stands for; told on the first channel rendered.
    void clearGrainStarts() noexcept { numGrainStarts = 0; }
    void addGrainStart (int at, double outputPeriod, double sourcePeriod) noexcept
    {
        if (numGrainStarts < grainStarts.size())
        {
            grainStarts[numGrainStarts] = at;
            grainStartPartPeriods[numGrainStarts] = static_cast<float> (outputPeriod);
            grainStartSourcePeriods[numGrainStarts++] = static_cast<float> (sourcePeriod);
        }
    }

    // [first channel rendered] Follows the block's source. The part sounds the source
    // soundsAt samples behind it; the levels are followed afresh at each of the part's
    // restarts in the block.
    void followSource (const ShifterBlock& block, int soundsAt, const ShifterRestarts& restarts) noexcept;
    // [first channel rendered] Works out the gain of each of the block's samples from the
    // part as rendered, before its delay line.
    void weighPeaks (const float* samples, int numSamples, const ShifterRestarts& restarts) noexcept;
    // [every channel] Applies the gains to the part after its delay line, whose delay in
    // milliseconds is given per sample.
    void holdPeaks (float* samples, int numSamples, const ValueOrBuffer& delay) const noexcept;

    // The samples the limiter's loops have walked since it was made, so that a test can tell
    // that the work of a block does not follow the time the part rested.
    int64_t getSamplesWalked() const noexcept { return samplesWalked; }

private:
    // Drops the source's offset and peak followed.
    void restartLevels() noexcept;
    // Drops what the power hold has weighed.
    void restartPowerHold() noexcept;
    // Drops the part's or the source's sums, where the weighing starts afresh.
    void restartPartSums() noexcept;
    void restartSourceSums() noexcept;
    void restartLimiter() noexcept;
    // The gain that holds the part to its source's power from `time` on (counted as
    // limiterTime is), for a part and a source of the periods given.
    float powerHoldAt (int64_t time, float partPeriod, float sourcePeriod) const noexcept;
    // Smooths the final gains from `from` on.
    void smoothLimiterGains (int64_t from) noexcept;

    double sampleRate = ProcessBlock::defaultSampleRate;
    // Whether the part is held against its source at all.
    bool levelled = false;
    // The power hold weighs the part over whole periods of the part and the source over whole
    // periods of the source, each no shorter than this or longer than that; the source's
    // offset and recent peak are followed piece by piece (see holdPiece).
    static constexpr double partFollowSeconds = 0.004;
    static constexpr double longestPartFollowSeconds = 0.05;
    static constexpr double offsetFollowSeconds = 0.1;

    double shortestPartFollow = 1.0;
    double longestPartFollow = 1.0;
    double pieceOffsetWeight = 0.0;
    double pieceSamplePeakDecay = 1.0;

    double sourceMean = 0.0;
    // The source's recent peak, sample by sample, the ceiling each sample
    // of the part is held under, and the gains that hold it there ahead of its peaks (see
    // weighPeaks), by the part's own sample count since the limiter was made.
    double sourceSamplePeak = 0.0;
    std::vector<float> peakCeilings;
    bool ceilingsFollowed = false;
    bool peaksWeighed = false;
    // How far the gain reaches ahead of a peak, in samples (it falls by 1 / limiterReach a
    // sample): within the delay line's shortest delay, less its reading lag.
    static constexpr int limiterReach = 96;
    // The slopes are smoothed over this many samples to either side. At a dip the smoothing
    // lifts the gain by the mean of the slopes' rise over the samples around it, a share of
    // the gain's full scale whatever the dip's depth: the slopes aim that much below the gain
    // that brings a peak to its ceiling, so that no peak, however far above, is lifted over it.
    static constexpr int limiterSmoothing = 16;
    static constexpr float limiterLift = 0.25f * (2.0f * limiterSmoothing + 1.0f) / limiterReach;
    static constexpr float limiterSlope = 1.0f / static_cast<float> (limiterReach);
    // The delay line's shortest read and the lag behind it, which give its shortest delay.
    static constexpr float shortestDelayLineRead = 64.0f;
    static constexpr float delayLineReadLag = 65.0f;
    // Rings: the slopes aimed for and worked out, over a block and a slope's reach; their
    // smoothed mean, which the delay line reads, over its longest delay and a block.
    std::vector<float> limiterTargets;
    std::vector<float> limiterGains;
    std::vector<float> limiterSmoothed;
    // The part's timeline, which every time below is counted in. The times it keeps lie no
    // further back than the last block followed: what lies between is never walked (see
    // followSource).
    int64_t limiterTime = 0;
    // The gains and the smoothed gains are one at every time from these on up to the last
    // worked out.
    int64_t gainsAtOneFrom = std::numeric_limits<int64_t>::min() / 2;
    int64_t smoothedAtOneFrom = std::numeric_limits<int64_t>::min() / 2;
    int64_t limiterFinal = 0;
    int64_t lastLimited = 0;
    float limiterRising = 1.0f;
    // The power hold weighs the part and the source in pieces of this many samples, counted
    // as limiterTime is: running totals, by piece, of the part's power and the source's sum
    // and power, as far back as the longest span weighed; the sums of the piece under way;
    // the source's running peak within it; where the weighing starts (a fresh start weighs
    // nothing from before it); and the hold of the piece under way.
    static constexpr int64_t holdPiece = 32;

    std::vector<double> partPrefix;
    std::vector<double> sourceSumPrefix;
    std::vector<double> sourceSquaresPrefix;
    double partTotal = 0.0;
    double sourceSumTotal = 0.0;
    double sourceSquaresTotal = 0.0;
    // Behind the analysis, the same of the source where the part sounds; and whether the
    // levels were last followed in real-time mode, where the two are one.
    std::vector<double> alignedSumPrefix;
    std::vector<double> alignedSquaresPrefix;
    double alignedSumTotal = 0.0;
    double alignedSquaresTotal = 0.0;
    bool realTimeLevels = false;
    // The sums of the piece under way.
    LaneSums partPieceSums;
    LaneSums sourcePieceSums;
    LaneSums alignedPieceSums;
    float pieceRunningPeak = 0.0f;
    int64_t levelsFrom = 0;
    // Where the source was last followed up to.
    int64_t followedUpTo = 0;
    int64_t samplesWalked = 0;
    float powerHold = 1.0f;
    // Where the grains sounding in the current block begin, with their output and source
    // periods (sized when the limiter is made); the periods of the latest grain begun, which
    // the power hold weighs the part and the source over.
    std::vector<int> grainStarts;
    std::vector<float> grainStartPartPeriods;
    std::vector<float> grainStartSourcePeriods;
    size_t numGrainStarts = 0;
    float heldPartPeriod = 0.0f;
    float heldSourcePeriod = 0.0f;
};
