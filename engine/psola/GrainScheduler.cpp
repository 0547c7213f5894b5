#include "engine/psola/GrainScheduler.h"

#include "core/processing/PitchConversions.h"
#include "engine/psola/GrainOffset.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double semitonesPerOctave = 12.0;
constexpr double centsPerSemitone = 100.0;
constexpr float stereoOffsetScale = 0.5f;
// In real-time mode a grain may take a mark up to this much later than its source lag
// allows, so that rounding cannot push it off the mark it lies on.
constexpr double realTimeMarkSlack = 1.0;
// A part set no further above the voice than this, in semitones, sounds the voice's own pitch
// and keeps to the marks.
constexpr double nearestFollowedInterval = 0.5;
// Below its source a part follows the voice's period only on a low voice, one heard under
// this note (about 165 Hz) less the margin, in semitones, for this long, and until it is heard
// over it plus the margin. A higher voice's marks move in steps a few cents apart, and cut on
// them its part enters with the voice; a low voice's marks step by many cents a frame. A
// shorter stretch under it, as the marks' first glide up to a higher voice, does not count,
// and the margin keeps a voice about it from switching to and fro.
constexpr float highestLowVoiceNote = 52.0f;
constexpr float lowVoiceMargin = 0.5f;
constexpr double lowVoiceSeconds = 0.1;
// A part below the voice is cut on its pulses once the period followed stands this many cents
// from the marks', and until it has kept within the nearer bound of them for this long. A wide
// vibrato, which the marks lag by an analysis frame, stands up to about 50 cents from them; a
// speaking voice's drift, which the marks keep near enough, and its uneven periods, which the
// measures follow a period at a time and a part spaced by them makes rough, stay within it.
constexpr double belowPulseCutCents = 35.0;
constexpr double belowMarksHeldCents = 3.0;
constexpr double belowMarksHeldSeconds = 0.1;
// The voice rests once the last period that has arrived stays this far under its recent level
// (40 dB) for this long, and has come back once it rises to within 30 dB of the level before
// the rest. The recent level falls by 1/e a second while the voice sounds.
constexpr double restingShare = 1.0e-4;
constexpr double returnedShare = 1.0e-3;
constexpr double restSeconds = 0.05;
constexpr double phraseFallSeconds = 1.0;
// In a rest the voice is listened for this share of its period apart.
constexpr double restStepShare = 0.25;
// Over breath a part reads its share of the reach before its marks, from its interval: seven
// semitones, a fifth, step five twelfths round.
constexpr double breathSharePerSemitone = 5.0 / 12.0;

// A period limited to [shortest, longest]; a period that is not a number keeps the fallback.
double clampedPeriod (double period, double fallback, double shortest, double longest) noexcept
{
    if (std::isnan (period))
        return std::max (fallback, 1.0);

    return std::clamp (period, shortest, longest);
}

} // namespace

using ShifterTime::onGrid;
using ShifterTime::tieTolerance;

GrainScheduler::GrainScheduler()
{
    grains.reserve (grainCapacity);
}

int GrainScheduler::analysedSourceLagFor (double sampleRate) noexcept
{
    return static_cast<int> (std::ceil (0.5 * sampleRate / noteToFrequency (lowestVoicedPitch)));
}

void GrainScheduler::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    analysedSourceLag = analysedSourceLagFor (newSampleRate);
    correction.prepare (newSampleRate);
    pulse.prepare (newSampleRate);
}

void GrainScheduler::reset() noexcept
{
    nextOutputPosition = 0.0;
    hasLastGrain = false;
    chainStarted = false;
    chainWaitsForFinalMark = false;
    lowVoice = false;
    heardLow = 0.0;
    belowCutOnPulses = false;
    marksHeldFor = 0.0;
    phrasePower = 0.0;
    restedFor = 0.0;
    resting = false;
    pulse.reset();
    pulse.setLowVoice (false);
    grains.clear();
    firstMade = 0;
    chainBegins = true;
    numGrainCuts = 0;
    correction.reset();
    currentOutputPeriod = initialOutputPeriod;
}

