#pragma once

#include "core/processing/ProcessBlock.h"
#include "core/processing/WorkBuffer.h"
#include "engine/modulation/Noise.h"
#include "engine/modulation/SampleAndHold.h"

#include <memory>

namespace VarnokDSP
{
struct RandomOscillatorParameters
{
};

// The stepped random waveform: a new noise value is taken at the start of every cycle of the
// phase and shown for the whole of the following cycle.
class RandomOscillator final : public MultiChannelProcessBlock<RandomOscillatorParameters>
{
public:
    RandomOscillator();

    // [message thread]
    void prepare (int newNumChannels, double newSampleRate) override;
    // [audio thread]
    void reset() override;
    // [audio thread] Replaces the phase (cycles) by held random values in -1..+1.
    void process (float* samples, unsigned numSamples, unsigned channel, const RandomOscillatorParameters& parameters) noexcept override;

private:
    std::unique_ptr<Noise> noise;
    std::unique_ptr<SampleAndHold> hold;
    WorkBuffer noiseBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RandomOscillator)
};
} // namespace VarnokDSP
