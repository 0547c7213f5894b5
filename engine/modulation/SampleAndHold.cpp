/*
 * Holds one value per channel and steps to a new one at each crossing that the TriggerDetector
 * finds in the trigger source. A value taken at one trigger is only shown from the next trigger
 * on. One detector serves all channels, so each channel's last trigger value is swapped in and out
 * around every detect.
 */
#include "engine/modulation/SampleAndHold.h"

#include "core/processing/VectorOps.h"

#include <algorithm>

SampleAndHold::SampleAndHold()
    : held (static_cast<size_t> (numChannels), 0.0f)
    , next (static_cast<size_t> (numChannels), 0.0f)
    , lastTriggerValues (static_cast<size_t> (numChannels), 0.0f)
    , detector (std::make_unique<TriggerDetector> (TriggerDetector::crossing))
{
}

void SampleAndHold::prepare (int newNumChannels, double newSampleRate)
{
    ProcessBlock::prepare (newNumChannels, newSampleRate);
    detector->prepare();
    const auto count = static_cast<size_t> (std::max (newNumChannels, 0));
    held.resize (count, 0.0f);
    next.resize (count, 0.0f);
    lastTriggerValues.resize (count, 0.0f);
}

void SampleAndHold::reset()
{
    std::fill (held.begin(), held.end(), 0.0f);
    std::fill (next.begin(), next.end(), 0.0f);
    std::fill (lastTriggerValues.begin(), lastTriggerValues.end(), 0.0f);
}

void SampleAndHold::process (const float* values, const float* triggerSource, float* out, unsigned channel, unsigned numSamples) noexcept
{
    // An unprepared channel leaves out as it was.
    if (channel >= held.size())
    {
        jassertfalse; // a channel the block was not prepared for
        return;
    }

    // The positions are all found before out, which may alias the trigger source, is written.
    detector->lastValue = lastTriggerValues[channel];
    const auto& positions = detector->detect (triggerSource, numSamples);
    lastTriggerValues[channel] = detector->lastValue;
    auto& heldValue = held[channel];
    auto& nextValue = next[channel];
    size_t start = 0;

    // Triggers at 10 and 30 in a 64-sample block give samples 0..9 the old held value, samples
    // 10..29 the value queued earlier, and samples 30..63 values[10].
    for (const auto position : positions)
    {
        const auto end = static_cast<size_t> (position);
        VectorOps::fill (out + start, heldValue, end - start);
        heldValue = nextValue;
        nextValue = values[end];
        start = end;
    }

    VectorOps::fill (out + start, heldValue, numSamples - start);
}