void GrainScheduler::age (int numSamples) noexcept
{
    for (auto& grain : grains)
    {
        grain.sourcePosition -= numSamples;
        grain.outputPosition -= numSamples;
    }

    nextOutputPosition = std::max (nextOutputPosition - numSamples, 0.0);
    correction.age (numSamples);
    pulse.age (numSamples);
}

void GrainScheduler::beginBlock() noexcept
{
    if (numGrainCuts > 0)
    {
        grains.erase (grains.begin(), grains.begin() + static_cast<std::ptrdiff_t> (std::min (grainCuts[numGrainCuts - 1].grains, grains.size())));
        numGrainCuts = 0;
    }
}

void GrainScheduler::startAfreshAt (int offset) noexcept
{
    reset();
    nextOutputPosition = offset;
    chainWaitsForFinalMark = true;
}

void GrainScheduler::schedule (const ShifterBlock& block, const ShifterRestarts& restarts, const ShifterGrainSettings& settings, const std::vector<PitchMark>& marks) noexcept
{
    firstMade = grains.size();

    if (marks.empty())
        return;

    auto c = nextOutputPosition;

    // A part that falls silent inside the block and starts afresh later in it makes its
    // grains up to the silence, then a new chain, as if it had stopped in between. A fresh
    // start from the block's start has been made when the block began.
    for (auto restart = restarts.begin() + (restarts.startsAfresh() ? 1 : 0); restart != restarts.end(); ++restart)
    {
        if (chainStarted || startChain (marks, c, block))
        {
            chainStarted = true;
            makeGrains (c, restart->silentFrom, settings, marks, block);
        }

        grainCuts[numGrainCuts++] = { grains.size(), restart->offset };
        endChain();
        c = restart->offset;
        chainWaitsForFinalMark = true;
    }

    // A new chain starts on a mark, so that at unity ratio every grain lies exactly
    // sourceLag after its mark and the part's delay is the one reported.
    if (! chainStarted && ! startChain (marks, c, block))
    {
        nextOutputPosition = c;
        return;
    }

    chainStarted = true;
    chainWaitsForFinalMark = false;
    nextOutputPosition = makeGrains (c, block.numSamples, settings, marks, block);
}

void GrainScheduler::removeFinishedGrains() noexcept
{
    if (hasLastGrain && grains.back().endPosition() <= 0.0)
        hasLastGrain = false;

    grains.erase (std::remove_if (grains.begin(), grains.end(), [] (const ShifterGrain& grain)
                                  { return grain.endPosition() <= 0.0; }),
                  grains.end());
}

