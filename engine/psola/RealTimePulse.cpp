#include "engine/psola/RealTimePulse.h"

#include <algorithm>
#include <cmath>
#include <utility>

using ShifterTime::floorToLong;
using ShifterTime::onGrid;

namespace
{
// Half the stretch, as a share of the period, whose power marks a pulse.
constexpr double pulseWidth = 0.0625;
// How strongly the pulse found keeps to the phase of the one before: a stretch half a period
// away must stand a third higher to be taken instead.
constexpr double pulsePull = 1.0;
// The voice's period is measured afresh every half period on the last period that has
// arrived, against the stretch one period before it, within this share of the period measured before, or of
// the marks' where it starts afresh...
constexpr double followedPeriodReach = 0.12;
constexpr double freshPeriodReach = 0.25;
constexpr double followedPeriodStep = 0.5;
// ...and carried on at the rate it moved from the measure before to the middle of the grain's
// own period, no further than this many periods, nor faster than this much per sample.
constexpr double longestFollowedLead = 3.0;
constexpr double fastestFollowedSlope = 0.05;
// Grains spaced further apart than the step take up at most this many of the measures they
// passed over, so that the work a grain does stays bounded.
constexpr int mostMissedMeasures = 3;
// A period measured this many periods before is stale, and one further than a major sixth from
// the marks' is taken for a measure gone astray; either starts it afresh. The difference is as
// small at two periods as at one, so a measure that took two periods while the marks held an
// earlier pitch lies an octave from them once they reach the voice, and must be let go well
// before that; a leap of up to a sixth is still followed before the marks catch up with it.
constexpr double staleFollowedPeriods = 4.0;
constexpr double farthestFollowedShare = 1.6817928305074290;
// Where the voice holds its pitch the marks' period is exact, while a measure refined between
// samples keeps a bias of a few hundredths of a sample from the waveform's shape, a cent or two
// on a short period. A measure this near the marks' gives way to them wholly, one this far
// keeps its own, and between the two it is drawn towards them by less the further it lies.
constexpr double marksHeldCents = 3.0;
constexpr double measureHeldCents = 9.0;
constexpr double centsPerOctave = 1200.0;

double towardsSteadyMarks (double measured, double marks) noexcept
{
    const auto cents = std::abs (centsPerOctave * std::log2 (measured / marks));
    const auto weight = std::clamp ((cents - marksHeldCents) / (measureHeldCents - marksHeldCents), 0.0, 1.0);
    return marks + weight * (measured - marks);
}

// The period is first looked for on a grid of lags and samples this many to the second: a
// voice's partials that weigh in the difference lie well under half of it.
constexpr double coarsePeriodRate = 16000.0;
// The most a stretch may differ from the one a period before, as a share of their power, for
// the lag to be taken for a period.
constexpr double largestPeriodicDifference = 0.25;

} // namespace

