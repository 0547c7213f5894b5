#include "engine/psola/PowerHold.h"

#include "engine/psola/RealTimePulse.h"

#include "core/processing/ProcessBlock.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

using ShifterTime::floorToLong;

namespace
{
// A part's power against its source's, followed over a few milliseconds: how far above it
// may stand before it is held down (2 dB).
constexpr double largestPartPowerRatio = 1.5848931924611136;
// A part below a low voice reads the voice's newest pulse, up to a period before it sounds it,
// within a quarter of the voice's period: its newest stretch, this share of its period, is
// weighed against the same stretch a period before, narrowed at each end by this share of the
// period, so that a pulse that moves a little leaves neither stretch before the other; where
// the newer holds less than this share of the older, the voice is fading within the period,
// and the part is held down by the square root of how far it falls short. An octave below, a
// part keeps to the marks, two of the voice's periods to one of its own, and ends with them.
constexpr double belowStretchShare = 0.25;
constexpr double belowSlackShare = 0.05;
constexpr double belowShare = 0.25;
constexpr float octaveBelowShare = 1.9f;
// In real time a grain reads a pulse of the voice up to a period or so behind where it sounds
// it: as the voice fades out, the part would carry its louder periods on past the voice's end.
// How far the voice fell over its last period is weighed two ways (see releaseHoldAt), over
// whole periods and over its newest stretch, this share of its period, against the same a
// period before, taken where it holds least of three places this share of the period apart, so
// that a pulse that moves a little from period to period leaves no stretch before the other.
// The part is held down by as much as the voice fell over the stretch its grains read behind,
// taken to fall evenly in decibels over the period; grains read no further behind than this
// many periods.
constexpr double releaseStretchShare = 0.25;
constexpr double releaseSlackShare = 0.05;
constexpr double longestReadBehind = 1.0;
// A voice is taken to be ending once its last periods hold less than this share of the power
// of its loudest over the longest span a release is weighed over (6 dB under it).
constexpr double endingShare = 0.25;
// A voice fading over its periods whose newest stretch holds less than this share of the same
// stretch a period before is stopping within its period (6 dB under it): it is taken to be
// ending once its last period lies this far under its loudest (3 dB), before the whole
// periods alone can tell.
constexpr double stoppingShare = 0.25;
constexpr double stoppingEndingShare = 0.5;
// A voice whose newest stretch holds less than this share of the same stretch a period before
// (14 dB under it), and less than this share of its newest period's power over as long, after a
// period that held no less than this share of the one before it (1 dB under it), has stopped:
// it is held at once, however loud its last whole period still was.
constexpr double stoppedShare = 0.04;
constexpr double steadyShare = 0.8;
// A period that holds less than this share of the power of the loudest after it is a rest
// (10 dB under it).
constexpr double restShare = 0.1;
// Over this many of its periods after a rest a voice is taken to be rising, whatever it does.
constexpr int onsetPeriods = 4;
// The running totals start again at multiples of the span they hold for the longest blocks,
// whatever the blocks.
constexpr auto longestBlock = static_cast<size_t> (ProcessBlock::maxBlockSize);
} // namespace

void PowerHold::prepare (double newSampleRate, size_t blockLength)
{
    // Running totals by piece, as far back as the longest span the hold weighs, and a block.
    const auto piecesLength = [newSampleRate] (size_t length)
    { return (static_cast<size_t> (std::ceil (longestPartFollowSeconds * newSampleRate)) + length) / static_cast<size_t> (piece) + 4; };

    for (auto* prefix : { &partPrefix, &sourceSumPrefix, &sourceSquaresPrefix, &alignedSumPrefix, &alignedSquaresPrefix })
        prefix->resize (piecesLength (blockLength), piecesLength (longestBlock));

    if (holds.size() != blockLength)
        std::vector<float> (blockLength, 1.0f).swap (holds);

    shortestPartFollow = partFollowSeconds * newSampleRate;
    lowVoicePeriod = newSampleRate / RealTimePulse::lowVoiceFrequency;
    longestPartFollow = longestPartFollowSeconds * newSampleRate;
    longestReleaseSpan = longestReleaseSeconds * newSampleRate;
}