double GrainScheduler::makeGrains (double c, double end, const ShifterGrainSettings& settings, const std::vector<PitchMark>& marks, const ShifterBlock& block) noexcept
{
    const auto realTime = block.realTime;
    size_t lastAtOrBefore = 0;

    while (c < end)
    {
        auto mark = chooseMark (marks, lastAtOrBefore, c, realTime);

        // In real-time mode a grain above or below the voice is cut on its pulse, so the part
        // sounds at the period its grains are spaced by: the voice's as it is now, not the
        // marks', which move only once an analysis frame has heard the voice's new pitch.
        if (realTime && mark.voiced)
            hearLowVoice (mark.period);

        // Input with no pitch heard has no period to follow; a measure there locks onto a lag of
        // the breath that every part above then shares.
        auto followed = realTime && mark.voiced && ! mark.unpitched && spacedByFollowedPeriod (settings, c);

        // A part below a low voice, spaced wider than its marks, reads further behind them
        // grain by grain until it skips one, and would carry where that cycle stands over a
        // rest, whose marks stay voiced: where it stood as the voice came back would decide
        // how soon and how fully the part enters, by up to a period and many decibels. In a
        // rest it makes no grains; as the voice comes back it starts a chain afresh on the
        // next mark, as a new chain does, and so reads the onset as it arrives. The first
        // grain keeps to its mark: the voice's pulse is not yet to be found a period before.
        auto fresh = false;

        if (followed && isBelow (settings, c))
        {
            const auto rest = hearRest (c, mark.period, block.source);

            if (rest == Rest::resting)
            {
                c += onGrid (restStepShare * mark.period);
                continue;
            }

            if (rest == Rest::returned)
            {
                endChain();

                if (! startChain (marks, c, block))
                {
                    chainStarted = false;
                    return c;
                }

                chainStarted = true;
                mark = chooseMark (marks, lastAtOrBefore, c, realTime);
                followed = mark.voiced && ! mark.unpitched && spacedByFollowedPeriod (settings, c);
                fresh = true;
            }
        }

        // A part below the voice keeps to its marks' period, exact on a held note, until the
        // voice moves away from them; from then on it is spaced by the period followed, and cut
        // on the voice's pulses, as the parts above are. The period is followed throughout, so
        // that its measures are at hand when the voice moves.
        const auto below = followed && isBelow (settings, c);
        const auto followedPeriod = followed ? pulse.periodAbout (c, mark.period, block.source) : mark.period;
        const auto cutOnPulse = below && ! fresh && hearBelowCut (mark.period, followedPeriod);

        const auto marksPeriod = mark.period;

        if (followed && (! below || cutOnPulse))
            mark.period = followedPeriod;

        // Output positions step on the fine grid, where they add up without rounding: a
        // grain's place between samples is then the same wherever blocks begin, and the
        // weighing and windows worked out from it never round one way in one block and the
        // other way in another.
        auto period = onGrid (mark.voiced ? targetPeriod (settings, mark.period, c) : mark.period);

        // A grain above a phrase's first periods, whose period is measured on a short stretch of
        // them, reads them early at that period but steps on by the marks' period, and the next
        // grain measures afresh: a chain that took the short measure's step would carry the
        // difference through the phrase and past it, where the part's grains stand against the
        // voice's pulses setting how far behind they read, how long the part sounds on past the
        // voice's end and how its next phrase comes in.
        //
        // Where the marks' step is no shorter than the period so measured, as after a leap up of
        // more than the part's interval, the grain would no longer lie above the periods it
        // reads: it would be read at its mark and levelled as a part below is, many decibels
        // under the voice. It keeps the marks' period then, as it would without the measure.
        if (followed && ! below && pulse.spendFirstPeriod())
        {
            period = onGrid (targetPeriod (settings, marksPeriod, c));

            if (! RealTimePulse::liesAbove (period, mark.period))
                mark.period = marksPeriod;
        }

        currentOutputPeriod = period;
        makeGrain (mark, c, period, cutOnPulse, settings, block);
        c += period;
    }

    return c;
}

void GrainScheduler::endChain() noexcept
{
    // The grains made keep sounding out; the next chain neither joins them nor takes their level.
    hasLastGrain = false;
    chainStarted = false;
    chainBegins = true;
    pulse.reset();
}

bool GrainScheduler::startChain (const std::vector<PitchMark>& marks, double& c, const ShifterBlock& block) const noexcept
{
    const auto lag = static_cast<double> (sourceLag (block.realTime));

    // A part started afresh by a note begins at the note's own sample, its first grain read
    // from the mark before it: waiting for the next mark would start it up to a period late,
    // later the lower the voice. Its pitch is the note's, so no grain needs to sit on a mark.
    if (chainWaitsForFinalMark && ! marks.empty() && marks.front().position + lag <= c)
        return true;

    for (const auto& mark : marks)
    {
        if (mark.position + lag >= c)
        {
            if (chainWaitsForFinalMark && mark.position >= block.numSamples)
                return false;

            c = onGrid (mark.position) + lag; // on the grid the output steps on
            return true;
        }
    }

    return false;
}