// The period of samples[newest - length + 1 .. newest] within [shortest, longest]: where it
// differs least from itself that much earlier, refined between samples by a parabola. False
// where the samples do not reach back that far or hold nothing. The least is looked for first
// at every coarseStep-th lag over every coarseStep-th sample, which a voice's difference
// changes too slowly between to hide it, then down the slope from there over every sample.
bool RealTimePulse::measurePeriod (const float* samples, long first, long newest, long length, long shortest, long longest, long coarseStep, double& period) noexcept
{
    const auto oldest = newest - length + 1;

    if (shortest < 1 || longest <= shortest + 1 || oldest - longest - 1 < first)
        return false;

    const auto differenceAt = [samples, oldest, newest] (long lag, long stride)
    {
        // Four sums side by side, which the processor adds up at once.
        std::array<double, 4> sums{};
        auto i = oldest;

        for (; i + 3 * stride <= newest; i += 4 * stride)
            for (size_t k = 0; k < sums.size(); ++k)
            {
                const auto at = i + static_cast<long> (k) * stride;
                const auto d = static_cast<double> (samples[at]) - static_cast<double> (samples[at - lag]);
                sums[k] += d * d;
            }

        for (; i <= newest; i += stride)
        {
            const auto d = static_cast<double> (samples[i]) - static_cast<double> (samples[i - lag]);
            sums[0] += d * d;
        }

        return (sums[0] + sums[1]) + (sums[2] + sums[3]);
    };
    const auto step = std::max (1L, coarseStep);
    auto best = shortest;
    auto coarseLeast = differenceAt (shortest, step);

    for (auto lag = shortest + step; lag <= longest; lag += step)
    {
        const auto current = differenceAt (lag, step);

        if (current < coarseLeast)
        {
            best = lag;
            coarseLeast = current;
        }
    }

    // Down the slope from there, a lag at a time, over every sample.
    if (best == shortest || best == longest)
        return false;

    auto least = differenceAt (best, 1);
    auto before = differenceAt (best - 1, 1);
    auto after = differenceAt (best + 1, 1);

    while (before < least && best - 1 > shortest)
    {
        after = least;
        least = before;
        before = differenceAt (--best - 1, 1);
    }

    while (after < least && best + 1 < longest)
    {
        before = least;
        least = after;
        after = differenceAt (++best + 1, 1);
    }

    if (before < least || after < least)
        return false;

    // A stretch that differs this much from the one a period before is no period of the voice,
    // whose difference at its own period is a small share of the pair's power: a measure over
    // breath or an onset's noise would otherwise lock on a lag the voice never sounds.
    double power = 0.0;

    for (auto i = oldest; i <= newest; ++i)
        power += static_cast<double> (samples[i]) * samples[i] + static_cast<double> (samples[i - best]) * samples[i - best];

    if (! (least <= largestPeriodicDifference * power))
        return false;

    period = static_cast<double> (best);
    const auto curvature = before - 2.0 * least + after;

    if (curvature > 0.0)
        period += std::clamp (0.5 * (before - after) / curvature, -0.5, 0.5);

    return true;
}

double RealTimePulse::periodAbout (double c, double markPeriod, const ShifterSource& source) noexcept
{
    if (source.samples == nullptr)
        return markPeriod;

    // The last sample that has arrived for a grain at c wherever the host's blocks begin.
    const auto newest = std::min (floorToLong (onGrid (c)) - sourceLag, static_cast<long> (source.last));
    const auto asked = std::exchange (lastAskedAt, newest);
    const auto fresh = ! followingPeriod || followedAt < static_cast<double> (newest) - staleFollowedPeriods * followedPeriod || astray (followedPeriod, markPeriod);

    if (fresh)
    {
        numFollowedMeasures = 0;

        if (! measureAt (newest, markPeriod, true, source))
            return markPeriod;
    }
    else
    {
        // Grains further apart than a period, as those below a low voice are, would leave the
        // line drawn through measures a period or more apart and as late: the measures they
        // passed over are taken up to the newest, a few at most. Grains closer together, as
        // those above are, take a measure every step or every other, and taking up the one
        // they skip moves where their chain stands at a note's end without following the
        // voice any closer.
        const auto widelySpaced = static_cast<double> (newest - asked) > followedPeriod;

        for (auto missed = 0; lowVoice && widelySpaced && missed < mostMissedMeasures; ++missed)
        {
            const auto next = floorToLong (followedMeasuredAt + followedPeriodStep * followedPeriod);

            if (next + floorToLong (followedPeriodStep * followedPeriod) > newest)
                break;

            if (! measureAt (next, markPeriod, false, source))
                return markPeriod;
        }

        if (static_cast<double> (newest) >= followedMeasuredAt + followedPeriodStep * followedPeriod && ! measureAt (newest, markPeriod, false, source))
            return markPeriod;
    }

    // Carried on to the middle of the grain's own period, half a period on from its start.
    const auto lead = std::clamp (onGrid (c) + 0.5 * followedPeriod - followedAt, 0.0, longestFollowedLead * followedPeriod);
    return onGrid (towardsSteadyMarks (followedPeriod + followedSlope * lead, markPeriod));
}

bool RealTimePulse::astray (double period, double markPeriod) noexcept
{
    return ! (period * farthestFollowedShare > markPeriod && period < farthestFollowedShare * markPeriod);
}