void PowerHold::sizeSourceSquares (RunningTotals& squares, double sampleRate, size_t blockLength)
{
    // Sample by sample, as far back as the longest span a release is weighed over, and a block.
    const auto samplesLength = [sampleRate] (size_t length)
    { return static_cast<size_t> (std::ceil (longestReleaseSeconds * sampleRate)) + length + 2; };

    squares.resize (samplesLength (blockLength), samplesLength (longestBlock));
}

void PowerHold::reset (int64_t now) noexcept
{
    // Nothing before now is weighed; the piece under way starts again from nothing.
    levelsFrom = now;
    restartPartSums();
    restartSourceSums (levelsFrom);
    heldPartPeriod = 0.0f;
    heldSourcePeriod = 0.0f;
    heldReadLag = 0.0f;
}

void PowerHold::startAfresh (int64_t now) noexcept
{
    // What was held last was left unfinished, and the pieces since were never weighed.
    levelsFrom = std::max (levelsFrom, now);
    restartPartSums();
    restartSourceSums (levelsFrom);
}

void PowerHold::restartPartSums() noexcept
{
    // The running totals start from nothing too, so that what is weighed after a restart
    // comes out the same to the last bit whatever came before it.
    powerHold = 1.0f;
    partPieceSums.take();
    partPrefix.restart (levelsFrom / piece);
}

void PowerHold::restartSource() noexcept
{
    // The source is followed a block ahead of the part: the pieces before a restart within the
    // block are still weighed up to it, and from the restart on, once the part reaches it.
    sourcePieceSums.take();
    alignedPieceSums.take();

    for (auto* prefix : { &sourceSumPrefix, &sourceSquaresPrefix, &alignedSumPrefix, &alignedSquaresPrefix })
        prefix->startAgain();
}

void PowerHold::restartSourceSums (int64_t now) noexcept
{
    sourcePieceSums.take();
    alignedPieceSums.take();

    for (auto* prefix : { &sourceSumPrefix, &sourceSquaresPrefix, &alignedSumPrefix, &alignedSquaresPrefix })
        prefix->restart (now / piece);
}

void PowerHold::addSource (int64_t time, int n, const float* ahead, const float* sounding) noexcept
{
    sourcePieceSums.add (
        time, n, [ahead] (int k)
        { return ahead[k]; },
        [ahead] (int k)
        { return ahead[k] * ahead[k]; });

    if (sounding != nullptr)
    {
        alignedPieceSums.add (
            time, n, [sounding] (int k)
            { return sounding[k]; },
            [sounding] (int k)
            { return sounding[k] * sounding[k]; });
    }
}

double PowerHold::endSourcePiece (int64_t time) noexcept
{
    const auto at = time / piece;
    const auto [sourcePieceSum, sourcePieceSquares] = sourcePieceSums.take();
    sourceSumPrefix.add (at, sourcePieceSum);
    sourceSquaresPrefix.add (at, sourcePieceSquares);
    const auto [alignedPieceSum, alignedPieceSquares] = alignedPieceSums.take();
    alignedSumPrefix.add (at, alignedPieceSum);
    alignedSquaresPrefix.add (at, alignedPieceSquares);
    return sourcePieceSum;
}

