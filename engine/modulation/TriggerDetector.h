#pragma once

#include "core/processing/WorkBuffer.h"

#include <cstdint>
#include <vector>

// Finds the sample positions at which something starts in a block: note-start impulses for
// the phase retrigger, or upward crossings of a level for the sample-and-hold. The position
// list holds a whole block before anything is detected (from the start or, for a detector
// made while a kernel is built, once it is prepared), so detecting never allocates.
struct TriggerDetector
{
    enum Mode : int
    {
        impulse = 0,
        crossing = 1
    };

    TriggerDetector();
    explicit TriggerDetector (int detectionMode);

    // Makes room for a whole block of positions once the work buffer has its length. Its
    // owner calls it from its own prepare. [message thread]
    void prepare();

    // [audio thread] The positions found in the first numSamples samples, ascending; empty for
    // a null input. The list stays valid until the next call.
    const std::vector<int64_t>& detect (const float* samples, unsigned numSamples) noexcept;

    bool centreAtHalf = true;
    int mode = impulse;
    std::vector<int64_t> positions;
    WorkBuffer work;
    float lastValue = 0.0f;

private:
    void detectImpulses (const float* samples, unsigned numSamples) noexcept;
    void detectCrossings (const float* samples, unsigned numSamples) noexcept;
};
