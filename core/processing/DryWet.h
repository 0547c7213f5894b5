#pragma once

#include "core/processing/ProcessBlock.h"
#include "core/processing/VectorOps.h"
#include "core/processing/WorkBuffer.h"

namespace VarnokDSP
{
// The state of the dry/wet mix: per-sample mix amount and the two gains derived from it.
// The kernel computes the mix into these buffers; the block itself holds no processing.
class DryWet final : public ProcessBlock
{
public:
    static constexpr float powerCurveExponent = 1.5f;

    DryWet()
    {
        VectorOps::fill (exponent.data, powerCurveExponent, static_cast<size_t> (exponent.size));
    }

    WorkBuffer mixAmount;
    WorkBuffer dryGain;
    WorkBuffer wetGain;
    // Filled when built, so it keeps its length from the start.
    WorkBuffer exponent{ ProcessBlock::maxBlockSize };

    // Each gain reaches full level at the middle of the mix range rather than at its end.
    bool fullLevelAtCentre = true;
    // Both gains are raised to the power of the exponent buffer.
    bool powerCurve = true;
};
} // namespace VarnokDSP