float PowerHold::holdAt (int64_t time, float partPeriod, float sourcePeriod, float readLag, const RunningTotals& sourceSquares) const noexcept
{
    // The part's power over whole periods of the part before `time`, against the source's over
    // whole periods of the source before it, each at least the shortest span weighed; only
    // what follows the levels' last fresh start counts. The piece at a span's far end counts
    // by the share of it the span covers.
    const auto wholePeriods = [this] (float period)
    {
        const auto p = std::max (static_cast<double> (period), 1.0);
        return std::min (p * static_cast<double> (-floorToLong (-shortestPartFollow / p)), longestPartFollow);
    };
    const auto end = time / piece;
    const auto available = static_cast<double> (time - levelsFrom);
    // The sum over the last `length` samples of a quantity kept as a running total by piece.
    // Only the pieces from the one the weighing starts in count.
    const auto firstPiece = levelsFrom / piece;
    const auto sumOver = [end, firstPiece] (double length, const RunningTotals& prefix)
    {
        const auto pieces = length / piece;
        const auto whole = static_cast<int64_t> (pieces);
        const auto at = [&prefix, end, firstPiece] (int64_t k)
        { return k < firstPiece ? 0.0 : prefix.at (k, end - 1); };
        const auto edge = at (end - whole - 1);
        return at (end - 1) - edge + (pieces - static_cast<double> (whole)) * (edge - at (end - whole - 2));
    };

    const auto partLength = std::min (wholePeriods (partPeriod), available);
    const auto sourceLength = std::min (wholePeriods (sourcePeriod), available);

    if (! (partLength >= piece) || ! (sourceLength >= piece))
        return 1.0f;

    const auto power = sumOver (partLength, partPrefix) / partLength;
    // An offset under the voice is no power the part carries.
    const auto sourcePower = [&] (const RunningTotals& sums, const RunningTotals& squares)
    {
        const auto mean = sumOver (sourceLength, sums) / sourceLength;
        return std::max (sumOver (sourceLength, squares) / sourceLength - mean * mean, 0.0);
    };
    // Behind the analysis the part may carry the voice from anywhere between where it sounds
    // and the reading lag ahead: it is held against the louder of the two, so that neither a
    // syllable's onset nor its end is cut.
    const auto ahead = sourcePower (sourceSumPrefix, sourceSquaresPrefix);
    const auto allowed = largestPartPowerRatio * (realTime ? ahead : std::max (ahead, sourcePower (alignedSumPrefix, alignedSquaresPrefix)));
    const auto held = power > allowed ? static_cast<float> (std::sqrt (allowed / power)) : 1.0f;
    return std::min ({ held, releaseHoldAt (time, partPeriod, sourcePeriod, readLag, sourceSquares), belowReleaseHoldAt (time, partPeriod, sourcePeriod) });
}

