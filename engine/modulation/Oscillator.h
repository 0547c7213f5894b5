#pragma once

#include "core/processing/ProcessBlock.h"
#include "core/processing/ValueOrBuffer.h"
#include "core/processing/WorkBuffer.h"
#include "engine/modulation/Noise.h"
#include "engine/modulation/Phasor.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace VarnokDSP
{
struct OscillatorParameters
{
    ValueOrBuffer frequency; // Hz, for the oscillator's own phase generator
    bool phaseGiven = false; // the buffer handed to process already holds the phase in cycles
};

// Turns a phase in cycles into one of seven bipolar waveforms.
class Oscillator final : public MultiChannelProcessBlock<OscillatorParameters>
{
public:
    enum Shape : int
    {
        cosine = 0,
        sine = 1,
        triangle = 2,
        risingSaw = 3,
        square = 4,
        noiseShape = 5,
        fallingSaw = 6,
        numShapes = 7
    };

    Oscillator();
    ~Oscillator() override;

    // [message thread]
    void prepare (int newNumChannels, double newSampleRate) override;
    // [audio thread]
    void reset() override;
    // [audio thread] Replaces the phase by the waveform; a shape outside 0..6 gives silence.
    void process (float* samples, unsigned numSamples, unsigned channel, const OscillatorParameters& parameters) noexcept override;

    // [any thread]
    void setShape (int newShape) noexcept { shape.store (newShape, std::memory_order_relaxed); }
    int getShape() const noexcept { return shape.load (std::memory_order_relaxed); }

private:
    // Set by parameter reactions on any thread while the audio thread reads it.
    std::atomic<int> shape{ cosine };
    const std::vector<float> phaseOffsets;
    std::unique_ptr<Phasor> phasor;
    std::unique_ptr<Noise> noise;
    std::array<WorkBuffer, 6> workBuffers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Oscillator)
};
} // namespace VarnokDSP
