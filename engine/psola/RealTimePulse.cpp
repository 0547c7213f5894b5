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
// Over a phrase's attack the pulse is looked for at a period on from the last one found, and
// held to it more strongly: the voice swells by a good share from one period to the next, and
// a crest half a period away that the swell has raised would otherwise win, grain after grain
// in turn, and the grains would read half a period apart and cancel.
constexpr double attackPulsePull = 3.0;
// How long after the last grain that found no pulse the voice is taken to rise into its phrase.
constexpr double phraseAttackSeconds = 0.05;
// How far from its mark towards the newest sample a grain over an attack may start. All the
// way, every part's first crests are cut from the same newest period and fall together, and
// the parts stack up in phase as the phrase starts.
constexpr double attackReach = 0.75;
// How alike the newest period must be to the one before it, at the grains' period, for that
// period to be taken as the voice's; and how much quieter the one before must be to count as
// the rest the voice rose from. A voice swelling over its attack's first periods keeps its
// shape from one period to the next however much quieter the first: only a period that holds
// all but nothing of the voice tells nothing.
constexpr double repeatShare = 0.5;
constexpr double quietEarlierShare = 1.0 / 4096.0;
// Over a low phrase's first periods the voice swells by a good share from one period to the
// next, so that its newest period differs from the one before by more than a measure allows
// however well their shapes agree: there the period is measured on their shapes alone, and
// taken where they agree this well. A phrase may start up to a major sixth from the note before
// the rest, where the marks still stand.
constexpr double swellingLikeness = 0.8;
constexpr double swellingPeriodReach = 1.6817928305074290;
// Before the voice has sounded two periods, its period is taken from how its newest stretch,
// this share of the marks' period long, repeats a lag before, where it does so this closely,
// the stretch a lag before holding no less than this share of the newest one's power: over the
// first moments of the swell the voice's shape is still settling. A formant's ringing between
// pulses repeats about as well at lags a few of its own periods apart; the lag is taken only
// where none further than this share from it comes within this much of its likeness.
constexpr double firstPeriodWindow = 0.3;
constexpr double firstPeriodLikeness = 0.9;
constexpr double firstPeriodQuietShare = 1.0 / 64.0;
constexpr double firstPeriodApart = 0.08;
constexpr double firstPeriodMargin = 0.15;
// A grain spaced by the period so measured, to within this share of it, reads the phrase's
// newest periods early as a grain does once the voice repeats over two of them.
constexpr double firstPeriodSpacing = 0.03;
// A lag of two periods repeats as well as one: the shorter wins where it repeats within this.
constexpr double halfLagLikeness = 0.05;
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
// On a low voice the followed line is drawn through the measures no further back than this
// many periods from the newest, and never fewer than two.
constexpr double lowVoiceFittedPeriods = 1.0;
// Over breath a grain reads up to a period before its mark, and no further back than this: the
// breath's noise is unlike itself a millisecond or two apart, and a part read much later than
// the breath would lag its swells.
constexpr double breathReachSeconds = 0.005;
// A grain below the voice reads so that the pulse lies this share of a period before its
// window's peak.
constexpr double belowPulseLead = 0.35;
// Grains spaced further apart than this many periods, an octave below, take up the measures
// they passed over; at most a few, so that the work a grain does stays bounded.
constexpr double takenUpSpacing = 1.75;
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

// A search for the lag over which a stretch of the voice is likest the one that lag before it,
// within [shortest, longest]: over a grid of `step`, then over every lag within a step of the
// grid's likest, and between samples where the likeness peaks.
template <typename Likeness>
struct LagSearch
{
    const Likeness& likenessAt;
    long shortest, longest, step;

    long likestNear (long from, long to, long stride, double& likeness) const
    {
        auto best = from;
        likeness = -1.0;

        for (auto lag = from; lag <= to; lag += stride)
            if (const auto current = likenessAt (lag, stride); current > likeness)
            {
                best = lag;
                likeness = current;
            }

        return best;
    }

    long refined (long coarse, double& likeness) const { return likestNear (std::max (shortest, coarse - step), std::min (longest, coarse + step), 1, likeness); }

    long likest (double& likeness) const { return refined (likestNear (shortest, longest, step, likeness), likeness); }

