#include "engine/psola/PartLimiter.h"

#include "engine/psola/GrainLevels.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

using ShifterTime::floorToLong;

namespace
{
// A part's power against its source's, followed over a few milliseconds: how far above it
// may stand before it is held down (2 dB).
constexpr double largestPartPowerRatio = 1.5848931924611136;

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

PartLimiter::PartLimiter (size_t maxGrainStarts)
{
    grainStarts.resize (maxGrainStarts);
    grainStartPartPeriods.resize (maxGrainStarts);
    grainStartSourcePeriods.resize (maxGrainStarts);
}

void PartLimiter::prepare (double newSampleRate, size_t blockLength, int delayCapacity)
{
    sampleRate = newSampleRate;

    // Buffers of another length are replaced rather than resized, so that a shorter block
    // gives its memory back.
    if (peakCeilings.size() != blockLength)
        std::vector<float> (blockLength, 0.0f).swap (peakCeilings);

    // The targets, and the slopes worked on and smoothed, of a block and a slope's reach before
    // it; only the slopes' smoothed mean waits out the longest delay, and a block.
    const auto targetsLength = juce::nextPowerOfTwo (static_cast<int> (blockLength) + 4 * limiterReach);
    const auto gainsLength = juce::nextPowerOfTwo (delayCapacity + static_cast<int> (blockLength) + 4 * limiterReach);

    if (limiterTargets.size() != static_cast<size_t> (targetsLength))
        std::vector<float> (static_cast<size_t> (targetsLength), 1.0f).swap (limiterTargets);

    if (limiterGains.size() != static_cast<size_t> (targetsLength))
        std::vector<float> (static_cast<size_t> (targetsLength), 1.0f).swap (limiterGains);

    if (limiterSmoothed.size() != static_cast<size_t> (gainsLength))
        std::vector<float> (static_cast<size_t> (gainsLength), 1.0f).swap (limiterSmoothed);

    // Gains kept from before are written again before they count as one.
    gainsAtOneFrom = limiterTime;
    smoothedAtOneFrom = limiterTime;

    // Running totals of the part's power and the source's sum and power by piece, as far back
    // as the longest span the hold weighs, and a block.
    const auto piecesLength = static_cast<size_t> (juce::nextPowerOfTwo ((static_cast<int> (std::ceil (longestPartFollowSeconds * newSampleRate)) + static_cast<int> (blockLength)) / static_cast<int> (holdPiece) + 4));

    for (auto* prefix : { &partPrefix, &sourceSumPrefix, &sourceSquaresPrefix, &alignedSumPrefix, &alignedSquaresPrefix })
        if (prefix->size() != piecesLength)
            std::vector<double> (piecesLength, 0.0).swap (*prefix);

    const auto weightOver = [newSampleRate] (double seconds)
    { return 1.0 - std::exp (-1.0 / (seconds * newSampleRate)); };
    shortestPartFollow = partFollowSeconds * newSampleRate;
    longestPartFollow = longestPartFollowSeconds * newSampleRate;
    pieceOffsetWeight = 1.0 - std::pow (1.0 - weightOver (offsetFollowSeconds), static_cast<double> (holdPiece));
    pieceSamplePeakDecay = std::pow (1.0 - weightOver (GrainLevels::sourcePeakSeconds), static_cast<double> (holdPiece));

    restartLevels();
}

void PartLimiter::reset() noexcept
{
    restartLevels();
    restartPowerHold();
    restartLimiter();
}

void PartLimiter::restartLevels() noexcept
{
    sourceMean = 0.0;
    sourceSamplePeak = 0.0;
    pieceRunningPeak = 0.0f;
}

void PartLimiter::restartPowerHold() noexcept
{
    // Nothing before now is weighed; the piece under way starts again from nothing.
    levelsFrom = limiterTime;
    restartPartSums();
    restartSourceSums();
    heldPartPeriod = 0.0f;
    heldSourcePeriod = 0.0f;
}

void PartLimiter::restartPartSums() noexcept
{
    // The running totals start from nothing too, so that what is weighed after a restart
    // comes out the same to the last bit whatever came before it.
    powerHold = 1.0f;
    partPieceSums.take();
    partTotal = 0.0;
}

void PartLimiter::restartSourceSums() noexcept
{
    sourcePieceSums.take();
    alignedPieceSums.take();
    sourceSumTotal = 0.0;
    sourceSquaresTotal = 0.0;
    alignedSumTotal = 0.0;
    alignedSquaresTotal = 0.0;
}

void PartLimiter::restartLimiter() noexcept
{
    // What the part held before is dropped with its delay line, so older gains no longer
    // meet any sound; the targets a slope's reach back are read again, and hold nothing.
    if (! limiterTargets.empty())
    {
        const auto mask = static_cast<int64_t> (limiterTargets.size() - 1);

        for (auto t = limiterTime - limiterReach; t < limiterTime; ++t)
            limiterTargets[static_cast<size_t> (t & mask)] = 1.0f;
    }

    if (! limiterGains.empty())
    {
        const auto mask = static_cast<int64_t> (limiterGains.size() - 1);

        for (auto t = limiterTime - limiterReach - 2 * limiterSmoothing; t < limiterTime - limiterReach; ++t)
            limiterGains[static_cast<size_t> (t & mask)] = 1.0f;
    }

    samplesWalked += limiterReach + 2 * limiterSmoothing;
    limiterRising = 1.0f;
    limiterFinal = limiterTime - limiterReach;
    lastLimited = std::numeric_limits<int64_t>::min() / 2;

    // The gains go on from here, past times never written while the part rested: what the
    // rings hold there counts as one only once written again, or an old gain would come back.
    gainsAtOneFrom = limiterFinal;
    smoothedAtOneFrom = limiterFinal - limiterSmoothing;
}

void PartLimiter::followSource (const ShifterBlock& block, int soundsAt, const ShifterRestarts& restarts) noexcept
{
    // The source as the part is held against it, on the first channel rendered, piece by
    // piece: its recent peak, for the ceiling the part's peaks are held under, and its sum and
    // power, for the power hold (see weighPeaks). Within a piece the peak is the larger of
    // the one carried into it and the piece's own so far; from piece to piece it falls away,
    // and the offset it is taken from follows the source's mean.
    //
    // Behind the analysis a part sounds the source the reading lag behind its output, and a
    // grain may read up to that lag ahead of where it sounds (it takes the nearest mark, and
    // below its source its window reaches ahead); that source has arrived, and the part's
    // peaks are held against it. Its power is weighed against the louder of the source that
    // far ahead, so that at an onset the voice the part already carries counts, and of the
    // source where the part sounds, so that at a release the part follows the voice to its
    // end rather than fading a reading lag before it. In real-time mode no grain reads ahead
    // of the source lag, where the part sounds.
    const auto* readBase = block.source.samples;
    const auto baseOffset = -block.source.first;
    const auto readableSpan = block.source.last + 1;
    const auto numSamples = block.numSamples;
    const auto realTime = block.realTime;
    const auto lag = realTime ? soundsAt : 0;
    const auto numLevelRestarts = restarts.size();
    realTimeLevels = realTime;
    const auto count = static_cast<int> (std::min (static_cast<size_t> (numSamples), peakCeilings.size()));
    ceilingsFollowed = true;

    if (! levelled || sourceSumPrefix.empty())
        return;

    // After blocks the slot did not render, the weighing starts afresh: what it held last
    // was left unfinished, and the pieces since were never weighed. Nor did the part sound
    // there to be held: the limiter starts from this block, as a part started afresh does,
    // rather than from where it stopped, so that however long the part rested, it walks no
    // more than the block and what its rings hold.
    if (limiterTime != followedUpTo)
    {
        levelsFrom = std::max (levelsFrom, limiterTime);
        restartPartSums();
        restartSourceSums();
        restartLimiter();
        pieceRunningPeak = 0.0f;
    }

    followedUpTo = limiterTime + count;
    samplesWalked += count;
    const auto pieceMask = static_cast<int64_t> (sourceSumPrefix.size() - 1);
    const auto ceilingRatio = static_cast<float> (GrainLevels::largestPartPeakRatio);
    size_t restart = 0;
    auto i = 0;

    while (i < count)
    {
        for (; restart < numLevelRestarts && restarts[restart].offset <= i; ++restart)
        {
            if (restarts[restart].offset == i)
            {
                restartLevels();
                restartSourceSums();
            }
        }

        const auto time = limiterTime + i;
        const auto pieceEnd = i + static_cast<int> (holdPiece - (time & (holdPiece - 1)));
        const auto end = std::min ({ count, pieceEnd, restart < numLevelRestarts ? restarts[restart].offset : count });
        const auto n = end - i;

        // The source of the segment at a lag, silent outside the history.
        std::array<float, holdPiece> peakSegment, powerSegment;
        const auto sourceFor = [&] (int at, std::array<float, holdPiece>& segment)
        {
            const auto from = std::clamp (-baseOffset + at - i, 0, n);
            const auto to = std::clamp (readableSpan + at - i, from, n);
            const float* read = readBase + i - at;

            if (from == 0 && to == n)
                return read;

            std::fill (segment.begin(), segment.end(), 0.0f);
            std::copy (read + from, read + to, segment.begin() + from);
            return static_cast<const float*> (segment.data());
        };
        const auto* x = sourceFor (lag, peakSegment);

        sourcePieceSums.add (
            time, n, [x] (int k)
            { return x[k]; },
            [x] (int k)
            { return x[k] * x[k]; });

        if (soundsAt != lag)
        {
            const auto* sounding = sourceFor (soundsAt, powerSegment);
            alignedPieceSums.add (
                time, n, [sounding] (int k)
                { return sounding[k]; },
                [sounding] (int k)
                { return sounding[k] * sounding[k]; });
        }

        // The ceilings: the running peak in groups of eight, each group's own running peak
        // worked out apart from the carry, so that the groups overlap.
        const auto mean = static_cast<float> (sourceMean);
        const auto carried = static_cast<float> (sourceSamplePeak);
        auto running = pieceRunningPeak;
        auto* ceilings = peakCeilings.data() + i;
        auto k = 0;

        for (; k + 8 <= n; k += 8)
        {
            std::array<float, 8> group;

            for (size_t g = 0; g < 8; ++g)
                group[g] = std::abs (x[k + static_cast<int> (g)] - mean);

            for (size_t g = 1; g < 8; ++g)
                group[g] = std::max (group[g], group[g - 1]);

            const auto below = std::max (running, carried);

            for (size_t g = 0; g < 8; ++g)
                ceilings[k + static_cast<int> (g)] = ceilingRatio * std::max (group[g], below);

            running = std::max (running, group[7]);
        }

        for (; k < n; ++k)
        {
            running = std::max (running, std::abs (x[k] - mean));
            ceilings[k] = ceilingRatio * std::max (running, carried);
        }

        pieceRunningPeak = running;

        if (end == pieceEnd)
        {
            const auto piece = static_cast<size_t> ((time / holdPiece) & pieceMask);
            const auto [sourcePieceSum, sourcePieceSquares] = sourcePieceSums.take();
            sourceSumTotal += sourcePieceSum;
            sourceSquaresTotal += sourcePieceSquares;
            sourceSumPrefix[piece] = sourceSumTotal;
            sourceSquaresPrefix[piece] = sourceSquaresTotal;
            const auto [alignedPieceSum, alignedPieceSquares] = alignedPieceSums.take();
            alignedSumTotal += alignedPieceSum;
            alignedSquaresTotal += alignedPieceSquares;
            alignedSumPrefix[piece] = alignedSumTotal;
            alignedSquaresPrefix[piece] = alignedSquaresTotal;
            // An offset under the voice is no part of its peaks.
            sourceMean += pieceOffsetWeight * (sourcePieceSum / holdPiece - sourceMean);
            sourceSamplePeak = std::max (sourceSamplePeak * pieceSamplePeakDecay, static_cast<double> (running));
            pieceRunningPeak = 0.0f;
        }

        i = end;
    }
}

float PartLimiter::powerHoldAt (int64_t time, float partPeriod, float sourcePeriod) const noexcept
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
    const auto end = time / holdPiece;
    const auto available = static_cast<double> (time - levelsFrom);
    const auto mask = static_cast<int64_t> (partPrefix.size() - 1);
    // The sum over the last `length` samples of a quantity kept as a running total by piece.
    // The totals start from nothing at the piece the weighing starts in.
    const auto firstPiece = levelsFrom / holdPiece;
    const auto sumOver = [end, mask, firstPiece] (double length, const std::vector<double>& prefix)
    {
        const auto pieces = length / holdPiece;
        const auto whole = static_cast<int64_t> (pieces);
        const auto at = [&prefix, mask, firstPiece] (int64_t k)
        { return k < firstPiece ? 0.0 : prefix[static_cast<size_t> (k & mask)]; };
        const auto edge = at (end - whole - 1);
        return at (end - 1) - edge + (pieces - static_cast<double> (whole)) * (edge - at (end - whole - 2));
    };