PitchMark GrainScheduler::chooseMark (const std::vector<PitchMark>& marks, size_t& lastAtOrBefore, double c, bool realTime) const noexcept
{
    // In real-time mode the grain takes the last mark whose source has fully arrived.
    const auto wanted = c - sourceLag (realTime) + (realTime ? realTimeMarkSlack : 0.0);

    // Output positions only grow within a block, so the search resumes where it stopped.
    while (lastAtOrBefore + 1 < marks.size() && marks[lastAtOrBefore + 1].position <= wanted)
        ++lastAtOrBefore;

    const auto chosen = lastAtOrBefore;

    // Reading behind the analysis, the slot may take a later mark: it is already known.
    if (! realTime && chosen + 1 < marks.size())
    {
        const auto distance = std::abs (marks[chosen].position - wanted);
        const auto nextDistance = std::abs (marks[chosen + 1].position - wanted);

        // Positions carry rounding that differs with where blocks begin; an output period
        // of exactly half the source period puts the wanted place halfway between marks,
        // and there the earlier mark must win for any block.
        if (nextDistance < distance - tieTolerance)
        {
            auto later = marks[chosen + 1];

            // Marks are laid for good only up to the block's end: past it a mark's place is
            // known, one period after the mark before it, but its period and voicing wait
            // for the pulse after it. Past the grain's own output position, where the block
            // may end, the grain keeps the period and voicing of the mark before, as it
            // would in a block ending there, so that it is the same for any block. Only a
            // voice so low that its period spans more than twice the reading lag reaches
            // that far.
            if (later.position > c)
            {
                later.period = marks[chosen].period;
                later.voiced = marks[chosen].voiced;
            }

            return later;
        }
    }

    return marks[chosen];
}

double GrainScheduler::targetPeriod (const ShifterGrainSettings& settings, double sourcePeriod, double c) noexcept
{
    const auto at = static_cast<size_t> (std::max (c, 0.0));
    const auto fine = settings.fine.at (at);
    const auto pitch = settings.pitch.at (at);

    if (mode == transposeMode)
    {
        const auto sourceNote = frequencyToNote (static_cast<float> (sampleRate / sourcePeriod));
        const auto correction = this->correction.correctionFor (sourceNote + pitch, scale, settings.quantizeSpeed, c);
        const auto ratio = std::exp2 (static_cast<double> (correction + pitch + fine) / semitonesPerOctave);
        return clampedPeriod (sourcePeriod / ratio, sourcePeriod, minimumOutputPeriod, maximumOutputPeriod);
    }

    if (mode == flattenMode)
    {
        const auto correction = this->correction.correctionFor (pitch, scale, settings.quantizeSpeed, c);
        const auto frequency = noteToFrequency (correction + pitch + fine);
        const auto period = frequency > 0.0f ? sampleRate / frequency : std::numeric_limits<double>::infinity();
        return clampedPeriod (period, sourcePeriod, minimumOutputPeriod, maximumOutputPeriod);
    }

    return minimumOutputPeriod;
}