bool RealTimePulse::measureAt (long newest, double markPeriod, bool fresh, const ShifterSource& source) noexcept
{
    const auto guess = fresh ? markPeriod : followedPeriod;
    const auto length = std::max (1L, static_cast<long> (std::lround (guess)));
    const auto coarseStep = static_cast<long> (sampleRate / coarsePeriodRate);
    const auto measureWithin = [&] (double reach, double& period)
    { return measurePeriod (source.samples, source.first, newest, length, floorToLong (guess * (1.0 - reach)), floorToLong (guess * (1.0 + reach)) + 1, coarseStep, period); };
    double period = 0.0;

    // A leap can outrun the near reach over a low voice's few periods in its glide; the
    // period followed is looked for further before the marks', which come far later, are
    // taken instead.
    if ((! measureWithin (fresh ? freshPeriodReach : followedPeriodReach, period) && (fresh || ! measureWithin (freshPeriodReach, period))) || astray (period, markPeriod))
    {
        followingPeriod = false;
        return false;
    }

    // The two stretches compared lie about a period before the newest sample.
    const auto at = static_cast<double> (newest) - 0.5 * (static_cast<double> (length) + period);
    followMeasure (at, period);
    followingPeriod = true;
    followedAt = at;
    followedMeasuredAt = static_cast<double> (newest);
    return true;
}

void RealTimePulse::followMeasure (double at, double period) noexcept
{
    std::move_backward (followedMeasureAts.begin(), followedMeasureAts.end() - 1, followedMeasureAts.end());
    std::move_backward (followedMeasurePeriods.begin(), followedMeasurePeriods.end() - 1, followedMeasurePeriods.end());
    followedMeasureAts[0] = at;
    followedMeasurePeriods[0] = period;
    numFollowedMeasures = std::min (numFollowedMeasures + 1, followedMeasureAts.size());

    // The line nearest the last few measures: the period as it stood at the newest, and how
    // fast it moves. Each measure is off by a little, and two alone, half a period apart, give
    // a slope so unsteady that a part carried on by it roughens and reads an octave low.
    double meanAt = 0.0, meanPeriod = 0.0;

    for (size_t i = 0; i < numFollowedMeasures; ++i)
    {
        meanAt += followedMeasureAts[i];
        meanPeriod += followedMeasurePeriods[i];
    }

    meanAt /= static_cast<double> (numFollowedMeasures);
    meanPeriod /= static_cast<double> (numFollowedMeasures);
    double spread = 0.0, moved = 0.0;

    for (size_t i = 0; i < numFollowedMeasures; ++i)
    {
        spread += (followedMeasureAts[i] - meanAt) * (followedMeasureAts[i] - meanAt);
        moved += (followedMeasureAts[i] - meanAt) * (followedMeasurePeriods[i] - meanPeriod);
    }

    followedSlope = spread > 1.0 ? std::clamp (moved / spread, -fastestFollowedSlope, fastestFollowedSlope) : 0.0;
    followedPeriod = numFollowedMeasures > 1 ? meanPeriod + followedSlope * (at - meanAt) : period;
}

