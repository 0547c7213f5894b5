#pragma once

#include "engine/psola/GrainLevels.h"
#include "engine/psola/PartLimiter.h"

// How loud a part stands against its source. It is told each grain as the grain is made, and
// levels it (GrainLevels); it is told each block's source and the part as rendered, and gives
// back the gain that holds the part's peaks and power under its source's (PartLimiter).
class PartLevelling
{
public:
    // maxGrainStarts: the most grains that begin sounding in one block.
    explicit PartLevelling (size_t maxGrainStarts)
        : limiter (maxGrainStarts)
    {
    }

    // [message thread] For blocks of blockLength samples and a delay line of delayCapacity
    // samples.
    void prepare (double sampleRate, size_t blockLength, int delayCapacity)
    {
        grainLevels.prepare (sampleRate);
        limiter.prepare (sampleRate, blockLength, delayCapacity);
    }
    // Forgets every level followed and every gain held.
    void reset() noexcept
    {
        grainLevels.reset();
        limiter.reset();
    }
    // The block timeline moves on by numSamples.
    void age (int numSamples) noexcept
    {
        grainLevels.age (numSamples);
        limiter.age (numSamples);
    }

    // Per grain: see GrainLevels::level. A chain of grains that ends takes its levels with it.
    void levelGrain (ShifterGrain& grain, ShifterGrain* last, const ShifterSource& source, bool realTime) noexcept { grainLevels.level (grain, last, source, realTime); }
    void endChain() noexcept { grainLevels.reset(); }

    // Per block: see PartLimiter.
    void beginBlock() noexcept { limiter.beginBlock(); }
    void restartAt (int offset) noexcept { limiter.restartAt (offset); }
    void setLevelled (bool shouldBeLevelled) noexcept { limiter.setLevelled (shouldBeLevelled); }
    bool isLevelled() const noexcept { return limiter.isLevelled(); }
    void clearGrainStarts() noexcept { limiter.clearGrainStarts(); }
    void addGrainStart (int at, double outputPeriod, double sourcePeriod) noexcept { limiter.addGrainStart (at, outputPeriod, sourcePeriod); }
    void followSource (const float* readBase, int numSamples, bool realTime, int lag, int soundsAt, int readableSpan, int baseOffset) noexcept { limiter.followSource (readBase, numSamples, realTime, lag, soundsAt, readableSpan, baseOffset); }
    void weighPeaks (const float* samples, int numSamples) noexcept { limiter.weighPeaks (samples, numSamples); }
    void holdPeaks (float* samples, int numSamples, const ValueOrBuffer& delay) const noexcept { limiter.holdPeaks (samples, numSamples, delay); }

private:
    GrainLevels grainLevels;
    PartLimiter limiter;
};
