#pragma once

#include "core/processing/ProcessBlock.h"
#include "core/processing/ValueOrBuffer.h"
#include "core/processing/WorkBuffer.h"

#include <vector>

namespace VarnokDSP
{
struct SmoothParameters
{
    ValueOrBuffer timeMs;
};

// A one-pole lowpass whose time constant, in milliseconds, may change every sample; it
// rounds off the corners of stepped and square modulation.
class Smooth final : public MultiChannelProcessBlock<SmoothParameters>
{
public:
    Smooth();

    // [message thread]
    void prepare (int newNumChannels, double newSampleRate) override;
    // [audio thread]
    void reset() override;
    // [audio thread] Filters the samples in place.
    void process (float* samples, unsigned numSamples, unsigned channel, const SmoothParameters& parameters) noexcept override;

    // [audio thread] The filter's output at the end of the channel's last call.
    float getState (unsigned channel) const noexcept { return channel < states.size() ? states[channel] : 0.0f; }

private:
    static bool isConstantZero (const ValueOrBuffer& time, unsigned numSamples) noexcept;

    WorkBuffer coefficient;
    WorkBuffer complement;
    std::vector<float> states;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Smooth)
};
} // namespace VarnokDSP
