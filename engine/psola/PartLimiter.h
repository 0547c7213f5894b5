#pragma once

#include "core/processing/ValueOrBuffer.h"
#include "engine/psola/LookAheadLimiter.h"
#include "engine/psola/PowerHold.h"
#include "engine/psola/ShifterBlock.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Whatever the levelling of each grain misses (a voice that moves faster than the marks, a
// note change in real-time mode, an onset, a part far below its source) must still never
// stand above the voice. The part's limiter follows the source the part is held against,
// block by block: its recent peak gives a ceiling for each of the part's samples, and its
// power over the last periods the power the part may reach (PowerHold). One gain holds the
// part under both (LookAheadLimiter). It is worked out on the part as rendered, before the
// part's delay line, and moves ahead of the part's peaks within that line's shortest delay,
// so that it never cuts a crest; it is applied to the delayed part.
class PartLimiter
{
public:
    // maxGrainStarts: the most grains that begin sounding in one block.
    explicit PartLimiter (size_t maxGrainStarts);

    // [message thread] Sizes the limiter for blocks of blockLength samples and a delay line of
    // delayCapacity samples, and forgets the source followed.
    void prepare (double newSampleRate, size_t blockLength, int delayCapacity);
    // [message thread, before prepare] The source's running total of squares sample by sample,
    // which the parts of one shifter share: the owner sizes it (PowerHold::sizeSourceSquares)
    // and adds each block's source to it (addSourceSquares) before any of its parts follows
    // the block, on the parts' timeline. Given none, the limiter keeps its own.
    void shareSourceSquares (const RunningTotals* squares) noexcept { sharedSquares = squares; }
    // [first channel rendered, before any part follows it] Adds the block's source from the
    // parts' `time` on, as each part follows it ahead where it may read it: in real-time mode
    // realTimeLag behind the input, where the parts sound it, otherwise where it arrives.
    static void addSourceSquares (RunningTotals& squares, int64_t time, const ShifterBlock& block, int realTimeLag) noexcept;
    // Drops all that was weighed and every gain held.
    void reset() noexcept;
    // The part's timeline moves on by numSamples.
    void age (int numSamples) noexcept { partTime += numSamples; }

    // A block begins: nothing weighed.
    void beginBlock() noexcept { peaksWeighed = false; }
    // Whether the part is given its source to be held against (a part driven alone is not).
    void setLevelled (bool shouldBeLevelled) noexcept { levelled = shouldBeLevelled; }
    bool isLevelled() const noexcept { return levelled; }

    // The grains sounding in the block, in order, where each begins, the periods it stands
    // for and how far behind where the part sounds the source it reads it; told on the first
    // channel rendered.
    void clearGrainStarts() noexcept { numGrainStarts = 0; }
    void addGrainStart (int at, double outputPeriod, double sourcePeriod, double readLag = 0.0) noexcept
    {
        if (numGrainStarts < grainStarts.size())
        {
            grainStarts[numGrainStarts] = at;
            grainStartPartPeriods[numGrainStarts] = static_cast<float> (outputPeriod);
            grainStartReadLags[numGrainStarts] = static_cast<float> (readLag);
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
    int64_t getSamplesWalked() const noexcept { return samplesWalked + limiter.getSamplesWalked(); }

private:
    // Drops the source's offset and peak followed.
    void restartCeilings() noexcept;

    // Whether the part is held against its source at all.
    bool levelled = false;
    // The source's offset is followed over this long, piece by piece.
    static constexpr double offsetFollowSeconds = 0.1;
    double pieceOffsetWeight = 0.0;
    double pieceSamplePeakDecay = 1.0;

    // The source's offset, its recent peak, sample by sample and within the piece under way,
    // and the ceiling each sample of the part is held under.
    double sourceMean = 0.0;
    double sourceSamplePeak = 0.0;
    float pieceRunningPeak = 0.0f;
    std::vector<float> peakCeilings;
    bool ceilingsFollowed = false;
    bool peaksWeighed = false;

    // The part's timeline, which every time is counted in. The times kept lie no further back
    // than the last block followed: what lies between is never walked (see followSource).
    int64_t partTime = 0;
    // Where the source was last followed up to.
    int64_t followedUpTo = 0;
    int64_t samplesWalked = 0;

    PowerHold powerHold;
    LookAheadLimiter limiter;
    // The source's running total of squares the parts share, or, given none, the limiter's own.
    const RunningTotals* sharedSquares = nullptr;
    RunningTotals ownSquares;

    // Where the grains sounding in the current block begin, with their output and source
    // periods (sized when the limiter is made).
    std::vector<int> grainStarts;
    std::vector<float> grainStartPartPeriods;
    std::vector<float> grainStartSourcePeriods;
    std::vector<float> grainStartReadLags;
    size_t numGrainStarts = 0;
};