void GrainScheduler::makeGrain (const PitchMark& mark, double c, double outputPeriod, bool cutOnPulse, const ShifterGrainSettings& settings, const ShifterBlock& block) noexcept
{
    const auto& source = block.source;
    ShifterGrain grain;
    grain.voiced = mark.voiced;
    grain.unpitched = mark.unpitched;
    grain.sourcePosition = mark.position;
    grain.sourcePeriod = mark.period;
    grain.outputPosition = c;
    const auto at = static_cast<size_t> (std::max (c, 0.0));
    const auto stereoOffset = [&mark, &settings, at]
    {
        const auto offset = static_cast<float> (mark.period) * settings.stereo.at (at) * stereoOffsetScale;
        return std::isnan (offset) ? 0.0f : std::clamp (offset, -static_cast<float> (maximumOutputPeriod), static_cast<float> (maximumOutputPeriod));
    };

    if (mark.voiced)
    {
        // A raised formant reads back at most the analysis length.
        const auto limit = static_cast<float> (block.analysisWindow / (2.0 * mark.period));
        const auto ratio = std::min (std::exp2 (settings.formant.at (at) / static_cast<float> (semitonesPerOctave)), limit);
        grain.formantRatio = ratio > 0.0f ? ratio : 1.0f;
        grain.stereoOffset = stereoOffset();
        grain.outputPeriod = outputPeriod;
        grain.nextOutputPeriod = outputPeriod;

        // Behind the analysis the marks sit on the pulses of the waveform, one period apart:
        // a grain that rises over less than a period starts that much later, so that its
        // window peaks on the next mark's pulse and overlapping grains add up rather than
        // cancel. At unity it starts on its mark. In real-time mode the source past the
        // mark has not all arrived. A grain below its source spaced by the voice's period is
        // cut on a pulse too once the voice has moved from its marks: cut at marks that keep
        // to an older pitch, its pulse would wander through the grain from one to the next and
        // the part's period with it. Until the period is measured, as at a phrase's start, it
        // keeps to the marks like the rest.
        const auto pulsedAbove = block.realTime && RealTimePulse::liesAbove (grain.outputPeriod, grain.sourcePeriod);
        const auto readsBreath = pulsedAbove && mark.unpitched;

        if (! block.realTime)
            grain.sourcePosition += mark.period - grain.risingLength();
        else if (pulsedAbove)
        {
            grain.sourcePosition = readsBreath ? pulse.breathPosition (grain, breathShare (settings, c)) : pulse.pulsePosition (grain, source);
            grain.readsAttackEarly = ! readsBreath && pulse.readAttackEarly();
        }
        else if (cutOnPulse && grain.outputPeriod > grain.sourcePeriod && pulse.isFollowing())
            grain.sourcePosition = pulse.pulsePosition (grain, source, true);

        if (source.samples != nullptr)
        {
            grain.shedsOffset = true;
            grain.levelOffset = GrainOffset::weigh (grain, 0.0, 1.0f, block);
        }
    }
    else
    {
        grain.outputPeriod = mark.period;
        grain.nextOutputPeriod = mark.period;
    }

    // The pool is sized for a block of the shortest periods; past it grains are dropped.
    if (grains.size() >= grainCapacity)
        return;

    // Making the grain ends the fall of the one before where that falls over its rise.
    if (hasLastGrain && grains.back().fallsOverNext())
        grains.back().nextOutputPeriod = grain.outputPeriod;

    grain.serial = nextSerial++;
    grain.beginsChain = chainBegins;
    grain.followsLast = hasLastGrain;
    grains.push_back (grain);
    hasLastGrain = true;
    chainBegins = false;
}

void GrainScheduler::hearLowVoice (double markPeriod) noexcept
{
    const auto note = frequencyToNote (static_cast<float> (sampleRate / markPeriod));
    const auto longEnough = lowVoiceSeconds * sampleRate;

    if (note >= highestLowVoiceNote + lowVoiceMargin)
        heardLow = 0.0;
    else if (note < highestLowVoiceNote - lowVoiceMargin)
        heardLow = std::min (heardLow + currentOutputPeriod, longEnough);

    lowVoice = heardLow >= longEnough || (lowVoice && heardLow > 0.0);
    pulse.setLowVoice (lowVoice);
}

bool GrainScheduler::hearBelowCut (double markPeriod, double followedPeriod) noexcept
{
    // Cut on a pulse, a grain below the voice carries the voice's crest at its window's peak,
    // as the grains above do. Over a held note the parts' periods stand in the ratios of their
    // intervals, a fourth below twice a fifth above, and their crests can keep meeting, so that
    // the mix peaks higher than parts that share nothing; there the marks hold the voice's
    // period exactly, where a period measured on a few samples strays by a few cents, and
    // spaced and cut at them the part sounds it. Only once the voice moves away from its
    // marks is the part cut on pulses, and it stays so until the voice has kept to them a
    // while: cut to and fro within a vibrato, grains would read up to a period apart from one
    // to the next.
    const auto cents = std::abs (centsPerSemitone * semitonesPerOctave * std::log2 (followedPeriod / markPeriod));

    if (cents > belowPulseCutCents)
    {
        belowCutOnPulses = true;
        marksHeldFor = 0.0;
    }
    else if (cents <= belowMarksHeldCents)
    {
        marksHeldFor += currentOutputPeriod;
        belowCutOnPulses = belowCutOnPulses && marksHeldFor < belowMarksHeldSeconds * sampleRate;
    }
    else
    {
        marksHeldFor = 0.0;
    }

    return belowCutOnPulses;
}

