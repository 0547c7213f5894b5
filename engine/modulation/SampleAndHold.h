#pragma once

#include "core/processing/ProcessBlock.h"
#include "engine/modulation/TriggerDetector.h"

#include <memory>
#include <vector>

// Holds a value between triggers: at each upward crossing of the trigger source through 0.5
// the output steps to the value that was sampled at the previous trigger.
class SampleAndHold final : public ProcessBlock
{
public:
    SampleAndHold();

    // [message thread]
    void prepare (int newNumChannels, double newSampleRate) override;
    // [audio thread]
    void reset() override;

    // [audio thread] values and triggerSource hold numSamples samples; out may be either of them.
    void process (const float* values, const float* triggerSource, float* out, unsigned channel, unsigned numSamples) noexcept;

private:
    std::vector<float> held;
    std::vector<float> next;
    // The detector's last value of each channel, so that channels do not see each other's
    // crossing at the block boundary.
    std::vector<float> lastTriggerValues;
    std::unique_ptr<TriggerDetector> detector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleAndHold)
};
