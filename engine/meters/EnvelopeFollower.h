#pragma once

#include "core/processing/Gain.h"
#include "core/processing/ProcessBlock.h"
#include "core/processing/ValueOrBuffer.h"
#include "core/processing/WorkBuffer.h"

#include <vector>

// Settings of an EnvelopeFollower; attack and release are read once per call.
struct EnvelopeFollowerParameters
{
    ValueOrBuffer attackMs;
    ValueOrBuffer releaseMs;
    ValueOrBuffer amount;
    GainParameters inputGain;
};

// Turns the level of a signal into a smooth control signal with separate attack and release
// times: within each call the envelope moves in a straight line towards the block's level.
class EnvelopeFollower final : public MultiChannelProcessBlock<EnvelopeFollowerParameters>
{
public:
    EnvelopeFollower();

    // [message thread]
    void prepare (int newNumChannels, double newSampleRate) override;
    // [audio thread]
    void reset() override;
    // [audio thread] Replaces the samples with the envelope.
    void process (float* samples, unsigned numSamples, unsigned channel, const EnvelopeFollowerParameters& parameters) noexcept override;

    // [audio thread] The envelope (before squaring) where the channel's next call starts.
    float getState (int channel) const noexcept { return state[static_cast<size_t> (channel)]; }

private:
    double stepFor (float timeMs) const noexcept;

    std::vector<float> state;
    WorkBuffer scratch;
    Gain inputGain;
    float minimumOutput = 0.0f;
    float maximumOutput = 1.0f;
};
