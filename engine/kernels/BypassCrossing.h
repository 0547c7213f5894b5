#pragma once

#include "core/processing/WorkBuffer.h"

/** How much of the processed output the main output carries: 1 while processing, 0 while
    bypassed, moving a step a sample in between (over 10 ms), so that bypass comes and goes
    without a click and without changing the latency the host compensates. It keeps the level
    of every sample of the block last rendered, for the crossing with the delayed input. */
class BypassCrossing
{
public:
    /** The step for the rate; the level stays where it is. [message thread] */
    void prepare (double sampleRate) noexcept;
    /** Moves the level towards 0 while bypassing, towards 1 otherwise, over numSamples
        samples. [audio thread] */
    void render (bool bypassing, int numSamples) noexcept;

    /** The level after the last sample rendered. */
    float getLevel() const noexcept { return level; }
    /** How far the level moves in one sample. */
    float getStep() const noexcept { return step; }
    /** The block last rendered was bypassed throughout: the level stood at 0 and stayed. */
    bool isBypassedThroughout() const noexcept { return bypassedThroughout; }
    /** The level moved in the block last rendered. */
    bool isFading() const noexcept { return fading; }
    /** The level of each sample of the block last rendered. */
    const float* getLevels() const noexcept { return levels.data.get(); }

private:
    float level = 1.0f;
    float step = 1.0f / 441.0f;
    // Made while a kernel is built, it is sized with the kernel's other work buffers.
    WorkBuffer levels;
    bool bypassedThroughout = false;
    bool fading = false;
};
