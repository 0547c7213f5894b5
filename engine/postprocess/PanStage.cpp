#include "engine/postprocess/PanStage.h"

#include "core/processing/VectorOps.h"

#include <algorithm>

float panGainForChannel (float pan, unsigned channel) noexcept
{
    const auto gain = channel == 0 ? 1.0f - pan : 1.0f + pan;
    return std::clamp (gain, 0.0f, 1.0f);
}

void PanStage::process (float* samples, unsigned numSamples, unsigned channel, const float* pan) noexcept
{
    if (numSamples == 0)
        return;

    numSamples = std::min (numSamples, static_cast<unsigned> (gains.size));

    float* g = gains.data;

    // Channel 0 is the left side: it loses level as the pan moves right.
    if (channel == 0)
    {
        VectorOps::multiplyByConstant (pan, -1.0f, g, numSamples);
        VectorOps::addConstant (g, 1.0f, g, numSamples);
    }
    else
    {
        VectorOps::addConstant (pan, 1.0f, g, numSamples);
    }

    VectorOps::clampBelow (g, 0.0f, g, numSamples);
    VectorOps::clampAbove (g, 1.0f, g, numSamples);
    VectorOps::multiply (samples, g, samples, numSamples);
}