float PowerHold::releaseHoldAt (int64_t time, float partPeriod, float sourcePeriod, float readLag, const RunningTotals& sourceSquares) const noexcept
{
    const auto period = static_cast<double> (sourcePeriod);

    if (! realTime || ! (readLag > 0.0f) || ! (period > 0.0))
        return 1.0f;

    if (sourceSquares.size() == 0)
        return 1.0f;

    // The source's total of squares before a sample position, sample by sample, between
    // samples by the share of the sample it covers; only samples before `time`, and from where
    // the weighing starts, count. Positions are counted from `time`, so that they keep their
    // fractions however long the part has run.
    const auto first = levelsFrom - 1 - time;
    const auto at = [&sourceSquares, time, first] (int64_t k)
    { return sourceSquares.at (time + std::max (std::min (k, int64_t{ -1 }), first), time - 1); };
    const auto totalAt = [&at] (double position)
    {
        const auto whole = static_cast<int64_t> (floorToLong (position));
        const auto before = at (whole - 1);
        return before + (position - static_cast<double> (whole)) * (at (whole) - before);
    };

    const auto length = releaseStretchShare * period;
    const auto slack = releaseSlackShare * period;
    const auto earliest = static_cast<double> (levelsFrom - time);

    if (-4.0 * period < earliest || 4.0 * period > longestReleaseSpan)
        return 1.0f;

    const auto stretch = [&totalAt] (double to, double spanned)
    { return totalAt (to) - totalAt (to - spanned); };
    const auto fall = [] (double recent, double before)
    { return before > 0.0 ? std::max (recent, 0.0) / before : 1.0; };
    // How far the voice fell over its last period: the power of its last whole period against
    // the one before, which holds whatever the waveform. A voice that swells is never held, nor
    // one whose last two periods hold no less than the two before: a period an octave short of
    // the voice's, as the marks may keep at a phrase's start, would hold its pulse one time and
    // miss it the next. Whole periods back are whole multiples of the period, exactly: each
    // total on their edges is taken once.
    const auto totalNow = totalAt (0.0);
    const auto totalOneBack = totalAt (-period);
    const auto totalTwoBack = totalAt (-2.0 * period);
    const auto newest = totalNow - totalOneBack;
    const auto periods = fall (newest, totalOneBack - totalTwoBack);

    if (! (periods < 1.0) || ! (fall (totalNow - totalTwoBack, totalTwoBack - totalAt (-4.0 * period)) < 1.0))
        return 1.0f;

    // And over the voice's newest stretch against the same a period before, which tells a voice
    // that stops within a period or two, as a sung note's or a word's last syllable's end does,
    // while its last whole period still holds most of the voice; the older stretch is taken
    // where it holds least of three places up to the slack apart. A part below reads the
    // voice's newest pulse, and is held as the voice fades within its period by a rule of its
    // own (belowReleaseHoldAt), here only once the voice has stopped. Only a low voice's period
    // is long enough for a part reading behind it to sound on past its end.
    const auto before = std::min ({ stretch (-period - slack, length), stretch (-period, length), stretch (-period + slack, length) });
    const auto withinPeriod = fall (stretch (0.0, length), before);
    const auto lowVoice = period > lowVoicePeriod;
    const auto stopping = lowVoice && ! (partPeriod > sourcePeriod) && withinPeriod < stoppingShare;
    // A voice that held its level period by period until its newest stretch all but vanished,
    // both against the same stretch a period before and against its newest period as a whole,
    // has stopped, however much of its last whole period still sounds: a decay that falls a
    // little every period, or a period the marks keep stale over a note change or a pluck, does
    // not do all three. Whatever part reads behind it, above or below, it is held at once.
    const auto heldLevel = fall (totalOneBack - totalTwoBack, totalTwoBack - totalAt (-3.0 * period)) >= steadyShare;
    const auto newestSilent = stretch (0.0, length) < stoppedShare * releaseStretchShare * newest;
    const auto stopped = lowVoice && withinPeriod < stoppedShare && heldLevel && newestSilent;

    // Only a voice fading well under its loudest periods of late is ending: one that swells
    // from a rest, or moves within a note, is its own level, and a part reading behind it
    // carries it as it was a moment before. The periods are weighed back from the newest as far
    // as the voice sounded: a period far under the loudest after it is the rest a phrase rose
    // from, and what came before it another phrase.
    // A phrase's first few periods are its onset, never its end.
    auto loudest = 0.0;
    auto sounded = 0;
    auto newer = totalOneBack;

    for (auto back = period; - back - period >= earliest && back + period <= longestReleaseSpan; back += period)
    {
        const auto older = totalAt (-back - period);
        const auto power = newer - older;
        newer = older;

        if (power < restShare * std::max (loudest, newest))
            break;

        loudest = std::max (loudest, power);
        ++sounded;

        // Past its onset and well under a period before, the voice is ending, whatever lies
        // further back.
        if (sounded >= onsetPeriods && newest < endingShare * loudest)
            break;
    }

    if (sounded < onsetPeriods || ! (stopped || newest < (stopping ? stoppingEndingShare : endingShare) * loudest))
        return 1.0f;

    const auto fallen = std::min (periods, withinPeriod);

    const auto behind = std::min (static_cast<double> (readLag) / period, longestReadBehind);
    return static_cast<float> (std::pow (fallen, 0.5 * behind));
}

