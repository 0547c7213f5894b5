#include "engine/psola/GrainLevels.h"

#include "core/processing/VectorOps.h"
#include "engine/psola/LaneSums.h"
#include "engine/psola/SineSquaredRamp.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>

using ShifterTime::floorToLong;
using ShifterTime::onGrid;

namespace
{
constexpr double halfPi = juce::MathConstants<double>::halfPi;
// Samples of an overlap weighed to level it, the most it is raised or lowered, and how long
// the levelling takes to follow. The probes lie no further apart than every other sample:
// sparser, they sample a voice's upper partials too coarsely, and on a steady low voice the
// pair's power and the source's come out wrong by a couple of decibels, the same way grain
// after grain, so the following never averages it out.
constexpr double overlapProbes = 16.0;
constexpr double widestOverlapStride = 2.0;
constexpr double largestOverlapGain = 2.0;
constexpr double overlapSeconds = 0.08;
// In real-time mode the marks keep to the pitch alone, so where they fall on the waveform
// drifts whenever the voice moves, and with it how deeply overlapping grains cancel: the
// levelling follows within a few grains and reaches further. An octave above a sawtooth,
// grains whose edges fall on its pulses leave a pair some 10 dB below the source.
constexpr double realTimeLargestOverlapGain = 4.5;
constexpr double realTimeOverlapSeconds = 0.01;
// Below its source: the most a grain is raised or lowered, and the stretch of output one grain
// is raised to fill at most when it is shorter than that.
constexpr double largestBelowGain = 4.0;
constexpr double belowSpreadSeconds = 0.02;
// A grain below its source is raised to keep the source's power over the gaps it leaves, and
// so crests above the source's peak by the square root of its output period over the
// source's; its peak may reach that far above the source's recent peak, and this much more
// (2 dB), up to the ceiling above.
constexpr double belowPeakMargin = 1.2589254117941673;
} // namespace

void GrainLevels::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    sourcePeakSpan = sourcePeakSeconds * newSampleRate;
}

void GrainLevels::reset() noexcept
{
    lastGrainVoiced = false;
    lastPeakGain = 1.0f;
    overlapPrimed = false;
    followedPartPower = 0.0;
    followedSourcePower = 0.0;
    crossingRatio = 1.0;
    sourcePeak = 0.0;
    sourcePeakEnd = -std::numeric_limits<double>::infinity();
}

void GrainLevels::levelMade (const std::vector<ShifterGrain>& grains, size_t firstMade, const ShifterBlock& block) noexcept
{
    for (auto index = firstMade; index < grains.size(); ++index)
    {
        const auto& grain = grains[index];

        if (grain.beginsChain)
            reset();

        level (grain.asMade(), grain.followsLast && index > 0 ? &grains[index - 1] : nullptr, block);
    }
}

const GrainLevels::Level& GrainLevels::of (const ShifterGrain& grain) const noexcept
{
    static const Level unity;
    const auto* kept = levels.find (grain.serial);
    return kept != nullptr ? *kept : unity;
}

