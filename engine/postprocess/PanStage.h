#pragma once

#include "core/processing/Gain.h"
#include "core/processing/WorkBuffer.h"

// A linear balance per sample: the centre leaves every channel at full level, full right
// silences channel 0 and full left silences the others.
class PanStage final
{
public:
    PanStage() = default;

    // [audio thread] pan holds numSamples values from -1 (left) to 1 (right).
    void process (float* samples, unsigned numSamples, unsigned channel, const float* pan) noexcept;

private:
    WorkBuffer gains;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanStage)
};

// Balance followed by a per-sample level in decibels, for parts whose volume and pan
// both move during the block.
class VolumeAndPanStage final
{
public:
    VolumeAndPanStage() = default;

    // [audio thread] volumeDb and pan hold one value per sample.
    void process (float* samples, unsigned numSamples, unsigned channel, float* volumeDb, const float* pan) noexcept;

private:
    PanStage pan;
    Gain gain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeAndPanStage)
};

// [audio thread] The balance gain of one channel for a pan value, as PanStage applies it.
float panGainForChannel (float pan, unsigned channel) noexcept;
