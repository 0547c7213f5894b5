#pragma once

#include "core/processing/ProcessBlock.h"
#include "engine/psola/ShifterGrain.h"

#include <limits>
#include <vector>

// The level of each grain as it is made. Overlapping grains carry the source from different
// places and partly cancel or add up; grains below their source leave gaps. Each voiced grain
// is levelled so that the part keeps its source's power, the level followed from grain to
// grain, and its peak, at that level, is kept under a ceiling above the source's recent peak
// (see Level::guard).
class GrainLevels
{
public:
    // A grain's window level at its start, its peak and its end, moving linearly in between,
    // and the factor over its whole length that keeps its peak under the ceiling. Where grains
    // cross, the fall of one and the rise of the other move between the same two levels.
    struct Level
    {
        float start = 1.0f; // the peak level of the grain before
        float peak = 1.0f;
        float end = 1.0f; // the peak level of the grain after
        float guard = 1.0f;
    };

    // A part's peaks against the source's recent peak: how far above it they may reach (7 dB).
    static constexpr double largestPartPeakRatio = 2.2387211385683394;
    // The source's recent peak falls away over some tens of milliseconds.
    static constexpr double sourcePeakSeconds = 0.05;

    void prepare (double newSampleRate) noexcept;
    // Forgets every level followed, as when a chain of grains ends.
    void reset() noexcept;
    // The block timeline moves on by numSamples.
    void age (int numSamples) noexcept { sourcePeakEnd -= numSamples; }

    // Levels the grains the block made, grains[firstMade] on, in the order they were made, each
    // as it stood when made (its rise sounds before the next one is known), against the block's
    // source; a grain that begins a chain follows its levels afresh. A grain's level is set,
    // and the end level of the grain before it where that one falls over its rise. With no
    // source given, overlaps keep the level they have had.
    void levelMade (const std::vector<ShifterGrain>& grains, size_t firstMade, const ShifterBlock& block) noexcept;
    // A grain's levels; a grain never levelled is at unity.
    const Level& of (const ShifterGrain& grain) const noexcept;

private:
    // Levels one grain (last: the grain it follows, null when there is none).
    void level (const ShifterGrain& grain, const ShifterGrain* last, const ShifterBlock& block) noexcept;
    float overlapGain (const ShifterGrain& before, const ShifterGrain& after, const ShifterBlock& block) noexcept;
    float heldOverlapGain (bool realTime) const noexcept;
    // The level of a grain below its source (before: the voiced grain before it, or null).
    float belowGain (const ShifterGrain* before, const ShifterGrain& after, const ShifterBlock& block) noexcept;
    float heldBelowGain (const ShifterGrain& after) const noexcept;
    // The stretch of output a grain below its source is levelled to fill.
    double heardSpan (const ShifterGrain& grain) const noexcept;
    // The power of such a grain's output over the span it stands for (partPower) and of the
    // source it carries (sourcePower), weighed lookBack samples before its own source; false
    // when the history does not hold it.
    bool weighBelow (const ShifterGrain* before, const ShifterGrain& after, const ShifterSource& source, double lookBack, double& partPower, double& sourcePower) const noexcept;
    // The power of a pair's crossing (partPower) and of the source it carries (sourcePower),
    // weighed lookBack samples before the pair's own source; false when the history does not
    // hold it. The crossing's peak against its sources' is given too.
    bool weighOverlap (const ShifterGrain& before, const ShifterGrain& after, const ShifterBlock& block, double lookBack, double& partPower, double& sourcePower, double& crossing) const noexcept;
    // The factor that keeps a voiced grain's peak, at its level, under the ceiling above the
    // source's recent peak. crossing: the peak of the grain's crossing with the one before
    // against their sources'.
    float peakGuardFor (const ShifterGrain& grain, const Level& level, const ShifterBlock& block, double crossing) noexcept;
    // How far above the source's recent peak a voiced grain's peak may reach.
    static double peakRatioFor (const ShifterGrain& grain) noexcept;
    // Follows the source's recent peak on to the end of a grain's stretch at `at`.
    void followSourcePeak (double grainPeak, double at) noexcept;

    double sampleRate = ProcessBlock::defaultSampleRate;
    PerGrain<Level> levels;
    // The voicing and peak level of the grain made last, kept when it ends.
    bool lastGrainVoiced = false;
    float lastPeakGain = 1.0f;
    // The power of overlapping grains' sum and of the source they carry, followed from
    // overlap to overlap.
    bool overlapPrimed = false;
    double followedPartPower = 0.0;
    double followedSourcePower = 0.0;
    // The peak of the last crossing weighed against its sources' peak.
    double crossingRatio = 1.0;
    // The source's recent peak as the grains are made: followed up to where the latest grain
    // read, and falling over sourcePeakSeconds.
    double sourcePeakSpan = sourcePeakSeconds * ProcessBlock::defaultSampleRate;
    double sourcePeak = 0.0;
    double sourcePeakEnd = -std::numeric_limits<double>::infinity();
};