void GrainLevels::level (const ShifterGrain& grain, const ShifterGrain* last, const ShifterBlock& block) noexcept
{
    // The grain before falls over the new grain's rise when it starts falling where this one
    // starts. One whose rise is shorter than its output period (the part lies below its
    // source) has begun to fall before this grain is made, in whichever block that was: it
    // keeps its fall, and its level, so that the output does not depend on where blocks begin.
    const auto below = grain.voiced && grain.outputPeriod > grain.sourcePeriod;
    Level level;

    if (last != nullptr && last->fallsOverNext())
    {
        const auto& before = *last;
        auto* beforeLevel = levels.find (before.serial);

        // The pair moves together from the level the grain before peaks at to the new grain's
        // own, so that the levelling glides from grain to grain rather than steps.
        level.start = beforeLevel != nullptr ? beforeLevel->peak : lastPeakGain;

        if (before.voiced && grain.voiced)
            level.peak = below ? belowGain (&before, grain, block) : overlapGain (before, grain, block);

        level.end = level.peak;

        if (beforeLevel != nullptr)
            beforeLevel->end = level.peak;
    }
    else if (below)
    {
        // The grain before has begun to fall at its own level and keeps it; this one rises
        // from that level to its own. Whether the grain before is still sounding depends on
        // where blocks begin, so its level is kept apart from it.
        const auto* before = last != nullptr && last->voiced ? last : nullptr;
        level.peak = belowGain (before, grain, block);
        level.start = lastGrainVoiced ? lastPeakGain : level.peak;
        level.end = level.peak;
    }
    else if (lastGrainVoiced && grain.voiced)
    {
        level.start = lastPeakGain;
        level.peak = heldOverlapGain (block.realTime);
        level.end = level.peak;
    }

    // Over a low phrase rising from a rest the levelling still weighs the rest and the attack's
    // first periods, a period back, against grains that read the swell as it arrives on a
    // period the voice bears out, and would have the part swell in behind the voice: those
    // grains sound at the level of grains that do not overlap, and the levelling, followed on
    // beneath, takes over from there.
    if (grain.readsAttackEarly)
    {
        level.start = level.peak = level.end = 1.0f;

        if (last != nullptr && last->fallsOverNext())
            if (auto* beforeLevel = levels.find (last->serial))
                beforeLevel->end = 1.0f;
    }

    // Grains that cross fade into each other sum to less than the larger of them, and
    // cancelling pairs, which their level lifts, much less: their crossing's peak is weighed
    // against the sources' with the level.
    if (grain.voiced)
        level.guard = peakGuardFor (grain, level, block, below ? 1.0 : crossingRatio);

    levels[grain.serial] = level;
    lastGrainVoiced = grain.voiced;
    lastPeakGain = level.peak;
}

float GrainLevels::peakGuardFor (const ShifterGrain& grain, const Level& level, const ShifterBlock& block, double crossing) noexcept
{
    const auto& source = block.source;
    const auto realTime = block.realTime;
    // A level that fills in what overlapping grains cancel, or the gaps of a part below its
    // source, could lift a grain whose source is loud well above anything the voice holds.
    // The grain's own peak, at the highest level it is rendered at, is kept under a ceiling
    // above the source's recent peak, by a factor over the whole grain that its window fades
    // in and out: the part's crests keep their shape. Behind the analysis the grain's own
    // stretch has arrived; in real-time mode the stretch of the same length before it stands
    // for it. Both are read at whole samples, so the factor is the same for any block.
    if (source.samples == nullptr)
        return 1.0f;

    const auto reach = static_cast<long> (std::ceil (grain.length() * static_cast<double> (grain.formantRatio)));
    const auto start = floorToLong (grain.sourcePosition);
    const auto from = std::max<long> (realTime ? start - reach : start, source.first);
    const auto to = std::min<long> (realTime ? start : start + reach, source.last);

    if (to < from)
        return 1.0f;

    // Without its offset the grain's peak lies no higher than the source's plus the offset.
    const auto offset = grain.shedsOffset ? std::abs (grain.levelOffset) : 0.0f;
    const auto grainPeak = static_cast<double> (VectorOps::findMaximumAbsolute (source.samples + from, static_cast<size_t> (to - from + 1)) + offset);
    followSourcePeak (grainPeak, static_cast<double> (to));
    const auto highest = static_cast<double> (std::max (level.start, level.peak)) * grainPeak * std::clamp (crossing, 0.0, 1.0);
    const auto ceiling = peakRatioFor (grain) * sourcePeak;
    return highest > ceiling ? static_cast<float> (ceiling / highest) : 1.0f;
}

double GrainLevels::peakRatioFor (const ShifterGrain& grain) noexcept
{
    // Just below the voice's pitch, as a corrected voice often is, the grains overlap nearly
    // whole, yet are levelled as grains below their source; where two pulses meet in their
    // crossing, a level raised for gaps the grains barely leave would lift the pair's crest
    // well above anything the voice holds.
    const auto spread = grain.outputPeriod / grain.sourcePeriod;

    if (! (spread > 1.0))
        return largestPartPeakRatio;

    return std::min (belowPeakMargin * std::sqrt (spread), largestPartPeakRatio);
}

void GrainLevels::followSourcePeak (double grainPeak, double at) noexcept
{
    // The grains read the source stretch by stretch: its recent peak is the largest of theirs,
    // each falling away with the distance from it.
    const auto distance = at - sourcePeakEnd;
    sourcePeak = distance >= 0.0 ? sourcePeak * std::exp (-distance / sourcePeakSpan) : sourcePeak;
    sourcePeak = std::max (sourcePeak, grainPeak);
    sourcePeakEnd = std::max (sourcePeakEnd, at);
}

