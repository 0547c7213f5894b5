#pragma once

#include "core/processing/ProcessBlock.h"
#include "core/processing/ValueOrBuffer.h"
#include "core/processing/WorkBuffer.h"

namespace VarnokDSP
{
struct ADSRParameters
{
    ValueOrBuffer attackMs;
    ValueOrBuffer decayMs;
    ValueOrBuffer sustain; // 0..1
    ValueOrBuffer releaseMs;
};

// The amplitude envelope of a MIDI-played part: a per-sample state machine with a linear
// attack to the velocity level, an exponential approach to sustain, a linear release, a fade
// to zero before a new attack and a fast choke. The output is squared.
class ADSR final : public ProcessBlock
{
public:
    enum Stage : int
    {
        attack = 0,
        decaySustain = 1,
        release = 2,
        fadeBeforeAttack = 3,
        choke = 4
    };

    ADSR() = default;

    // [message thread]
    void prepare (int newNumChannels, double newSampleRate) override;
    // [audio thread]
    void reset() override;

    // [audio thread] Writes numSamples envelope samples; every input holds at least as many.
    void render (float* output, unsigned numSamples, const float* gate, const float* velocityGain, const float* noteStarts, const ADSRParameters& parameters) noexcept;

    float getLevel() const noexcept { return level; }
    // The gate as the last sample rendered left it.
    bool wasGateOn() const noexcept { return gateWasOn; }

    // [audio thread] The level the envelope would hold after the first numSamples samples of
    // a render with these inputs, which it leaves as it was; output serves as scratch.
    float levelAfter (float* output, unsigned numSamples, const float* gate, const float* velocityGain, const float* noteStarts, const ADSRParameters& parameters) noexcept;

    bool squaredOutput = true;
    bool legatoAttack = true;
    bool retriggerOnNoteStart = false;
    bool useAttackBuffer = false;
    int stage = release;
    float heldAttackTime = 0.0f;

private:
    void computeRates (unsigned numSamples, const ADSRParameters& parameters) noexcept;
    bool holdsStill (unsigned numSamples, const float* gate, const float* velocityGain, const float* noteStarts, const ADSRParameters& parameters) noexcept;
    void renderChunk (float* output, unsigned numSamples, const float* gate, const float* velocityGain, const float* noteStarts, const ADSRParameters& parameters) noexcept;

    WorkBuffer attackRate;
    WorkBuffer decayRate;
    WorkBuffer releaseRate;
    float level = 0.0f;
    bool gateWasOn = false;
    float releaseFrom = 1.0f;
    float attackLevel = 0.0f;
    float lastVelocity = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSR)
};
} // namespace VarnokDSP
