#include "engine/psola/PartLimiter.h"

#include "engine/psola/GrainLevels.h"

#include <algorithm>
#include <array>
#include <cmath>

PartLimiter::PartLimiter (size_t maxGrainStarts)
{
    grainStarts.resize (maxGrainStarts);
    grainStartPartPeriods.resize (maxGrainStarts);
    grainStartSourcePeriods.resize (maxGrainStarts);
    grainStartReadLags.resize (maxGrainStarts);
}

void PartLimiter::prepare (double newSampleRate, size_t blockLength, int delayCapacity)
{
    // Buffers of another length are replaced rather than resized, so that a shorter block
    // gives its memory back.
    if (peakCeilings.size() != blockLength)
        std::vector<float> (blockLength, 0.0f).swap (peakCeilings);

    limiter.prepare (newSampleRate, blockLength, delayCapacity, partTime);
    powerHold.prepare (newSampleRate, blockLength);

    if (sharedSquares == nullptr)
        PowerHold::sizeSourceSquares (ownSquares, newSampleRate, blockLength);
    else
        ownSquares.resize (0, 0);

    const auto weightOver = [newSampleRate] (double seconds)
    { return 1.0 - std::exp (-1.0 / (seconds * newSampleRate)); };
    const auto piece = static_cast<double> (PowerHold::piece);
    pieceOffsetWeight = 1.0 - std::pow (1.0 - weightOver (offsetFollowSeconds), piece);
    pieceSamplePeakDecay = std::pow (1.0 - weightOver (GrainLevels::sourcePeakSeconds), piece);

    restartCeilings();
}

void PartLimiter::reset() noexcept
{
    restartCeilings();
    powerHold.reset (partTime);
    limiter.reset (partTime);
    ownSquares.restart (partTime);
}

void PartLimiter::addSourceSquares (RunningTotals& squares, int64_t time, const ShifterBlock& block, int realTimeLag) noexcept
{
    // As followSource reads it: silent outside the history.
    const auto n = block.numSamples;
    const auto lag = block.realTime ? realTimeLag : 0;
    const auto from = block.source.samples != nullptr ? std::clamp (block.source.first + lag, 0, n) : n;
    const auto to = block.source.samples != nullptr ? std::clamp (block.source.last + 1 + lag, from, n) : n;
    const auto* read = block.source.samples + from - lag;
    const auto silence = [] (int)
    { return 0.0; };

    squares.add (time, from, silence);
    squares.add (time + from, to - from, [read] (int k)
                 { return static_cast<double> (read[k]) * static_cast<double> (read[k]); });
    squares.add (time + to, n - to, silence);
}

void PartLimiter::restartCeilings() noexcept
{
    sourceMean = 0.0;
    sourceSamplePeak = 0.0;
    pieceRunningPeak = 0.0f;
}

void PartLimiter::followSource (const ShifterBlock& block, int soundsAt, const ShifterRestarts& restarts) noexcept
{
    // The source as the part is held against it, on the first channel rendered, piece by
    // piece: its recent peak, for the ceiling the part's peaks are held under, and its sum and
    // power, for the power hold. Within a piece the peak is the larger of the one carried into
    // it and the piece's own so far; from piece to piece it falls away, and the offset it is
    // taken from follows the source's mean.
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
    const auto realTime = block.realTime;
    const auto lag = realTime ? soundsAt : 0;
    const auto numRestarts = restarts.size();
    powerHold.setRealTime (realTime);
    const auto count = static_cast<int> (std::min (static_cast<size_t> (block.numSamples), peakCeilings.size()));
    ceilingsFollowed = true;

    if (! levelled || ! powerHold.isPrepared())
        return;

    // After blocks the slot did not render, the weighing starts afresh: what it held last
    // was left unfinished, and the pieces since were never weighed. Nor did the part sound
    // there to be held: the limiter starts from this block, as a part started afresh does,
    // rather than from where it stopped, so that however long the part rested, it walks no
    // more than the block and what its rings hold.
    if (partTime != followedUpTo)
    {
        powerHold.startAfresh (partTime);
        limiter.reset (partTime);
        ownSquares.restart (partTime);
        pieceRunningPeak = 0.0f;
    }

    followedUpTo = partTime + count;
    samplesWalked += count;
    constexpr auto piece = PowerHold::piece;
    const auto ceilingRatio = static_cast<float> (GrainLevels::largestPartPeakRatio);
    size_t restart = 0;
    auto i = 0;

    while (i < count)
    {
        for (; restart < numRestarts && restarts[restart].offset <= i; ++restart)
        {
            if (restarts[restart].offset == i)
            {
                restartCeilings();
                powerHold.restartSource();
            }
        }

        const auto time = partTime + i;
        const auto pieceEnd = i + static_cast<int> (piece - (time & (piece - 1)));
        const auto end = std::min ({ count, pieceEnd, restart < numRestarts ? restarts[restart].offset : count });
        const auto n = end - i;

        // The source of the segment at a lag, silent outside the history.
        std::array<float, piece> peakSegment, powerSegment;
        const auto sourceFor = [&] (int at, std::array<float, piece>& segment)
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

        if (sharedSquares == nullptr)
            ownSquares.add (time, n, [x] (int k)
                            { return static_cast<double> (x[k]) * static_cast<double> (x[k]); });

        powerHold.addSource (time, n, x, soundsAt != lag ? sourceFor (soundsAt, powerSegment) : nullptr);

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
            const auto sourcePieceSum = powerHold.endSourcePiece (time);
            // An offset under the voice is no part of its peaks.
            sourceMean += pieceOffsetWeight * (sourcePieceSum / piece - sourceMean);
            sourceSamplePeak = std::max (sourceSamplePeak * pieceSamplePeakDecay, static_cast<double> (running));
            pieceRunningPeak = 0.0f;
        }

        i = end;
    }
}

void PartLimiter::weighPeaks (const float* samples, int numSamples, const ShifterRestarts& restarts) noexcept
{
    // A grain's level is weighed before it is rendered: in real-time mode from what lies a
    // period back, where the voice moves no longer the crossing it makes, and a part that
    // starts afresh rises at a level not yet weighed. Here, on the first channel rendered,
    // the part is weighed against the source followed: each sample is held under its ceiling
    // above the source's recent peak and under the power hold, whichever is lower.
    if (! levelled || ! ceilingsFollowed || peaksWeighed || ! limiter.isPrepared() || ! powerHold.isPrepared())
        return;

    peaksWeighed = true;
    const auto count = static_cast<int> (std::min (static_cast<size_t> (std::max (numSamples, 0)), peakCeilings.size()));
    const auto& squares = sharedSquares != nullptr ? *sharedSquares : ownSquares;
    jassert (squares.addedUpTo() >= partTime + count);
    const auto* holds = powerHold.weighPart (partTime, samples, count, restarts, { grainStarts.data(), grainStartPartPeriods.data(), grainStartSourcePeriods.data(), numGrainStarts, grainStartReadLags.data() }, squares);
    limiter.weigh (partTime, samples, peakCeilings.data(), holds, count);
}

void PartLimiter::holdPeaks (float* samples, int numSamples, const ValueOrBuffer& delay) const noexcept
{
    if (levelled && ceilingsFollowed)
        limiter.hold (partTime, samples, numSamples, delay);
}