float GrainLevels::overlapGain (const ShifterGrain& before, const ShifterGrain& after, const ShifterBlock& block) noexcept
{
    const auto& source = block.source;
    const auto realTime = block.realTime;
    // Where a grain rises over the fall of the one before, the two carry the source from
    // places a period apart less an output period; on a voice whose formants do not repeat
    // over that distance they partly cancel, on others they add up. The pair is levelled to
    // the power of the source over a period.
    const auto length = after.risingLength();

    // What cannot be weighed keeps the level the overlaps have had, rather than dropping to
    // one for a grain.
    if (source.samples == nullptr || length != before.fallingLength() || length < 1.0)
        return heldOverlapGain (realTime);

    // In real-time mode the source the pair crosses over has not all arrived when the grain
    // is made; the same crossing a source period earlier has, and on a voice that repeats
    // over a period it weighs the same. A grain reads behind its output and rises over no
    // more than that period, so everything weighed lies behind the current input.
    double partPower = 0.0, sourcePower = 0.0, crossing = 1.0;

    if (! weighOverlap (before, after, block, realTime ? after.sourcePeriod : 0.0, partPower, sourcePower, crossing))
        return heldOverlapGain (realTime);

    crossingRatio = crossing;

    // In real-time mode what is weighed lies a period back, and at an onset it may hold the
    // silence before it: the levelling starts from the source's own level and moves from
    // there, rather than taking the first weighing whole.
    if (realTime && ! overlapPrimed)
    {
        followedPartPower = sourcePower;
        followedSourcePower = sourcePower;
        overlapPrimed = true;
    }

    // Both are followed over some milliseconds rather than taken grain by grain: a few
    // samples of one overlap say little about a tone's power, and a level that changed
    // sharply from grain to grain would add partials of its own.
    const auto seconds = realTime ? realTimeOverlapSeconds : overlapSeconds;
    const auto weight = overlapPrimed ? std::min (after.outputPeriod / (seconds * sampleRate), 1.0) : 1.0;
    overlapPrimed = true;
    followedPartPower += weight * (partPower - followedPartPower);
    followedSourcePower += weight * (sourcePower - followedSourcePower);
    return heldOverlapGain (realTime);
}

