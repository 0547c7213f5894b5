#include "engine/modulation/TriggerDetector.h"

#include "core/processing/VectorOps.h"

#include <algorithm>

namespace
{
constexpr float crossingCentre = 0.5f;

int signOf (float value) noexcept
{
    return (value > 0.0f) - (value < 0.0f);
}
} // namespace

TriggerDetector::TriggerDetector()
    : TriggerDetector (impulse)
{
}

TriggerDetector::TriggerDetector (int detectionMode)
    : mode (detectionMode)
{
    prepare();
}

void TriggerDetector::prepare()
{
    // A detector made while a kernel is built has no work buffer until the kernel is prepared.
    positions.reserve (static_cast<size_t> (work.size));
}

const std::vector<int64_t>& TriggerDetector::detect (const float* samples, unsigned numSamples) noexcept
{
    positions.clear();

    if (samples == nullptr || numSamples == 0)
        return positions;

    jassert (numSamples <= static_cast<unsigned> (work.size) && numSamples <= positions.capacity());
    numSamples = std::min ({ numSamples, static_cast<unsigned> (work.size), static_cast<unsigned> (positions.capacity()) });

    if (mode == crossing)
        detectCrossings (samples, numSamples);
    else
        detectImpulses (samples, numSamples);

    return positions;
}

void TriggerDetector::detectImpulses (const float* samples, unsigned numSamples) noexcept
{
    // Every sample above zero is an impulse. Searching for the largest remaining sample instead
    // would skip a smaller impulse that comes before a larger one.
    for (unsigned i = 0; i < numSamples; ++i)
        if (samples[i] > 0.0f)
            positions.push_back (static_cast<int64_t> (i));
}

void TriggerDetector::detectCrossings (const float* samples, unsigned numSamples) noexcept
{
    float* const w = work.data;

    if (centreAtHalf)
        VectorOps::addConstant (samples, -crossingCentre, w, numSamples);
    else
        VectorOps::copy (samples, w, numSamples);

    if (lastValue < 0.0f && w[0] >= 0.0f)
        positions.push_back (0);

    for (unsigned j = 1; j < numSamples; ++j)
        if (w[j] >= 0.0f && signOf (w[j]) != signOf (w[j - 1]))
            positions.push_back (static_cast<int64_t> (j));

    lastValue = w[numSamples - 1];
}