float PowerHold::belowReleaseHoldAt (int64_t time, float partPeriod, float sourcePeriod) const noexcept
{
    const auto period = static_cast<double> (sourcePeriod);

    if (! realTime || ! (partPeriod > sourcePeriod) || ! (partPeriod < octaveBelowShare * sourcePeriod) || ! (period > lowVoicePeriod))
        return 1.0f;

    // The source's total of squares up to a sample position, between pieces by the share of
    // the piece it covers; only pieces complete before `time` are known. Positions are counted
    // from `time`, so that they keep their fractions however long the part has run.
    const auto end = time / piece;
    const auto into = static_cast<double> (time - end * piece);
    const auto firstPiece = levelsFrom / piece;
    const auto at = [this, end, firstPiece] (int64_t k)
    { return k < firstPiece ? 0.0 : sourceSquaresPrefix.at (k, end - 1); };
    const auto totalAt = [&at, end, into] (double position)
    {
        const auto pieces = (into + position) / static_cast<double> (piece);
        const auto whole = static_cast<int64_t> (floorToLong (pieces));
        const auto before = at (end + whole - 1);
        return whole >= 0 ? at (end - 1) : before + (pieces - static_cast<double> (whole)) * (at (end + whole) - before);
    };

    const auto length = belowStretchShare * period;
    const auto slack = belowSlackShare * period;
    const auto oldest = -period - length + slack;

    if (oldest < static_cast<double> (levelsFrom - time) || -oldest > longestPartFollow)
        return 1.0f;

    const auto recent = totalAt (0.0) - totalAt (-length);
    const auto before = totalAt (-period - slack) - totalAt (oldest);

    if (! (before > 0.0) || recent >= belowShare * before)
        return 1.0f;

    return static_cast<float> (std::sqrt (std::max (recent, 0.0) / (belowShare * before)));
}

const float* PowerHold::weighPart (int64_t now, const float* samples, int numSamples, const ShifterRestarts& restarts, const GrainStarts& grainStarts, const RunningTotals& sourceSquares) noexcept
{
    // Whatever the levelling of each grain misses (a voice that moves faster than the marks,
    // a note change in real-time mode, an onset, a part far below its source) must still never
    // stand above the voice. At the start of every piece the part's power over the span before
    // it, at least a whole period of the part and of its source, is weighed against the
    // source's over the same span.
    const auto count = static_cast<int64_t> (std::min (static_cast<size_t> (std::max (numSamples, 0)), holds.size()));
    const auto numRestarts = restarts.size();
    size_t restart = 0;
    size_t grainStart = 0;
    int64_t i = 0;

    while (i < count)
    {
        const auto time = now + i;

        for (; restart < numRestarts && restarts[restart].offset <= i; ++restart)
        {
            if (restarts[restart].offset == i)
            {
                levelsFrom = time;
                restartPartSums();
            }
        }

        // The periods of the latest grain begun at or before here.
        for (; grainStart < grainStarts.size && grainStarts.at[grainStart] <= i; ++grainStart)
        {
            heldPartPeriod = grainStarts.partPeriods[grainStart];
            heldSourcePeriod = grainStarts.sourcePeriods[grainStart];
            heldReadLag = grainStarts.readLags != nullptr ? grainStarts.readLags[grainStart] : 0.0f;
        }

        // Weighed afresh at the start of every piece.
        if ((time & (piece - 1)) == 0)
            powerHold = holdAt (time, heldPartPeriod, heldSourcePeriod, heldReadLag, sourceSquares);

        const auto pieceEnd = i + (piece - (time & (piece - 1)));
        const auto nextGrainStart = grainStart < grainStarts.size ? static_cast<int64_t> (grainStarts.at[grainStart]) : count;
        const auto nextRestart = restart < numRestarts ? static_cast<int64_t> (restarts[restart].offset) : count;
        const auto end = std::min ({ count, pieceEnd, std::max (nextGrainStart, i + 1), std::max (nextRestart, i + 1) });
        const auto n = static_cast<int> (end - i);
        const auto* y = samples + i;

        std::fill_n (holds.begin() + i, n, powerHold);
        partPieceSums.add (
            time, n, [y] (int k)
            { return y[k] * y[k]; },
            [] (int)
            { return 0.0f; });

        if (end == pieceEnd)
            partPrefix.add (time / piece, partPieceSums.take().first);

        i = end;
    }

    return holds.data();
}
