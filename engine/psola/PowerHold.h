#pragma once

#include "engine/psola/LaneSums.h"
#include "engine/psola/RunningTotals.h"
#include "engine/psola/ShifterBlock.h"
#include "engine/psola/ShifterGrain.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Holds a part to its source's power. The part's power over whole periods of the part is
// weighed against the source's over whole periods of the source, at the start of every piece
// of a few dozen samples; where the part stands above its source by more than a little, the
// samples of the piece are given the gain that brings it down to it. Times are counted on the
// part's own timeline, which the owner keeps.
class PowerHold
{
public:
    // The power hold weighs in pieces of this many samples.
    static constexpr int64_t piece = 32;

    // The grains sounding in a block, in order: where each begins and the periods it stands
    // for, which the part and the source are weighed over, and how far behind where it sounds
    // it reads its source (none given: where it sounds).
    struct GrainStarts
    {
        const int* at = nullptr;
        const float* partPeriods = nullptr;
        const float* sourcePeriods = nullptr;
        size_t size = 0;
        const float* readLags = nullptr;
    };

    // [message thread] Sizes the hold for blocks of blockLength samples.
    void prepare (double newSampleRate, size_t blockLength);
    // [message thread] Sizes the source's running total of squares sample by sample for the
    // hold of parts at this rate and in blocks of this length (see weighPart).
    static void sizeSourceSquares (RunningTotals& squares, double sampleRate, size_t blockLength);
    // Nothing before `now` is weighed, and no grain's periods are held.
    void reset (int64_t now) noexcept;
    // After time never followed, the weighing starts afresh at `now`.
    void startAfresh (int64_t now) noexcept;
    // The source's piece under way starts afresh (at a restart of the part's levels within a
    // block, where the weighing starts afresh).
    void restartSource() noexcept;

    // The source is followed in real-time mode, where it sounds where it is analysed.
    void setRealTime (bool shouldBeRealTime) noexcept { realTime = shouldBeRealTime; }
    // Adds n samples of the source piece by piece from `time` on, ahead where the part may read
    // it, and where the part sounds it (null where that is the same source).
    void addSource (int64_t time, int n, const float* ahead, const float* sounding) noexcept;
    // A piece of the source ends at `time`'s piece: its totals are kept. Returns the sum of the
    // source over the piece.
    double endSourcePiece (int64_t time) noexcept;

    // Weighs the part's numSamples samples from `now` and gives the hold of each, which stays
    // valid until the next call; the part's levels start afresh at each restart. The source's
    // running total of squares sample by sample ahead where the part may read it, which the
    // parts of one shifter share, holds the source up to the end of these samples, as far back
    // as sizeSourceSquares sizes it for; only what follows the levels' last fresh start counts.
    const float* weighPart (int64_t now, const float* samples, int numSamples, const ShifterRestarts& restarts, const GrainStarts& grainStarts, const RunningTotals& sourceSquares) noexcept;

    bool isPrepared() const noexcept { return partPrefix.size() > 0; }

private:
    void restartPartSums() noexcept;
    void restartSourceSums (int64_t now) noexcept;
    // The gain that holds the part to its source's power from `time` on, for a part and a
    // source of the periods given, whose grains read the source readLag samples behind where
    // they sound it.
    float holdAt (int64_t time, float partPeriod, float sourcePeriod, float readLag, const RunningTotals& sourceSquares) const noexcept;
    // In real-time mode, the gain that holds a part of the period given down from `time` on as
    // the voice fades over the stretch its grains read behind where they sound: one where it
    // does not.
    float releaseHoldAt (int64_t time, float partPeriod, float sourcePeriod, float readLag, const RunningTotals& sourceSquares) const noexcept;
    // In real-time mode, the gain that holds a part a fourth or fifth below a low voice down
    // from `time` on as the voice fades within its last period, however loud it was before:
    // one where it does not.
    float belowReleaseHoldAt (int64_t time, float partPeriod, float sourcePeriod) const noexcept;

    // The part and the source are weighed over whole periods, each no shorter than this or
    // longer than that.
    static constexpr double partFollowSeconds = 0.004;
    static constexpr double longestPartFollowSeconds = 0.05;

    // A release is weighed over no more than this long: four of the lowest voice's periods.
    static constexpr double longestReleaseSeconds = 0.08;

    double shortestPartFollow = 1.0;
    double longestPartFollow = 1.0;
    double longestReleaseSpan = 1.0;
    // The shortest source period of a voice heard low.
    double lowVoicePeriod = 1.0;
    // Running totals, by piece, of the part's power and the source's sum and power, as far back
    // as the longest span weighed.
    RunningTotals partPrefix;
    RunningTotals sourceSumPrefix;
    RunningTotals sourceSquaresPrefix;
    // Behind the analysis, the same of the source where the part sounds; and whether the
    // source was last followed in real-time mode, where the two are one.
    RunningTotals alignedSumPrefix;
    RunningTotals alignedSquaresPrefix;
    bool realTime = false;
    // The sums of the piece under way.
    LaneSums partPieceSums;
    LaneSums sourcePieceSums;
    LaneSums alignedPieceSums;
    // Where the weighing starts (nothing from before it is weighed), the hold of the piece
    // under way and the periods of the latest grain begun.
    int64_t levelsFrom = 0;
    float powerHold = 1.0f;
    float heldPartPeriod = 0.0f;
    float heldSourcePeriod = 0.0f;
    float heldReadLag = 0.0f;
    // The hold of each sample of the block weighed last.
    std::vector<float> holds;
};