bool GrainLevels::weighOverlap (const ShifterGrain& before, const ShifterGrain& after, const ShifterBlock& block, double lookBack, double& partPower, double& sourcePower, double& crossing) const noexcept
{
    const auto& source = block.source;
    const auto realTime = block.realTime;
    const auto length = after.risingLength();
    const auto stride = std::clamp (std::floor (length / overlapProbes), 1.0, widestOverlapStride);
    const auto afterStart = after.sourcePosition - lookBack;
    const auto beforeStart = before.sourcePosition + before.outputPeriod - lookBack;
    // The source period that ends where the grain peaks: any whole period carries the
    // source's power, and at unity it is the very stretch the grain rises over.
    const auto periodStart = afterStart + length - after.sourcePeriod;
    const auto periodStep = after.sourcePeriod / length;
    // Each grain is heard without its offset, and the part's tone control takes the source's
    // own out of what the pair is held against, so neither counts as power.
    const auto afterOffset = after.shedsOffset ? static_cast<double> (after.levelOffset) : 0.0;
    const auto beforeOffset = before.shedsOffset ? static_cast<double> (before.levelOffset) : 0.0;
    double sourceSum = 0.0, partPeak = 0.0, sourcePeakHere = 0.0;
    partPower = 0.0;
    sourcePower = 0.0;
    // In real-time mode the marks fall anywhere between samples, so the probes read between
    // them too: taken at the sample before, what they weigh would move with where the
    // marks fall on the sample grid, and the level with it.
    const long reachPast = realTime ? 1 : 0;
    // The probes lie a whole stride apart, so the pair's two readings move by whole samples
    // from probe to probe and keep where they fall between samples; the source period's do
    // not. Every reading moves on from probe to probe, so the first and last probes bound them.
    const auto first = 0.5 * stride;
    const auto probes = std::max (static_cast<int> (std::ceil ((length - first) / stride)), 0);

    if (probes == 0)
        return false;

    const auto last = first + (probes - 1) * stride;
    const auto p = floorToLong (afterStart + first);
    const auto q = floorToLong (beforeStart + first);

    if (std::min ({ p, q, floorToLong (periodStart + first * periodStep) }) < source.first || std::max ({ floorToLong (afterStart + last), floorToLong (beforeStart + last), floorToLong (periodStart + last * periodStep) }) + reachPast > source.last)
        return false;

    const auto wholeStride = static_cast<long> (stride);
    const auto afterFraction = realTime ? afterStart + first - static_cast<double> (p) : 0.0;
    const auto beforeFraction = realTime ? beforeStart + first - static_cast<double> (q) : 0.0;
    const auto* samples = source.samples;
    // The rising window sin^2 = (1 - cos)/2, its cosine stepped by a rotation.
    const auto step = juce::MathConstants<double>::pi * stride / length;
    const auto twiceStepCosine = 2.0 * std::cos (step);
    auto cosine = std::cos (0.5 * step);
    auto previousCosine = std::cos (-0.5 * step);

    const auto weigh = [&] (auto interpolated)
    {
        const auto read = [samples] (long whole, double fraction)
        {
            const auto x = static_cast<double> (samples[whole]);

            if constexpr (! decltype (interpolated)::value)
                return x;
            else
                return x + fraction * (static_cast<double> (samples[whole + 1]) - x);
        };

        for (int k = 0; k < probes; ++k)
        {
            const auto t = first + k * stride;
            const auto at = periodStart + t * periodStep;
            const auto r = floorToLong (at);
            const auto w = 0.5 * (1.0 - cosine);
            const auto nextCosine = twiceStepCosine * cosine - previousCosine;
            previousCosine = cosine;
            cosine = nextCosine;
            const auto a = read (p + k * wholeStride, afterFraction) - afterOffset;
            const auto b = read (q + k * wholeStride, beforeFraction) - beforeOffset;
            const auto y = w * a + (1.0 - w) * b;
            partPower += y * y;
            partPeak = std::max (partPeak, std::abs (y));
            sourcePeakHere = std::max ({ sourcePeakHere, std::abs (a), std::abs (b) });
            const auto x = read (r, at - static_cast<double> (r));
            sourcePower += x * x;
            sourceSum += x;
        }
    };

    if (realTime)
        weigh (std::true_type{});
    else
        weigh (std::false_type{});

    partPower /= probes;
    sourcePower /= probes;

    // A voice's mean over its period is an offset under it; breath's mean over so short a
    // stretch is its own low rumble, which is power the pair carries.
    if (! (realTime && after.unpitched))
        sourcePower = std::max (sourcePower - (sourceSum / probes) * (sourceSum / probes), 0.0);
    crossing = sourcePeakHere > 0.0 ? partPeak / sourcePeakHere : 1.0;
    return true;
}

float GrainLevels::heldOverlapGain (bool realTime) const noexcept
{
    if (! overlapPrimed || ! (followedPartPower > 0.0) || ! (followedSourcePower > 0.0))
        return 1.0f;

    const auto largest = realTime ? realTimeLargestOverlapGain : largestOverlapGain;
    return static_cast<float> (std::clamp (std::sqrt (followedSourcePower / followedPartPower), 1.0 / largest, largest));
}