double RealTimePulse::pulsePosition (const ShifterGrain& grain, const ShifterSource& source) noexcept
{
    // In real-time mode the marks keep to the pitch alone and fall anywhere on the waveform.
    // Above its source a grain rises over less than a period, so the pair crossing over it
    // reads two places less than a period apart: where the pulse falls at the crossing's
    // ends it carries the voice, and between them the pair holds little more than the
    // stretch between pulses, many decibels below the voice, whatever the levelling makes of
    // it. Where the pulse lies past the mark has not all arrived; the period before it has,
    // and on a voice that repeats over a period its pulse lies one period earlier. The grain
    // reads from a period less its rise before that pulse, no later than its mark.
    const auto mark = grain.sourcePosition;

    if (source.samples == nullptr)
        return mark;

    const auto period = grain.sourcePeriod;
    const auto rise = grain.risingLength();
    const auto half = std::max (1L, static_cast<long> (period * pulseWidth));
    // The search reaches a little past the period at both ends, so that a crest at its edge
    // is found at its top rather than cut off beside it; taken a period later, a pulse past
    // the mark's reach is taken a period earlier.
    const auto from = std::max (floorToLong (onGrid (mark + rise - 2.0 * period)) - 1, static_cast<long> (source.first) + half + 1);
    const auto to = std::min (floorToLong (onGrid (mark + rise - period)) + 2, static_cast<long> (source.last) - half - 1);

    if (to < from)
        return mark;

    const auto* samples = source.samples;
    // The stretch is summed about the period's mean, signed, so that a period holds one
    // highest stretch: a sine's two crests by power would leave grain after grain free to
    // take either, half a period apart.
    const auto stretchSum = [samples, half] (long centre)
    {
        double total = 0.0;

        for (auto i = centre - half; i <= centre + half; ++i)
            total += static_cast<double> (samples[i]);

        return total;
    };
    double sum = 0.0;

    for (auto i = from; i <= to; ++i)
        sum += static_cast<double> (samples[i]);

    const auto mean = sum / static_cast<double> (to - from + 1);
    const auto width = static_cast<double> (2 * half + 1);
    // Where a period holds more than one high stretch, the one at the phase the grain before
    // took wins, so that the grains settle on one pulse rather than hop between two.
    const auto expected = mark + rise - period + (pulsePhase >= 0.0 ? pulsePhase * period : 0.0);
    const auto score = [this, expected, period, width, mean] (long k, double total)
    {
        if (pulsePhase < 0.0)
            return total - width * mean;

        const auto turns = (static_cast<double> (k) - expected) / period;
        const auto distance = turns - std::round (turns);
        return (total - width * mean) * (1.0 - pulsePull * distance * distance);
    };
    auto stretch = stretchSum (from);
    auto best = from;
    auto bestStretch = stretch;
    auto bestScore = score (from, stretch);

    for (auto k = from + 1; k <= to; ++k)
    {
        stretch += static_cast<double> (samples[k + half]) - static_cast<double> (samples[k - half - 1]);
        const auto current = score (k, stretch);

        if (current > bestScore)
        {
            best = k;
            bestStretch = stretch;
            bestScore = current;
        }
    }

    if (! (bestStretch - width * mean > 0.0))
        return mark;

    // Between samples, where a parabola through the stretches about the best one peaks: at a
    // whole sample the pulse would move by up to half a sample from grain to grain.
    auto pulse = static_cast<double> (best);

    {
        const auto before = stretchSum (best - 1);
        const auto after = stretchSum (best + 1);
        const auto curvature = before - 2.0 * bestStretch + after;

        if (curvature < 0.0)
            pulse += std::clamp (0.5 * (before - after) / curvature, -0.5, 0.5);
    }

    // On a low voice the pulse after the one found lies a period on as the voice's period
    // stood then, not as it stands about the grain: the two differ by many cents on a moving
    // voice, and a grain placed by the later one would carry the difference into the part's
    // period, a period late.
    const auto periodThen = lowVoice && followingPeriod ? std::clamp (followedPeriod + followedSlope * (pulse + 0.5 * period - followedAt), (1.0 - followedPeriodReach) * period, (1.0 + followedPeriodReach) * period) : period;
    const auto found = onGrid (pulse + periodThen - rise);
    const auto position = found > mark ? onGrid (found - periodThen) : found;
    const auto phase = (position - mark) / period;
    pulsePhase = phase - std::floor (phase);
    return position;
}

void RealTimePulse::reset() noexcept
{
    pulsePhase = -1.0;
    followingPeriod = false;
    followedPeriod = 0.0;
    followedAt = 0.0;
    followedSlope = 0.0;
    followedMeasuredAt = 0.0;
    lastAskedAt = 0;
    followedMeasureAts.fill (0.0);
    followedMeasurePeriods.fill (0.0);
    numFollowedMeasures = 0;
}

void RealTimePulse::age (int numSamples) noexcept
{
    followedAt -= numSamples;
    followedMeasuredAt -= numSamples;
    lastAskedAt -= numSamples;

    for (auto& at : followedMeasureAts)
        at -= numSamples;
}