double GrainScheduler::breathShare (const ShifterGrainSettings& settings, double c) const noexcept
{
    // The interval stepped round the circle of fifths: parts a third, a fourth, a fifth or an
    // octave above the voice land a quarter of the reach or more apart (parts an octave apart
    // share a place), and a part keeps its place while its interval holds.
    const auto at = static_cast<size_t> (std::max (c, 0.0));
    const auto fifths = static_cast<double> (settings.pitch.at (at) + settings.fine.at (at)) * breathSharePerSemitone;
    return fifths - std::floor (fifths);
}

bool GrainScheduler::isBelow (const ShifterGrainSettings& settings, double c) const noexcept
{
    const auto at = static_cast<size_t> (std::max (c, 0.0));
    return settings.pitch.at (at) + settings.fine.at (at) < -static_cast<float> (nearestFollowedInterval);
}

GrainScheduler::Rest GrainScheduler::hearRest (double c, double period, const ShifterSource& source) noexcept
{
    // The power of the last period that has arrived for a grain at c, wherever blocks begin.
    const auto newest = std::min (ShifterTime::floorToLong (onGrid (c)) - sourceLag (true), static_cast<long> (source.last));
    const auto length = std::max (1L, static_cast<long> (std::lround (period)));

    if (source.samples == nullptr || newest - length + 1 < source.first)
        return Rest::sounding;

    double power = 0.0;

    for (auto i = newest - length + 1; i <= newest; ++i)
        power += static_cast<double> (source.samples[i]) * source.samples[i];

    power /= static_cast<double> (length);

    if (resting)
    {
        // The level the voice held before the rest is kept through it, however long.
        if (power <= phrasePower * returnedShare)
            return Rest::resting;

        resting = false;
        restedFor = 0.0;
        phrasePower = power;
        return Rest::returned;
    }

    // Grains stand a period of their own apart until the rest is heard.
    const auto step = currentOutputPeriod;
    restedFor = power < phrasePower * restingShare ? restedFor + step : 0.0;

    if (restedFor >= restSeconds * sampleRate)
    {
        resting = true;
        return Rest::resting;
    }

    // The voice's recent level, held at its peaks and let go slowly as it softens.
    const auto fall = std::exp (-step / (phraseFallSeconds * sampleRate));
    phrasePower = std::max (power, phrasePower * fall);
    return Rest::sounding;
}

bool GrainScheduler::spacedByFollowedPeriod (const ShifterGrainSettings& settings, double c) const noexcept
{
    // Whether the grain lies above or below its source, from the interval and the correction
    // as they stand, without moving the correction on. A part set at the voice's own pitch,
    // moved only by the correction, keeps to the marks: its correction is worked out from the
    // pitch they hold, and spaced by them the part lands on the scale's note, where spaced by
    // the voice as it is now it would sound the correction's glide behind a voice that drifts.
    // Less than an octave below its source a grain on a low voice is spaced by it: a grain an
    // octave below spans two of the marks' periods and takes every other mark, so that what
    // the marks' period lags the voice's by cancels from where its pulses fall, and cut at the
    // marks it follows the voice with next to no lag.
    if (mode != transposeMode)
        return false;

    const auto at = static_cast<size_t> (std::max (c, 0.0));
    const auto interval = static_cast<double> (settings.pitch.at (at) + settings.fine.at (at));
    const auto semitones = interval + correction.getGlideValue() * static_cast<double> (scale.amount);

    if (interval < -nearestFollowedInterval)
        return lowVoice && semitones < 0.0 && interval > nearestFollowedInterval - semitonesPerOctave;

    return interval > nearestFollowedInterval && semitones > 0.0 && std::exp2 (-semitones / semitonesPerOctave) >= RealTimePulse::shortestPulsedShare;
}