    double betweenSamples (long best, double likeness) const
    {
        const auto before = likenessAt (best - 1, 1);
        const auto after = likenessAt (best + 1, 1);
        const auto curvature = before - 2.0 * likeness + after;
        auto period = static_cast<double> (best);

        if (curvature < 0.0)
            period += std::clamp (0.5 * (before - after) / curvature, -0.5, 0.5);

        return period;
    }
};

template <typename Likeness>
LagSearch (const Likeness&, long, long, long) -> LagSearch<Likeness>;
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

bool RealTimePulse::measureSwellingPeriod (const float* samples, long first, long newest, long shortest, long longest, long coarseStep, double& period) noexcept
{
    if (shortest < 2 || longest <= shortest + 1 || newest - 2 * longest - 1 < first)
        return false;

    // How alike in shape the newest lag samples are to the lag before them.
    const auto likenessAt = [samples, newest] (long lag, long stride)
    {
        double newer = 0.0, older = 0.0, shared = 0.0;

        for (auto i = newest - lag + 1; i <= newest; i += stride)
        {
            const auto a = static_cast<double> (samples[i]);
            const auto b = static_cast<double> (samples[i - lag]);
            newer += a * a;
            older += b * b;
            shared += a * b;
        }

        return newer > 0.0 && older > 0.0 ? shared / std::sqrt (newer * older) : -1.0;
    };
    const auto step = std::max (1L, coarseStep);
    const LagSearch search{ likenessAt, shortest, longest, step };
    double likeness = 0.0;
    auto best = search.likest (likeness);

    if (const auto half = best / 2; half - step >= shortest)
    {
        double halfLikeness = 0.0;
        const auto halfBest = search.refined (half, halfLikeness);

        if (halfLikeness >= likeness - halfLagLikeness)
        {
            best = halfBest;
            likeness = halfLikeness;
        }
    }

    if (best <= shortest || best >= longest || likeness < swellingLikeness)
        return false;

    period = search.betweenSamples (best, likeness);
    return true;
}

bool RealTimePulse::measureFirstPeriod (const float* samples, long first, long newest, long window, long shortest, long longest, long coarseStep, double& period) noexcept
{
    const auto oldest = newest - window + 1;

    if (window < 2 || shortest < 2 || longest <= shortest + 1 || oldest - longest - 1 < first)
        return false;

    // How alike in shape the newest window is to the one a lag before it; nothing where that
    // one is still far quieter, as the rest and the voice's first faint moments are.
    const auto likenessAt = [samples, oldest, newest] (long lag, long stride)
    {
        double newer = 0.0, older = 0.0, shared = 0.0;

        for (auto i = oldest; i <= newest; i += stride)
        {
            const auto a = static_cast<double> (samples[i]);
            const auto b = static_cast<double> (samples[i - lag]);
            newer += a * a;
            older += b * b;
            shared += a * b;
        }

        return newer > 0.0 && older > firstPeriodQuietShare * newer ? shared / std::sqrt (newer * older) : -1.0;
    };
    const auto step = std::max (1L, coarseStep);
    const LagSearch search{ likenessAt, shortest, longest, step };
    double likeness = 0.0;
    const auto best = search.likest (likeness);

    if (best <= shortest || best >= longest || likeness < firstPeriodLikeness)
        return false;

    // A short stretch away from the pulse holds little but a formant's ringing, which repeats
    // about as well a few of its own periods further on: the lag is the voice's only where no
    // other well away from it repeats nearly as closely.
    const auto apart = static_cast<long> (firstPeriodApart * static_cast<double> (best));

    for (auto lag = shortest; lag <= longest; lag += step)
        if (std::abs (lag - best) > apart && likenessAt (lag, step) > likeness - firstPeriodMargin)
            return false;

    period = search.betweenSamples (best, likeness);
    return true;
}

bool RealTimePulse::spacedByFirstPeriod (double period) const noexcept
{
    return followingPeriod && fromFirstPeriod && std::abs (period - followedPeriod) < firstPeriodSpacing * followedPeriod;
}

bool RealTimePulse::rising (long newest, double markPeriod) const noexcept
{
    return lowVoice && markPeriod * lowVoiceFrequency > sampleRate && static_cast<double> (newest) - unpulsedAt < phraseAttackSeconds * sampleRate + markPeriod;
}

