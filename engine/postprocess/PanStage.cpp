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

    // The voice chain hands a pan that holds still over as one value; other callers may
    // hand it as a buffer, which then takes one factor.
    if (VectorOps::holdsOneValue (pan, numSamples))
    {
        // The centre leaves the channel alone.
        if (pan[0] != 0.0f)
            VectorOps::multiplyByConstant (samples, panGainForChannel (pan[0], channel), samples, numSamples);

        return;
    }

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
