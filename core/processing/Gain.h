#pragma once

#include "core/processing/ProcessBlock.h"
#include "core/processing/WorkBuffer.h"

// Gain in decibels, one value for the block or one per sample.
struct GainParameters
{
    float gainDb = 0.0f;
    float* gainDbBuffer = nullptr;
    bool perSample = false;
};

// Scales a buffer in place by a gain given in decibels.
class Gain final : public MonoProcessBlock<GainParameters>
{
public:
    Gain() = default;

    // [audio thread]
    void process (float* samples, unsigned numSamples, const GainParameters& parameters) noexcept override;

private:
    WorkBuffer scratch;
};
