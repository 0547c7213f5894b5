#pragma once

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

// [audio thread] The balance gain of one channel for a pan value, as PanStage applies it.
float panGainForChannel (float pan, unsigned channel) noexcept;