    const auto partLength = std::min (wholePeriods (partPeriod), available);
    const auto sourceLength = std::min (wholePeriods (sourcePeriod), available);

    if (! (partLength >= holdPiece) || ! (sourceLength >= holdPiece))
        return 1.0f;

    const auto power = sumOver (partLength, partPrefix) / partLength;
    // An offset under the voice is no power the part carries.
    const auto sourcePower = [&] (const std::vector<double>& sums, const std::vector<double>& squares)
    {
        const auto mean = sumOver (sourceLength, sums) / sourceLength;
        return std::max (sumOver (sourceLength, squares) / sourceLength - mean * mean, 0.0);
    };
    // Behind the analysis the part may carry the voice from anywhere between where it sounds
    // and the reading lag ahead: it is held against the louder of the two, so that neither a
    // syllable's onset nor its end is cut.
    const auto ahead = sourcePower (sourceSumPrefix, sourceSquaresPrefix);
    const auto allowed = largestPartPowerRatio * (realTimeLevels ? ahead : std::max (ahead, sourcePower (alignedSumPrefix, alignedSquaresPrefix)));
    return power > allowed ? static_cast<float> (std::sqrt (allowed / power)) : 1.0f;
}

void PartLimiter::weighPeaks (const float* samples, int numSamples, const ShifterRestarts& restarts) noexcept
{
    // A grain's level is weighed before it is rendered: in real-time mode from what lies a
    // period back, where the voice moves no longer the crossing it makes, and a part that
    // starts afresh rises at a level not yet weighed. The part passes
    // through its delay line, at least the shortest delay, after this: its peaks are held
    // under a ceiling above the source's recent peak by a gain that moves ahead of them
    // within that delay, falling and rising in straight lines over a few milliseconds, never
    // at the crest itself. Here, on the first channel rendered, each sample's gain is worked
    // out: the least of the straight-line slopes down to every sample whose peak stands above
    // its ceiling.
    //
    // The same gain holds the part to its source's power. Whatever the levelling misses (a
    // voice that moves faster than the marks, a note change in real-time mode, where the
    // crossing weighed lies a period back, an onset, a part far below its source) must still
    // never stand above the voice. At the start of every piece of a few dozen samples the
    // part's power over the span before it, at least a whole period of the part and of its
    // source, is weighed against the source's over the same span; where the part stands
    // above the source by more than a little, the samples of the piece aim at the gain that
    // holds it down to it, and the slopes reach it ahead, within the delay line.
    if (! levelled || ! ceilingsFollowed || peaksWeighed || limiterGains.empty() || partPrefix.empty())
        return;

    peaksWeighed = true;
    const auto count = static_cast<int64_t> (std::min ({ static_cast<size_t> (numSamples), peakCeilings.size() }));
    samplesWalked += count;
    const auto mask = static_cast<int64_t> (limiterTargets.size() - 1);

    const auto pieceMask = static_cast<int64_t> (partPrefix.size() - 1);
    const auto numLevelRestarts = restarts.size();
    size_t restart = 0;
    size_t grainStart = 0;
    int64_t i = 0;

    while (i < count)
    {
        const auto time = limiterTime + i;

        for (; restart < numLevelRestarts && restarts[restart].offset <= i; ++restart)
        {
            if (restarts[restart].offset == i)
            {
                levelsFrom = time;
                restartPartSums();
            }
        }

        // The periods of the latest grain begun at or before here.
        for (; grainStart < numGrainStarts && grainStarts[grainStart] <= i; ++grainStart)
        {
            heldPartPeriod = grainStartPartPeriods[grainStart];
            heldSourcePeriod = grainStartSourcePeriods[grainStart];
        }

        // The power hold, weighed afresh at the start of every piece.
        if ((time & (holdPiece - 1)) == 0)
            powerHold = powerHoldAt (time, heldPartPeriod, heldSourcePeriod);

        const auto pieceEnd = i + (holdPiece - (time & (holdPiece - 1)));
        const auto nextGrainStart = grainStart < numGrainStarts ? static_cast<int64_t> (grainStarts[grainStart]) : count;
        const auto nextRestart = restart < numLevelRestarts ? static_cast<int64_t> (restarts[restart].offset) : count;
        const auto end = std::min ({ count, pieceEnd, std::max (nextGrainStart, i + 1), std::max (nextRestart, i + 1) });
        const auto n = static_cast<int> (end - i);
        const auto* y = samples + i;
        const auto* ceilings = peakCeilings.data() + i;
        // A piece never wraps around the ring of targets, whose length is a whole number of
        // pieces.
        auto* targets = limiterTargets.data() + (time & mask);
        const auto hold = powerHold;

        // Without branches, so that the loop vectorises.
        auto held = 0;

        for (int k = 0; k < n; ++k)
        {
            const auto magnitude = std::abs (y[k]);
            const auto ceiling = ceilings[k];
            const auto over = static_cast<float> (magnitude > ceiling);
            // Bounded, so that a silent sample under a ceiling far above full scale gives a
            // finite factor rather than an infinity that the mask below would turn into NaN.
            const auto limited = std::clamp (ceiling / std::max (magnitude, std::numeric_limits<float>::min()) - limiterLift, 0.0f, 1.0f);
            const auto target = std::min (1.0f + over * (limited - 1.0f), hold);
            targets[k] = target;
            held += static_cast<int> (target < 1.0f);
        }

        if (held > 0)
        {
            for (int k = n - 1; k >= 0; --k)
            {
                if (targets[k] < 1.0f)
                {
                    lastLimited = time + k;
                    break;
                }
            }
        }

        partPieceSums.add (
            time, n, [y] (int k)
            { return y[k] * y[k]; },
            [] (int)
            { return 0.0f; });

        if (end == pieceEnd)
        {
            partTotal += partPieceSums.take().first;
            partPrefix[static_cast<size_t> ((time / holdPiece) & pieceMask)] = partTotal;
        }

        i = end;
    }

    // Every sample at least a slope's length behind the newest is now final.
    const auto newest = limiterTime + count - 1;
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
        limiterFinal = finalUpTo + 1;
        smoothLimiterGains (smoothFrom);
        return;
    }

    // Down to each held sample from ahead of it...
    auto falling = 1.0f;
    samplesWalked += (newest - limiterFinal + 1) + (finalUpTo - limiterFinal + 1);

    for (auto t = newest; t >= limiterFinal; --t)
    {
        falling = std::min (limiterTargets[static_cast<size_t> (t & mask)], std::min (falling + limiterSlope, 1.0f));

        if (t <= finalUpTo)
            limiterGains[static_cast<size_t> (t & gainMask)] = falling;
    }

    gainsAtOneFrom = finalUpTo + 1;

    // ...and back up after it.
    for (auto t = limiterFinal; t <= finalUpTo; ++t)
    {
        limiterRising = std::min (limiterTargets[static_cast<size_t> (t & mask)], std::min (limiterRising + limiterSlope, 1.0f));
        auto& gain = limiterGains[static_cast<size_t> (t & gainMask)];
        gain = std::min (gain, limiterRising);
    }

    limiterFinal = finalUpTo + 1;
    smoothLimiterGains (smoothFrom);
}

void PartLimiter::smoothLimiterGains (int64_t from) noexcept
{
    // The slopes' mean over the samples around each, once all of them are final; where none
    // of them dips it is one.
    const auto mask = static_cast<int64_t> (limiterGains.size() - 1);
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
        limiterSmoothed[static_cast<size_t> (t & smoothedMask)] = static_cast<float> (sum / taps);
        sum -= static_cast<double> (limiterGains[static_cast<size_t> ((t - limiterSmoothing) & mask)]);
    }
}

void PartLimiter::holdPeaks (float* samples, int numSamples, const ValueOrBuffer& delay) const noexcept
{
    // The delay line gives each output sample the part as it was its delay ago; that sample's
    // gain (see weighPeaks) is final by then.
    if (! levelled || ! ceilingsFollowed || limiterSmoothed.empty())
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
        const auto t = std::min (limiterTime + i - static_cast<int64_t> (std::lround (lag)), latest);
        samples[i] *= limiterSmoothed[static_cast<size_t> (t & gainMask)];
    }
}