float GrainLevels::belowGain (const ShifterGrain* before, const ShifterGrain& after, const ShifterBlock& block) noexcept
{
    const auto& source = block.source;
    const auto realTime = block.realTime;
    // Below its source a part's grains, two source periods long, start further apart than
    // they rise: they overlap less than at the source's pitch, or leave gaps, and what
    // overlaps comes from places too far apart to add up as one waveform. Each grain is
    // levelled to keep the source's power: its output over the span it stands for, with the
    // fall of the grain before, is weighed against the source over a period. In real-time
    // mode the same span whole source periods earlier is weighed, where it has all arrived.
    const auto lookBack = realTime ? after.sourcePeriod * std::ceil (after.length() / after.sourcePeriod) : 0.0;
    double partPower = 0.0, sourcePower = 0.0;

    if (source.samples == nullptr || ! weighBelow (before, after, source, lookBack, partPower, sourcePower))
        return heldBelowGain (after);

    // Whole periods before a chain's first grain, as a voice comes back from a rest, lie the
    // rest and the first breath of the onset: the span weighed there may hold the voice while
    // the source period it is held against still holds next to nothing, and would take the
    // grain a dozen decibels down just as the part enters. The first grain is never levelled
    // below what grains that do not overlap carry on average, and where the weighing would
    // take it lower the following starts from the next grain, whose span holds the voice.
    if (realTime && before == nullptr && ! overlapPrimed)
    {
        const auto unweighed = heldBelowGain (after);

        if (! (sourcePower >= static_cast<double> (unweighed * unweighed) * partPower))
            return unweighed;
    }

    const auto seconds = realTime ? realTimeOverlapSeconds : overlapSeconds;
    const auto weight = overlapPrimed ? std::min (after.outputPeriod / (seconds * sampleRate), 1.0) : 1.0;
    overlapPrimed = true;
    followedPartPower += weight * (partPower - followedPartPower);
    followedSourcePower += weight * (sourcePower - followedSourcePower);
    return heldBelowGain (after);
}

