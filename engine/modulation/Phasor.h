#pragma once

#include "core/processing/ProcessBlock.h"
#include "core/processing/ValueOrBuffer.h"
#include "core/processing/WorkBuffer.h"
#include "engine/modulation/TriggerDetector.h"
#include "engine/modulation/Waveshaper.h"

#include <atomic>
#include <memory>
#include <vector>

// Settings of a free-running Phasor. Time offset (cycles) and time shape (-0.95..0.95) are
// per-sample buffers when given as buffers; a plain value acts as a constant one.
struct PhasorParameters
{
    const float* const* perChannelOffsets = nullptr;
    ValueOrBuffer timeOffset;
    ValueOrBuffer timeShape;
    const float* noteStarts = nullptr;
    ValueOrBuffer frequency; // Hz
};

// Settings of a tempo-synced BeatPhasor.
struct BeatPhasorParameters
{
    const float* const* perChannelOffsets = nullptr;
    ValueOrBuffer timeOffset;
    ValueOrBuffer timeShape;
    const float* noteStarts = nullptr;
    bool followHost = false;
};

// What the phase generators share: per-channel phases carried between blocks, the restart at
// note-start impulses, and the finishing of every block's phase by offsets, the time-shape
// warp and the wrap into one cycle (1.0 = one cycle).
template <typename Parameters>
class PhasorBase : public MultiChannelProcessBlock<Parameters>
{
public:
    PhasorBase();
    ~PhasorBase() override;

    // [message thread]
    void prepare (int newNumChannels, double newSampleRate) override;
    // [audio thread]
    void reset() override;
    // [audio thread] The base writes nothing; Phasor and BeatPhasor fill the phase.
    void process (float*, unsigned, unsigned, const Parameters&) noexcept override {}

    // [audio thread]
    virtual void resetPhase (unsigned channel) noexcept;
    // [any thread] Restart the phase at every note-start impulse.
    virtual void setRetrigger (bool shouldRetrigger) noexcept;
    // [audio thread] Adds the offsets, warps by the time shape and wraps into [0, 1).
    virtual void finishPhase (float* samples, unsigned numSamples, unsigned channel, const Parameters& parameters) noexcept;

    // [audio thread] The phase the channel's next free-running block starts from.
    float getPhase (unsigned channel) const noexcept { return channel < phases.size() ? phases[channel] : 0.0f; }

    float phaseOffset = 0.0f;

protected:
    // Cuts a call to what the work buffer holds; a channel the phasor was not prepared for
    // gets silence and false.
    bool admitCall (float* samples, unsigned& numSamples, unsigned channel) noexcept;

    // Writes a free-running phase for a frequency in Hz, restarting at note starts when
    // retrigger is on, and stores where the channel's next block starts.
    void runFree (float* samples, unsigned numSamples, unsigned channel, const ValueOrBuffer& frequency, const float* noteStarts) noexcept;

    std::unique_ptr<Waveshaper> warp;
    // Made with the phasor, so that switching retrigger on never allocates.
    std::unique_ptr<TriggerDetector> trigger;
    std::atomic<bool> retrigger{ false };
    std::vector<float> phases;
    WorkBuffer accumulator;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhasorBase)
};

// A phase running freely at a rate in Hz.
class Phasor final : public PhasorBase<PhasorParameters>
{
public:
    Phasor() = default;

    // [audio thread] Writes the phase of numSamples samples, each before its own advance.
    void process (float* samples, unsigned numSamples, unsigned channel, const PhasorParameters& parameters) noexcept override;
};

// A phase whose cycle is a number of bars: it follows the host's position while the transport
// plays in host-following mode, and otherwise runs freely at the tempo's rate.
class BeatPhasor final : public PhasorBase<BeatPhasorParameters>
{
public:
    BeatPhasor();

    // [audio thread]
    void process (float* samples, unsigned numSamples, unsigned channel, const BeatPhasorParameters& parameters) noexcept override;

    // [audio thread] Once per block from the host's transport: tempo in beats per minute, the
    // playing state, the position in quarter notes at the host block's start and where this
    // sub-block starts in the host block.
    void setTransport (double tempoBpm, bool isPlaying, double hostPositionQuarterNotes, int64_t subBlockStartSample) noexcept;

    // Bars per cycle.
    float rateBars = 1.0f;
    const float beatsPerBar = 4.0f;
    double beatPosition = 0.0;
    double beatsPerSecond = 2.0;
    bool playing = false;

private:
    WorkBuffer beatsPerCycle;
};