double RealTimePulse::periodAbout (double c, double markPeriod, const ShifterSource& source) noexcept
{
    // A measure on a phrase's first periods was spent on the grain before: this one measures
    // afresh, as though none had been taken.
    if (std::exchange (firstPeriodSpent, false))
    {
        followingPeriod = false;
        fromFirstPeriod = false;
        numFollowedMeasures = 0;
    }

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
        // Grains measure the voice at their own time, and those spaced wider than a period, as
        // the grains below a low voice are, draw the line through measures their spacing apart:
        // on a voice whose periods wander from one to the next that slope is far steadier than
        // one through measures half a period apart, which follow each uneven period and, carried
        // on over the grain's longer reach, have the part wander twice as far as the voice. Only
        // grains about two periods apart, an octave below, take up the measures they passed
        // over, so that the line is not drawn through measures two periods apart and as late. Grains closer together, as those above are, take a measure every
        // step or every other.
        const auto widelySpaced = static_cast<double> (newest - asked) > takenUpSpacing * followedPeriod;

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

bool RealTimePulse::spendFirstPeriod() noexcept
{
    firstPeriodSpent = fromFirstPeriod;
    return fromFirstPeriod;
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
    const auto reach = fresh ? swellingPeriodReach : 1.0 + freshPeriodReach;
    const auto firstWindow = std::max (2L, static_cast<long> (std::lround (firstPeriodWindow * guess)));
    double period = 0.0;

    // A leap can outrun the near reach over a low voice's few periods in its glide; the
    // period followed is looked for further before the marks', which come far later, are
    // taken instead. Over a low phrase's first periods after a rest, where the voice swells
    // too fast for that measure to hold, it is measured on the shapes of its newest two
    // periods alone, as far as a sixth from the marks', which still hold the note before the
    // rest: the grains then take the phrase's period from its first periods rather than a
    // frame later. Before the voice has sounded two periods, where neither holds, it is taken
    // from how a short newest stretch repeats a period before, until a measure over whole
    // periods comes. Where the stretches compared lie, about a period before the newest sample:
    auto at = 0.0;
    auto firstOnly = false;

    if ((measureWithin (fresh ? freshPeriodReach : followedPeriodReach, period) || (! fresh && measureWithin (freshPeriodReach, period))) && ! astray (period, markPeriod))
    {
        at = static_cast<double> (newest) - 0.5 * (static_cast<double> (length) + period);
    }
    else if (rising (newest, markPeriod) && measureSwellingPeriod (source.samples, source.first, newest, floorToLong (guess / reach), floorToLong (guess * reach) + 1, coarseStep, period) && ! astray (period, markPeriod))
    {
        at = static_cast<double> (newest) - period;
    }
    else if ((fresh || fromFirstPeriod) && rising (newest, markPeriod) && measureFirstPeriod (source.samples, source.first, newest, firstWindow, floorToLong (guess / reach), floorToLong (guess * reach) + 1, coarseStep, period) && ! astray (period, markPeriod))
    {
        at = static_cast<double> (newest) - period;
        firstOnly = true;
    }
    else
    {
        followingPeriod = false;
        fromFirstPeriod = false;
        return false;
    }

    // A measure on the first crests compares a short stretch, and stands in for the voice's
    // period only until one over whole periods comes: a line drawn through it and the next
    // would take their small difference, half a period apart, for a steep glide.
    if (firstOnly || fromFirstPeriod)
        numFollowedMeasures = 0;

    fromFirstPeriod = firstOnly;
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
    // On a low voice the line is drawn only through the measures of about the last period:
    // each measure already spans two of its long periods and is exact to a few cents, and a
    // line through four of them reaches back so far that, carried on to the grain, it
    // overshoots a vibrato's turn and lags it by a good share of its width.
    auto fitted = numFollowedMeasures;

    if (lowVoice)
        while (fitted > 2 && followedMeasureAts[fitted - 1] < at - lowVoiceFittedPeriods * period)
            --fitted;

    double meanAt = 0.0, meanPeriod = 0.0;

    for (size_t i = 0; i < fitted; ++i)
    {
        meanAt += followedMeasureAts[i];
        meanPeriod += followedMeasurePeriods[i];
    }

    meanAt /= static_cast<double> (fitted);
    meanPeriod /= static_cast<double> (fitted);
    double spread = 0.0, moved = 0.0;

    for (size_t i = 0; i < fitted; ++i)
    {
        spread += (followedMeasureAts[i] - meanAt) * (followedMeasureAts[i] - meanAt);
        moved += (followedMeasureAts[i] - meanAt) * (followedMeasurePeriods[i] - meanPeriod);
    }

    followedSlope = spread > 1.0 ? std::clamp (moved / spread, -fastestFollowedSlope, fastestFollowedSlope) : 0.0;
    followedPeriod = fitted > 1 ? meanPeriod + followedSlope * (at - meanAt) : period;
}

RealTimePulse::PeriodPowers RealTimePulse::powersOverPeriod (const ShifterSource& source, long newest, double period) noexcept
{
    const auto length = static_cast<long> (std::lround (period));
    PeriodPowers powers;

    if (length < 1 || newest - 2 * length + 1 < static_cast<long> (source.first))
        return powers;

    powers.measured = true;

    for (auto i = newest - length + 1; i <= newest; ++i)
    {
        const auto a = static_cast<double> (source.samples[i]);
        const auto b = static_cast<double> (source.samples[i - length]);
        powers.newer += a * a;
        powers.older += b * b;
        powers.shared += a * b;
    }

    return powers;
}

RealTimePulse::Repeat RealTimePulse::repeatsOverPeriod (const ShifterSource& source, long newest, double period) noexcept
{
    const auto powers = powersOverPeriod (source, newest, period);

    // Where the period before the newest is still all but silent, the voice has only just
    // begun: one period tells nothing of whether the grains hold its period.
    if (! powers.measured || ! (powers.newer > 0.0) || powers.older < quietEarlierShare * powers.newer)
        return Repeat::unknown;

    return powers.shared > repeatShare * std::sqrt (powers.newer * powers.older) ? Repeat::repeats : Repeat::differs;
}

bool RealTimePulse::swellsOverPeriod (const ShifterSource& source, long newest, double period) noexcept
{
    const auto powers = powersOverPeriod (source, newest, period);
    return powers.measured && powers.newer >= powers.older;
}

double RealTimePulse::pulsePosition (const ShifterGrain& grain, const ShifterSource& source, bool below) noexcept
{
    // In real-time mode the marks keep to the pitch alone and fall anywhere on the waveform.
    // Above its source a grain rises over less than a period, so the pair crossing over it
    // reads two places less than a period apart: where the pulse falls at the crossing's
    // ends it carries the voice, and between them the pair holds little more than the
    // stretch between pulses, many decibels below the voice, whatever the levelling makes of
    // it. Where the pulse lies past the grain's start has not all arrived; the period before
    // it has, and on a voice that repeats over a period its pulse lies one period earlier.
    // The grain reads from a period less its rise before that pulse, no later than its mark.
    const auto mark = grain.sourcePosition;
    readEarly = false;

    if (source.samples == nullptr)
        return mark;

    const auto period = grain.sourcePeriod;
    const auto rise = grain.risingLength();
    const auto half = std::max (1L, static_cast<long> (period * pulseWidth));
    // What has arrived for the grain's output place wherever the host's blocks begin.
    const auto newest = std::min (floorToLong (onGrid (grain.outputPosition)) - sourceLag, static_cast<long> (source.last));
    // The mark lies up to a period before the newest sample. A phrase rising from a rest holds
    // a period less a period before: read a period late, a part would swell in behind the
    // voice. Over the phrase's first periods the grain may start most of the way from its mark
    // to the newest sample, as it reads the source as it arrives; from there on it keeps to its
    // mark, whose pulse a chain of grains settles on.
    auto attack = grain.voiced && period * lowVoiceFrequency > sampleRate && mark - unpulsedAt < phraseAttackSeconds * sampleRate;

    // A grain whose period is still the phrase's before the rest would set the search on the
    // waveform's slope, and read early at that period the phrase's first periods would sound
    // loud at the old interval: where the voice does not repeat over the grain's period, the
    // grain keeps to the pulse before its mark. The attack goes on: the period is measured
    // afresh on the swell as it arrives (see periodAbout), and once the voice bears out the
    // period a grain is spaced by, the phrase's next grains read its newest periods early.
    if (attack)
        attack = repeatsOverPeriod (source, newest, period) == Repeat::repeats || spacedByFirstPeriod (period);

    // A grain below its source rises over a whole period, and cut on the pulse a period before
    // its mark, which itself lies up to a period before the newest sample, it would carry the
    // voice up to two periods late: at a note's end the part would go on sounding the voice's
    // last full periods well after the voice has faded. It takes the last pulse that has
    // arrived whole instead, at most a period back: the latest start whose search ends on
    // stretches that have all arrived.
    const auto newestWhole = static_cast<double> (newest - half - 3) + period - rise;
    auto latest = mark;

    if (attack)
        latest = std::max (mark, mark + attackReach * (static_cast<double> (newest) - mark));
    else if (below)
        latest = std::max (mark, newestWhole);

    // The search spans a period and reaches a little past it at both ends, so that a crest at
    // its edge is found at its top rather than cut off beside it; taken a period later, a pulse
    // past the latest start is taken a period earlier. Over an attack it ends where the
    // stretches it sums have arrived for the grain, and reaches back a period from there.
    const auto farthest = floorToLong (onGrid (latest + rise - 2.0 * period)) - 1;
    const auto to = std::min (floorToLong (onGrid (latest + rise - period)) + 2, (attack ? newest : static_cast<long> (source.last)) - half - 1);
    const auto from = std::max (attack ? std::min (farthest, to - static_cast<long> (std::ceil (period)) - 3) : farthest, static_cast<long> (source.first) + half + 1);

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
    // Over an attack the grain reads further on than its mark, and the marks may not yet be a
    // period apart: there the pulse is expected a whole number of periods from the last found.
    const auto fromLastPulse = attack && lastPulseAt > neverUnpulsed;
    const auto expected = fromLastPulse ? lastPulseAt : mark + rise - period + (pulsePhase >= 0.0 ? pulsePhase * period : 0.0);
    const auto pull = fromLastPulse ? attackPulsePull : pulsePull;
    const auto score = [expected, period, width, mean, pull, pulled = pulsePhase >= 0.0 || fromLastPulse] (long k, double total)
    {
        if (! pulled)
            return total - width * mean;

        const auto turns = (static_cast<double> (k) - expected) / period;
        const auto distance = turns - std::round (turns);
        return (total - width * mean) * (1.0 - pull * distance * distance);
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
    {
        unpulsedAt = mark;
        lastPulseAt = neverUnpulsed;
        return mark;
    }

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

    lastPulseAt = pulse;
    // On a low voice the pulse after the one found lies a period on as the voice's period
    // stood then, not as it stands about the grain: the two differ by many cents on a moving
    // voice, and a grain placed by the later one would carry the difference into the part's
    // period, a period late.
    const auto periodThen = lowVoice && followingPeriod ? std::clamp (followedPeriod + followedSlope * (pulse + 0.5 * period - followedAt), (1.0 - followedPeriodReach) * period, (1.0 + followedPeriodReach) * period) : period;
    auto position = onGrid (pulse + periodThen - rise);

    if (position > latest)
        position = onGrid (position - periodThen);

    const auto phase = (position - mark) / period;
    pulsePhase = phase - std::floor (phase);
    readEarly = attack && swellsOverPeriod (source, newest, period);

    if (! below)
        return position;

    // A grain below the voice with the pulse at its window's peak sounds it at full height, as
    // the grains above do: where grains of the parts meet, their crests add with one sign and
    // the mix peaks higher than parts that share nothing. It takes the pulse on its rise
    // instead, where the window still holds most of it and the pulse after falls late in its
    // fall, no later than the last pulse that has arrived whole.
    position = onGrid (position + belowPulseLead * periodThen);
    return position > latest ? onGrid (position - periodThen) : position;
}

double RealTimePulse::breathPosition (const ShifterGrain& grain, double share) noexcept
{
    unpulsedAt = grain.sourcePosition;
    lastPulseAt = neverUnpulsed;
    pulsePhase = -1.0;
    followingPeriod = false;
    fromFirstPeriod = false;
    firstPeriodSpent = false;

    const auto reach = std::min (grain.sourcePeriod, breathReachSeconds * sampleRate);
    return onGrid (grain.sourcePosition - share * reach);
}

void RealTimePulse::reset() noexcept
{
    pulsePhase = -1.0;
    unpulsedAt = neverUnpulsed;
    lastPulseAt = neverUnpulsed;
    followingPeriod = false;
    fromFirstPeriod = false;
    firstPeriodSpent = false;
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
    unpulsedAt = std::max (unpulsedAt - numSamples, neverUnpulsed);
    lastPulseAt = std::max (lastPulseAt - numSamples, neverUnpulsed);
    lastAskedAt -= numSamples;

    for (auto& at : followedMeasureAts)
        at -= numSamples;
}