bool GrainLevels::weighBelow (const ShifterGrain* before, const ShifterGrain& after, const ShifterSource& source, double lookBack, double& partPower, double& sourcePower) const noexcept
{
    const auto span = std::min (after.outputPeriod, after.length());

    if (! (span >= 1.0) || ! (after.sourcePeriod >= 1.0))
        return false;

    // Every sample of the span is weighed, and every sample of a whole source period: a few
    // dozen probes scattered over a low part's long period meet a voice's pulses, or miss them,
    // by where the grain falls on the waveform, and the level they give stands decibels off.
    // Each grain's source is read from a whole sample on the grid the render uses, plus a
    // time of the grain's own, so that the weighing is the same whichever block it falls in.
    const auto startOf = [lookBack] (const ShifterGrain& grain, double offset, long& whole, float& fraction)
    {
        const auto start = onGrid (onGrid (grain.sourcePosition) - onGrid (lookBack)) + offset;
        const auto floored = std::floor (start);
        whole = static_cast<long> (floored);
        fraction = static_cast<float> (start - floored);
    };
    const auto within = [&source] (long from, int count)
    { return from >= source.first && from + count <= source.last; };

    const auto count = static_cast<int> (std::ceil (span - 0.5));
    const auto afterRising = after.risingLength();
    const auto afterFalling = after.fallingLength();
    long afterWhole = 0, beforeWhole = 0, periodWhole = 0;
    float afterFraction = 0.0f, beforeFraction = 0.0f, periodFraction = 0.0f;
    startOf (after, 0.5, afterWhole, afterFraction);
    const auto periodCount = static_cast<int> (std::ceil (after.sourcePeriod - 0.5));
    // The grain before sounds into the span only while it falls.
    auto beforeCount = 0;

    if (before != nullptr)
    {
        beforeCount = static_cast<int> (std::clamp (std::ceil (before->length() - before->outputPeriod - 0.5), 0.0, static_cast<double> (count)));
        startOf (*before, before->outputPeriod + 0.5, beforeWhole, beforeFraction);
    }

    if (! within (afterWhole, count) || (beforeCount > 0 && ! within (beforeWhole, beforeCount)))
        return false;

    const auto afterOffset = after.shedsOffset ? after.levelOffset : 0.0f;
    const auto beforeOffset = before != nullptr && before->shedsOffset ? before->levelOffset : 0.0f;
    const auto risingStep = static_cast<float> (halfPi / afterRising);
    const auto fallingStep = static_cast<float> (halfPi / afterFalling);
    const auto risingCount = std::clamp (static_cast<int> (std::ceil (afterRising - 0.5)), 0, count);
    const auto beforeStep = before != nullptr ? static_cast<float> (halfPi / before->fallingLength()) : 0.0f;
    const auto beforeStart = before != nullptr ? static_cast<float> (halfPi + (before->outputPeriod - before->risingLength() + 0.5) * halfPi / before->fallingLength()) : 0.0f;
    const auto* samples = source.samples;
    constexpr int piece = 256;
    std::array<float, piece> window, fading;
    double energy = 0.0;
    // Where in the span the windows weigh most: what the grains carry there is what the
    // source period is weighed about.
    double weights = 0.0, moment = 0.0;

    for (int k = 0; k < count; k += piece)
    {
        const auto n = std::min (piece, count - k);
        // sin^2 over the rise, cos^2 over the fall.
        const auto rising = std::clamp (risingCount - k, 0, n);
        sineSquaredRamp (window.data(), static_cast<size_t> (rising), 0.5f * risingStep, risingStep, 1.0f, k);
        sineSquaredRamp (window.data() + rising, static_cast<size_t> (n - rising), static_cast<float> (halfPi + (0.5 - afterRising) * halfPi / afterFalling), fallingStep, 1.0f, k + rising);
        const auto* a = samples + afterWhole + k;

        for (int i = 0; i < n; ++i)
        {
            const auto w = window[static_cast<size_t> (i)];
            weights += static_cast<double> (w * w);
            moment += static_cast<double> (w * w) * (k + i);
            const auto x = a[i] + afterFraction * (a[i + 1] - a[i]);
            window[static_cast<size_t> (i)] = w * (x - afterOffset);
        }

        const auto fadingCount = std::clamp (beforeCount - k, 0, n);

        if (fadingCount > 0)
        {
            sineSquaredRamp (fading.data(), static_cast<size_t> (fadingCount), beforeStart, beforeStep, 1.0f, k);
            const auto* b = samples + beforeWhole + k;

            for (int i = 0; i < fadingCount; ++i)
            {
                const auto f = fading[static_cast<size_t> (i)];
                weights += static_cast<double> (f * f);
                moment += static_cast<double> (f * f) * (k + i);
                window[static_cast<size_t> (i)] += f * (b[i] + beforeFraction * (b[i + 1] - b[i]) - beforeOffset);
            }
        }

        const auto* y = window.data();
        energy += LaneSums::over (
                      n, [y] (int i)
                      { return y[i] * y[i]; },
                      [] (int)
                      { return 0.0f; })
                      .first;
    }

    // The source period centred where the windows weigh most: where the grain peaks when it
    // carries the span alone, earlier where the fall of the grain before carries much of it.
    // Weighed where the grain peaks, a span that mostly carries the grain before's fall would
    // be set against the source half a period later, and at a syllable's onset, against a
    // source many times louder than what the span carries.
    const auto centre = weights > 0.0 ? moment / weights : afterRising - 0.5;
    startOf (after, centre + 1.0 - 0.5 * after.sourcePeriod, periodWhole, periodFraction);

    if (! within (periodWhole, periodCount))
        return false;

    double sum = 0.0, squares = 0.0;

    for (int k = 0; k < periodCount; k += piece)
    {
        const auto n = std::min (piece, periodCount - k);
        const auto* x = samples + periodWhole + k;
        const auto value = [x, periodFraction] (int i)
        { return x[i] + periodFraction * (x[i + 1] - x[i]); };
        const auto [periodSum, periodSquares] = LaneSums::over (n, value, [&value] (int i)
                                                                { const auto v = value (i); return v * v; });
        sum += periodSum;
        squares += periodSquares;
    }

    // What a grain stands for is spread over its output period, but never over more than its
    // own length or a moment, whichever is longer: grains far apart are heard one by one, and
    // each is raised no further than to fill that, so that none stands out above the voice.
    const auto heard = heardSpan (after);
    partPower = energy * (span / count) / heard;
    const auto mean = sum / periodCount;
    sourcePower = std::max (squares / periodCount - mean * mean, 0.0);
    return true;
}

double GrainLevels::heardSpan (const ShifterGrain& grain) const noexcept
{
    return std::min (grain.outputPeriod, std::max (grain.length(), belowSpreadSeconds * sampleRate));
}

float GrainLevels::heldBelowGain (const ShifterGrain& after) const noexcept
{
    if (overlapPrimed && followedPartPower > 0.0 && followedSourcePower > 0.0)
        return static_cast<float> (std::clamp (std::sqrt (followedSourcePower / followedPartPower), 1.0 / largestBelowGain, largestBelowGain));

    // Before anything is weighed: grains that do not overlap carry, on average, three
    // quarters of the source's power over their length.
    const auto heard = heardSpan (after);
    return static_cast<float> (std::clamp (std::sqrt (heard / (0.75 * std::max (after.length(), 1.0))), 1.0, largestBelowGain));
}
