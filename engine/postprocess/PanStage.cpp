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

void VolumeAndPanStage::process (float* samples, unsigned numSamples, unsigned channel, float* volumeDb, const float* panValues) noexcept
{
    pan.process (samples, numSamples, channel, panValues);

    // A level that holds still needs one factor, not one exponential per sample.
    if (VectorOps::holdsOneValue (volumeDb, numSamples))
        gain.process (samples, numSamples, GainParameters{ numSamples > 0 ? volumeDb[0] : 0.0f, nullptr, false });
    else
        gain.process (samples, numSamples, GainParameters{ 0.0f, volumeDb, true });
}
